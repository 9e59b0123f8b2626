// The RGBA canvas of the texture generators and its lettering.
#include "canvas.h"

#include <algorithm>
#include <cmath>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

// Pixels are row-major, w*h of them. The size_t cast keeps the product from overflowing int.
Canvas::Canvas(int width, int height, Rgba fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}

// Source-over compositing on straight (non-premultiplied) colour, with alpha = c.a * coverage.
// Example: red at a=0.5 over opaque blue gives outA=1, r=0.5, b=0.5. Writes off the canvas are
// dropped, so callers may draw past its edges.
void Canvas::blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  float a = c.a * std::clamp(coverage, 0.0f, 1.0f);
  if (a <= 0) return;
  Rgba& d = at(x, y);
  float outA = a + d.a * (1 - a);
  if (outA <= 0) return;
  d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
  d.a = outA;
}

// Each channel is clamped to [0,1], scaled by 255 and rounded, so 0.5 becomes 128. Output is
// interleaved RGBA in the same row order.
std::vector<uint8_t> Canvas::toRgba8() const {
  std::vector<uint8_t> out(px.size() * 4);
  auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (size_t i = 0; i < px.size(); ++i) {
    out[i * 4 + 0] = q(px[i].r);
    out[i * 4 + 1] = q(px[i].g);
    out[i * 4 + 2] = q(px[i].b);
    out[i * 4 + 3] = q(px[i].a);
  }
  return out;
}

// Source pixel (x, y) lands at (x+dx, y+dy), and opacity scales its alpha through blend's
// coverage.
void Canvas::compose(const Canvas& src, int dx, int dy, float opacity) {
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) blend(x + dx, y + dy, src.at(x, y), opacity);
}

// Straight lerp on all four channels. t is not clamped, so values outside [0,1] extrapolate.
Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba withAlpha(Rgba c, float a) { c.a = a; return c; }

void fillShape(Canvas& c, float x0, float y0, float x1, float y1, const Sdf& sdf, const Paint& paint) {
  int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1), iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  int ix1 = std::min(c.w - 1, static_cast<int>(std::ceil(x1)) + 1), iy1 = std::min(c.h - 1, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float cov = std::clamp(0.5f - sdf(px, py), 0.0f, 1.0f);
      if (cov > 0) c.blend(x, y, paint(px, py), cov);
    }
}

// The outline is the shape grown by `width`, filled solid over the interior as well. A fill drawn
// afterwards leaves only a band `width` wide showing.
void outlineShape(Canvas& c, float x0, float y0, float x1, float y1, const Sdf& sdf, float width, Rgba colour) {
  fillShape(c, x0 - width, y0 - width, x1 + width, y1 + width,
            [&](float x, float y) { return sdf(x, y) - width; }, solid(colour));
}

Sdf sdCircle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

// The box is shrunk by the radius and the distance is grown back by it, which rounds the corners.
// Radius 0 gives sharp corners.
Sdf sdRoundRect(float x0, float y0, float x1, float y1, float radius) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  return [=](float x, float y) {
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

// `v` holds x0,y0,x1,y1,... Distance is the nearest edge segment, and its sign flips at each edge
// the point's horizontal ray crosses, so inside is negative.
Sdf sdPolygon(std::vector<float> v) {
  return [v](float px, float py) {
    size_t n = v.size() / 2;
    float d = 1e30f, s = 1.0f;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
      float ex = v[2 * j] - v[2 * i], ey = v[2 * j + 1] - v[2 * i + 1];
      float wx = px - v[2 * i], wy = py - v[2 * i + 1];
      float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
      float bx = wx - ex * t, by = wy - ey * t;
      d = std::min(d, bx * bx + by * by);
      bool c1 = py >= v[2 * i + 1], c2 = py < v[2 * j + 1], c3 = ex * wy > ey * wx;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

// Distance to the circle of radius r minus halfWidth gives a band 2*halfWidth wide.
Sdf sdRing(float cx, float cy, float r, float halfWidth) {
  return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - halfWidth; };
}

Sdf sdSegment(float ax, float ay, float bx, float by, float halfWidth) {
  return [=](float x, float y) {
    float pax = x - ax, pay = y - ay, bax = bx - ax, bay = by - ay;
    float h = std::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0f, 1.0f);
    return std::hypot(pax - bax * h, pay - bay * h) - halfWidth;
  };
}

Sdf sdUnion(Sdf a, Sdf b) { return [=](float x, float y) { return std::min(a(x, y), b(x, y)); }; }
// max(a, -b) turns every point inside b into outside.
Sdf sdSubtract(Sdf a, Sdf b) { return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); }; }

