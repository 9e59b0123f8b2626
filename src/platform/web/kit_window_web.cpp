// The kit's window in a web page (the shared part is kit_window_core.cpp):
// the page's canvas and its WebGL 2 context, the flip that scales the game
// picture to the canvas with black bars, full screen through the browser's
// full-screen API, message processing and the clock.
//
// The canvas fills the page; its drawing buffer follows the size the page
// gives it, in device pixels, so the picture is scaled once, sharply.
#include <emscripten/html5.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kit_io.h"
#include "platform/kit_window_core.h"
#include "platform/web/kit_web.h"

namespace {
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
double clockStart = 0;
int canvasW = 0, canvasH = 0;
// Where the picture lies in the canvas, in device pixels, and the device
// pixels per page pixel: the caret of the text input is mapped through them.
int boxX = 0, boxY = 0, boxW = SCREEN_W, boxH = SCREEN_H;
double pixelRatio = 1.0;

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

bool kitHasWindow() { return kitHasGL() && kitTestRunMode() == KitRunMode::Window; }

int changeWindowMode(int windowed) {
  const bool want = windowed != 0;
  // The page may go full screen before the kit starts: the canvas is there.
  if (kitWebInPage() && kitWebFullScreen(want ? 0 : 1) != 0) return -1;
  kitSetWindowedRequest(want);
  return 0;
}

// The canvas fills the page, whose size the browser decides: a window size
// means nothing here, and there is no desktop to fit one into.
void setWindowScale(int) {}
void getWindowRoom(int* w, int* h) {
  *w = *h = 0;
  kitTestWindowRoom(w, h);
}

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

bool kitSystemStart() {
  clockStart = emscripten_get_now();
  kitWebTestStart();
  return true;
}

// Outside a page (under Node) only the logic-only run mode starts.
bool kitVideoStart() {
  if (!kitWebInPage()) return false;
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
  return kitMakeGamePicture();
}

void kitVideoStop() {
  if (context) {
    kitFreeGamePicture();
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context);
  }
  context = 0;
  canvasW = canvasH = 0;
}

// Pads are read at every processMessage once the kit runs.
void kitSystemStarted() {}
void kitSystemEnd(bool) {}

int processMessage() {
  if (kitStarted()) {
    kitWebPumpInput();
    kitWebPumpGamepads();
    kitAsyncPump();
  }
  // A page is closed by its browser, never by the game's own window.
  return kitTestCloseRequested() ? -1 : 0;
}

void cancelWindowClose() { kitTestForgetClose(); }

int getNowCount() {
  if (kitTestVirtualClockOn()) return kitTestVirtualNow();
  return static_cast<int>(static_cast<int64_t>(emscripten_get_now() - clockStart) & 0x7fffffff);
}

void sleepMs(int ms) {
  kitTestNoteSleep(ms);
  if (ms >= 1 && !kitTestVirtualClockOn() && kitWebInPage()) kitWebSleep(ms);
}

void kitShowGamePicture() {
  followCanvasSize();
  kitLetterbox(canvasW, canvasH, &boxX, &boxY, &boxW, &boxH);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, canvasW, canvasH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, kitGamePictureFbo());
  // The canvas's rows run bottom-up like the picture's.
  glBlitFramebuffer(0, 0, SCREEN_W, SCREEN_H, boxX, boxY, boxX + boxW, boxY + boxH, GL_COLOR_BUFFER_BIT,
                    (boxW == SCREEN_W && boxH == SCREEN_H) ? GL_NEAREST : GL_LINEAR);
  kitBindGamePicture();
}

// The page's test driver counts the frames shown; the browser gets its
// turn until the next animation frame.
void kitFlipDone() {
  kitWebNoteFlip(kitTestFlipCount());
  if (kitStarted() && kitWebInPage()) kitWebWaitFrame();
}

// WebGL 2 counts no samples that passed (only whether any did): a page
// counts the draw calls and their triangles, and no samples.
void kitSampleCountBegin() {}
void kitSampleCountEnd(uint64_t*) {}

void kitWebPlaceCaret(int pictureX, int pictureY, int height) {
  if (!kitHasWindow() || boxW <= 0) return;
  const double scale = static_cast<double>(boxW) / SCREEN_W / pixelRatio;
  // The canvas's y runs down the page; the box was measured from its bottom.
  const double top = (canvasH - boxY - boxH) / pixelRatio;
  kitWebMoveTextInput(boxX / pixelRatio + pictureX * scale, top + pictureY * scale, height * scale);
}

// Shaders are written for OpenGL 3.3 core; WebGL 2 takes the same text as
// GLSL ES 3.00 with precisions stated.
std::string kitShaderText(const char* source) {
  std::string s = source;
  const std::string desktop = "#version 330 core\n";
  if (s.compare(0, desktop.size(), desktop) == 0)
    s.replace(0, desktop.size(), "#version 300 es\nprecision highp float;\nprecision highp int;\n");
  return s;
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
