// The kit's system layer: start and end, the window and its GL context, the
// offscreen 800 x 600 game picture that every draw call renders into, the
// flip that scales that picture to the window with black bars, message
// processing, the clock, sleep and the working directory.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit_core.h"
#include "platform/kit_io.h"

namespace {
bool started = false;
bool videoUp = false;   // SDL video and a GL context exist
bool realDisplay = false;   // the video driver shows a window to someone
bool windowedRequest = true;
int windowScale = 1;   // 1, 2, or 0: as large as the desktop's usable area allows
std::string windowTitle;
std::vector<uint8_t> iconPixels;
int iconW = 0, iconH = 0;
SDL_Window* window = nullptr;
SDL_GLContext glContext = nullptr;
GLuint pictureFbo = 0, pictureColour = 0, pictureDepth = 0;
// Benchmark counts (kitTestBeginDrawStats).
GLuint samplesQuery = 0;
bool countingDraws = false;
KitDrawStats drawStats;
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

bool makePicture() {
  glGenTextures(1, &pictureColour);
  glBindTexture(GL_TEXTURE_2D, pictureColour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SCREEN_W, SCREEN_H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &pictureDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, pictureDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, SCREEN_W, SCREEN_H);
  glGenFramebuffers(1, &pictureFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, pictureFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pictureColour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, pictureDepth);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glViewport(0, 0, SCREEN_W, SCREEN_H);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  return ok;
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

bool startVideo() {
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
  if (!windowedRequest) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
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
  if (!makePicture()) {
    std::fprintf(stderr, "kit: cannot create the offscreen picture\n");
    return false;
  }
  videoUp = true;
  return true;
}

void stopVideo() {
  if (glContext) {
    if (samplesQuery) glDeleteQueries(1, &samplesQuery);
    if (pictureFbo) glDeleteFramebuffers(1, &pictureFbo);
    if (pictureDepth) glDeleteRenderbuffers(1, &pictureDepth);
    if (pictureColour) glDeleteTextures(1, &pictureColour);
    SDL_GL_DeleteContext(glContext);
  }
  pictureFbo = pictureDepth = pictureColour = 0;
  samplesQuery = 0;
  countingDraws = false;
  glContext = nullptr;
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  videoUp = false;
  realDisplay = false;
}

// The largest 4:3 rectangle centred in the drawable area.
void letterbox(int dw, int dh, int* x, int* y, int* w, int* h) {
  if (static_cast<int64_t>(dw) * SCREEN_H > static_cast<int64_t>(dh) * SCREEN_W) {
    *h = dh;
    *w = static_cast<int>(static_cast<int64_t>(dh) * SCREEN_W / SCREEN_H);
  } else {
    *w = dw;
    *h = static_cast<int>(static_cast<int64_t>(dw) * SCREEN_H / SCREEN_W);
  }
  *x = (dw - *w) / 2;
  *y = (dh - *h) / 2;
}
}  // namespace

void kitWindowToPicture(int wx, int wy, int* x, int* y) {
  *x = *y = -1;
  if (!window) return;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  int bx, by, bw, bh;
  letterbox(ww, wh, &bx, &by, &bw, &bh);
  if (bw <= 0 || bh <= 0 || wx < bx || wy < by || wx >= bx + bw || wy >= by + bh) return;
  *x = static_cast<int>(static_cast<int64_t>(wx - bx) * SCREEN_W / bw);
  *y = static_cast<int>(static_cast<int64_t>(wy - by) * SCREEN_H / bh);
}

bool kitLogicOnly() { return kitTestRunMode() == KitRunMode::Logic; }
bool kitHasWindow() { return started && videoUp && realDisplay && kitTestRunMode() == KitRunMode::Window; }
bool kitStarted() { return started; }
bool kitHasGL() { return started && videoUp; }
bool kitDrawing() { return started && videoUp && kitTestDrawingEnabled(); }

int changeWindowMode(int windowed) {
  bool want = windowed != 0;
  if (!started || !window) {
    windowedRequest = want;
    return 0;
  }
  if (SDL_SetWindowFullscreen(window, want ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    std::fprintf(stderr, "kit: window mode switch failed: %s\n", SDL_GetError());
    return -1;
  }
  windowedRequest = want;
  if (want) {
    int w, h;
    windowSize(&w, &h);
    SDL_SetWindowSize(window, w, h);
  }
  return 0;
}

void setWindowScale(int scale) {
  windowScale = scale == 0 || scale == 2 ? scale : 1;
  if (!started || !window || !windowedRequest) return;
  int w, h;
  windowSize(&w, &h);
  SDL_SetWindowSize(window, w, h);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

int isWindowed() { return windowedRequest ? 1 : 0; }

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

int kitInit() {
  if (started) return 0;
  if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "kit: SDL start failed: %s\n", SDL_GetError());
    return -1;
  }
  clockStart = SDL_GetTicks64();
  closing = false;
  started = true;
  if (!kitLogicOnly() && !startVideo()) {
    kitEnd();
    return -1;
  }
  if ((videoUp && !kitDraw2DInit()) || !kitFontInit() || (videoUp && !kitRender3DInit())) {
    std::fprintf(stderr, "kit: drawing start failed\n");
    kitEnd();
    return -1;
  }
  // Without an audio device the game runs silent; that is not a failure.
  kitSoundInit();
  // The logic-only mode (the headless runner) reads no pads.
  if (!kitLogicOnly()) kitGamepadInit();
  return 0;
}

void kitEnd() {
  // The loader thread goes first: its work may still refer to other modules.
  kitAsyncEnd();
  if (started) kitSoundEnd();
  kitGamepadEnd();
  kitModelEnd();
  kitTextureEnd();
  kitFontEnd();
  kitRender3DEnd();
  kitDraw2DEnd();
  stopVideo();
  kitInputReset();
  kitFileEnd();
  if (started) SDL_Quit();
  started = false;
  closing = false;
  windowedRequest = true;
  windowScale = 1;
  windowTitle.clear();
  iconPixels.clear();
  iconW = iconH = 0;
  kitTestCoreReset();
  kitFoldersReset();
}

int processMessage() {
  if (started) {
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

void setWorkingDirectoryToProgramFolder() {
  const std::string folder = kitWorkingFolder();
  if (!folder.empty() && chdir(folder.c_str()) != 0)
    std::fprintf(stderr, "kit: cannot change to %s\n", folder.c_str());
}

int getNowCount() {
  if (kitTestVirtualClockOn()) return kitTestVirtualNow();
  return static_cast<int>((SDL_GetTicks64() - clockStart) & 0x7fffffff);
}

void sleepMs(int ms) {
  kitTestNoteSleep(ms);
  if (ms >= 1 && !kitTestVirtualClockOn()) SDL_Delay(static_cast<Uint32>(ms));
}

int runMainLoop(const KitMainLoop& loop) {
  while (loop.turn(loop.data)) {
    const int wait = loop.waitMs(loop.data);
    if (wait >= 1) sleepMs(wait);
  }
  return loop.finish(loop.data);
}

void kitBindGamePicture() {
  glBindFramebuffer(GL_FRAMEBUFFER, pictureFbo);
  glViewport(0, 0, SCREEN_W, SCREEN_H);
}

void clearDrawScreen() {
  if (!kitDrawing()) return;
  kitFlush2D();
  kitBindGamePicture();
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  // The stencil is cleared with the depth although nothing uses it: the two
  // share each pixel's word, and a software rasteriser clears the whole word
  // at memory speed but the depth alone one masked pixel at a time.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void screenFlip() {
  if (kitDrawing() && !realDisplay) {
    // Nobody sees an off-screen window: the picture stays where tests read
    // it, and the scaled copy into the window is skipped.
    kitFlush2D();
    glFlush();
  } else if (kitDrawing()) {
    kitFlush2D();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    int x, y, w, h;
    letterbox(dw, dh, &x, &y, &w, &h);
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
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo);
    glBlitFramebuffer(0, 0, SCREEN_W, SCREEN_H, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                      (w == SCREEN_W && h == SCREEN_H) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    kitBindGamePicture();
  }
  if (started) kitAsyncPump();
  kitFontBeginFrame();
  if (kitHasGL()) kitRender3DBeginFrame();
  kitTestNoteFlip();
}

void kitNoteDraw(int vertices) {
  if (!countingDraws) return;
  ++drawStats.drawCalls;
  drawStats.triangles += vertices / 3;
}

void kitTestBeginDrawStats() {
  drawStats = {};
  countingDraws = true;
  if (!kitHasGL()) return;
  if (!samplesQuery) glGenQueries(1, &samplesQuery);
  glBeginQuery(GL_SAMPLES_PASSED, samplesQuery);
}

KitDrawStats kitTestEndDrawStats() {
  if (countingDraws && kitHasGL() && samplesQuery) {
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    glGetQueryObjectui64v(samplesQuery, GL_QUERY_RESULT, &samples);
    drawStats.samples = samples;
  }
  countingDraws = false;
  return drawStats;
}

bool kitReadGamePicture(std::vector<uint8_t>& rgba) {
  if (!kitHasGL()) return false;
  kitFlush2D();
  rgba.resize(static_cast<size_t>(SCREEN_W) * SCREEN_H * 4);
  std::vector<uint8_t> raw(rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, SCREEN_W, SCREEN_H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL rows run bottom-up; the picture is handed out top row first.
  const size_t row = static_cast<size_t>(SCREEN_W) * 4;
  for (int y = 0; y < SCREEN_H; y++)
    std::memcpy(&rgba[y * row], &raw[(SCREEN_H - 1 - y) * row], row);
  kitBindGamePicture();
  return true;
}

GLuint kitCompileProgram(const char* vertexSource, const char* fragmentSource) {
  auto compile = [](GLenum type, const char* src) -> GLuint {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048];
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      std::fprintf(stderr, "kit: shader compile failed: %s\n", log);
      glDeleteShader(s);
      return 0;
    }
    return s;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    std::fprintf(stderr, "kit: shader link failed: %s\n", log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}
