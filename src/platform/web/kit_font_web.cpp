// Fonts and strings in a web page. Every face name is the gothic font that
// the page ships (IPA Gothic, loaded by the page before the game starts);
// strings are drawn by the browser's canvas 2D text and measured by it. A
// drawn string is rasterised once into a shared atlas texture, interior
// coverage in the red channel and outline coverage in green, and found there
// by (font, text) on every later draw whatever its colours, as on the
// desktop. The signs the gothic face draws at superscript size (©, ®, ™) are
// left out of the shipped font, so the browser takes them from its sans-serif
// face.
//
// Under Node (pomporo-sim) there is no canvas: fonts are made and widths
// measured by the gothic face's fixed advances (full-width characters one em,
// the others half), and nothing is drawn.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kit_core.h"
#include "platform/kit_internal.h"
#include "platform/web/kit_web.h"

void kitDrawTextQuad(float x, float y, int w, int h, int atlasX, int atlasY, int atlasSize, uint32_t colour,
                     uint32_t edgeColour);

namespace {
constexpr int ATLAS = 2048;
constexpr int DEFAULT_SIZE = 16;
constexpr size_t WIDTH_CACHE_LIMIT = 4096;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using WidthCache = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;

struct Font {
  int size = 0;
  int edge = 0;
  bool bold = false;
  WidthCache widths;
};

struct CachedText {
  int atlasX, atlasY, w, h;
  int offsetX, offsetY;
};

struct Shelf {
  int y, height, used;
};

std::vector<Font> fonts;
int defaultFont = -1;
GLuint atlas = 0;
std::vector<Shelf> shelves;
std::unordered_map<std::string, CachedText> cache;
int rasterCount = 0;
int measureCount = 0;
std::vector<uint8_t> scratch;

// The CSS font of a size and weight in the page's gothic face, with the
// browser's sans-serif for what the face lacks.
EM_JS(void, installText, (), {
  Module.kitFont = (size, bold) => (bold ? 'bold ' : "") + size + 'px PomporoGothic, sans-serif';
  const c = document.createElement('canvas');
  Module.kitTextCanvas = c;
  Module.kitText = c.getContext('2d', {willReadFrequently: true});
});

EM_JS(double, measureText, (const char* text, int size, int bold), {
  const g = Module.kitText;
  g.font = Module.kitFont(size, bold);
  return g.measureText(UTF8ToString(text)).width;
});

// Draws the text white on clear in the scratch canvas and writes its
// coverage into out (w x h, 2 bytes a pixel: interior, outline), the text's
// top-left corner at (edge, edge). Gives the image's width and height in
// size[0], size[1]; a call with out = 0 only measures them.
EM_JS(void, rasterText, (const char* textPtr, int size, int bold, int edge, uint8_t* out, int* dims), {
  const text = UTF8ToString(textPtr);
  const g = Module.kitText;
  const font = Module.kitFont(size, bold);
  g.font = font;
  const m = g.measureText(text);
  const ascent = Math.ceil(m.fontBoundingBoxAscent), descent = Math.ceil(m.fontBoundingBoxDescent);
  const left = Math.max(0, Math.ceil(m.actualBoundingBoxLeft));
  const w = Math.max(1, Math.ceil(Math.max(m.width, m.actualBoundingBoxRight) + left) + 2 * edge);
  const h = Math.max(1, ascent + descent + 2 * edge);
  HEAP32[dims >> 2] = w;
  HEAP32[(dims >> 2) + 1] = h;
  HEAP32[(dims >> 2) + 2] = left;
  if (!out) return;
  const c = Module.kitTextCanvas;
  if (c.width < w || c.height < h) {
    c.width = Math.max(c.width, w);
    c.height = Math.max(c.height, h);
  }
  const pass = outline => {
    g.clearRect(0, 0, w, h);
    g.font = font;
    g.textBaseline = 'alphabetic';
    g.fillStyle = '#fff';
    g.strokeStyle = '#fff';
    if (outline) {
      g.lineJoin = 'round';
      g.lineWidth = 2 * edge;
      g.strokeText(text, left + edge, edge + ascent);
    }
    g.fillText(text, left + edge, edge + ascent);
    return g.getImageData(0, 0, w, h).data;
  };
  const inner = pass(false);
  const outer = edge > 0 ? pass(true) : null;
  for (let i = 0, n = w * h; i < n; i++) {
    HEAPU8[out + 2 * i] = inner[4 * i + 3];
    HEAPU8[out + 2 * i + 1] = outer ? outer[4 * i + 3] : 0;
  }
});

bool canvasText() { return kitWebInPage(); }

// Width by the gothic face's advances: one em for a full-width character,
// half for ASCII and half-width katakana.
int fixedWidth(const char* text, int size) {
  int halves = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    char32_t c = *p;
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > 1) {
      c &= 0x3F >> (n - 1);
      for (int i = 1; i < n && p[i]; i++) c = (c << 6) | (p[i] & 0x3F);
    }
    for (int i = 0; i < n && *p; i++) p++;
    halves += (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2;
  }
  return halves * size / 2;
}

Font* fontOf(int handle) {
  if (handle == FONT_DEFAULT) {
    if (defaultFont < 0) {
      int h = createFont("IPAGothic", DEFAULT_SIZE, 6, 0, 0);
      if (h < 0) return nullptr;
      defaultFont = handleIndex(h);
    }
    return &fonts[defaultFont];
  }
  if (handle < 0 || handleKind(handle) != HandleKind::Font) return nullptr;
  size_t i = static_cast<size_t>(handleIndex(handle));
  return i < fonts.size() ? &fonts[i] : nullptr;
}

void resetAtlas() {
  kitFlush2D();
  cache.clear();
  shelves.clear();
}

