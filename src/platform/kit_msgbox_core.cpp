// Message boxes, whoever shows them: the start-up question and the error
// boxes. They can be shown before the kit starts (the game asks about full
// screen first). Each box's text also goes to standard error, so a run that
// cannot show a box still says what went wrong; tests queue the answers and
// read what was asked.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {

std::deque<int> queuedAnswers;
std::vector<KitMessageBoxRecord> records;

int showBox(const char* text, const char* caption, bool question) {
  if (!text) text = "";
  if (!caption) caption = "";
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  // The buttons speak the game's language: いいえ / はい in Japanese, or what
  // the translator makes of them; the error box's OK is the same in all.
  // A backend whose boxes label their own buttons (a web page's) takes none.
  std::vector<std::string> buttons;
  if (kitBoxesTakeButtonLabels) {
    if (question) buttons = {kitTranslate("いいえ"), kitTranslate("はい")};
    else buttons = {"OK"};
  }
  records.push_back({text, caption, question, buttons});
  if (!queuedAnswers.empty()) {
    const int answer = queuedAnswers.front();
    queuedAnswers.pop_front();
    return answer;
  }
  // Tests and tools never stop for a box.
  if (kitTestRunMode() != KitRunMode::Window) return MSGBOX_FAILED;
  return kitShowBox(text, caption, question, buttons);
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
