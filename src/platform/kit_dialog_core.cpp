// The file dialog for custom stages, whoever shows it, with its title and
// filter in the game's language: opened on the last chosen file, or where kitDialogStartFolder says when there is none. Tests
// queue the answers and read where each dialog started.
#include <deque>
#include <optional>
#include <string>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {

std::deque<std::optional<std::string>> queuedAnswers;
int dialogCount = 0;
std::string lastInitialPath;
std::string lastStartFolder;
std::string lastTitle, lastFilterName;

// Writes the chosen path back; a path that does not fit is an error, never cut short.
int returnPath(const std::string& chosen, char16_t* path, int pathUnits) {
  const std::u16string units = kitUtf8To16(chosen);
  if (units.empty() || static_cast<int>(units.size()) >= pathUnits) return 0;
  units.copy(path, units.size());
  path[units.size()] = 0;
  return 1;
}

// Both choosers: a test's queued answer first, else the backend's chooser.
int fileDialog(const char* title, const char* filterName, const char* filterPattern, char16_t* path, int pathUnits,
               bool forSaving) {
  if (!path || pathUnits < 2) return 0;
  int length = 0;
  while (length < pathUnits && path[length]) ++length;
  const std::string initial = kitUtf16To8(std::u16string(path, length));
  ++dialogCount;
  lastInitialPath = initial;
  const std::string startFolder = initial.empty() ? kitDialogStartFolder() : std::string();
  lastStartFolder = startFolder;
  // The title and the filter's name are texts of the game, in its language.
  title = kitTranslate(title);
  filterName = kitTranslate(filterName);
  lastTitle = title ? title : "";
  lastFilterName = filterName ? filterName : "";

  std::optional<std::string> chosen;
  if (!queuedAnswers.empty()) {
    chosen = queuedAnswers.front();
    queuedAnswers.pop_front();
  } else if (kitTestRunMode() == KitRunMode::Window) {
    chosen = kitChooseFile(title, filterName, filterPattern, initial, startFolder, forSaving);
  }
  return chosen ? returnPath(*chosen, path, pathUnits) : 0;
}

}  // namespace

int openFileDialog(const char* title, const char* filterName, const char* filterPattern,
                   char16_t* path, int pathUnits) {
  return fileDialog(title, filterName, filterPattern, path, pathUnits, false);
}

int saveFileDialog(const char* title, const char* filterName, const char* filterPattern,
                   char16_t* path, int pathUnits) {
  return fileDialog(title, filterName, filterPattern, path, pathUnits, true);
}

void kitTestQueueFileDialogAnswer(const char* pathOrNullForCancel) {
  if (pathOrNullForCancel) queuedAnswers.emplace_back(pathOrNullForCancel);
  else queuedAnswers.emplace_back(std::nullopt);
}

int kitTestFileDialogCount() { return dialogCount; }
std::string kitTestLastFileDialogInitialPath() { return lastInitialPath; }
std::string kitTestLastFileDialogStartFolder() { return lastStartFolder; }
std::string kitTestLastFileDialogTitle() { return lastTitle; }
std::string kitTestLastFileDialogFilterName() { return lastFilterName; }

void kitDialogReset() {
  queuedAnswers.clear();
  dialogCount = 0;
  lastInitialPath.clear();
  lastStartFolder.clear();
  lastTitle.clear();
  lastFilterName.clear();
}
