// The desktop's faces for the kit's fonts (the shared part, with the atlas
// of drawn strings and the remembered widths, is kit_font_core.cpp). A face
// name is resolved through fontconfig to an installed Japanese gothic font
// (the game's "ＭＳ ゴシック" becomes IPAGothic) and opened with SDL_ttf
// twice: once plain for the glyph interiors and once with FreeType's
// stroker for the outline. The few signs the gothic face draws at
// superscript size (©, ®, ™) are taken from a Latin sans face of the same
// size on the same baseline. SDL_ttf lays the glyphs out anew on each
// measure, which is why the core remembers widths.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/kit_font_core.h"
#include "platform/kit_internal.h"

namespace {

struct Face {
  TTF_Font* inner = nullptr;
  TTF_Font* outer = nullptr;   // null without an outline
  int edge = 0;
  // The same size and outline in a Latin face, for the few signs the
  // Japanese gothic draws as tiny superscripts (see symbolFallback).
  TTF_Font* symbolInner = nullptr;
  TTF_Font* symbolOuter = nullptr;
  bool symbolTried = false;
  std::string file;
  int size = 0, index = 0, style = 0;
};

std::vector<Face> faces;
bool ttfStarted = false;
std::unordered_map<std::string, std::pair<std::string, int>> faceFiles;   // face -> file, index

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

bool symbolFallback(Face* f) {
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
SDL_Surface* renderMixed(Face* f, const std::vector<Run>& runs, bool outline) {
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

}  // namespace

bool kitFaceStart() { return startTtf(); }

void kitFaceEndAll() {
  for (Face& f : faces) {
    if (f.inner) TTF_CloseFont(f.inner);
    if (f.outer) TTF_CloseFont(f.outer);
    if (f.symbolInner) TTF_CloseFont(f.symbolInner);
    if (f.symbolOuter) TTF_CloseFont(f.symbolOuter);
  }
  faces.clear();
  faceFiles.clear();
  if (ttfStarted) TTF_Quit();
  ttfStarted = false;
}

int kitFaceOpen(const char* face, int size, bool bold, int edge) {
  if (!startTtf()) return -1;
  std::string file;
  int index = 0;
  if (!resolveFace(face, &file, &index)) return -1;
  Face f;
  f.inner = TTF_OpenFontIndex(file.c_str(), size, index);
  if (!f.inner) return -1;
  f.edge = edge;
  if (f.edge > 0) {
    f.outer = TTF_OpenFontIndex(file.c_str(), size, index);
    if (!f.outer) {
      TTF_CloseFont(f.inner);
      return -1;
    }
    TTF_SetFontOutline(f.outer, f.edge);
  }
  // A synthetic bold: the Japanese gothic fonts ship one weight only.
  if (bold) {
    TTF_SetFontStyle(f.inner, TTF_STYLE_BOLD);
    if (f.outer) TTF_SetFontStyle(f.outer, TTF_STYLE_BOLD);
    f.style = TTF_STYLE_BOLD;
  }
  f.file = file;
  f.size = size;
  f.index = index;
  faces.push_back(std::move(f));
  return static_cast<int>(faces.size() - 1);
}

int kitFaceWidth(int face, const char* text) {
  Face* f = &faces[face];
  int w = 0, h = 0;
  if (hasSmallSign(text) && symbolFallback(f)) {
    for (const Run& r : runsOf(text)) {
      int rw = 0;
      if (TTF_SizeUTF8(r.symbol ? f->symbolInner : f->inner, r.text.c_str(), &rw, &h) == 0) w += rw;
    }
  } else if (TTF_SizeUTF8(f->inner, text, &w, &h) != 0) {
    w = 0;
  }
  return w;
}

bool kitFaceRaster(int face, const char* text, KitTextImage* image) {
  Face* f = &faces[face];
  const bool mixed = hasSmallSign(text) && symbolFallback(f);
  const std::vector<Run> runs = mixed ? runsOf(text) : std::vector<Run>{};
  SDL_Surface* in = mixed ? renderMixed(f, runs, false) : render(f->inner, text);
  if (!in) return false;
  SDL_Surface* out = f->outer ? (mixed ? renderMixed(f, runs, true) : render(f->outer, text)) : nullptr;
  const int w = out ? out->w : in->w, h = out ? out->h : in->h;
  const int ox = out ? (out->w - in->w) / 2 : 0, oy = out ? (out->h - in->h) / 2 : 0;
  image->w = w;
  image->h = h;
  image->offsetX = -ox;
  image->offsetY = -oy;
  image->coverage.resize(static_cast<size_t>(w) * h * 2);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      image->coverage[(static_cast<size_t>(y) * w + x) * 2] = coverage(in, x - ox, y - oy);
      image->coverage[(static_cast<size_t>(y) * w + x) * 2 + 1] = out ? coverage(out, x, y) : 0;
    }
  }
  SDL_FreeSurface(in);
  if (out) SDL_FreeSurface(out);
  return true;
}

void kitFaceDrawn(const char*) {}
