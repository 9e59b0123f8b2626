// The real program on a private X server (Xvfb), driven with xdotool and
// photographed with imagemagick's import, as a player would use it: the
// full-screen question, the title, Esc; and a new player's way from the
// title through the name entry into stage 1 and back to the slot screen.
// Reference pictures (the title background, texts in the game's font) are
// rendered in this process by the kit off-screen. The game is followed
// through the frames it reports (tests/game_driver.h); the screen is read
// only once a frame of the scene in question has been shown.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "assets/archive_key.h"
#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "e2e/keymap.h"
#include "game_driver.h"
#include "stage/session.h"
#include "xvfb_support.h"

namespace fs = std::filesystem;

namespace {

using Rgb = std::vector<uint8_t>;   // 800 x 600 x 3

// The game copied into a folder of its own, its saves kept there.
struct Game : GameDriver {
  std::string dir;

  Game(XServer& xs, const std::string& folder)
      : GameDriver(xs, {folder + "/pomporo", {"--save-dir", folder}, "/", {}, folder + "/stderr.txt"}),
        dir(folder),
        xs_(xs) {}

  // The game's window as the player sees it, 800 x 600 RGB; `keepAs` also
  // keeps it as a PNG in the build's tests folder.
  bool shot(Rgb& rgb, const char* keepAs = nullptr) const {
    const std::string file = dir + "/shot.rgb";
    fs::remove(file);
    onDisplay(xs_, "import -window " + window() + " -depth 8 rgb:" + file);
    std::ifstream in(file, std::ios::binary);
    rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (keepAs)
      onDisplay(xs_, "import -window " + window() + " " + std::string(POMPORO_BINARY_DIR) + "/tests/" + keepAs);
    return rgb.size() == size_t(SCREEN_W * SCREEN_H * 3);
  }

  const XServer& xs_;
};

double meanDiff(const Rgb& a, const Rgb& b, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      for (int c = 0; c < 3; ++c) {
        size_t i = size_t(3 * (y * SCREEN_W + x) + c);
        sum += std::abs(int(a[i]) - int(b[i]));
      }
  return sum / (double(y1 - y0) * SCREEN_W * 3);
}

double meanLevel(const Rgb& a) {
  double sum = 0;
  for (uint8_t v : a) sum += v;
  return sum / double(a.size());
}

// Pure-white pixels of an area: the inside of the game's outlined letters.
std::vector<bool> whiteMask(const Rgb& rgb, int x0, int y0, int w, int h) {
  std::vector<bool> m;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint8_t* p = &rgb[size_t(3 * (y * SCREEN_W + x))];
      m.push_back(p[0] == 255 && p[1] == 255 && p[2] == 255);
    }
  return m;
}

// Every letter pixel of the text is there, and hardly anything else white
// (the picture under the panel may have a few white spots of its own).
bool showsText(const std::vector<bool>& shot, const std::vector<bool>& text) {
  int letters = 0, missing = 0, extra = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    letters += text[i];
    missing += text[i] && !shot[i];
    extra += shot[i] && !text[i];
  }
  return letters > 20 && missing == 0 && extra * 20 <= letters;
}

// The slot screen's panels darken the lower part of the picture.
bool onSlotScreen(const Rgb& rgb) {
  double sum = 0;
  for (int y = 370; y < 430; ++y)
    for (int x = 20; x < 780; ++x) sum += rgb[size_t(3 * (y * SCREEN_W + x)) + 1];
  return sum / (60.0 * 760.0) < 80.0;
}

// The name entry's field has a red border.
bool onNameEntry(const Rgb& rgb) {
  const uint8_t* p = &rgb[size_t(3 * (269 * SCREEN_W + 311))];
  return p[0] == 255 && p[1] == 0 && p[2] == 0;
}

const char* const PLAYER_NAME = "ぽむたろう";

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = POMPORO_BINARY_DIR "/bin";
    if (!fs::exists(bin / "Data.bin")) GTEST_SKIP() << "no Data.bin built";
    char tmpl[] = "/tmp/pomporo-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::copy_file(bin / "pomporo", dir_ + "/pomporo");
    fs::copy_file(bin / "Data.bin", dir_ + "/Data.bin");
    ASSERT_TRUE(xs_.start("1024x768x24")) << xs_.error();
    ASSERT_EQ(mapKeysFor(xs_.display(), PLAYER_NAME), "");
    renderReferences();
  }
  void TearDown() override {
    kitEnd();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The title background and the font, as the game draws them, off-screen.
  void renderReferences() {
    old_ = fs::current_path();
    fs::current_path(dir_);
    kitTestSetRunMode(KitRunMode::Offscreen);
    ASSERT_EQ(kitInit(), 0);
    setArchiveExtension("bin");
    setArchiveKey(GAME_ARCHIVE_KEY);
    setBilinearFiltering(1);
    createGameFonts();
    const int title = loadGraph("Data\\Texture\\Title.dds");
    ASSERT_NE(title, -1);
    clearDrawScreen();
    drawExtendGraph(0, 0, SCREEN_W, SCREEN_H, title, 0);
    screenFlip();
    titlePicture_ = readRgb();
    fs::current_path(old_);
  }
  Rgb readRgb() {
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(kitTestReadPixels(rgba));
    Rgb rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
  }
  std::vector<bool> textMask(int x, int y, const char* text, int w, int h) {
    clearDrawScreen();
    drawString(x, y, text, getColor(255, 255, 255), assets.fontSmall);
    screenFlip();
    return whiteMask(readRgb(), x, y, w, h);
  }
  // The title background between the lettering and the start line, fully
  // faded in.
  bool showsTitle(const Rgb& rgb) const { return meanDiff(rgb, titlePicture_, 130, 470) < 1.0; }

  XServer xs_;
  std::string dir_;
  fs::path old_;
  Rgb titlePicture_;
};

