// The open-file dialog for custom stages: GTK's native file chooser, with the
// game's title and filter (in the game's language), opened on the last chosen file, or in the player's
// home when there is none and the program's folder is someone else's (an
// installed game).
#include <gtk/gtk.h>

#include <deque>
#include <optional>
#include <string>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {

// Answers queued by tests, taken front first, one for each dialog call before any real chooser is
// tried; an empty entry plays a cancelled dialog.
std::deque<std::optional<std::string>> queuedAnswers;
// Records of the most recent call, set before its answer is chosen, so tests can check them even
// when no chooser opens.
int dialogCount = 0;
std::string lastInitialPath;
std::string lastStartFolder;
std::string lastTitle, lastFilterName;

// The game's filters come from a system whose file names ignore case: turn
// "*.pomst" into "*.[pP][oO][mM][sS][tT]" so "STAGE.POMST" is offered too.
std::string caseless(const std::string& pattern) {
  // Each letter becomes a bracket pair of both cases and every other character is copied as it is,
  // so "*.Pm" gives "*.[pP][mM]"; a capital in the pattern is lowered first and yields the same
  // pair.
  std::string out;
  for (char c : pattern) {
    const char lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    if (lower >= 'a' && lower <= 'z') {
      out += '[';
      out += lower;
      out += static_cast<char>(lower - 'a' + 'A');
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Writes the chosen path back; a path that does not fit is an error, never cut short.
int returnPath(const std::string& chosen, char16_t* path, int pathUnits) {
  const std::u16string units = kitUtf8To16(chosen);
  // The terminator needs its own unit, so a buffer of 260 units holds at most 259; an empty chosen
  // path also fails, leaving the buffer as it was.
  if (units.empty() || static_cast<int>(units.size()) >= pathUnits) return 0;
  units.copy(path, units.size());
  path[units.size()] = 0;
  return 1;
}

std::optional<std::string> runChooser(const char* title, const char* filterName, const char* filterPattern,
                                      const std::string& initial, const std::string& startFolder,
                                      bool forSaving = false) {
  // No parent window and null button labels, so GTK's own Accept and Cancel labels are used.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title ? title : "", nullptr, forSaving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  if (forSaving) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (filterPattern && *filterPattern) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filterName ? filterName : filterPattern);
    std::string patterns(filterPattern);
    size_t start = 0;
    // The loop condition uses <= so the piece after the last ';' is handled: for "*.a;*.b" the
    // pieces are [0,3) and [4,7), since npos is clamped to the size, and then start 8 ends the
    // loop; empty pieces from ";;" are skipped.
    while (start <= patterns.size()) {
      const size_t end = std::min(patterns.find(';', start), patterns.size());
      const std::string one = patterns.substr(start, end - start);
      if (!one.empty()) gtk_file_filter_add_pattern(filter, caseless(one).c_str());
      start = end + 1;
    }
    gtk_file_chooser_add_filter(fc, filter);   // the chooser takes the filter
  }
  // The start folder is only used without an initial path; fileDialog computes it only in that
  // case.
  if (initial.empty() && !startFolder.empty()) {
    if (gchar* folder = g_filename_from_utf8(startFolder.c_str(), -1, nullptr, nullptr, nullptr)) {
      if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(fc, folder);
      g_free(folder);
    }
  } else if (!initial.empty()) {
    if (gchar* name = g_filename_from_utf8(initial.c_str(), -1, nullptr, nullptr, nullptr)) {
      // An existing file is preselected; when saving, a name not yet on disk is split so its
      // folder opens and its base name fills the entry; when opening, only its folder is opened,
      // if it exists.
      if (g_file_test(name, G_FILE_TEST_IS_REGULAR)) {
        gtk_file_chooser_set_filename(fc, name);
      } else if (forSaving) {
        gchar* folder = g_path_get_dirname(name);
        gchar* base = g_path_get_basename(name);
        if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(fc, folder);
        if (gchar* baseUtf8 = g_filename_to_utf8(base, -1, nullptr, nullptr, nullptr)) {
          gtk_file_chooser_set_current_name(fc, baseUtf8);
          g_free(baseUtf8);
        }
        g_free(base);
        g_free(folder);
      } else {
        gchar* folder = g_path_get_dirname(name);
        if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(fc, folder);
        g_free(folder);
      }
      g_free(name);
    }
  }

  // Stays empty on cancel, when an opened path is not a regular file, or when the name cannot be
  // converted to UTF-8.
  std::optional<std::string> result;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(fc)) {
      if (forSaving || g_file_test(name, G_FILE_TEST_IS_REGULAR)) {
        if (gchar* utf8 = g_filename_to_utf8(name, -1, nullptr, nullptr, nullptr)) {
          result = std::string(utf8);
          g_free(utf8);
        }
      }
      g_free(name);
    }
  }
  g_object_unref(chooser);
  kitGtkFlush();
  return result;
}

