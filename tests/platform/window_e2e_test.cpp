// The kit in a real window on a virtual display (Xvfb): title and icon, the
// 800 x 600 picture shown in the window, black bars when the window's shape
// differs, and the switch to full screen and back keeping every texture.
// The screen is read with ImageMagick's import, as a person would see it.
// After xdotool changes the window, the test reads events until SDL has the
// new size; after a flip it waits for the X server to have handled every
// request of the kit's connection, so the screen holds that frame.
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform_support.h"
#include "window_sync.h"
#include "xvfb_support.h"

namespace {
std::string run(const std::string& command) {
  std::string out = commandOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

constexpr int SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 720;   // wider than 4:3

class WindowE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    toolsPresent = run("command -v Xvfb; command -v xdotool; command -v import; command -v xprop").find("xprop") !=
                   std::string::npos;
    if (!toolsPresent) return;
    const std::string screen = std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT) + "x24";
    if (!server.start(screen, {"-br"})) startError = server.error();
  }
  static void TearDownTestSuite() { server.stop(); }
  void SetUp() override {
    if (!toolsPresent) GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or xprop missing";
    ASSERT_EQ(startError, "");
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");   // the test environment asks for off-screen
  }
  void TearDown() override { kitEnd(); }

  // Reads the window's events until SDL has the size (w, h) for it.
  static bool waitForWindowSize(int w, int h) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      processMessage();
      int cw = 0, ch = 0;
      SDL_GetWindowSize(window, &cw, &ch);
      if (cw == w && ch == h) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Draws the test picture (the texture over everything, a green corner
  // mark), shows it and saves the whole screen.
  static std::string show(int texture, const std::string& name) {
    processMessage();
    clearDrawScreen();
    drawExtendGraph(0, 0, 800, 600, texture, 0);
    drawBox(0, 0, 10, 10, getColor(0, 255, 0), 1);
    screenFlip();
    EXPECT_TRUE(syncKitWindow());
    std::string png = std::string(POMPORO_BINARY_DIR) + "/tests/platform-png/window_" + name + ".png";
    run("mkdir -p '" + std::string(POMPORO_BINARY_DIR) + "/tests/platform-png'");
    run("import -display " + server.display() + " -window root '" + png + "'");
    return png;
  }
  // "r,g,b" of a screen pixel in a saved picture.
  static std::string pixel(const std::string& png, int x, int y) {
    return run("convert '" + png + "' -format '%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
               "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:int(255*p{" +
               std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:");
  }
  static std::string windowId() { return run("xdotool search --pid " + std::to_string(getpid()) + " | head -n 1"); }
  // The window's place and size on the screen, as the X server has them.
  static void geometry(const std::string& id, int* x, int* y, int* w, int* h) {
    *x = *y = *w = *h = 0;
    std::sscanf(run("xdotool getwindowgeometry --shell " + id + " | tr '\\n' ' '").c_str(),
                "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", x, y, w, h);
  }

  static inline XServer server;
  static inline bool toolsPresent = false;
  static inline std::string startError;
};

TEST_F(WindowE2E, PictureFillsTheWindowOrScreenWithBarsAndSurvivesModeSwitches) {
  std::string dir = fixtureDir();
  writeFile(dir + "red.dds", ddsArgb(2, 2, std::vector<Rgba>(4, {255, 0, 0, 255})));
  std::vector<uint8_t> icon(32 * 32 * 4, 200);
  setWindowIcon(icon.data(), 32, 32);
  setWindowTitle("pomporo window test");
  kitTestSetRunMode(KitRunMode::Window);
  ASSERT_EQ(kitInit(), 0);
  int tex = loadGraph((dir + "red.dds").c_str());
  ASSERT_NE(tex, -1);

  // Windowed: 800 x 600 centred on the screen, at (240, 60).
  std::string png = show(tex, "windowed");
  const std::string id = windowId();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(run("xdotool getwindowname " + id), "pomporo window test");
  EXPECT_NE(run("xprop -display " + server.display() + " -id " + id + " _NET_WM_ICON").find("32 x 32"), std::string::npos);
  EXPECT_EQ(pixel(png, 640, 360), "255,0,0");
  EXPECT_EQ(pixel(png, 245, 65), "0,255,0");
  EXPECT_EQ(pixel(png, 200, 360), "0,0,0");   // outside the window

  // A wider window shows the picture in the middle with black bars.
  run("xdotool windowsize " + id + " 1000 600");
  ASSERT_TRUE(waitForWindowSize(1000, 600));
  png = show(tex, "wide_window");
  EXPECT_EQ(pixel(png, 290, 360), "0,0,0");    // left bar
  EXPECT_EQ(pixel(png, 350, 360), "255,0,0");  // picture
  EXPECT_EQ(pixel(png, 1190, 360), "0,0,0");   // right bar

  // Full screen: the picture scaled to 960 x 720 between bars of 160. Xvfb
  // has no window manager to give the window the whole screen; xdotool does
  // what one would.
  ASSERT_EQ(changeWindowMode(0), 0);
  EXPECT_EQ(isWindowed(), 0);
  run("xdotool windowmove " + id + " 0 0 windowsize " + id + " " + std::to_string(SCREEN_WIDTH) + " " +
      std::to_string(SCREEN_HEIGHT));
  ASSERT_TRUE(waitForWindowSize(SCREEN_WIDTH, SCREEN_HEIGHT));
  png = show(tex, "full_screen");
  EXPECT_EQ(pixel(png, 200, 360), "255,0,0");
  EXPECT_EQ(pixel(png, 100, 360), "0,0,0");
  EXPECT_EQ(pixel(png, 1200, 360), "0,0,0");
  EXPECT_EQ(pixel(png, 165, 5), "0,255,0");

  // Back to an 800 x 600 window: the texture made before both switches
  // still draws, and fills the window without bars.
  ASSERT_EQ(changeWindowMode(1), 0);
  EXPECT_EQ(isWindowed(), 1);
  ASSERT_TRUE(waitForWindowSize(800, 600));
  png = show(tex, "windowed_again");
  int x = 0, y = 0, w = 0, h = 0;
  std::sscanf(run("xdotool getwindowgeometry --shell " + id + " | tr '\\n' ' '").c_str(),
              "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(pixel(png, x + 400, y + 300), "255,0,0");
  EXPECT_EQ(pixel(png, x + 2, y + 300), "255,0,0");
  EXPECT_EQ(pixel(png, x + 5, y + 5), "0,255,0");
}

// The screen is 1280 x 720 and has no window manager: the room for a
// window is the whole screen less the frame the kit allows for, 1264 x 672.
// A saved 2x (1600 x 1200) would be off the screen; the window takes the
// largest 4:3 size in the room instead, and the choice stays 2x.
TEST_F(WindowE2E, ASavedSizeWithNoRoomOnTheDesktopTakesTheLargestThatFits) {
  kitTestSetRunMode(KitRunMode::Window);
  setWindowScale(2);
  ASSERT_EQ(kitInit(), 0);
  int roomW = 0, roomH = 0;
  getWindowRoom(&roomW, &roomH);
  EXPECT_EQ(roomW, SCREEN_WIDTH - 16);
  EXPECT_EQ(roomH, SCREEN_HEIGHT - 48);
  processMessage();
  ASSERT_TRUE(syncKitWindow());
  const std::string id = windowId();
  ASSERT_FALSE(id.empty());
  int x, y, w, h;
  geometry(id, &x, &y, &w, &h);
  EXPECT_EQ(w, 896);
  EXPECT_EQ(h, 672);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + w, SCREEN_WIDTH);
  EXPECT_LE(y + h, SCREEN_HEIGHT);

  // Chosen while running, the same.
  setWindowScale(1);
  ASSERT_TRUE(waitForWindowSize(800, 600));
  setWindowScale(2);
  ASSERT_TRUE(waitForWindowSize(896, 672));
}

// Full screen asked for where nobody makes the window larger: the window
// stays 800 x 600 although SDL takes it for as large as the screen. The
// picture fills the window it really has, and the pointer is read in it.
TEST_F(WindowE2E, FullScreenThatTheWindowCannotTakeShowsTheWholePicture) {
  std::string dir = fixtureDir();
  writeFile(dir + "red.dds", ddsArgb(2, 2, std::vector<Rgba>(4, {255, 0, 0, 255})));
  kitTestSetRunMode(KitRunMode::Window);
  ASSERT_EQ(kitInit(), 0);
  int tex = loadGraph((dir + "red.dds").c_str());
  ASSERT_NE(tex, -1);
  show(tex, "before_full_screen");
  const std::string id = windowId();
  ASSERT_FALSE(id.empty());

  ASSERT_EQ(changeWindowMode(0), 0);
  for (int i = 0; i < 10; ++i) processMessage();
  const std::string png = show(tex, "full_screen_without_window_manager");
  int x, y, w, h;
  geometry(id, &x, &y, &w, &h);
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);
  EXPECT_EQ(pixel(png, x + 5, y + 5), "0,255,0");       // the picture's top left corner
  EXPECT_EQ(pixel(png, x + 400, y + 300), "255,0,0");
  EXPECT_EQ(pixel(png, x + 795, y + 595), "255,0,0");   // and its bottom right

  run("xdotool mousemove " + std::to_string(x + 600) + " " + std::to_string(y + 450));
  int mx = -1, my = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && (mx != 600 || my != 450)) {
    processMessage();
    getMousePoint(&mx, &my);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(mx, 600);
  EXPECT_EQ(my, 450);
  ASSERT_EQ(changeWindowMode(1), 0);
}
}  // namespace
