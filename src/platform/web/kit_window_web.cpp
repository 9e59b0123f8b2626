// The kit's system layer in a web page: start and end, the page's canvas and
// its WebGL 2 context, the offscreen 800 x 600 game picture that every draw
// call renders into, the flip that scales that picture to the canvas with
// black bars, full screen through the browser's full-screen API, message
// processing, the clock and the working directory.
//
// The canvas fills the page; its drawing buffer follows the size the page
// gives it, in device pixels, so the picture is scaled once, sharply.
#include <emscripten/html5.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit_core.h"
#include "platform/kit_io.h"
#include "platform/web/kit_web.h"

namespace {
bool started = false;
bool videoUp = false;
bool windowedRequest = true;
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
GLuint pictureFbo = 0, pictureColour = 0, pictureDepth = 0;
double clockStart = 0;
int canvasW = 0, canvasH = 0;
// Where the picture lies in the canvas, in device pixels, and the device
// pixels per page pixel: the caret of the text input is mapped through them.
int boxX = 0, boxY = 0, boxW = SCREEN_W, boxH = SCREEN_H;
double pixelRatio = 1.0;
// Benchmark counts (kitTestBeginDrawStats).
bool countingDraws = false;
KitDrawStats drawStats;

EM_JS(int, kitWebPageNow, (), { return typeof document !== 'undefined' && typeof window !== 'undefined'; });

EM_JS(void, kitWebSetTitle, (const char* title), { document.title = UTF8ToString(title); });

// The icon as the page's favicon, drawn through a canvas into a PNG.
EM_JS(void, kitWebSetIcon, (const uint8_t* rgba, int w, int h), {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const g = c.getContext('2d');
  const img = g.createImageData(w, h);
  img.data.set(HEAPU8.subarray(rgba, rgba + w * h * 4));
  g.putImageData(img, 0, 0);
  let link = document.querySelector('link[rel="icon"]');
  if (!link) {
    link = document.createElement('link');
    link.rel = 'icon';
    document.head.appendChild(link);
  }
  link.href = c.toDataURL('image/png');
});

// Full screen needs a user gesture; a request made without one is kept and
// made again at the next key press or click (kitWebRetryFullScreen).
EM_JS(int, kitWebFullScreen, (int on), {
  const doc = document;
  Module.kitWantFullScreen = !!on;
  if (!on) {
    if (doc.fullscreenElement && doc.exitFullscreen) doc.exitFullscreen().catch(() => {});
    return 0;
  }
  if (doc.fullscreenElement) return 0;
  const root = doc.documentElement;
  if (!root.requestFullscreen) return -1;
  root.requestFullscreen({navigationUI: 'hide'}).then(() => { Module.kitWantFullScreen = false; }, () => {});
  return 0;
});

EM_JS(void, kitWebFullScreenAgain, (), {
  if (Module.kitWantFullScreen && !document.fullscreenElement && document.documentElement.requestFullscreen)
    document.documentElement.requestFullscreen({navigationUI: 'hide'}).then(() => { Module.kitWantFullScreen = false; }, () => {});
});

EM_JS(void, kitWebMoveTextInput, (double x, double y, double h), {
  const input = document.getElementById('textinput');
  if (!input) return;
  const r = Module.canvas.getBoundingClientRect();
  input.style.left = (r.left + x) + 'px';
  input.style.top = (r.top + y) + 'px';
  input.style.height = h + 'px';
  input.style.fontSize = h + 'px';
});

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
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return ok;
}

bool startVideo() {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.alpha = false;
  attrs.depth = false;     // depth lives in the game picture
  attrs.stencil = false;
  attrs.antialias = false;
  attrs.premultipliedAlpha = false;
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  context = emscripten_webgl_create_context("#canvas", &attrs);
  if (context <= 0) {
    std::fprintf(stderr, "kit: this browser gives no WebGL 2 context\n");
    context = 0;
    return false;
  }
  emscripten_webgl_make_context_current(context);
  if (!makePicture()) {
    std::fprintf(stderr, "kit: cannot create the offscreen picture\n");
    return false;
  }
  videoUp = true;
  return true;
}