// Both choosers: a test's queued answer first, else the real dialog.
int fileDialog(const char* title, const char* filterName, const char* filterPattern, char16_t* path, int pathUnits,
               bool forSaving) {
  // At least one unit and a terminator are needed; the length scan stops at pathUnits, so an
  // unterminated buffer is read only within its bounds.
  if (!path || pathUnits < 2) return 0;
  int length = 0;
  while (length < pathUnits && path[length]) ++length;
  const std::string initial = kitUtf16To8(std::u16string(path, length));
  // The count and records are updated before an answer is chosen, so they reflect calls that
  // return 0 too.
  ++dialogCount;
  lastInitialPath = initial;
  const std::string startFolder = initial.empty() ? kitDialogStartFolder() : std::string();
  lastStartFolder = startFolder;
  // The title and the filter's name are texts of the game, in its language.
  title = kitTranslate(title);
  // Translation happens before recording, so tests see the translated texts.
  filterName = kitTranslate(filterName);
  lastTitle = title ? title : "";
  lastFilterName = filterName ? filterName : "";

  std::optional<std::string> chosen;
  if (!queuedAnswers.empty()) {
    chosen = queuedAnswers.front();
    queuedAnswers.pop_front();
  } else if (kitTestRunMode() == KitRunMode::Window && kitGtkInit()) {
    chosen = runChooser(title, filterName, filterPattern, initial, startFolder, forSaving);
  }
  return chosen ? returnPath(*chosen, path, pathUnits) : 0;
}

}  // namespace

int openFileDialog(const char* title, const char* filterName, const char* filterPattern,
                   char16_t* path, int pathUnits) {
  // Opening and saving share fileDialog; saving also accepts a path not yet on disk and asks
  // before overwriting.
  return fileDialog(title, filterName, filterPattern, path, pathUnits, false);
}

int saveFileDialog(const char* title, const char* filterName, const char* filterPattern,
                   char16_t* path, int pathUnits) {
  return fileDialog(title, filterName, filterPattern, path, pathUnits, true);
}

void kitTestQueueFileDialogAnswer(const char* pathOrNullForCancel) {
  // A null path queues a cancel.
  if (pathOrNullForCancel) queuedAnswers.emplace_back(pathOrNullForCancel);
  else queuedAnswers.emplace_back(std::nullopt);
}

int kitTestFileDialogCount() { return dialogCount; }
std::string kitTestLastFileDialogInitialPath() { return lastInitialPath; }
std::string kitTestLastFileDialogStartFolder() { return lastStartFolder; }
std::string kitTestLastFileDialogTitle() { return lastTitle; }
std::string kitTestLastFileDialogFilterName() { return lastFilterName; }

// Puts queued answers and every record back to their program-start values.
void kitDialogReset() {
  queuedAnswers.clear();
  dialogCount = 0;
  lastInitialPath.clear();
  lastStartFolder.clear();
  lastTitle.clear();
  lastFilterName.clear();
}
