// The system layer's shared part: the kit's start and end, the run state,
// the offscreen 800 x 600 game picture that every draw call renders into
// and its read-back, the flip's bookkeeping, shader programs and the draw
// counts. The window or canvas itself is the backend's (kit_window_core.h).
#include "platform/kit_window_core.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit_io.h"

namespace {
bool started = false;
bool videoUp = false;   // a GL context and the game picture exist
bool windowedRequest = true;
GLuint pictureFbo = 0, pictureColour = 0, pictureDepth = 0;
// Benchmark counts (kitTestBeginDrawStats).
bool countingDraws = false;
KitDrawStats drawStats;
}  // namespace

bool kitLogicOnly() { return kitTestRunMode() == KitRunMode::Logic; }
bool kitStarted() { return started; }
bool kitHasGL() { return started && videoUp; }
bool kitDrawing() { return started && videoUp && kitTestDrawingEnabled(); }

bool kitWindowedRequest() { return windowedRequest; }
void kitSetWindowedRequest(bool windowed) { windowedRequest = windowed; }
int isWindowed() { return windowedRequest ? 1 : 0; }

int kitInit() {
  if (started) return 0;
  if (!kitSystemStart()) return -1;
  started = true;
  if (!kitLogicOnly()) {
    videoUp = kitVideoStart();
    if (!videoUp) {
      kitEnd();
      return -1;
    }
  }
  if ((videoUp && !kitDraw2DInit()) || !kitFontInit() || (videoUp && !kitRender3DInit())) {
    std::fprintf(stderr, "kit: drawing start failed\n");
    kitEnd();
    return -1;
  }
  // Without sound the game runs silent; that is not a failure.
  kitSoundInit();
  kitSystemStarted();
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
  kitVideoStop();
  videoUp = false;
  countingDraws = false;
  kitInputReset();
  kitFileEnd();
  kitSystemEnd(started);
  started = false;
  windowedRequest = true;
  kitTestCoreReset();
  kitFoldersReset();
}

void setWorkingDirectoryToProgramFolder() {
  const std::string folder = kitWorkingFolder();
  if (!folder.empty() && chdir(folder.c_str()) != 0)
    std::fprintf(stderr, "kit: cannot change to %s\n", folder.c_str());
}

// The data lies in the folder setWorkingDirectoryToProgramFolder moves to.
const char* gameDataFolder() {
  static std::string now;
  now = kitWorkingFolder();
  return now.c_str();
}

int runMainLoop(const KitMainLoop& loop) {
  if (kitHandOverMainLoop(loop)) return 0;
  while (loop.turn(loop.data)) {
    const int wait = loop.waitMs(loop.data);
    if (wait >= 1) sleepMs(wait);
  }
  return loop.finish(loop.data);
}

// ---------------------------------------------------------------- window sizes

void windowScaleSize(int scale, int roomW, int roomH, int* w, int* h) {
  *w = SCREEN_W;
  *h = SCREEN_H;
  if (scale == 2) {
    *w = 2 * SCREEN_W;
    *h = 2 * SCREEN_H;
    return;
  }
  if (scale != 0 || roomW <= 0 || roomH <= 0) return;
  int64_t fitW = roomW, fitH = fitW * SCREEN_H / SCREEN_W;
  if (fitH > roomH) {
    fitH = roomH;
    fitW = fitH * SCREEN_W / SCREEN_H;
  }
  if (fitW > SCREEN_W && fitH >= SCREEN_H) {
    *w = static_cast<int>(fitW);
    *h = static_cast<int>(fitH);
  }
}

bool windowScaleFits(int scale, int roomW, int roomH) {
  if (scale == 1) return true;
  if (scale != 0 && scale != 2) return false;
  if (roomW <= 0 || roomH <= 0) return true;
  int w, h;
  windowScaleSize(scale, roomW, roomH, &w, &h);
  return w <= roomW && h <= roomH;
}

namespace {
// The options' order of the scales.
constexpr int SCALE_ORDER[3] = {1, 2, 0};
}  // namespace

int windowScaleInRoom(int scale, int roomW, int roomH) {
  if (scale != 0 && scale != 2) scale = 1;
  if (windowScaleFits(scale, roomW, roomH)) return scale;
  int best = 1, bestArea = 0;
  for (int s : SCALE_ORDER) {
    if (!windowScaleFits(s, roomW, roomH)) continue;
    int w, h;
    windowScaleSize(s, roomW, roomH, &w, &h);
    if (w * h > bestArea) {
      best = s;
      bestArea = w * h;
    }
  }
  return best;
}

int nextWindowScale(int scale, int dir, int roomW, int roomH) {
  const int now = windowScaleInRoom(scale, roomW, roomH);
  int at = 0;
  while (SCALE_ORDER[at] != now) ++at;
  const int step = dir > 0 ? 1 : 2;   // back one is forward two of three
  for (int i = 0; i < 3; ++i) {
    at = (at + step) % 3;
    if (windowScaleFits(SCALE_ORDER[at], roomW, roomH)) return SCALE_ORDER[at];
  }
  return now;
}

// ---------------------------------------------------------------- game picture

void kitLetterbox(int dw, int dh, int* x, int* y, int* w, int* h) {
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

GLuint kitGamePictureFbo() { return pictureFbo; }

bool kitMakeGamePicture() {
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
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glViewport(0, 0, SCREEN_W, SCREEN_H);
  // The depth and stencil clear values are GL's own (1 and 0): nothing
  // changes them.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (!ok) std::fprintf(stderr, "kit: cannot create the offscreen picture\n");
  return ok;
}

void kitFreeGamePicture() {
  if (pictureFbo) glDeleteFramebuffers(1, &pictureFbo);
  if (pictureDepth) glDeleteRenderbuffers(1, &pictureDepth);
  if (pictureColour) glDeleteTextures(1, &pictureColour);
  pictureFbo = pictureDepth = pictureColour = 0;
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
  if (kitDrawing()) {
    kitFlush2D();
    kitShowGamePicture();
  }
  if (started) kitAsyncPump();
  kitFontBeginFrame();
  if (kitHasGL()) kitRender3DBeginFrame();
  kitTestNoteFlip();
  kitFlipDone();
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

// ---------------------------------------------------------------- draw counts

void kitNoteDraw(int vertices) {
  if (!countingDraws) return;
  ++drawStats.drawCalls;
  drawStats.triangles += vertices / 3;
}

void kitTestBeginDrawStats() {
  drawStats = {};
  countingDraws = true;
  if (kitHasGL()) kitSampleCountBegin();
}

KitDrawStats kitTestEndDrawStats() {
  if (countingDraws && kitHasGL()) kitSampleCountEnd(&drawStats.samples);
  countingDraws = false;
  return drawStats;
}

// ---------------------------------------------------------------- shaders

namespace {
// The driver's log of a shader (or program) it refused, on stderr.
void reportRefused(const char* step, GLuint object, bool program) {
  char log[2048];
  if (program) glGetProgramInfoLog(object, sizeof log, nullptr, log);
  else glGetShaderInfoLog(object, sizeof log, nullptr, log);
  std::fprintf(stderr, "kit: shader %s failed: %s\n", step, log);
}
}  // namespace

GLuint kitCompileProgram(const char* vertexSource, const char* fragmentSource) {
  auto compile = [](GLenum type, const char* source) -> GLuint {
    const std::string text = kitShaderText(source);
    const char* src = text.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      reportRefused("compile", s, false);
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
    reportRefused("link", p, true);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}
