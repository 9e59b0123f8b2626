// Fonts and strings. A face name is resolved through fontconfig to an
// installed Japanese gothic font (the game's "ＭＳ ゴシック" becomes IPAGothic)
// and opened with SDL_ttf twice: once plain for the glyph interiors and once
// with FreeType's stroker for the outline. A drawn string is rasterised once
// into a shared atlas texture, interior coverage in the red channel and
// outline coverage in green, and found there by (font, text) on every later
// draw whatever its colours; the atlas is emptied when it fills up. The few
// signs the gothic face draws at superscript size (©, ®, ™) are taken from a
// Latin sans face of the same size on the same baseline.
// Widths are remembered per font and text as well: menus centre their texts
// by measuring them every frame, and SDL_ttf lays the glyphs out anew on
// each call.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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
  TTF_Font* inner = nullptr;
  TTF_Font* outer = nullptr;   // null without an outline
  int edge = 0;
  WidthCache widths;
  // The same size and outline in a Latin face, for the few signs the
  // Japanese gothic draws as tiny superscripts (see symbolFallback).
  TTF_Font* symbolInner = nullptr;
  TTF_Font* symbolOuter = nullptr;
  bool symbolTried = false;
  std::string file;
  int size = 0, index = 0, style = 0;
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
bool ttfStarted = false;
std::unordered_map<std::string, std::pair<std::string, int>> faceFiles;   // face -> file, index

GLuint atlas = 0;
std::vector<Shelf> shelves;
std::unordered_map<std::string, CachedText> cache;
int rasterCount = 0;
int measureCount = 0;

bool startTtf() {
  if (ttfStarted) return true;
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "kit: cannot start SDL_ttf: %s\n", TTF_GetError());
    return false;
  }
  ttfStarted = true;
  return true;
}

bool familyIs(FcPattern* font, const char* family) {
  FcChar8* f = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &f) == FcResultMatch; i++)
    if (FcStrCmpIgnoreCase(f, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
  return false;
}

bool coversJapanese(FcPattern* font) {
  FcLangSet* langs = nullptr;
  return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

// Asks fontconfig for its best match of `query`; `accept` decides whether the
// match is good enough.
bool matchFont(const char* query, bool (*accept)(FcPattern*, const char*), const char* arg, std::string* file,
               int* index) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(query));
  if (!pat) return false;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  bool ok = false;
  if (match) {
    FcChar8* path = nullptr;
    if (accept(match, arg) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      *file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
      ok = true;
    }
    FcPatternDestroy(match);
  }
  return ok;
}

