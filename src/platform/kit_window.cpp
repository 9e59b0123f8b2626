// The kit's desktop window (the shared part is kit_window_core.cpp): SDL's
// video with an OpenGL 3.3 core context, the flip that scales the game
// picture to the window with black bars, message processing, the clock and
// sleep.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit_io.h"
#include "platform/kit_window_core.h"

// Last: on X11 it brings Xlib's macros.
#include <SDL_syswm.h>

namespace {
bool realDisplay = false;   // the video driver shows a window to someone
int windowScale = 1;   // 1, 2, or 0 as chosen, kept when the desktop has no room for it
std::string windowTitle;
std::vector<uint8_t> iconPixels;
int iconW = 0, iconH = 0;
SDL_Window* window = nullptr;
SDL_GLContext glContext = nullptr;
GLuint samplesQuery = 0;   // kitTestBeginDrawStats
bool closing = false;
Uint64 clockStart = 0;

void applyIcon() {
  if (!window || iconPixels.empty()) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(iconPixels.data(), iconW, iconH, 32, iconW * 4,
                                                      SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

// Room for the frame and title bar where the window manager has not said
// how large they are (or there is none to say it).
constexpr int FRAME_W = 16, FRAME_H = 48;

// The window's inside as the display really has it; 0 x 0 when only SDL's
// own idea of the size is known. SDL takes a full-screen window for as
// large as the desktop at once: without a window manager nothing changes
// on the screen, and with one the window grows a moment later, when SDL
// thinks it has that size already and says nothing. So the size is read
// after every change the kit asks for, on every size event, and at every
// flip while it differs from SDL's.
int shownW = 0, shownH = 0;

void measureWindow() {
  shownW = shownH = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XWindowAttributes a;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) != 0 && a.width > 0 && a.height > 0) {
    shownW = a.width;
    shownH = a.height;
  }
#endif
}

// The drawable's size (for the flip) and the window's size in the
// pointer's units.
void drawableSize(int* w, int* h) {
  if (shownW > 0) {
    *w = shownW;
    *h = shownH;
  } else {
    SDL_GL_GetDrawableSize(window, w, h);
  }
}
void pointerSpaceSize(int* w, int* h) {
  if (shownW > 0) {
    *w = shownW;
    *h = shownH;
  } else {
    SDL_GetWindowSize(window, w, h);
  }
}

// Puts a window of w x h in the middle of the desktop's usable area with
// its frame, and its top left corner on the desktop whatever its size. (SDL's
// own centring centres the inside on the whole display, which puts the
// title bar of a window that fills the usable area off the top.)
void centreWindow(int w, int h) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect r;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) {
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const int x = r.x + left + std::max(0, (r.w - left - right - w) / 2);
  const int y = r.y + top + std::max(0, (r.h - top - bottom - h) / 2);
  SDL_SetWindowPosition(window, x, y);
}

// The window's size at the chosen scale, or at the largest that fits.
void windowSize(int* w, int* h) {
  int roomW, roomH;
  getWindowRoom(&roomW, &roomH);
  windowScaleSize(windowScaleInRoom(windowScale, roomW, roomH), roomW, roomH, w, h);
}
}  // namespace

bool kitSystemStart() {
  // SDL turns SIGINT and SIGTERM into a quit event, which only the game's
  // loop reads: a tool or a test without a window is left to the signals'
  // own meaning, so that Ctrl+C, kill and timeout end it.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, kitTestRunMode() == KitRunMode::Window ? "0" : "1");
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "kit: SDL start failed: %s\n", SDL_GetError());
    return false;
  }
  clockStart = SDL_GetTicks64();
  closing = false;
  return true;
}

