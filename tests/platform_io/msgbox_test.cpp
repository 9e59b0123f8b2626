// Message boxes and the file dialog without a display: what they print,
// record and answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "platform_io/io_support.h"

namespace {

// Every box records this caption, and with no display it is printed to standard error along with
// the box's text.
const char* CAPTION = "ポムポロ ver.1.01";

class DialogTest : public testing::Test {
 protected:
  // kitEnd alone leaves the box records and queued answers in place (records outlive the kit), so
  // the reset must follow it or the next test would start with this one's records.
  void TearDown() override {
    kitEnd();
    kitTestResetIo();
  }
};

TEST_F(DialogTest, WithoutADisplayBoxesFailAndStillPrintTheirText) {
  // The game's start-up question comes before the kit starts, in window mode.
  unsetenv("DISPLAY");
  // Both the X and the Wayland display are removed, and kitInit is not called. This matches the
  // game's start-up question, which is asked before the kit starts.
  unsetenv("WAYLAND_DISPLAY");
  int answer = 0;
  const std::string err = stderrOf([&] { answer = askYesNo("フルスクリーンモードにしますか？", CAPTION); });
  EXPECT_EQ(answer, MSGBOX_FAILED);
  EXPECT_NE(err.find("フルスクリーンモードにしますか？"), std::string::npos) << err;
  EXPECT_NE(err.find(CAPTION), std::string::npos) << err;

  const char* twoLines = "Data.bin ファイルが見つかりませんでした。\nゲームを動作させるにはData.bin のファイルが必要です。";
  const std::string err2 = stderrOf([&] { answer = showErrorBox(twoLines, CAPTION); });
  EXPECT_EQ(answer, MSGBOX_FAILED);
  EXPECT_NE(err2.find(twoLines), std::string::npos) << err2;

  // Records come in call order, so index 0 is the question and index 1 is the error box.
  const auto boxes = kitTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].question);
  EXPECT_FALSE(boxes[1].question);
  EXPECT_EQ(boxes[1].text, twoLines);
  EXPECT_EQ(boxes[1].caption, CAPTION);
}

TEST_F(DialogTest, QueuedAnswersComeInOrderAndNothingIsShownOffscreen) {
  kitTestSetRunMode(KitRunMode::Offscreen);
  ASSERT_EQ(kitInit(), 0);
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
  kitTestQueueMessageBoxAnswer(MSGBOX_YES);
  kitTestQueueMessageBoxAnswer(MSGBOX_OK);
  std::string err = stderrOf([] {
    EXPECT_EQ(askYesNo("q1", CAPTION), MSGBOX_NO);
    EXPECT_EQ(askYesNo("q2", CAPTION), MSGBOX_YES);
    EXPECT_EQ(showErrorBox("e1", CAPTION), MSGBOX_OK);
    // The queue is empty by now. Off-screen nothing is shown, so this box fails instead of waiting
    // for a player, yet its text is still printed.
    EXPECT_EQ(showErrorBox("e2", CAPTION), MSGBOX_FAILED);
  });
  // Answers taken from the queue do not stop the boxes from printing their text.
  for (const char* text : {"q1", "q2", "e1", "e2"}) EXPECT_NE(err.find(text), std::string::npos) << text;
  EXPECT_EQ(kitTestMessageBoxes().size(), 4u);
  kitEnd();
  // Records survive kitEnd and are cleared only by kitTestResetIo, as the next two lines check.
  EXPECT_EQ(kitTestMessageBoxes().size(), 4u) << "records outlive the kit for the test to read";
  kitTestResetIo();
  EXPECT_TRUE(kitTestMessageBoxes().empty());
}