// fontconfig loses 288 bytes while it parses the system's configuration
// files inside FcInit (allocated under FcInitLoadConfigAndFonts, then no
// longer pointed to by anything): the library's own, made once per process
// and never the kit's to free. The kit frees what it owns (its patterns, its
// fonts, SDL_ttf) and ends nothing of fontconfig, which GTK's dialog shares.
// Leak checks therefore pass over allocations made inside fontconfig; with
// the default fast unwinding their stacks end in the library itself.
#if defined(__SANITIZE_ADDRESS__)
#define KIT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_LEAK_CHECKED 1
#endif
#endif
#ifdef KIT_LEAK_CHECKED
}  // namespace
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
namespace {
#endif

bool resolveFace(const std::string& face, std::string* file, int* index) {
  auto it = faceFiles.find(face);
  if (it != faceFiles.end()) {
    *file = it->second.first;
    *index = it->second.second;
    return true;
  }
  if (!FcInit()) return false;
  // FcNameParse treats '-', ':' and ',' as syntax; keep only the plain name.
  std::string plain;
  for (char c : face)
    if (c != '-' && c != ':' && c != ',' && c != '\\') plain += c;
  auto exact = [](FcPattern* p, const char* fam) { return familyIs(p, fam); };
  auto japanese = [](FcPattern* p, const char*) { return coversJapanese(p); };
  auto any = [](FcPattern*, const char*) { return true; };
  bool ok = (!plain.empty() && matchFont(plain.c_str(), exact, plain.c_str(), file, index)) ||
            matchFont("IPAGothic", exact, "IPAGothic", file, index) ||
            matchFont("sans-serif:lang=ja", japanese, nullptr, file, index);
  if (!ok && matchFont("sans-serif", any, nullptr, file, index))
    ok = true, std::fprintf(stderr, "kit: no Japanese font installed; using %s\n", file->c_str());
  if (ok) faceFiles[face] = {*file, *index};
  return ok;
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

// Signs that IPAGothic draws at superscript size, so that a "©" in a title
// line at 48 pixels is a blob: they come from a Latin sans face instead,
// sitting on the same baseline.
bool isSmallSign(std::string_view text, size_t at, size_t* length) {
  static const std::string_view signs[] = {"\u00a9", "\u00ae", "\u2122"};
  for (std::string_view sign : signs)
    if (text.compare(at, sign.size(), sign) == 0) {
      *length = sign.size();
      return true;
    }
  return false;
}

bool hasSmallSign(std::string_view text) {
  size_t n;
  for (size_t i = 0; i < text.size(); ++i)
    if (isSmallSign(text, i, &n)) return true;
  return false;
}

bool symbolFallback(Font* f) {
  if (f->symbolTried) return f->symbolInner != nullptr;
  f->symbolTried = true;
  std::string file;
  int index = 0;
  auto any = [](FcPattern*, const char*) { return true; };
  if (!FcInit() || !matchFont("sans-serif:lang=en", any, nullptr, &file, &index) || file == f->file) return false;
  f->symbolInner = TTF_OpenFontIndex(file.c_str(), f->size, index);
  if (!f->symbolInner) return false;
  TTF_SetFontStyle(f->symbolInner, f->style);
  if (f->edge > 0) {
    f->symbolOuter = TTF_OpenFontIndex(file.c_str(), f->size, index);
    if (!f->symbolOuter) {
      TTF_CloseFont(f->symbolInner);
      f->symbolInner = nullptr;
      return false;
    }
    TTF_SetFontStyle(f->symbolOuter, f->style);
    TTF_SetFontOutline(f->symbolOuter, f->edge);
  }
  return true;
}

// The text cut into runs of one face each: the font's own, or the Latin one
// for the small signs.
struct Run {
  std::string text;
  bool symbol;
};
std::vector<Run> runsOf(std::string_view text) {
  std::vector<Run> runs;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    const bool symbol = isSmallSign(text, i, &n);
    if (runs.empty() || runs.back().symbol != symbol) runs.push_back({"", symbol});
    runs.back().text.append(text.substr(i, n));
    i += n;
  }
  return runs;
}

SDL_Surface* render(TTF_Font* f, const char* text) {
  SDL_Surface* s = TTF_RenderUTF8_Blended(f, text, SDL_Color{255, 255, 255, 255});
  if (!s) return nullptr;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    s = c;
  }
  return s;
}

uint8_t coverage(const SDL_Surface* s, int x, int y) {
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
  const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
  return static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
}

// Renders a text whose small signs come from the Latin face: each run in its
// own face, laid side by side on the font's baseline. `outline` picks the
// outline fonts; their runs overlap by the outline's width, as one string's do.
SDL_Surface* renderMixed(Font* f, const std::vector<Run>& runs, bool outline) {
  struct Piece { SDL_Surface* s; int x, y; };
  std::vector<Piece> pieces;
  const int ascent = TTF_FontAscent(f->inner);
  int pen = 0, w = 0, h = 0;
  bool ok = true;
  for (const Run& r : runs) {
    TTF_Font* inner = r.symbol ? f->symbolInner : f->inner;
    TTF_Font* face = outline ? (r.symbol ? f->symbolOuter : f->outer) : inner;
    SDL_Surface* s = render(face, r.text.c_str());
    int advance = 0, unused = 0;
    if (!s || TTF_SizeUTF8(inner, r.text.c_str(), &advance, &unused) != 0) {
      if (s) SDL_FreeSurface(s);
      ok = false;
      break;
    }
    const int y = std::max(0, ascent - TTF_FontAscent(inner));
    pieces.push_back({s, pen, y});
    w = std::max(w, pen + s->w);
    h = std::max(h, y + s->h);
    pen += advance;
  }
  SDL_Surface* out = ok && w > 0 && h > 0 ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
  if (out) {
    SDL_FillRect(out, nullptr, 0);
    for (const Piece& p : pieces)
      for (int y = 0; y < p.s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(p.y + y) * out->pitch);
        for (int x = 0; x < p.s->w; ++x) {
          const uint32_t a = std::max<uint32_t>(row[p.x + x] >> 24, coverage(p.s, x, y));
          row[p.x + x] = (a << 24) | 0xffffffu;
        }
      }
  }
  for (const Piece& p : pieces) SDL_FreeSurface(p.s);
  return out;
}