bool place(int w, int h, int* x, int* y) {
  if (w > ATLAS || h > ATLAS) return false;
  for (int attempt = 0; attempt < 2; attempt++) {
    for (Shelf& s : shelves) {
      if (h <= s.height && h * 4 >= s.height * 3 && s.used + w <= ATLAS) {
        *x = s.used;
        *y = s.y;
        s.used += w + 1;
        return true;
      }
    }
    int top = shelves.empty() ? 0 : shelves.back().y + shelves.back().height + 1;
    if (top + h <= ATLAS) {
      shelves.push_back({top, h, w + 1});
      *x = 0;
      *y = top;
      return true;
    }
    resetAtlas();
  }
  return false;
}

const CachedText* rasterise(int handle, Font* f, const char* text) {
  std::string key = std::to_string(handle);
  key += '\0';
  key += text;
  auto it = cache.find(key);
  if (it != cache.end()) return &it->second;

  int dims[3] = {0, 0, 0};
  rasterText(text, f->size, f->bold ? 1 : 0, f->edge, nullptr, dims);
  const int w = dims[0], h = dims[1];
  CachedText entry{};
  if (!place(w, h, &entry.atlasX, &entry.atlasY)) return nullptr;
  scratch.resize(static_cast<size_t>(w) * h * 2);
  rasterText(text, f->size, f->bold ? 1 : 0, f->edge, scratch.data(), dims);
  glBindTexture(GL_TEXTURE_2D, atlas);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, entry.atlasX, entry.atlasY, w, h, GL_RG, GL_UNSIGNED_BYTE, scratch.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  entry.w = w;
  entry.h = h;
  // The text's top-left corner lies at the draw position; its outline and
  // any ink left of its origin stick out before it.
  entry.offsetX = -f->edge - dims[2];
  entry.offsetY = -f->edge;
  rasterCount++;
  return &cache.emplace(std::move(key), entry).first->second;
}

std::string vformat(const char* fmt, va_list ap) {
  char buf[512];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (n < static_cast<int>(sizeof buf)) return buf;
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  s.resize(static_cast<size_t>(n));
  return s;
}
}  // namespace

GLuint kitFontAtlasTexture() { return atlas; }
int kitFontRasterCount() { return rasterCount; }
int kitFontMeasureCount() { return measureCount; }

bool kitFontInit() {
  if (canvasText()) installText();
  if (kitHasGL()) {
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, ATLAS, ATLAS, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return true;
}

void kitFontEnd() {
  fonts.clear();
  defaultFont = -1;
  if (atlas && kitHasGL()) glDeleteTextures(1, &atlas);
  atlas = 0;
  cache.clear();
  shelves.clear();
  rasterCount = 0;
  measureCount = 0;
}

void kitFontBeginFrame() {}

int createFont(const char*, int size, int thickness, int type, int edgeSize) {
  if (size <= 0 || size > 512) return -1;
  Font f;
  f.size = size;
  // The edge font types carry bit 0x10; only they get an outline.
  f.edge = (type & 0x10) ? std::max(0, std::min(edgeSize, 16)) : 0;
  // Thickness runs 0..9 like a font weight in hundreds; heavy faces are
  // drawn bold (the browser emboldens the one-weight gothic face).
  f.bold = thickness >= 7;
  fonts.push_back(std::move(f));
  return makeHandle(HandleKind::Font, static_cast<int>(fonts.size() - 1));
}

namespace {
int measuredWidth(const char* text, int font);
void drawAsGiven(int x, int y, const char* text, uint32_t color, int font, uint32_t edgeColor);
}  // namespace

int getStringWidth(const char* text, int font) { return measuredWidth(kitTranslate(text), font); }

void drawString(int x, int y, const char* text, uint32_t color, int font, uint32_t edgeColor) {
  drawAsGiven(x, y, kitTranslate(text), color, font, edgeColor);
}

namespace {

int measuredWidth(const char* text, int font) {
  Font* f = fontOf(font);
  if (!f || !text || !*text) return 0;
  std::string_view key(text);
  auto it = f->widths.find(key);
  if (it != f->widths.end()) return it->second;
  const int w = canvasText() ? static_cast<int>(measureText(text, f->size, f->bold ? 1 : 0) + 0.5)
                             : fixedWidth(text, f->size);
  measureCount++;
  if (f->widths.size() >= WIDTH_CACHE_LIMIT) f->widths.clear();
  f->widths.emplace(key, w);
  return w;
}

void drawAsGiven(int x, int y, const char* text, uint32_t color, int font, uint32_t edgeColor) {
  kitNoteDrawnString(x, y, text, font);
  if (!kitDrawing() || !text || !*text || !canvasText()) return;
  Font* f = fontOf(font);
  if (!f) return;
  int handle = font == FONT_DEFAULT ? makeHandle(HandleKind::Font, defaultFont) : font;
  const CachedText* t = rasterise(handle, f, text);
  if (!t) return;
  kitWebNoteText(text);
  kitDrawTextQuad(static_cast<float>(x + t->offsetX), static_cast<float>(y + t->offsetY), t->w, t->h, t->atlasX,
                  t->atlasY, ATLAS, color, edgeColor);
}

}  // namespace

int getFormatStringWidth(int font, const char* fmt, ...) {
  if (!fmt) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(kitTranslate(fmt), ap);
  va_end(ap);
  return measuredWidth(s.c_str(), font);
}

void drawFormatString(int x, int y, uint32_t color, int font, const char* fmt, ...) {
  if (!fmt) return;
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(kitTranslate(fmt), ap);
  va_end(ap);
  drawAsGiven(x, y, s.c_str(), color, font, 0);
}