TEST_F(DialogTest, FileDialogAnswersAndThePathBuffer) {
  kitTestSetRunMode(KitRunMode::Offscreen);
  ASSERT_EQ(kitInit(), 0);
  const char* filterName = "ポムポロ ステージデータファイル(*.pomst)";
  const char* title = "ポムポロ ステージデータファイルを開く";
  // The buffer's content is both the dialog's starting path and where the choice is written.
  char16_t path[260] = u"/home/player/ステージ/最初.pomst";

  kitTestQueueFileDialogAnswer("/home/player/ステージ/次.pomst");
  EXPECT_EQ(openFileDialog(title, filterName, "*.pomst", path, 260), 1);
  EXPECT_EQ(std::u16string(path), u"/home/player/ステージ/次.pomst");
  // The dialog opened on the buffer's old path, before the queued answer replaced it.
  EXPECT_EQ(kitTestLastFileDialogInitialPath(), "/home/player/ステージ/最初.pomst");

  kitTestQueueFileDialogAnswer(nullptr);
  EXPECT_EQ(openFileDialog(title, filterName, "*.pomst", path, 260), 0);
  EXPECT_EQ(std::u16string(path), u"/home/player/ステージ/次.pomst") << "a cancel keeps the path";
  // After a cancel, the next opening starts on the path chosen before.
  EXPECT_EQ(kitTestLastFileDialogInitialPath(), "/home/player/ステージ/次.pomst");

  // No answer queued: off-screen nothing is shown and the dialog is cancelled.
  EXPECT_EQ(openFileDialog(title, filterName, "*.pomst", path, 260), 0);

  // A choice longer than the buffer is refused, never cut short.
  char16_t small[8] = u"a.pomst";
  // "/a/longer.pomst" is 15 units plus the terminator, 16 in all, which is twice the 8-unit
  // buffer.
  kitTestQueueFileDialogAnswer("/a/longer.pomst");
  EXPECT_EQ(openFileDialog(title, filterName, "*.pomst", small, 8), 0);
  EXPECT_EQ(std::u16string(small), u"a.pomst");
  kitTestQueueFileDialogAnswer("/b.pomst");   // 8 units and the terminator: one too many
  EXPECT_EQ(openFileDialog(title, filterName, "*.pomst", small, 8), 0);
  // A 9-unit buffer holds the 8 units plus the terminator exactly, so this choice is taken.
  char16_t fits[9] = u"a.pomst";
  kitTestQueueFileDialogAnswer("/b.pomst");
  EXPECT_EQ(openFileDialog(title, filterName, "*.pomst", fits, 9), 1);
  EXPECT_EQ(std::u16string(fits), u"/b.pomst");
  // The count covers all six calls: two chosen, one cancelled by a null answer, one with nothing
  // queued, and two refused as too long.
  EXPECT_EQ(kitTestFileDialogCount(), 6);
}

// A stand-in for the game's catalogue: a few texts in English.
const char* toEnglish(const char* text) {
  // Texts are looked up by exact string comparison in this table; anything not in it is returned
  // as given.
  static const char* const PAIRS[][2] = {{"いいえ", "No"},
                                         {"はい", "Yes"},
                                         {"フルスクリーンモードにしますか？", "Full screen?"},
                                         {"ステージを開く", "Open a stage"},
                                         {"ステージ (*.pomst)", "Stages (*.pomst)"}};
  for (const auto& p : PAIRS)
    if (std::string(text) == p[0]) return p[1];
  return text;
}

// The question box's buttons, and the file choosers' titles and filters,
// are in the game's language: as given without a translator, else translated.
TEST_F(DialogTest, ButtonsTitlesAndFiltersSpeakTheGamesLanguage) {
  kitTestSetRunMode(KitRunMode::Offscreen);
  ASSERT_EQ(kitInit(), 0);
  const struct {
    TextTranslator translate;
    std::vector<std::string> questionButtons;
    const char* question;
    const char* title;
    const char* filter;
  } cases[] = {
      {nullptr, {"いいえ", "はい"}, "フルスクリーンモードにしますか？", "ステージを開く", "ステージ (*.pomst)"},
      {toEnglish, {"No", "Yes"}, "Full screen?", "Open a stage", "Stages (*.pomst)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    setTextTranslator(c.translate);
    // The reset clears the previous case's records, so indexes 0 and 1 below belong to this case.
    kitTestResetIo();
    kitTestQueueMessageBoxAnswer(MSGBOX_YES);
    kitTestQueueMessageBoxAnswer(MSGBOX_OK);
    stderrOf([] {
      EXPECT_EQ(askYesNo("フルスクリーンモードにしますか？", CAPTION), MSGBOX_YES);
      EXPECT_EQ(showErrorBox("e1", CAPTION), MSGBOX_OK);
    });
    const auto boxes = kitTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, c.question);
    EXPECT_EQ(boxes[0].buttons, c.questionButtons);
    // The error box has a single "OK" button in both languages, untranslated.
    EXPECT_EQ(boxes[1].buttons, std::vector<std::string>{"OK"});

    char16_t path[64] = u"";
    for (bool saving : {false, true}) {
      // A null answer cancels each dialog at once; its title and filter name are recorded all the
      // same.
      kitTestQueueFileDialogAnswer(nullptr);
      if (saving) saveFileDialog("ステージを開く", "ステージ (*.pomst)", "*.pomst", path, 64);
      else openFileDialog("ステージを開く", "ステージ (*.pomst)", "*.pomst", path, 64);
      EXPECT_EQ(kitTestLastFileDialogTitle(), c.title) << saving;
      EXPECT_EQ(kitTestLastFileDialogFilterName(), c.filter) << saving;
    }
  }
  // The translator is reset so later tests see texts as given.
  setTextTranslator(nullptr);
}

}  // namespace
