// The file dialog in a web page (the shared part is kit_dialog_core.cpp).
// A page may open the browser's file
// chooser only in answer to the player's own click or key press, so the
// dialog is a prompt over the game (the page's "fileprompt" box) with the
// dialog's title and two buttons: choosing (or Enter) opens the browser's
// chooser on a file input that offers the dialog's file types, cancelling
// (or Esc) closes the prompt. The chosen file is copied into the page's
// memory (/custom/NAME) and that path is the dialog's answer, so the game
// opens it like any file. While the prompt is up the game's keys are the
// prompt's; afterwards every key reads as released until pressed again.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/web/kit_web.h"

namespace {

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

}  // namespace

// A page has no folder to write into: only a test's answer names a file to
// save.
std::optional<std::string> kitChooseFile(const char* title, const char*, const char* filterPattern,
                                         const std::string&, const std::string&, bool forSaving) {
  if (forSaving || !kitWebInPage()) return std::nullopt;
  char* p = askForFile(title ? title : "", acceptList(filterPattern).c_str(), kitTranslate(PROMPT_HINT),
                       kitTranslate(PROMPT_CHOOSE), kitTranslate(PROMPT_CANCEL));
  if (!p) return std::nullopt;
  std::string chosen(p);
  std::free(p);
  return chosen;
}
