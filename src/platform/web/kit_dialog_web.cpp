// The open-file dialog in a web page. A page may open the browser's file
// chooser only in answer to the player's own click or key press, so the
// dialog is a prompt over the game (the page's "fileprompt" box) with the
// dialog's title and two buttons: choosing (or Enter) opens the browser's
// chooser on a file input that offers the dialog's file types, cancelling
// (or Esc) closes the prompt. The chosen file is copied into the page's
// memory (/custom/NAME) and that path is the dialog's answer, so the game
// opens it like any file. While the prompt is up the game's keys are the
// prompt's; afterwards every key reads as released until pressed again.
#include <deque>
#include <optional>
#include <string>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"
#include "platform/web/kit_web.h"

namespace {

std::deque<std::optional<std::string>> queuedAnswers;
int dialogCount = 0;
std::string lastInitialPath;
std::string lastTitle, lastFilterName;

// "*.pomst;*.txt" as a file input's accept list: ".pomst,.txt".
std::string acceptList(const char* pattern) {
  std::string out;
  std::string all = pattern ? pattern : "";
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = std::min(all.find(';', start), all.size());
    std::string one = all.substr(start, end - start);
    if (one.rfind("*.", 0) == 0 && one.size() > 2) {
      if (!out.empty()) out += ',';
      out += one.substr(1);
    }
    start = end + 1;
  }
  return out;
}

// The prompt's own texts (the page's, until the game's language is known).
const char* const PROMPT_HINT = "遊ぶステージのファイル（.pomst）を選んでください。";
const char* const PROMPT_CHOOSE = "ファイルを選ぶ (Enter)";
const char* const PROMPT_CANCEL = "やめる (Esc)";

// Shows the prompt and waits for the player; gives the chosen file's path in
// the page's memory (to be freed by the caller), or 0 when cancelled.
EM_ASYNC_JS(char*, askForFile, (const char* titlePtr, const char* acceptPtr, const char* hintPtr,
                                const char* choosePtr, const char* cancelPtr), {
  const box = document.getElementById('fileprompt');
  const input = document.getElementById('fileinput');
  const choose = document.getElementById('filechoose');
  const cancel = document.getElementById('filecancel');
  if (!box || !input || !choose || !cancel) return 0;
  document.getElementById('fileprompttitle').textContent = UTF8ToString(titlePtr);
  const hint = box.querySelector('.hint');
  if (hint) hint.textContent = UTF8ToString(hintPtr);
  choose.textContent = UTF8ToString(choosePtr);
  cancel.textContent = UTF8ToString(cancelPtr);
  input.accept = UTF8ToString(acceptPtr);
  input.value = "";
  Module.kitModal = true;
  box.hidden = false;
  choose.focus({preventScroll: true});
  const file = await new Promise(resolve => {
    const done = f => {
      window.removeEventListener('keydown', onKey, true);
      choose.onclick = cancel.onclick = input.onchange = input.oncancel = null;
      resolve(f);
    };
    const onKey = e => {
      if (e.code === 'Enter' || e.code === 'NumpadEnter') input.click();
      else if (e.code === 'Escape') done(null);
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey, true);
    choose.onclick = () => input.click();
    cancel.onclick = () => done(null);
    input.onchange = () => done(input.files && input.files.length ? input.files[0] : null);
  });
  box.hidden = true;
  Module.kitModal = false;
  _kitWebReleaseAll();
  if (!file) return 0;
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    return 0;
  }
  try {
    FS.mkdir('/custom');
  } catch (e) {}
  const name = '/custom/' + file.name.split('/').join('_');
  FS.writeFile(name, bytes);
  const n = lengthBytesUTF8(name) + 1;
  const p = _malloc(n);
  stringToUTF8(name, p, n);
  return p;
});

// Writes the chosen path back; a path that does not fit is an error, never cut short.
int returnPath(const std::string& chosen, char16_t* path, int pathUnits) {
  const std::u16string units = kitUtf8To16(chosen);
  if (units.empty() || static_cast<int>(units.size()) >= pathUnits) return 0;
  units.copy(path, units.size());
  path[units.size()] = 0;
  return 1;
}

}  // namespace

int openFileDialog(const char* title, const char* filterName, const char* filterPattern, char16_t* path,
                   int pathUnits) {
  if (!path || pathUnits < 2) return 0;
  int length = 0;
  while (length < pathUnits && path[length]) ++length;
  ++dialogCount;
  lastInitialPath = kitUtf16To8(std::u16string(path, length));
  // The title is a text of the game, in its language.
  title = kitTranslate(title);
  lastTitle = title ? title : "";
  lastFilterName = filterName ? kitTranslate(filterName) : "";

  std::optional<std::string> chosen;
  if (!queuedAnswers.empty()) {
    chosen = queuedAnswers.front();
    queuedAnswers.pop_front();
  } else if (kitTestRunMode() == KitRunMode::Window && kitWebInPage()) {
    if (char* p = askForFile(title ? title : "", acceptList(filterPattern).c_str(), kitTranslate(PROMPT_HINT),
                             kitTranslate(PROMPT_CHOOSE), kitTranslate(PROMPT_CANCEL))) {
      chosen = std::string(p);
      free(p);
    }
  }
  return chosen ? returnPath(*chosen, path, pathUnits) : 0;
}

// A page has no folder to write into: only a test's answer names a file.
int saveFileDialog(const char* title, const char* filterName, const char*, char16_t* path, int pathUnits) {
  if (!path || pathUnits < 2) return 0;
  ++dialogCount;
  lastTitle = title ? kitTranslate(title) : "";
  lastFilterName = filterName ? kitTranslate(filterName) : "";
  std::optional<std::string> chosen;
  if (!queuedAnswers.empty()) {
    chosen = queuedAnswers.front();
    queuedAnswers.pop_front();
  }
  return chosen ? returnPath(*chosen, path, pathUnits) : 0;
}

void kitTestQueueFileDialogAnswer(const char* pathOrNullForCancel) {
  if (pathOrNullForCancel) queuedAnswers.emplace_back(pathOrNullForCancel);
  else queuedAnswers.emplace_back(std::nullopt);
}

int kitTestFileDialogCount() { return dialogCount; }
std::string kitTestLastFileDialogInitialPath() { return lastInitialPath; }
std::string kitTestLastFileDialogStartFolder() { return ""; }
std::string kitTestLastFileDialogTitle() { return lastTitle; }
std::string kitTestLastFileDialogFilterName() { return lastFilterName; }

void kitDialogReset() {
  queuedAnswers.clear();
  dialogCount = 0;
  lastInitialPath.clear();
  lastTitle.clear();
  lastFilterName.clear();
}