Paint solid(Rgba c) { return [=](float, float) { return c; }; }
// Runs from `top` at y0 to `bottom` at y1 and holds the end colours beyond them.
Paint vertical(float y0, Rgba top, float y1, Rgba bottom) {
  return [=](float, float y) { return mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

// `data` must live as long as `info`, since stbtt_fontinfo points into the font bytes rather than
// copying them.
struct Font {
  std::vector<uint8_t> data;
  stbtt_fontinfo info;
};

// Uses the first font in the file (index 0). A file stb_truetype cannot read is fatal.
Font* loadFont(const std::string& path) {
  Font* f = new Font;
  f->data = readBytes(path);
  if (!stbtt_InitFont(&f->info, f->data.data(), stbtt_GetFontOffsetForIndex(f->data.data(), 0)))
    fatal("cannot read the font " + path);
  return f;
}

// The lead byte's high bits set how many continuation bytes follow, and each adds its low 6 bits.
// Example: "é" (C3 A9) gives 0x03, then (3<<6)|0x29 = 0xE9. A sequence cut off at the end keeps
// the bits read so far.
std::vector<int> utf8Codepoints(const std::string& s) {
  std::vector<int> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int cp = c, extra = 0;
    if (c >= 0xf0) { cp = c & 0x07; extra = 3; }
    else if (c >= 0xe0) { cp = c & 0x0f; extra = 2; }
    else if (c >= 0xc0) { cp = c & 0x1f; extra = 1; }
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
    out.push_back(cp);
  }
  return out;
}

// Sums scaled advances without kerning, adding `spacing` only between glyphs. This matches how far
// drawText moves the pen, less its last spacing.
float textWidth(Font* font, const std::string& utf8, float size, float spacing) {
  float scale = stbtt_ScaleForPixelHeight(&font->info, size);
  float w = 0;
  auto cps = utf8Codepoints(utf8);
  for (size_t i = 0; i < cps.size(); ++i) {
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&font->info, cps[i], &adv, &lsb);
    w += adv * scale + (i + 1 < cps.size() ? spacing : 0);
  }
  return w;
}

void drawText(Canvas& c, Font* font, const std::string& utf8, float x, float y, float size,
              const Paint& paint, float outline, Rgba outlineColour, float spacing, float shadow) {
  float scale = stbtt_ScaleForPixelHeight(&font->info, size);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&font->info, &ascent, &descent, &gap);
  // `y` is the top of the line, and the baseline sits one scaled ascent below it.
  float baseline = y + ascent * scale;
  struct Glyph { std::vector<float> dist; int w, h; float ox, oy; };
  std::vector<Glyph> glyphs;
  // The padding covers the outline and shadow reach plus 3 pixels. It is capped at 30 in the call
  // so distances fit the byte range at distScale 8.
  int pad = static_cast<int>(std::ceil(outline + shadow)) + 3;
  const float distScale = 8.0f;   // SDF steps per pixel; padding stays within 255/8 pixels
  float pen = x;
  for (int cp : utf8Codepoints(utf8)) {
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&font->info, cp, &adv, &lsb);
    // Position the glyph on whole pixels plus the pen's fraction, so that
    // the same text lands on the same pixels on every build.
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // stb's field is 128 on the glyph edge and changes by distScale per pixel. (128 - v)/8 gives
    // signed pixels, negative inside: v=144 gives -2. Glyphs without a shape, such as a space,
    // return null and only move the pen.
    unsigned char* sdf = stbtt_GetCodepointSDF(&font->info, scale, cp, std::min(pad, 30), 128, distScale, &w, &h, &xoff, &yoff);
    Glyph g{{}, w, h, pen + xoff, baseline + yoff};
    if (sdf) {
      g.dist.resize(static_cast<size_t>(w) * h);
      for (int i = 0; i < w * h; ++i) g.dist[i] = (128.0f - sdf[i]) / distScale;
      stbtt_FreeSDF(sdf, nullptr);
    }
    glyphs.push_back(std::move(g));
    pen += adv * scale + spacing;
  }
  // Out-of-field samples read 40 pixels, farther than any grow. Nothing is drawn outside a glyph's
  // box.
  auto sample = [](const Glyph& g, float gx, float gy) {
    // bilinear sample of the distance field; far outside beyond its border
    float fx = gx - 0.5f, fy = gy - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    auto d = [&](int xx, int yy) {
      if (xx < 0 || yy < 0 || xx >= g.w || yy >= g.h) return 40.0f;
      return g.dist[static_cast<size_t>(yy) * g.w + xx];
    };
    return (d(x0, y0) * (1 - tx) + d(x0 + 1, y0) * tx) * (1 - ty) + (d(x0, y0 + 1) * (1 - tx) + d(x0 + 1, y0 + 1) * tx) * ty;
  };
  // Draws every glyph's field grown by `grow` pixels and shifted by (dx, dy). Loops run one pixel
  // past w and h to cover the fractional origin, and `p` is evaluated in canvas coordinates.
  auto pass = [&](float grow, float dx, float dy, const Paint& p) {
    for (const Glyph& g : glyphs) {
      if (g.dist.empty()) continue;
      int ix0 = static_cast<int>(std::floor(g.ox + dx)), iy0 = static_cast<int>(std::floor(g.oy + dy));
      for (int yy = iy0; yy <= iy0 + g.h; ++yy)
        for (int xx = ix0; xx <= ix0 + g.w; ++xx) {
          float d = sample(g, xx + 0.5f - g.ox - dx, yy + 0.5f - g.oy - dy) - grow;
          float cov = std::clamp(0.5f - d, 0.0f, 1.0f);
          if (cov > 0) c.blend(xx, yy, p(xx + 0.5f, yy + 0.5f), cov);
        }
    }
  };
  // The passes go shadow, then outline, then fill, each over the last. The shadow is the
  // outline-grown shape shifted down-right at 45% alpha.
  if (shadow > 0) pass(outline, shadow, shadow, solid(withAlpha(outlineColour, 0.45f)));
  if (outline > 0) pass(outline, 0, 0, solid(outlineColour));
  pass(0, 0, 0, paint);
}