bool kitVideoStart() {
  if (kitTestRunMode() == KitRunMode::Offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kit: cannot start video: %s\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  realDisplay = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);   // depth lives in the game picture
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  if (!kitWindowedRequest()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int w, h;
  windowSize(&w, &h);
  window = SDL_CreateWindow(windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window) {
    std::fprintf(stderr, "kit: cannot open the window: %s\n", SDL_GetError());
    return false;
  }
  glContext = SDL_GL_CreateContext(window);
  if (!glContext) {
    std::fprintf(stderr, "kit: cannot create an OpenGL 3.3 context: %s\n", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(window, glContext);
  // Off-screen there is no display to wait for.
  SDL_GL_SetSwapInterval(realDisplay ? 1 : 0);
  applyIcon();
  measureWindow();
  return kitMakeGamePicture();
}

void kitVideoStop() {
  if (glContext) {
    if (samplesQuery) glDeleteQueries(1, &samplesQuery);
    kitFreeGamePicture();
    SDL_GL_DeleteContext(glContext);
  }
  samplesQuery = 0;
  glContext = nullptr;
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  realDisplay = false;
  shownW = shownH = 0;
}

// The logic-only mode (the headless runner) reads no pads.
void kitSystemStarted() {
  if (!kitLogicOnly()) kitGamepadInit();
}

void kitSystemEnd(bool wasStarted) {
  if (wasStarted) SDL_Quit();
  closing = false;
  windowScale = 1;
  windowTitle.clear();
  iconPixels.clear();
  iconW = iconH = 0;
}

void kitWindowToPicture(int wx, int wy, int* x, int* y) {
  *x = *y = -1;
  if (!window) return;
  int ww = 0, wh = 0;
  pointerSpaceSize(&ww, &wh);
  int bx, by, bw, bh;
  kitLetterbox(ww, wh, &bx, &by, &bw, &bh);
  if (bw <= 0 || bh <= 0 || wx < bx || wy < by || wx >= bx + bw || wy >= by + bh) return;
  *x = static_cast<int>(static_cast<int64_t>(wx - bx) * SCREEN_W / bw);
  *y = static_cast<int>(static_cast<int64_t>(wy - by) * SCREEN_H / bh);
}

bool kitHasWindow() { return kitHasGL() && realDisplay && kitTestRunMode() == KitRunMode::Window; }

int changeWindowMode(int windowed) {
  bool want = windowed != 0;
  if (!kitStarted() || !window) {
    kitSetWindowedRequest(want);
    return 0;
  }
  if (SDL_SetWindowFullscreen(window, want ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    std::fprintf(stderr, "kit: window mode switch failed: %s\n", SDL_GetError());
    return -1;
  }
  kitSetWindowedRequest(want);
  if (want) {
    int w, h;
    windowSize(&w, &h);
    SDL_SetWindowSize(window, w, h);
  }
  measureWindow();
  return 0;
}

void setWindowScale(int scale) {
  windowScale = scale == 0 || scale == 2 ? scale : 1;
  if (!kitStarted() || !window || !kitWindowedRequest()) return;
  int w, h;
  windowSize(&w, &h);
  SDL_SetWindowSize(window, w, h);
  centreWindow(w, h);
  measureWindow();
}

void getWindowRoom(int* w, int* h) {
  *w = *h = 0;
  if (kitTestWindowRoom(w, h) || !realDisplay) return;
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  const bool frameKnown = window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
                          top + left + bottom + right > 0;
  *w = r.w - (frameKnown ? left + right : FRAME_W);
  *h = r.h - (frameKnown ? top + bottom : FRAME_H);
  if (*w < 1 || *h < 1) *w = *h = 1;
}

void setWindowTitle(const char* title) {
  windowTitle = title ? title : "";
  if (window) SDL_SetWindowTitle(window, windowTitle.c_str());
}

void setWindowIcon(const uint8_t* rgba, int w, int h) {
  if (!rgba || w <= 0 || h <= 0 || w > 1024 || h > 1024) return;
  iconPixels.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
  iconW = w;
  iconH = h;
  applyIcon();
}

int processMessage() {
  if (kitStarted()) {
    kitInputBeginPump();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) closing = true;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) closing = true;
      if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                        e.window.event == SDL_WINDOWEVENT_SHOWN))
        measureWindow();
      kitInputHandleEvent(e);
      kitGamepadHandleEvent(e);
    }
    kitAsyncPump();
  }
  if (kitTestCloseRequested()) closing = true;
  return closing ? -1 : 0;
}

void cancelWindowClose() {
  closing = false;
  kitTestForgetClose();
}

int getNowCount() {
  if (kitTestVirtualClockOn()) return kitTestVirtualNow();
  return static_cast<int>((SDL_GetTicks64() - clockStart) & 0x7fffffff);
}

void sleepMs(int ms) {
  kitTestNoteSleep(ms);
  if (ms >= 1 && !kitTestVirtualClockOn()) SDL_Delay(static_cast<Uint32>(ms));
}

// The main loop runs inside runMainLoop.
bool kitHandOverMainLoop(const KitMainLoop&) { return false; }

void kitShowGamePicture() {
  // Nobody sees an off-screen window: the picture stays where tests read
  // it, and the scaled copy into the window is skipped.
  if (!realDisplay) {
    glFlush();
    return;
  }
  if (shownW > 0) {
    int sw = 0, sh = 0;
    SDL_GetWindowSize(window, &sw, &sh);
    if (sw != shownW || sh != shownH) measureWindow();
  }
  int dw = 0, dh = 0;
  drawableSize(&dw, &dh);
  int x, y, w, h;
  kitLetterbox(dw, dh, &x, &y, &w, &h);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, dw, dh);
  // Only the bars beside or above and below the picture are cleared: the
  // picture covers the rest, and a software rasteriser pays for every
  // pixel it clears.
  if (w < dw || h < dh) {
    glClearColor(0, 0, 0, 1);
    glEnable(GL_SCISSOR_TEST);
    const int bars[2][4] = {{0, 0, w < dw ? x : dw, h < dh ? y : dh},
                            {w < dw ? x + w : 0, h < dh ? y + h : 0, dw, dh}};
    for (const auto& b : bars)
      if (b[2] > b[0] && b[3] > b[1]) {
        glScissor(b[0], b[1], b[2] - b[0], b[3] - b[1]);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    glDisable(GL_SCISSOR_TEST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, kitGamePictureFbo());
  glBlitFramebuffer(0, 0, SCREEN_W, SCREEN_H, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                    (w == SCREEN_W && h == SCREEN_H) ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(window);
  kitBindGamePicture();
}

void kitFlipDone() {}

// The kit's shaders are written for OpenGL 3.3 core, which the window has.
std::string kitShaderText(const char* source) { return source; }

void kitSampleCountBegin() {
  if (!samplesQuery) glGenQueries(1, &samplesQuery);
  glBeginQuery(GL_SAMPLES_PASSED, samplesQuery);
}

void kitSampleCountEnd(uint64_t* samples) {
  if (!samplesQuery) return;
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint64 passed = 0;
  glGetQueryObjectui64v(samplesQuery, GL_QUERY_RESULT, &passed);
  *samples = passed;
}
