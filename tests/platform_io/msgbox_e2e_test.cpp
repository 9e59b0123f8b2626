// The message boxes and the file dialog on a real (virtual) display: Xvfb
// shows them and xdotool answers with Enter or Esc, as a player would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "xvfb_support.h"

namespace {

std::string run(const std::string& command) { return commandOutput(command); }

class MessageBoxE2E : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    toolsPresent = run("command -v Xvfb; command -v xdotool").find("xdotool") != std::string::npos;
    if (!toolsPresent) return;
    if (!server.start("1600x1200x24")) {
      startError = server.error();
      return;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    // No desktop session here, as on a machine run without one: the kit must
    // keep the file chooser's settings store quiet by itself.
    unsetenv("GSETTINGS_BACKEND");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  static void TearDownTestSuite() { server.stop(); }
  void SetUp() override {
    if (!toolsPresent) GTEST_SKIP() << "Xvfb or xdotool missing";
    ASSERT_EQ(startError, "");
  }
  void TearDown() override { kitTestResetIo(); }

  // Waits for this process's box to show, saves the screen, focuses the box
  // (Xvfb has no window manager to do it) and presses `key`. The box is
  // found by process, as xdotool cannot match Japanese titles. The saved
  // screen is for people to look at; it may catch the box before it is drawn.
  static std::thread answer(const std::string& key, const std::string& png) {
    return std::thread([=] {
      const std::string pid = std::to_string(getpid());
      std::string id;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (id.empty() && std::chrono::steady_clock::now() < end) {
        id = run("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null | head -n 1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (id.empty()) return;   // the box never showed: the call under test will not return; the test times out
      run("import -window root '" + png + "' 2>/dev/null");
      run("xdotool windowfocus --sync " + id + " key " + key);
    });
  }

  static inline XServer server;
  static inline bool toolsPresent = false;
  static inline std::string startError;
};

// Standard error holds the program's own lines only: no warnings or
// complaints of the toolkit or of the desktop's settings store.
void expectOnlyOwnMessages(const std::string& err) {
  for (const char* noise : {"WARNING", "CRITICAL", "dconf", "Gtk-", "GLib-"})
    EXPECT_EQ(err.find(noise), std::string::npos) << err;
}

// The game's catalogue in English, for the boxes' buttons.
const char* english(const char* text) {
  if (std::string(text) == "はい") return "Yes";
  if (std::string(text) == "いいえ") return "No";
  return text;
}

TEST_F(MessageBoxE2E, EnterChoosesYesAndEscChoosesNo) {
  const struct {
    const char* caption;
    const char* key;
    int expected;
    bool question;
    TextTranslator translate;   // the buttons' language
  } cases[] = {
      {"box-yes", "Return", MSGBOX_YES, true, nullptr},
      {"box-no", "Escape", MSGBOX_NO, true, nullptr},
      {"box-yes-english", "Return", MSGBOX_YES, true, english},
      {"box-no-english", "Escape", MSGBOX_NO, true, english},
      {"box-ok-enter", "Return", MSGBOX_OK, false, nullptr},
      {"box-ok-esc", "Escape", MSGBOX_OK, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    setTextTranslator(c.translate);
    const std::string png = std::string(POMPORO_BINARY_DIR) + "/tests/msgbox_" + c.caption + ".png";
    std::thread helper = answer(c.key, png);
    testing::internal::CaptureStderr();
    const int result = c.question ? askYesNo("フルスクリーンモードにしますか？", c.caption)
                                  : showErrorBox("ステージの読み込みに失敗しました。", c.caption);
    helper.join();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.expected);
    // the box's own text
    EXPECT_NE(err.find(c.caption), std::string::npos) << err;
    expectOnlyOwnMessages(err);
  }
  setTextTranslator(nullptr);
  EXPECT_EQ(kitTestMessageBoxes().size(), std::size(cases));
}

TEST_F(MessageBoxE2E, FileDialogOpensOnTheLastPathAndEnterTakesIt) {
  char folderTemplate[] = "/tmp/pomporo-dialog-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const std::string folder = folderTemplate;
  const std::string last = folder + "/ステージ.pomst";
  for (const std::string& f : {last, folder + "/other.POMST", folder + "/readme.txt"})
    if (FILE* out = std::fopen(f.c_str(), "wb")) std::fclose(out);
  char16_t path[260];
  utf8ToUtf16(last.c_str(), path, 260);
  const char* title = "ポムポロ ステージデータファイルを開く";

  testing::internal::CaptureStderr();
  std::thread helper = answer("Return", std::string(POMPORO_BINARY_DIR) + "/tests/file_dialog.png");
  EXPECT_EQ(openFileDialog(title, "ポムポロ ステージデータファイル(*.pomst)", "*.pomst", path, 260), 1);
  helper.join();
  char chosen[1024];
  utf16ToUtf8(path, 260, chosen, sizeof chosen);
  EXPECT_EQ(std::string(chosen), last);

  helper = answer("Escape", std::string(POMPORO_BINARY_DIR) + "/tests/file_dialog_cancel.png");
  EXPECT_EQ(openFileDialog(title, "ポムポロ ステージデータファイル(*.pomst)", "*.pomst", path, 260), 0);
  helper.join();
  // The chooser stores its settings as it opens and closes; without a
  // session bus that once printed dozens of warnings.
  expectOnlyOwnMessages(testing::internal::GetCapturedStderr());
  std::filesystem::remove_all(folder);
}

}  // namespace
