// The real program under Xvfb: a key changed in the options screen is
// written to the settings file and holds after the game is started again.
// Confirming is moved from Enter to Space: the next start goes from the
// title to the slot screen on Space, and Enter no longer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game_driver.h"
#include "stage/bindings.h"
#include "stage/session.h"
#include "game_folder_test.h"
#include "xvfb_support.h"

namespace fs = std::filesystem;

namespace {

struct Game : GameDriver {
  Game(XServer& xs, const std::string& dir)
      : GameDriver(xs, {dir + "/pomporo", {"--save-dir", dir}, "/", {{"XDG_CONFIG_HOME", dir + "/config"}},
                        dir + "/stderr.txt"}),
        xs_(xs) {}
  // A key pressed and let go, each seen by a few of the game's frames.
  bool tap(const char* keysym) {
    onDisplay(xs_, std::string("xdotool keydown ") + keysym);
    if (!waitFrames(4)) return false;
    onDisplay(xs_, std::string("xdotool keyup ") + keysym);
    return waitFrames(4);
  }
  XServer& xs_;
};

class OptionsEndToEnd : public GameFolderTest {
 protected:
  OptionsEndToEnd() : GameFolderTest("pomporo-options") {}
};

TEST_F(OptionsEndToEnd, AKeyChangedInTheOptionsHoldsAfterARestart) {
  {
    Game g(xs_, dir_);
    g.start();
    ASSERT_TRUE(g.answerNoAndWaitForTitle()) << g.errors();
    ASSERT_TRUE(g.holdUntil("Return", SCENE_SLOT_SELECT)) << g.errors();
    ASSERT_TRUE(g.holdUntil("Return", SCENE_NAME_ENTRY)) << g.errors();
    g.type("pom");
    ASSERT_TRUE(g.holdUntil("Return", SCENE_MAIN_MENU)) << g.errors();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(g.tap("Down")) << g.errors();
    ASSERT_TRUE(g.holdUntil("Return", SCENE_OPTIONS)) << g.errors();
    // Down to the confirm key's row (after the seven rows of settings).
    for (int i = 0; i < 7 + bindIndexOf(ACTION_CONFIRM); ++i) ASSERT_TRUE(g.tap("Down")) << g.errors();
    ASSERT_TRUE(g.tap("Return")) << g.errors();   // waits for the new key
    ASSERT_TRUE(g.tap("space")) << g.errors();
    ASSERT_TRUE(g.holdUntil("Tab", SCENE_MAIN_MENU)) << g.errors();
    EXPECT_EQ(g.quitWithEsc(), 0) << g.errors();
  }
  std::ifstream in(dir_ + "/config/pomporo/settings.ini");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("confirm = Space"), std::string::npos) << text.str();

  Game g(xs_, dir_);
  g.start();
  ASSERT_TRUE(g.answerNoAndWaitForTitle()) << g.errors();
  ASSERT_TRUE(g.tap("Return")) << g.errors();
  ASSERT_TRUE(g.tap("Return")) << g.errors();
  ASSERT_TRUE(g.holdUntil("space", SCENE_SLOT_SELECT)) << g.errors();
  EXPECT_EQ(g.quitWithEsc(), 0) << g.errors();
}

}  // namespace
