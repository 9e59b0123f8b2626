// Message boxes in a web page: the start-up question and the error boxes as
// the page's own dialogs (confirm for Yes/No, alert for the errors), which
// wait for the player as the desktop's boxes do. They can be shown before
// the kit starts. Each box's text also goes to standard error (the browser's
// console), so a page that cannot show a box still says what went wrong.
#include <cstdio>
#include <deque>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"
#include "platform/web/kit_web.h"

namespace {

std::deque<int> queuedAnswers;
std::vector<KitMessageBoxRecord> records;

// 1 for OK or Yes, 0 for No.
EM_JS(int, pageDialog, (const char* text, const char* caption, int question), {
  const message = UTF8ToString(caption) + '\n\n' + UTF8ToString(text);
  if (question) return window.confirm(message) ? 1 : 0;
  window.alert(message);
  return 1;
});

int showBox(const char* text, const char* caption, bool question) {
  if (!text) text = "";
  if (!caption) caption = "";
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  records.push_back({text, caption, question, {}});   // the browser labels its own buttons
  if (!queuedAnswers.empty()) {
    const int answer = queuedAnswers.front();
    queuedAnswers.pop_front();
    return answer;
  }
  if (kitTestRunMode() != KitRunMode::Window || !kitWebInPage()) return MSGBOX_FAILED;
  const int yes = pageDialog(text, caption, question ? 1 : 0);
  if (!question) return MSGBOX_OK;
  return yes ? MSGBOX_YES : MSGBOX_NO;
}

}  // namespace

int showErrorBox(const char* text, const char* caption) { return showBox(kitTranslate(text), caption, false); }
int askYesNo(const char* text, const char* caption) { return showBox(kitTranslate(text), caption, true); }

void kitTestQueueMessageBoxAnswer(int answer) { queuedAnswers.push_back(answer); }
std::vector<KitMessageBoxRecord> kitTestMessageBoxes() { return records; }

void kitMsgBoxReset() {
  queuedAnswers.clear();
  records.clear();
}
