// The real program on a private X server (Xvfb), driven with xdotool and
// photographed with imagemagick's import, as a player would use it: the
// full-screen question, the title, Esc; and a new player's way from the
// title through the name entry into stage 1 and back to the slot screen.
// Reference pictures (the title background, texts in the game's font) are
// rendered in this process by the kit off-screen.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "assets/archive_key.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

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

// A private X server on a display number that Xvfb picks itself.
struct XServer {
  pid_t pid = -1;
  std::string display;
  bool start() {
    for (int attempt = 0; attempt < 3; ++attempt)
      if (startOnce()) return true;
    return false;
  }
  bool startOnce() {
    stop();
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return false;
    display = ":" + std::to_string(std::atoi(buf));
    // The number comes a moment before the server takes connections.
    for (int i = 0; i < 300; ++i) {
      if (std::system(("DISPLAY=" + display + " xdpyinfo >/dev/null 2>&1").c_str()) == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::string x(const std::string& cmd) const { return capture("DISPLAY=" + display + " " + cmd + " 2>/dev/null"); }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~XServer() { stop(); }
};

// The game copied into a folder of its own, so its save files stay there.
struct Game {
  const XServer& xs;
  std::string dir;
  pid_t pid = -1;
  std::string window;

  explicit Game(const XServer& x, const std::string& folder) : xs(x), dir(folder) {}

  void start() {
    pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", xs.display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      int err = open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err, 2);
      if (chdir("/") != 0) _exit(126);   // the game finds its folder by itself
      // A copy outside the build folder would save in the player's home.
      execl((dir + "/pomporo").c_str(), "pomporo", "--save-dir", dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Windows named like the game: the question box first, then the game's own.
  std::vector<std::string> windows() const {
    std::vector<std::string> ids;
    // Matched by class: xdotool's name search does not see non-Latin titles.
    std::string out = xs.x("xdotool search --onlyvisible --class pomporo");
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (end > at) ids.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    return ids;
  }
  bool isGameWindow(const std::string& id) const {
    return xs.x("xdotool getwindowgeometry " + id).find("Geometry: 800x600") != std::string::npos;
  }
  // Answers the full-screen question with No (Esc chooses No), then waits
  // for the game's window.
  bool answerNoAndFindWindow() {
    for (int i = 0; i < 200; ++i) {
      for (const std::string& id : windows()) {
        if (isGameWindow(id)) {
          window = id;
          return true;
        }
        xs.x("xdotool windowfocus --sync " + id + " key Escape");
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Held long enough that even a slow frame sees it down (the game reads the
  // keys' state once a frame, not their presses).
  void key(const char* keysym, int holdMs = 300) {
    xs.x("xdotool windowfocus --sync " + window + " keydown " + keysym);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    xs.x("xdotool keyup " + std::string(keysym));
    std::this_thread::sleep_for(200ms);
  }
  // Types one character at a time and waits until the name field shows it.
  // On a busy machine xdotool's typing of characters that are not on the
  // keyboard map now and then gets lost on the way; such a character is
  // typed again, so the test is about what the game does with what arrives.
  bool type(const std::string& text) {
    std::this_thread::sleep_for(1s);   // the entry's text input is on by now
    for (size_t at = 0; at < text.size();) {
      size_t len = 1;
      while (at + len < text.size() && (uint8_t(text[at + len]) & 0xC0) == 0x80) ++len;
      const std::string ch = text.substr(at, len);
      at += len;
      Rgb rgb;
      if (!shot(rgb)) return false;
      const int before = fieldInkEnd(rgb);
      bool arrived = false;
      for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
        xs.x("xdotool windowfocus --sync " + window + " type --delay 200 '" + ch + "'");
        for (int i = 0; i < 20 && !arrived; ++i) {
          std::this_thread::sleep_for(200ms);
          arrived = shot(rgb) && fieldInkEnd(rgb) > before;
        }
      }
      if (!arrived) return false;
    }
    return true;
  }
  // The right end of the typed text in the name field (the blinking caret,
  // a full-height bar, does not count); -1 when the field is empty.
  static int fieldInkEnd(const Rgb& rgb) {
    int end = -1;
    for (int x = 312; x < 488; ++x) {
      int white = 0;
      for (int y = 270; y < 286; ++y) {
        const uint8_t* p = &rgb[size_t(3 * (y * SCREEN_W + x))];
        white += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
      if (white > 0 && white < 16) end = x;
    }
    return end;
  }
  bool shot(Rgb& rgb, const char* keepAs = nullptr) const {
    const std::string file = dir + "/shot.rgb";
    fs::remove(file);
    xs.x("import -window " + window + " -depth 8 rgb:" + file);
    std::ifstream in(file, std::ios::binary);
    rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (keepAs) xs.x("import -window " + window + " " + std::string(POMPORO_BINARY_DIR) + "/tests/" + keepAs);
    return rgb.size() == size_t(SCREEN_W * SCREEN_H * 3);
  }
  // Exit status, or -1 when the game is still running after `seconds`.
  int waitExit(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }
  std::string errors() const {
    std::ifstream in(dir + "/stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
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
    ASSERT_TRUE(xs_.start());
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
  // Waits for the title screen: its background between the lettering and
  // the start line. The last frames of the fade-in are already close to it,
  // and the fade reads no keys, so only the uncovered picture counts.
  bool waitForTitle(Game& g, Rgb& rgb) {
    for (int i = 0; i < 150; ++i) {
      if (g.shot(rgb) && meanDiff(rgb, titlePicture_, 130, 470) < 1.0) {
        std::this_thread::sleep_for(300ms);
        return true;
      }
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  // Presses a key until the screen shows what it should lead to.
  static bool pressUntil(Game& g, const char* keysym, const std::function<bool(const Rgb&)>& reached) {
    Rgb rgb;
    for (int attempt = 0; attempt < 3; ++attempt) {
      g.key(keysym);
      for (int i = 0; i < 25; ++i) {
        if (g.shot(rgb) && reached(rgb)) return true;
        std::this_thread::sleep_for(200ms);
      }
    }
    return false;
  }
  // The slot screen's panels darken the lower part of the picture.
  static bool onSlotScreen(const Rgb& rgb) {
    double sum = 0;
    for (int y = 370; y < 430; ++y)
      for (int x = 20; x < 780; ++x) sum += rgb[size_t(3 * (y * SCREEN_W + x)) + 1];
    return sum / (60.0 * 760.0) < 80.0;
  }
  // The name entry's field has a red border.
  static bool onNameEntry(const Rgb& rgb) {
    const uint8_t* p = &rgb[size_t(3 * (269 * SCREEN_W + 311))];
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
  }

  XServer xs_;
  std::string dir_;
  fs::path old_;
  Rgb titlePicture_;
};

TEST_F(EndToEnd, StartsToTheTitleAndEndsOnEsc) {
  Game g(xs_, dir_);
  g.start();
  ASSERT_TRUE(g.answerNoAndFindWindow()) << xs_.display << " " << g.errors();
  Rgb rgb;
  ASSERT_TRUE(waitForTitle(g, rgb)) << g.errors();
  g.shot(rgb, "e2e_title.png");
  EXPECT_GT(meanLevel(rgb), 30.0);   // not a black screen
  g.key("Escape");
  EXPECT_EQ(g.waitExit(10), 0) << g.errors();
  EXPECT_FALSE(fs::exists(dir_ + "/save1.dat"));
}

TEST_F(EndToEnd, NewPlayerNamesASlotPlaysStageOneAndFindsTheSlotAgain) {
  const std::string name = "ぽむたろう";
  {
    Game g(xs_, dir_);
    g.start();
    ASSERT_TRUE(g.answerNoAndFindWindow()) << xs_.display << " " << g.errors();
    Rgb rgb;
    ASSERT_TRUE(waitForTitle(g, rgb)) << g.errors();
    ASSERT_TRUE(pressUntil(g, "Return", onSlotScreen)) << g.errors();   // title -> slot screen
    ASSERT_TRUE(pressUntil(g, "Return", onNameEntry)) << g.errors();    // slot 1, no file -> name entry
    ASSERT_TRUE(g.type(name)) << g.errors();
    g.key("Return");          // confirm the name -> main menu, with the slot's file
    for (int i = 0; i < 50 && !fs::exists(dir_ + "/save1.dat"); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(dir_ + "/save1.dat")) << g.errors();
    g.key("Return");          // "ゲームスタート" -> story menu on "最初から"
    g.key("Return");          // "最初から" -> stage 1
    // The fades and the intro take a moment; then the title is gone.
    bool playing = false;
    for (int i = 0; i < 100 && !playing; ++i) {
      std::this_thread::sleep_for(200ms);
      playing = g.shot(rgb) && meanLevel(rgb) > 30.0 && meanDiff(rgb, titlePicture_, 0, SCREEN_H) > 20.0;
    }
    EXPECT_TRUE(playing);
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(g.shot(rgb, "e2e_stage1.png"));
    EXPECT_GT(meanLevel(rgb), 30.0);
    EXPECT_GT(meanDiff(rgb, titlePicture_, 0, SCREEN_H), 20.0);   // no longer the title
    g.key("Escape");
    EXPECT_EQ(g.waitExit(10), 0) << g.errors();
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
  const auto nameMask = textMask(320, 170, name.c_str(), 300, 28);
  const auto rateMask = textMask(30, 200, "クリア率 0.00%", 280, 28);
  Game g(xs_, dir_);
  g.start();
  ASSERT_TRUE(g.answerNoAndFindWindow()) << xs_.display << " " << g.errors();
  Rgb rgb;
  ASSERT_TRUE(waitForTitle(g, rgb)) << g.errors();
  ASSERT_TRUE(pressUntil(g, "Return", onSlotScreen)) << g.errors();
  bool shown = false;
  for (int i = 0; i < 50 && !shown; ++i) {
    std::this_thread::sleep_for(200ms);
    shown = g.shot(rgb) && showsText(whiteMask(rgb, 320, 170, 300, 28), nameMask) &&
            showsText(whiteMask(rgb, 30, 200, 280, 28), rateMask);
  }
  g.shot(rgb, "e2e_slots.png");
  EXPECT_TRUE(shown);
  g.key("Escape");
  EXPECT_EQ(g.waitExit(10), 0) << g.errors();
}

}  // namespace
