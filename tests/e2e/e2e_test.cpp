// The real program on a private X server (Xvfb), driven with xdotool and
// photographed with imagemagick's import, as a player would use it: the
// full-screen question, the title, Esc; and a new player's way from the
// title through the name entry into stage 1 and back to the slot screen;
// a small custom stage cleared twice, a record and then a slower time.
// Reference pictures (the title background, texts in the game's font) are
// rendered in this process by the kit off-screen. The game is followed
// through the frames it reports (tests/game_driver.h); the screen is read
// only once a frame of the scene in question has been shown.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "assets/catalogue.h"
#include "core/archive_key.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "e2e/keymap.h"
#include "save/records.h"
#include "game_driver.h"
#include "stage/session.h"
#include "game_folder_test.h"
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

class EndToEnd : public GameFolderTest {
 protected:
  EndToEnd() : GameFolderTest("pomporo-e2e") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(mapKeysFor(xs_.display(), PLAYER_NAME), "");
    renderReferences();
  }
  void TearDown() override {
    kitEnd();
    GameFolderTest::TearDown();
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

// A custom stage: a floor, the start facing +z, the cake three cells ahead.
std::vector<uint8_t> cakeStage() {
  std::vector<uint8_t> d(56 + 32768, 0);
  std::memcpy(d.data(), "PMP0USERMAP0", 12);
  d[12] = 90;
  for (int i = 0; i < 32 * 32; ++i) d[56 + i] = 2;
  d[56 + 1024 + 15 * 32 + 15] = 1;   // start: x 16, y 2, z 16
  d[56 + 1024 + 18 * 32 + 15] = 4;   // cake:  x 16, y 2, z 19
  return d;
}

// Slot 1: "ぽむ", 3 stages, 10 cakes.
std::vector<uint8_t> slotOneRecord() {
  std::vector<uint8_t> b = {'S', 'A', 'V', 'E', 'P', 'M', 'P', '0', 0x01, 0x01};
  const char16_t name[12] = u"ぽむ";
  for (char16_t u : name) b.insert(b.end(), {uint8_t(u), uint8_t(u >> 8)});
  b.push_back(3);
  b.insert(b.end(), {10, 0, 0, 0});
  return b;
}

// Pixels of exactly one colour in the rows of the clear screen's second line.
int colourCount(const Rgb& rgb, int r, int g, int b) {
  int n = 0;
  for (int y = 100; y < 140; ++y)
    for (int x = 0; x < SCREEN_W; ++x) {
      const uint8_t* p = &rgb[size_t(3 * (y * SCREEN_W + x))];
      n += p[0] == r && p[1] == g && p[2] == b;
    }
  return n;
}
// The clear screen's second line: "NEW RECORD!" in yellow, or the best time in light blue.
int recordPixels(const Rgb& rgb) { return colourCount(rgb, 255, 230, 60); }
int bestPixels(const Rgb& rgb) { return colourCount(rgb, 200, 230, 255); }
// White pixels of the time's line.
int timePixels(const Rgb& rgb) {
  int n = 0;
  for (int y = 62; y < 100; ++y)
    for (int x = 0; x < SCREEN_W; ++x) {
      const uint8_t* p = &rgb[size_t(3 * (y * SCREEN_W + x))];
      n += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
  return n;
}

uint32_t bestFramesIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  Records rec;
  if (decodeRecords(b.data(), b.size(), rec) != RECORDS_OK || rec.entries.size() != 1 ||
      rec.entries[0].kind != RECORD_CUSTOM)
    return 0;
  return rec.entries[0].bestFrames;
}

// The visible windows of the game's process besides the game's own, largest
// first: the open-file dialog, then what may show over it (the location
// box's completion list, a message of the dialog's own). Windows of no size
// (a toolkit's helper windows) are left out.
std::vector<std::string> otherWindows(Game& g, const XServer& xs) {
  std::vector<std::pair<long, std::string>> found;
  for (const std::string& id : outputLines(onDisplay(xs, "xdotool search --onlyvisible --pid " + std::to_string(g.pid())))) {
    if (id == g.window()) continue;
    long w = 0, h = 0;
    for (const std::string& kv : outputLines(onDisplay(xs, "xdotool getwindowgeometry --shell " + id))) {
      if (kv.rfind("WIDTH=", 0) == 0) w = std::atol(kv.c_str() + 6);
      if (kv.rfind("HEIGHT=", 0) == 0) h = std::atol(kv.c_str() + 7);
    }
    if (w * h > 1) found.emplace_back(w * h, id);
  }
  std::sort(found.begin(), found.end(), std::greater<>());
  std::vector<std::string> ids;
  for (const auto& f : found) ids.push_back(f.second);
  return ids;
}

// Waits until the window shows a picture of more than one colour: a dialog
// takes keys only once it is drawn.
bool waitUntilDrawn(const XServer& xs, const std::string& id) {
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       std::chrono::steady_clock::now() < end;) {
    const std::string colours = onDisplay(xs, "import -window " + id + " -format '%k' info:");
    if (std::atoi(colours.c_str()) > 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Presses `key` on the game until its open-file dialog shows (the game shows
// no frames while the dialog is open); the dialog's window, or "" when none
// showed. A press the game has not acted on in 240 frames is made again.
std::string openTheFileDialog(Game& g, const XServer& xs, const char* key) {
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
       std::chrono::steady_clock::now() < end;) {
    if (!g.focus()) return "";
    onDisplay(xs, std::string("xdotool keydown ") + key);
    for (size_t frames = 0; frames < 240 && std::chrono::steady_clock::now() < end;) {
      const std::vector<std::string> dialog = otherWindows(g, xs);
      if (!dialog.empty() || !g.running()) {
        onDisplay(xs, std::string("xdotool keyup ") + key);
        return dialog.empty() ? "" : dialog.front();
      }
      frames += g.scenesSoFar().size();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    onDisplay(xs, std::string("xdotool keyup ") + key);
    if (!g.waitFrames(2)) return "";
  }
  return "";
}

constexpr const char* CANCELLED = "the file dialog closed without a stage: the game is back on its menu";

// Answers the open dialog `dialog` with the file `name` of `folder` as a
// player would: the path typed in the dialog's location box, and Enter. The
// dialog is answered once it is drawn: keys sent earlier are lost or go to
// parts of it not yet shown. Ctrl+A selects what the box already holds, so
// that the typing replaces it; where the box is closed (the dialog closes it
// after a wrong path) the slash typed first opens it. The name goes in first
// and the folder is then put before it: the box completes names only as they
// are typed at its end, and a folder typed there would be completed with the
// other folders of /tmp. Even so, on a busy machine the box's completion, or
// the dialog selecting the last chosen file once it has read the folder, can
// change the text as it is typed: a dialog still open 30 s after the Enter
// is answered again (a message it shows over itself closed first with Esc),
// at most five times, with a picture of the screen kept for whoever reads
// the log.
//
// "" once the dialog has closed and the game shows the stage; otherwise what
// went wrong.
std::string answerFileDialog(Game& g, const XServer& xs, std::string dialog, const std::string& folder,
                             const std::string& name) {
  for (int attempt = 1;; ++attempt) {
    if (dialog.empty()) return "no file dialog showed";
    // Reports written before the dialog opened: the game shows no frames while it is open.
    g.scenesSoFar();
    if (!waitUntilDrawn(xs, dialog)) return "the file dialog was never drawn";
    // Ctrl+L opens the location box the first time (the dialog may show its
    // recent files, where typing searches them); after that the box is open.
    // Each chain starts by focusing the dialog and stops when it cannot, so
    // that no key goes to the game.
    std::string why;
    if (!actOnDisplay(xs, "xdotool windowfocus --sync " + dialog + (attempt == 1 ? " key ctrl+l sleep 0.3" : "") +
                              " key ctrl+a type --delay 30 '/" + name + "'", &why) ||
        !actOnDisplay(xs, "xdotool windowfocus --sync " + dialog + " key Home type --delay 30 '" + folder + "'", &why) ||
        !actOnDisplay(xs, "xdotool windowfocus --sync " + dialog + " sleep 0.5 key Return", &why))
      std::fprintf(stderr, "answering the file dialog: %s\n", why.c_str());
    bool closed = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !closed && std::chrono::steady_clock::now() < end;) {
      closed = otherWindows(g, xs).empty();
      if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (closed) break;
    if (attempt == 5) return "the file dialog stayed open after " + std::to_string(attempt) + " answers";
    const std::string picture = std::string(POMPORO_BINARY_DIR) + "/tests/e2e_dialog_attempt" +
                                std::to_string(attempt) + ".png";
    onDisplay(xs, "import -window root " + picture);
    std::fprintf(stderr, "the file dialog stayed open after answer %d (screen in %s); answering again\n", attempt,
                 picture.c_str());
    // Whatever shows over the dialog (its completion list, a message) is
    // closed first; Esc on the dialog itself would cancel it.
    std::vector<std::string> windows = otherWindows(g, xs);
    for (size_t i = 1; i < windows.size(); ++i)
      onDisplay(xs, "xdotool windowfocus --sync " + windows[i] + " key Escape");
    windows = otherWindows(g, xs);
    dialog = windows.empty() ? "" : windows.front();
  }
  // The dialog closed: the first frame shown after it is the stage's, or the
  // menu's when the dialog was cancelled.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
       std::chrono::steady_clock::now() < end;) {
    const bool ended = !g.running();
    for (int scene : g.scenesSoFar()) {
      if (scene == SCENE_PLAY) return "";
      if (scene == SCENE_MAIN_MENU || scene == SCENE_TITLE) return CANCELLED;
    }
    if (ended) return "the game ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "no frame after the file dialog";
}

// Chooses the stage in the file dialog that `key` opens; "" once the game
// shows it, otherwise what went wrong. A dialog that closes without a stage
// leaves the game on its main menu with the cursor still on "自作ステージ"
// (the menu's cursor is only moved by the player and by the menus' own
// entries): Enter opens the dialog again, up to three times.
std::string chooseStage(Game& g, const XServer& xs, const char* key, const std::string& folder,
                        const std::string& name) {
  std::string result;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    result = answerFileDialog(g, xs, openTheFileDialog(g, xs, attempt == 1 ? key : "Return"), folder, name);
    if (result != CANCELLED) return result;
    std::fprintf(stderr, "%s; choosing again\n", CANCELLED);
  }
  return result;
}

// Holds Up on the game until its screen shows a clear's time; the last picture in `rgb`.
bool walkToTheCake(Game& g, const XServer& xs, Rgb& rgb) {
  if (!g.focus() || !g.waitFrames(10)) return false;
  onDisplay(xs, "xdotool keydown Up");
  bool seen = false;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
       !seen && std::chrono::steady_clock::now() < end;) {
    if (!g.waitFrames(10)) break;
    seen = g.shot(rgb) && (recordPixels(rgb) > 50 || bestPixels(rgb) > 50);
  }
  onDisplay(xs, "xdotool keyup Up");
  return seen;
}

TEST_F(EndToEnd, ACustomStageClearedTwiceShowsARecordThenKeepsTheBest) {
  {
    std::ofstream(dir_ + "/save1.dat", std::ios::binary).write(
        reinterpret_cast<const char*>(slotOneRecord().data()), 39);
    const std::vector<uint8_t> stage = cakeStage();
    std::ofstream(dir_ + "/cake.pomst", std::ios::binary)
        .write(reinterpret_cast<const char*>(stage.data()), std::streamsize(stage.size()));
  }
  const std::string stage = dir_ + "/cake.pomst";
  Game g(xs_, dir_);
  g.start();
  ASSERT_TRUE(g.answerNoAndWaitForTitle()) << g.errors();
  ASSERT_TRUE(g.holdUntil("Return", SCENE_SLOT_SELECT)) << g.errors();
  ASSERT_TRUE(g.holdUntil("Return", SCENE_MAIN_MENU)) << g.errors();   // slot 1 has its file
  onDisplay(xs_, "xdotool keydown Down");
  ASSERT_TRUE(g.waitFrames(4)) << g.errors();
  onDisplay(xs_, "xdotool keyup Down");
  ASSERT_TRUE(g.waitFrames(4)) << g.errors();
  // "自作ステージ": the file dialog, answered with the stage.
  ASSERT_EQ(chooseStage(g, xs_, "Return", dir_, "cake.pomst"), "") << g.errors();

  // Straight to the cake: a new record, kept in the slot's records file.
  Rgb rgb;
  ASSERT_TRUE(walkToTheCake(g, xs_, rgb)) << g.errors();
  ASSERT_TRUE(g.waitFrames(30));
  ASSERT_TRUE(g.shot(rgb, "e2e_custom_record.png"));
  EXPECT_GT(recordPixels(rgb), 50);
  EXPECT_EQ(bestPixels(rgb), 0);
  EXPECT_GT(timePixels(rgb), 50);
  const uint32_t first = bestFramesIn(dir_ + "/save1.rec");
  EXPECT_GT(first, 0u);

  // S: another stage, the same file; a wait before walking makes the run slower.
  ASSERT_EQ(chooseStage(g, xs_, "s", dir_, "cake.pomst"), "") << g.errors();
  ASSERT_TRUE(g.waitFrames(400));
  ASSERT_TRUE(walkToTheCake(g, xs_, rgb)) << g.errors();
  ASSERT_TRUE(g.waitFrames(30));
  ASSERT_TRUE(g.shot(rgb, "e2e_custom_kept.png"));
  EXPECT_EQ(recordPixels(rgb), 0);   // no "NEW RECORD!"
  EXPECT_GT(bestPixels(rgb), 50);    // the old best under the time
  EXPECT_GT(timePixels(rgb), 50);
  EXPECT_EQ(bestFramesIn(dir_ + "/save1.rec"), first);
  EXPECT_EQ(g.quitWithEsc(), 0) << g.errors();
}

}  // namespace
