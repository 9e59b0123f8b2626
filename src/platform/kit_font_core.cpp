// Fonts and strings, whatever draws the glyphs. A drawn string is
// rasterised once into a shared atlas texture, interior coverage in the red
// channel and outline coverage in green, and found there by (font, text) on
// every later draw whatever its colours; the atlas is emptied when it fills
// up. Widths are remembered per font and text as well: menus centre their
// texts by measuring them every frame. The faces are the backend's
// (kit_font_core.h).
#include "platform/kit_font_core.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kit_core.h"

void kitDrawTextQuad(float x, float y, int w, int h, int atlasX, int atlasY, int atlasSize, uint32_t colour,
                     uint32_t edgeColour);

namespace {
constexpr int ATLAS = 2048;
constexpr int DEFAULT_SIZE = 16;
// Far more texts than any screen measures; a program that measures ever new
// texts (a running clock) starts the table afresh when it is full.
constexpr size_t WIDTH_CACHE_LIMIT = 4096;

// Looks texts up by string_view, so that a cached width costs no allocation.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using WidthCache = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;

struct Font {
  int face = -1;   // the backend's
  WidthCache widths;
};

struct CachedText {
  int atlasX, atlasY, w, h;
  int offsetX, offsetY;   // where the image starts relative to the draw position
};

struct Shelf {
  int y, height, used;
};

std::vector<Font> fonts;
int defaultFont = -1;   // index into fonts, made on first use

GLuint atlas = 0;
std::vector<Shelf> shelves;
std::unordered_map<std::string, CachedText> cache;
int rasterCount = 0;
int measureCount = 0;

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
  kitFlush2D();   // pending quads still point into the old contents
  cache.clear();
  shelves.clear();
}

// Finds room for w x h in the atlas, emptying it when it is full.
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

const CachedText* rasterise(int handle, const Font& f, const char* text) {
  std::string key = std::to_string(handle);
  key += '\0';
  key += text;
  auto it = cache.find(key);
  if (it != cache.end()) return &it->second;

  KitTextImage image;
  if (!kitFaceRaster(f.face, text, &image)) return nullptr;
  CachedText entry{};
  if (!place(image.w, image.h, &entry.atlasX, &entry.atlasY)) return nullptr;
  glBindTexture(GL_TEXTURE_2D, atlas);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, entry.atlasX, entry.atlasY, image.w, image.h, GL_RG, GL_UNSIGNED_BYTE,
                  image.coverage.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  entry.w = image.w;
  entry.h = image.h;
  entry.offsetX = image.offsetX;
  entry.offsetY = image.offsetY;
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

int measuredWidth(const char* text, int font) {
  Font* f = fontOf(font);
  if (!f || !text || !*text) return 0;
  std::string_view key(text);
  auto it = f->widths.find(key);
  if (it != f->widths.end()) return it->second;
  const int w = kitFaceWidth(f->face, text);
  measureCount++;
  if (f->widths.size() >= WIDTH_CACHE_LIMIT) f->widths.clear();
  f->widths.emplace(key, w);
  return w;
}

void drawAsGiven(int x, int y, const char* text, uint32_t color, int font, uint32_t edgeColor) {
  kitNoteDrawnString(x, y, text, font);
  if (!kitDrawing() || !text || !*text) return;
  Font* f = fontOf(font);
  if (!f) return;
  int handle = font == FONT_DEFAULT ? makeHandle(HandleKind::Font, defaultFont) : font;
  const CachedText* t = rasterise(handle, *f, text);
  if (!t) return;
  kitFaceDrawn(text);
  kitDrawTextQuad(static_cast<float>(x + t->offsetX), static_cast<float>(y + t->offsetY), t->w, t->h, t->atlasX,
                  t->atlasY, ATLAS, color, edgeColor);
}
}  // namespace

GLuint kitFontAtlasTexture() { return atlas; }
int kitFontRasterCount() { return rasterCount; }
int kitFontMeasureCount() { return measureCount; }

bool kitFontInit() {
  if (!kitFaceStart()) return false;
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
  kitFaceEndAll();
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

int createFont(const char* face, int size, int thickness, int type, int edgeSize) {
  if (size <= 0 || size > 512) return -1;
  // The edge font types carry bit 0x10; only they get an outline.
  const int edge = (type & 0x10) ? std::max(0, std::min(edgeSize, 16)) : 0;
  // Thickness runs 0..9 like a font weight in hundreds; heavy faces are
  // drawn bold (the Japanese gothic faces ship one weight only).
  const int opened = kitFaceOpen(face ? face : "", size, thickness >= 7, edge);
  if (opened < 0) return -1;
  Font f;
  f.face = opened;
  fonts.push_back(std::move(f));
  return makeHandle(HandleKind::Font, static_cast<int>(fonts.size() - 1));
}

int getStringWidth(const char* text, int font) { return measuredWidth(kitTranslate(text), font); }

void drawString(int x, int y, const char* text, uint32_t color, int font, uint32_t edgeColor) {
  drawAsGiven(x, y, kitTranslate(text), color, font, edgeColor);
}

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
