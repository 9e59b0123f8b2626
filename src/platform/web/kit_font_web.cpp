// The page's faces for the kit's fonts (the shared part, with the atlas of
// drawn strings and the remembered widths, is kit_font_core.cpp). Every face
// name is the gothic font that the page ships (IPA Gothic, loaded by the
// page before the game starts); strings are drawn by the browser's canvas 2D
// text and measured by it. The signs the gothic face draws at superscript
// size (©, ®, ™) are left out of the shipped font, so the browser takes them
// from its sans-serif face.
//
// Under Node (pomporo-sim) there is no canvas: fonts are made and widths
// measured by the gothic face's fixed advances (full-width characters one em,
// the others half), and nothing is drawn.
#include <string>
#include <vector>

#include "platform/kit_font_core.h"
#include "platform/web/kit_web.h"

namespace {

struct Face {
  int size = 0;
  int edge = 0;
  bool bold = false;
};

std::vector<Face> faces;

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

}  // namespace

bool kitFaceStart() {
  if (canvasText()) installText();
  return true;
}

void kitFaceEndAll() { faces.clear(); }

int kitFaceOpen(const char*, int size, bool bold, int edge) {
  faces.push_back({size, edge, bold});
  return static_cast<int>(faces.size() - 1);
}

int kitFaceWidth(int face, const char* text) {
  const Face& f = faces[face];
  return canvasText() ? static_cast<int>(measureText(text, f.size, f.bold ? 1 : 0) + 0.5) : fixedWidth(text, f.size);
}

bool kitFaceRaster(int face, const char* text, KitTextImage* image) {
  if (!canvasText()) return false;
  const Face& f = faces[face];
  int dims[3] = {0, 0, 0};
  rasterText(text, f.size, f.bold ? 1 : 0, f.edge, nullptr, dims);
  image->w = dims[0];
  image->h = dims[1];
  image->coverage.resize(static_cast<size_t>(image->w) * image->h * 2);
  rasterText(text, f.size, f.bold ? 1 : 0, f.edge, image->coverage.data(), dims);
  // The text's top-left corner lies at the draw position; its outline and
  // any ink left of its origin stick out before it.
  image->offsetX = -f.edge - dims[2];
  image->offsetY = -f.edge;
  return true;
}

void kitFaceDrawn(const char* text) { kitWebNoteText(text); }
