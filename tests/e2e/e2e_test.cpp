// The real program on a private X server (Xvfb), driven with xdotool and
// photographed with imagemagick's import, as a player would use it: the
// full-screen question, the title, Esc; and a new player's way from the
// title through the name entry into stage 1 and back to the slot screen.
// Reference pictures (the title background, texts in the game's font) are
// rendered in this process by the kit off-screen.
//
// The game runs with POMPORO_REPORT=1 and prints "scene N" once a whole frame
// of a new scene is on the screen. Every wait here is on those lines, on the
// program's windows or on its exit, each with a generous limit; a key is held
// down until the game reports the scene it leads to, then released (the
// server repeats no keys), so no step depends on how fast the game runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "assets/archive_key.h"
#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/session.h"
#include "e2e/keymap.h"
#include "xvfb_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Each wait gives up after this long: far more than any step takes even on
// a machine whose cores are busy with other work.
constexpr auto WAIT_LIMIT = 180s;

using Rgb = std::vector<uint8_t>;   // 800 x 600 x 3

std::string capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs an X client on the test's display; its output, without its errors.
std::string onDisplay(const XServer& xs, const std::string& cmd) {
  return capture("DISPLAY=" + xs.display() + " LC_ALL=C.UTF-8 " + cmd + " 2>/dev/null");
}

// The game copied into a folder of its own, so its save files stay there.
struct Game {
  XServer& xs;
  std::string dir;
  pid_t pid = -1;
  std::string window;
  size_t readUpTo = 0;   // how far the reports in stderr.txt have been read

  Game(XServer& x, const std::string& folder) : xs(x), dir(folder) {}

  void start() {
    std::error_code ec;
    readUpTo = fs::exists(stderrPath()) ? size_t(fs::file_size(stderrPath(), ec)) : 0;
    pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", xs.display().c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("POMPORO_REPORT", "1", 1);
      int err = open(stderrPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err, 2);
      if (chdir("/") != 0) _exit(126);   // the game finds its folder by itself
      execl((dir + "/pomporo").c_str(), "pomporo", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  std::string stderrPath() const { return dir + "/stderr.txt"; }
  // For failure messages: how the game and the X server stand, and what the
  // game wrote on stderr.
  std::string errors() {
    std::string out = running()                ? "the game is running"
                      : exitStatus >= 1000 ? "the game was ended by signal " + std::to_string(exitStatus - 1000)
                                           : "the game ended with status " + std::to_string(exitStatus);
    out += "; the X server is " + xs.status();
    std::ifstream in(stderrPath());
    return out + "\nthe game's stderr:\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    pid = -1;
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return false;
  }
  int exitStatus = -1;

  // The report lines the game has finished writing since the last call.
  std::vector<std::string> newReports() {
    std::vector<std::string> lines;
    std::ifstream in(stderrPath(), std::ios::binary);
    in.seekg(std::streamoff(readUpTo));
    std::string line;
    while (std::getline(in, line) && !in.eof()) {   // a last line without its newline is still being written
      readUpTo += line.size() + 1;
      if (line.rfind("scene ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // Waits until the game reports a frame of scene `n`; false when it ends
  // first or the limit passes.
  bool waitScene(int n) {
    const std::string wanted = "scene " + std::to_string(n);
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end;) {
      const bool ended = !running();   // looked at first: a report written before the end still counts
      for (const std::string& line : newReports())
        if (line == wanted) return true;
      if (ended) return false;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Waits for `count` more frames; false when the game ends first or the
  // limit passes.
  bool waitFrames(int count) {
    newReports();
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end;) {
      const bool ended = !running();
      count -= int(newReports().size());
      if (count <= 0) return true;
      if (ended) return false;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Visible windows of the game's class: the question box, the game's own.
  std::vector<std::string> windows() const {
    std::vector<std::string> ids;
    // Matched by class: xdotool's name search does not see non-Latin titles.
    const std::string out = onDisplay(xs, "xdotool search --onlyvisible --class pomporo");
    for (size_t at = 0; at < out.size();) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (end > at) ids.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    return ids;
  }
  bool isGameWindow(const std::string& id) const {
    return onDisplay(xs, "xdotool getwindowgeometry " + id).find("Geometry: 800x600") != std::string::npos;
  }
  // Answers the full-screen question with No (Esc chooses No) and waits for
  // the title: the loading is over and the title takes keys. Esc goes to
  // the box for as long as it is on the screen; xdotool's chain stops when
  // the focus cannot be set, so the key never goes to another window.
  bool answerNoAndWaitForTitle() {
    for (const auto end = Clock::now() + WAIT_LIMIT;;) {
      const bool ended = !running();
      const std::vector<std::string> lines = newReports();
      if (std::find(lines.begin(), lines.end(), "scene " + std::to_string(SCENE_TITLE)) != lines.end()) break;
      if (ended || Clock::now() > end) return false;
      for (const std::string& id : windows())
        if (!isGameWindow(id)) onDisplay(xs, "xdotool windowfocus --sync " + id + " key Escape");
      std::this_thread::sleep_for(200ms);
    }
    for (const std::string& id : windows())
      if (isGameWindow(id)) window = id;
    return !window.empty();
  }
  // Holds a key down until the game reports a frame of scene `n`, then lets
  // it go. The game reads which keys are down once a frame, so a key pressed
  // again counts only after a frame has seen it up: xdotool has delivered the
  // release when it exits, the next frame's start reads it, and the frame
  // after that is the first whose logic ran with the key up.
  bool holdUntil(const char* keysym, int n) {
    onDisplay(xs, "xdotool windowfocus --sync " + window + " keydown " + keysym);
    const bool reached = waitScene(n);
    onDisplay(xs, std::string("xdotool keyup ") + keysym);
    return reached && waitFrames(2);
  }
  // Esc held until the program has ended; its exit status, or -1.
  int quitWithEsc() {
    onDisplay(xs, "xdotool windowfocus --sync " + window + " keydown Escape");
    for (const auto end = Clock::now() + WAIT_LIMIT; Clock::now() < end && running();)
      std::this_thread::sleep_for(50ms);
    onDisplay(xs, "xdotool keyup Escape");
    return running() ? -1 : exitStatus;
  }
  // The characters go into the X server's queue ahead of whatever key comes
  // next, and the game reads them in that order.
  void type(const std::string& text) {
    onDisplay(xs, "xdotool windowfocus --sync " + window + " type '" + text + "'");
  }
  bool shot(Rgb& rgb, const char* keepAs = nullptr) const {
    const std::string file = dir + "/shot.rgb";
    fs::remove(file);
    onDisplay(xs, "import -window " + window + " -depth 8 rgb:" + file);
    std::ifstream in(file, std::ios::binary);
    rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (keepAs) onDisplay(xs, "import -window " + window + " " + std::string(POMPORO_BINARY_DIR) + "/tests/" + keepAs);
    return rgb.size() == size_t(SCREEN_W * SCREEN_H * 3);
  }
  ~Game() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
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
    drawString(x, y, text, getColor(255, 255, 255), fontSmall);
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
