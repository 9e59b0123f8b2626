// The kit's desktop window (the shared part is kit_window_core.cpp): SDL's
// video with an OpenGL 3.3 core context, the flip that scales the game
// picture to the window with black bars, message processing, the clock and
// sleep.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit_io.h"
#include "platform/kit_window_core.h"

namespace {
bool realDisplay = false;   // the video driver shows a window to someone
int windowScale = 1;   // 1, 2, or 0: as large as the desktop's usable area allows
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

// The window's size at the chosen scale: the game picture's, doubled, or
// the largest 4:3 size that fits the desktop (never below the picture's).
void windowSize(int* w, int* h) {
  *w = SCREEN_W;
  *h = SCREEN_H;
  if (windowScale == 2) {
    *w = 2 * SCREEN_W;
    *h = 2 * SCREEN_H;
  } else if (windowScale == 0) {
    SDL_Rect r;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0) return;
    // Room for the window's frame and title bar.
    const int availW = r.w - 16, availH = r.h - 48;
    int fitW = availW, fitH = availW * SCREEN_H / SCREEN_W;
    if (fitH > availH) {
      fitH = availH;
      fitW = availH * SCREEN_W / SCREEN_H;
    }
    if (fitW > SCREEN_W) {
      *w = fitW;
      *h = fitH;
    }
  }
}
}  // namespace

bool kitSystemStart() {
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
  SDL_GetWindowSize(window, &ww, &wh);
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
  return 0;
}

void setWindowScale(int scale) {
  windowScale = scale == 0 || scale == 2 ? scale : 1;
  if (!kitStarted() || !window || !kitWindowedRequest()) return;
  int w, h;
  windowSize(&w, &h);
  SDL_SetWindowSize(window, w, h);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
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
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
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