const CachedText* rasterise(int handle, Font* f, const char* text) {
  std::string key = std::to_string(handle);
  key += '\0';
  key += text;
  auto it = cache.find(key);
  if (it != cache.end()) return &it->second;

  const bool mixed = hasSmallSign(text) && symbolFallback(f);
  const std::vector<Run> runs = mixed ? runsOf(text) : std::vector<Run>{};
  SDL_Surface* in = mixed ? renderMixed(f, runs, false) : render(f->inner, text);
  if (!in) return nullptr;
  SDL_Surface* out = f->outer ? (mixed ? renderMixed(f, runs, true) : render(f->outer, text)) : nullptr;
  int w = out ? out->w : in->w, h = out ? out->h : in->h;
  int ox = out ? (out->w - in->w) / 2 : 0, oy = out ? (out->h - in->h) / 2 : 0;
  CachedText entry{};
  bool ok = place(w, h, &entry.atlasX, &entry.atlasY);
  if (ok) {
    std::vector<uint8_t> rg(static_cast<size_t>(w) * h * 2);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        rg[(static_cast<size_t>(y) * w + x) * 2] = coverage(in, x - ox, y - oy);
        rg[(static_cast<size_t>(y) * w + x) * 2 + 1] = out ? coverage(out, x, y) : 0;
      }
    }
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, entry.atlasX, entry.atlasY, w, h, GL_RG, GL_UNSIGNED_BYTE, rg.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    entry.w = w;
    entry.h = h;
    entry.offsetX = -ox;
    entry.offsetY = -oy;
    rasterCount++;
  }
  SDL_FreeSurface(in);
  if (out) SDL_FreeSurface(out);
  if (!ok) return nullptr;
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
  if (!startTtf()) return false;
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
  for (Font& f : fonts) {
    if (f.inner) TTF_CloseFont(f.inner);
    if (f.outer) TTF_CloseFont(f.outer);
    if (f.symbolInner) TTF_CloseFont(f.symbolInner);
    if (f.symbolOuter) TTF_CloseFont(f.symbolOuter);
  }
  fonts.clear();
  defaultFont = -1;
  if (atlas && kitHasGL()) glDeleteTextures(1, &atlas);
  atlas = 0;
  cache.clear();
  shelves.clear();
  faceFiles.clear();
  rasterCount = 0;
  measureCount = 0;
  if (ttfStarted) TTF_Quit();
  ttfStarted = false;
}

void kitFontBeginFrame() {}

int createFont(const char* face, int size, int thickness, int type, int edgeSize) {
  if (!startTtf() || size <= 0 || size > 512) return -1;
  std::string file;
  int index = 0;
  if (!resolveFace(face ? face : "", &file, &index)) return -1;
  Font f;
  f.inner = TTF_OpenFontIndex(file.c_str(), size, index);
  if (!f.inner) return -1;
  // The edge font types carry bit 0x10; only they get an outline.
  f.edge = (type & 0x10) ? std::max(0, std::min(edgeSize, 16)) : 0;
  if (f.edge > 0) {
    f.outer = TTF_OpenFontIndex(file.c_str(), size, index);
    if (!f.outer) {
      TTF_CloseFont(f.inner);
      return -1;
    }
    TTF_SetFontOutline(f.outer, f.edge);
  }
  // Thickness runs 0..9 like a font weight in hundreds; heavy faces get a
  // synthetic bold, since the Japanese gothic fonts ship one weight only.
  if (thickness >= 7) {
    TTF_SetFontStyle(f.inner, TTF_STYLE_BOLD);
    if (f.outer) TTF_SetFontStyle(f.outer, TTF_STYLE_BOLD);
    f.style = TTF_STYLE_BOLD;
  }
  f.file = file;
  f.size = size;
  f.index = index;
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
  int w = 0, h = 0;
  if (hasSmallSign(key) && symbolFallback(f)) {
    for (const Run& r : runsOf(key)) {
      int rw = 0;
      if (TTF_SizeUTF8(r.symbol ? f->symbolInner : f->inner, r.text.c_str(), &rw, &h) == 0) w += rw;
    }
  } else if (TTF_SizeUTF8(f->inner, text, &w, &h) != 0) {
    w = 0;
  }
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
  const CachedText* t = rasterise(handle, f, text);
  if (!t) return;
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