void stopVideo() {
  if (context) {
    if (pictureFbo) glDeleteFramebuffers(1, &pictureFbo);
    if (pictureDepth) glDeleteRenderbuffers(1, &pictureDepth);
    if (pictureColour) glDeleteTextures(1, &pictureColour);
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context);
  }
  pictureFbo = pictureDepth = pictureColour = 0;
  context = 0;
  videoUp = false;
  canvasW = canvasH = 0;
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

// Gives the canvas's drawing buffer the size the page shows it at.
void followCanvasSize() {
  double cssW = 0, cssH = 0;
  if (emscripten_get_element_css_size("#canvas", &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) return;
  pixelRatio = emscripten_get_device_pixel_ratio();
  if (!(pixelRatio > 0)) pixelRatio = 1.0;
  int w = static_cast<int>(cssW * pixelRatio + 0.5), h = static_cast<int>(cssH * pixelRatio + 0.5);
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w != canvasW || h != canvasH) {
    emscripten_set_canvas_element_size("#canvas", w, h);
    canvasW = w;
    canvasH = h;
  }
}
}  // namespace

bool kitWebInPage() {
  static const bool inPage = kitWebPageNow() != 0;
  return inPage;
}

bool kitLogicOnly() { return kitTestRunMode() == KitRunMode::Logic; }
bool kitHasWindow() { return started && videoUp && kitTestRunMode() == KitRunMode::Window; }
bool kitStarted() { return started; }
bool kitHasGL() { return started && videoUp; }
bool kitDrawing() { return started && videoUp && kitTestDrawingEnabled(); }

int changeWindowMode(int windowed) {
  const bool want = windowed != 0;
  // The page may go full screen before the kit starts: the canvas is there.
  if (kitWebInPage() && kitWebFullScreen(want ? 0 : 1) != 0) return -1;
  windowedRequest = want;
  return 0;
}

int isWindowed() { return windowedRequest ? 1 : 0; }

// The canvas fills the page, whose size the browser decides: a window size
// means nothing here.
void setWindowScale(int) {}

void kitWebRetryFullScreen() {
  if (kitWebInPage()) kitWebFullScreenAgain();
}

void setWindowTitle(const char* title) {
  if (kitWebInPage()) kitWebSetTitle(title ? title : "");
}

void setWindowIcon(const uint8_t* rgba, int w, int h) {
  if (!rgba || w <= 0 || h <= 0 || w > 1024 || h > 1024) return;
  if (kitWebInPage()) kitWebSetIcon(rgba, w, h);
}

int kitInit() {
  if (started) return 0;
  clockStart = emscripten_get_now();
  started = true;
  kitWebTestStart();
  if (!kitLogicOnly() && (!kitWebInPage() || !startVideo())) {
    kitEnd();
    return -1;
  }
  if ((videoUp && !kitDraw2DInit()) || !kitFontInit() || (videoUp && !kitRender3DInit())) {
    std::fprintf(stderr, "kit: drawing start failed\n");
    kitEnd();
    return -1;
  }
  // Without sound the game runs silent; that is not a failure.
  kitSoundInit();
  return 0;
}

void kitEnd() {
  kitAsyncEnd();
  if (started) kitSoundEnd();
  kitModelEnd();
  kitTextureEnd();
  kitFontEnd();
  kitRender3DEnd();
  kitDraw2DEnd();
  stopVideo();
  kitInputReset();
  kitWebGamepadsReset();
  kitFileEnd();
  started = false;
  windowedRequest = true;
  kitTestCoreReset();
  kitFoldersReset();
}

int processMessage() {
  if (started) {
    kitWebPumpInput();
    kitWebPumpGamepads();
    kitAsyncPump();
  }
  // A page is closed by its browser, never by the game's own window.
  return kitTestCloseRequested() ? -1 : 0;
}

