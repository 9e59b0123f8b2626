// A small floating-point RGBA canvas for the texture generators: anti-aliased
// shapes given by signed distances, gradients, and lettering rasterised from
// a TrueType font with an outline of exact width.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content_common.h"

struct Canvas {
  int w = 0, h = 0;
  std::vector<Rgba> px;   // straight (not premultiplied) colour, top row first

  Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});
  Rgba& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  // Source-over blending of c with coverage (0..1) multiplied into its alpha.
  void blend(int x, int y, Rgba c, float coverage);
  std::vector<uint8_t> toRgba8() const;
  // Draws another canvas over this one at (dx, dy).
  void compose(const Canvas& src, int dx, int dy, float opacity = 1.0f);
};

Rgba mix(Rgba a, Rgba b, float t);
Rgba withAlpha(Rgba c, float a);
inline Rgba rgb(int r, int g, int b, int a = 255) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

// Signed distance (negative inside) of a point to a shape, in pixels.
using Sdf = std::function<float(float x, float y)>;
using Paint = std::function<Rgba(float x, float y)>;

// Fills where the distance is negative, anti-aliased over one pixel, within
// the box (x0, y0)-(x1, y1) clipped to the canvas.
void fillShape(Canvas& c, float x0, float y0, float x1, float y1, const Sdf& sdf, const Paint& paint);
// The same shape grown by `width` pixels, painted in one colour: an outline
// when the shape itself is drawn afterwards.
void outlineShape(Canvas& c, float x0, float y0, float x1, float y1, const Sdf& sdf, float width, Rgba colour);

Sdf sdCircle(float cx, float cy, float r);
Sdf sdRoundRect(float x0, float y0, float x1, float y1, float radius);
Sdf sdPolygon(std::vector<float> xy);   // x0, y0, x1, y1, ... in order
Sdf sdRing(float cx, float cy, float r, float halfWidth);
Sdf sdSegment(float ax, float ay, float bx, float by, float halfWidth);
Sdf sdUnion(Sdf a, Sdf b);
Sdf sdSubtract(Sdf a, Sdf b);

Paint solid(Rgba c);
Paint vertical(float y0, Rgba top, float y1, Rgba bottom);

struct Font;
Font* loadFont(const std::string& path);
// Pixel width of a UTF-8 text at the given pixel height.
float textWidth(Font* font, const std::string& utf8, float size, float spacing = 0);
// Draws text with its top-left corner at (x, y): the fill painted by `paint`
// (in canvas coordinates), then an outline of `outline` pixels beneath it.
// When `shadow` is non-zero a soft drop shadow is laid first at that offset.
void drawText(Canvas& c, Font* font, const std::string& utf8, float x, float y, float size,
              const Paint& paint, float outline, Rgba outlineColour, float spacing = 0,
              float shadow = 0);
// Decodes UTF-8 into code points.
std::vector<int> utf8Codepoints(const std::string& s);