TEST_F(EndToEnd, StartsToTheTitleAndEndsOnEsc) {
  Game g(xs_, dir_);
  g.start();
  ASSERT_TRUE(g.answerNoAndWaitForTitle()) << g.errors();
  Rgb rgb;
  ASSERT_TRUE(g.shot(rgb, "e2e_title.png"));
  EXPECT_TRUE(showsTitle(rgb));
  EXPECT_GT(meanLevel(rgb), 30.0);   // not a black screen
  EXPECT_EQ(g.quitWithEsc(), 0) << g.errors();
  EXPECT_FALSE(fs::exists(dir_ + "/save1.dat"));
}

TEST_F(EndToEnd, NewPlayerNamesASlotPlaysStageOneAndFindsTheSlotAgain) {
  {
    Game g(xs_, dir_);
    g.start();
    ASSERT_TRUE(g.answerNoAndWaitForTitle()) << g.errors();
    Rgb rgb;
    ASSERT_TRUE(g.holdUntil("Return", SCENE_SLOT_SELECT)) << g.errors();
    ASSERT_TRUE(g.shot(rgb));
    EXPECT_TRUE(onSlotScreen(rgb));
    ASSERT_TRUE(g.holdUntil("Return", SCENE_NAME_ENTRY)) << g.errors();   // slot 1 has no file
    ASSERT_TRUE(g.shot(rgb));
    EXPECT_TRUE(onNameEntry(rgb));
    g.type(PLAYER_NAME);
    // Confirming the name writes the slot's file and opens the main menu.
    ASSERT_TRUE(g.holdUntil("Return", SCENE_MAIN_MENU)) << g.errors();
    EXPECT_TRUE(fs::exists(dir_ + "/save1.dat"));
    ASSERT_TRUE(g.holdUntil("Return", SCENE_STORY_MENU)) << g.errors();   // "ゲームスタート"
    ASSERT_TRUE(g.holdUntil("Return", SCENE_PLAY)) << g.errors();         // "最初から": stage 1
    // Faded in: a bright picture that is no longer the title.
    ASSERT_TRUE(g.shot(rgb, "e2e_stage1.png"));
    EXPECT_GT(meanLevel(rgb), 30.0);
    EXPECT_GT(meanDiff(rgb, titlePicture_, 0, SCREEN_H), 20.0);
    EXPECT_EQ(g.quitWithEsc(), 0) << g.errors();
  }
  // The file holds the name as typed.
  std::ifstream in(dir_ + "/save1.dat", std::ios::binary);
  std::vector<uint8_t> rec((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(rec.size(), 39u);
  std::u16string stored;
  for (int i = 0; i < 12 && (rec[10 + 2 * i] | rec[11 + 2 * i]); ++i)
    stored.push_back(char16_t(rec[10 + 2 * i] | (rec[11 + 2 * i] << 8)));
  EXPECT_EQ(stored, u"ぽむたろう");
  EXPECT_EQ(rec[34], 0);

  // Started again, the slot screen shows the name and a clear rate of 0.00%.
  const auto nameMask = textMask(320, 170, PLAYER_NAME, 300, 28);
  const auto rateMask = textMask(30, 200, "クリア率 0.00%", 280, 28);
  Game g(xs_, dir_);
  g.start();
  ASSERT_TRUE(g.answerNoAndWaitForTitle()) << g.errors();
  ASSERT_TRUE(g.holdUntil("Return", SCENE_SLOT_SELECT)) << g.errors();
  Rgb rgb;
  ASSERT_TRUE(g.shot(rgb, "e2e_slots.png"));
  EXPECT_TRUE(showsText(whiteMask(rgb, 320, 170, 300, 28), nameMask));
  EXPECT_TRUE(showsText(whiteMask(rgb, 30, 200, 280, 28), rateMask));
  EXPECT_EQ(g.quitWithEsc(), 0) << g.errors();
}

}  // namespace