void setWorkingDirectoryToProgramFolder() {
  const std::string folder = kitWorkingFolder();
  if (!folder.empty() && chdir(folder.c_str()) != 0)
    std::fprintf(stderr, "kit: cannot change to %s\n", folder.c_str());
}

int getNowCount() {
  if (kitTestVirtualClockOn()) return kitTestVirtualNow();
  return static_cast<int>(static_cast<int64_t>(emscripten_get_now() - clockStart) & 0x7fffffff);
}

void sleepMs(int ms) {
  kitTestNoteSleep(ms);
  if (ms >= 1 && !kitTestVirtualClockOn() && kitWebInPage()) kitWebSleep(ms);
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
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void screenFlip() {
  if (kitDrawing()) {
    kitFlush2D();
    followCanvasSize();
    letterbox(canvasW, canvasH, &boxX, &boxY, &boxW, &boxH);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, canvasW, canvasH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo);
    // The canvas's rows run bottom-up like the picture's.
    glBlitFramebuffer(0, 0, SCREEN_W, SCREEN_H, boxX, boxY, boxX + boxW, boxY + boxH, GL_COLOR_BUFFER_BIT,
                      (boxW == SCREEN_W && boxH == SCREEN_H) ? GL_NEAREST : GL_LINEAR);
    kitBindGamePicture();
  }
  if (started) kitAsyncPump();
  kitFontBeginFrame();
  if (kitHasGL()) kitRender3DBeginFrame();
  kitTestNoteFlip();
  kitWebNoteFlip(kitTestFlipCount());
  if (started && kitWebInPage()) kitWebWaitFrame();
}

// WebGL 2 counts no samples that passed (only whether any did): a page
// counts the draw calls and their triangles, and no samples.
void kitNoteDraw(int vertices) {
  if (!countingDraws) return;
  ++drawStats.drawCalls;
  drawStats.triangles += vertices / 3;
}

void kitTestBeginDrawStats() {
  drawStats = {};
  countingDraws = true;
}

KitDrawStats kitTestEndDrawStats() {
  countingDraws = false;
  return drawStats;
}

void kitWebPlaceCaret(int pictureX, int pictureY, int height) {
  if (!kitHasWindow() || boxW <= 0) return;
  const double scale = static_cast<double>(boxW) / SCREEN_W / pixelRatio;
  // The canvas's y runs down the page; the box was measured from its bottom.
  const double top = (canvasH - boxY - boxH) / pixelRatio;
  kitWebMoveTextInput(boxX / pixelRatio + pictureX * scale, top + pictureY * scale, height * scale);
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

// Shaders are written for OpenGL 3.3 core; WebGL 2 takes the same text as
// GLSL ES 3.00 with precisions stated.
GLuint kitCompileProgram(const char* vertexSource, const char* fragmentSource) {
  auto translate = [](const char* src) {
    std::string s = src;
    const std::string desktop = "#version 330 core\n";
    if (s.compare(0, desktop.size(), desktop) == 0)
      s.replace(0, desktop.size(), "#version 300 es\nprecision highp float;\nprecision highp int;\n");
    return s;
  };
  auto compile = [&](GLenum type, const char* src) -> GLuint {
    const std::string text = translate(src);
    const char* p = text.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &p, nullptr);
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

// ---------------------------------------------------------------- for the page's test driver
// The driver reads the frame count and the game picture through these.

extern "C" {
EMSCRIPTEN_KEEPALIVE int kitWebFlipCount() { return kitTestFlipCount(); }

// The game picture, RGBA, top row first, in a buffer that lives until the
// next call; nullptr without a picture.
EMSCRIPTEN_KEEPALIVE const uint8_t* kitWebGamePicture() {
  static std::vector<uint8_t> picture;
  return kitReadGamePicture(picture) ? picture.data() : nullptr;
}
}
