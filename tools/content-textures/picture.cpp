// The picture language: a texture described as a list of drawing commands.
//
//   size   w=.. h=.. [format=argb|dxt1|dxt5]      first line
//   fill   colour=.. | grad=#top,#bottom          the whole canvas
//   rect   x0= y0= x1= y1= [r=corner]
//   frame  x0= y0= x1= y1= w=.. [r=corner]           a border w pixels wide
//   circle at=cx,cy r=..
//   ring   at=cx,cy r=.. w=..                      w: the ring's width
//   poly   pts=x,y,x,y,...
//   star   at=cx,cy r0=inner r1=outer [n=5] [rot=degrees]
//   seg    a=x,y b=x,y w=..                        a thick line, round ends
//   cloud  at=cx,cy w=.. h=..                      a puffy cloud
//   sparkles area=x0,y0,x1,y1 count=.. seed=.. r=min,max
//   text   t="..." (y=.. | vbox=y0,height) size=.. (x=.. | cx=.. | box=x0,width) [spacing=..] [fit=width]
//   noise  amount=.. seed=..                      brightness jitter per pixel
// Shapes take colour=#.. or grad=#top,#bottom (across the shape's height),
// alpha=0..1, outline=pixels with outlinecolour=#.., and shadow=pixels (text).
#include "picture.h"

#include <algorithm>
#include <cmath>

namespace {

// A gradient runs from y0 to y1; t is scaled to stops-1 so that several stops share the height
// evenly. With three stops, the midpoint gives t=1 and the middle colour; y1 gives t=2, i is
// clamped to 1, and the last colour is used. A height floor of 1 prevents division by zero.
Paint shapePaint(const SourceLine& l, float y0, float y1, const std::string& path) {
  float alpha = static_cast<float>(l.num("alpha", 1));
  if (l.has("grad")) {
    auto stops = parseColourList(l.str("grad"));
    if (stops.size() < 2) sourceError(path, l.lineNo, "grad needs two colours");
    return [=](float, float y) {
      float t = std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f) * (stops.size() - 1);
      size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
      Rgba c = mix(stops[i], stops[i + 1], t - i);
      c.a *= alpha;
      return c;
    };
  }
  // Without colour or grad, the shape is white.
  Rgba c{1, 1, 1, 1};
  if (l.has("colour") && !parseColour(l.str("colour"), &c)) sourceError(path, l.lineNo, "bad colour");
  c.a *= alpha;
  return solid(c);
}

// The outline defaults to opaque black and takes the same alpha as the fill.
Rgba outlineColour(const SourceLine& l, const std::string& path) {
  Rgba c{0, 0, 0, 1};
  if (l.has("outlinecolour") && !parseColour(l.str("outlinecolour"), &c)) sourceError(path, l.lineNo, "bad outline colour");
  c.a *= static_cast<float>(l.num("alpha", 1));
  return c;
}

// The outline is drawn first, so the fill covers its inner side.
void drawShape(Canvas& c, const SourceLine& l, float x0, float y0, float x1, float y1, const Sdf& sdf, const std::string& path) {
  float ow = static_cast<float>(l.num("outline", 0));
  if (ow > 0) outlineShape(c, x0, y0, x1, y1, sdf, ow, outlineColour(l, path));
  fillShape(c, x0, y0, x1, y1, sdf, shapePaint(l, y0, y1, path));
}

// A rounded base slab joined with five circles; their offsets are fractions of w and h, and their
// radii are fractions of h only.
Sdf cloudSdf(float cx, float cy, float w, float h) {
  // A flat-bottomed row of puffs: bigger in the middle.
  Sdf s = sdRoundRect(cx - w * 0.45f, cy - h * 0.05f, cx + w * 0.45f, cy + h * 0.5f, h * 0.25f);
  const float puffs[5][3] = {{-0.32f, 0.18f, 0.26f}, {-0.12f, -0.05f, 0.42f}, {0.12f, -0.18f, 0.5f},
                             {0.3f, 0.02f, 0.36f}, {0.42f, 0.22f, 0.22f}};
  for (const auto& p : puffs) s = sdUnion(s, sdCircle(cx + p[0] * w, cy + p[1] * h, p[2] * h));
  return s;
}

}  // namespace

// Commands draw in file order onto one canvas, each over what came before, so noise jitters only
// what was drawn before it. The size line sets the canvas size (1 to 4096 on each side) and the
// DDS format; any other first line stops the build.
Picture renderPicture(const std::string& path, Font* font, const std::map<std::string, std::string>& vars) {
  auto lines = readSource(path);
  if (lines.empty() || lines[0].kind != "size") fatal(path + ": the first line must be 'size'");
  const SourceLine& sz = lines[0];
  Picture pic{Canvas(static_cast<int>(sz.num("w", 0)), static_cast<int>(sz.num("h", 0))), DdsFormat::Argb8888};
  if (pic.canvas.w <= 0 || pic.canvas.h <= 0 || pic.canvas.w > 4096 || pic.canvas.h > 4096) sourceError(path, sz.lineNo, "bad size");
  std::string fmt = sz.str("format", "argb");
  if (fmt == "dxt1") pic.format = DdsFormat::Dxt1;
  else if (fmt == "dxt5") pic.format = DdsFormat::Dxt5;
  else if (fmt != "argb") sourceError(path, sz.lineNo, "unknown format");
  Canvas& c = pic.canvas;
  float W = static_cast<float>(c.w), H = static_cast<float>(c.h);
  for (size_t i = 1; i < lines.size(); ++i) {
    const SourceLine& l = lines[i];
    if (l.kind == "fill") {
      // A constant distance of -10 puts every pixel inside, so the whole canvas is painted.
      fillShape(c, 0, 0, W, H, [](float, float) { return -10.0f; }, shapePaint(l, 0, H, path));
    } else if (l.kind == "rect") {
      float x0 = l.num("x0"), y0 = l.num("y0"), x1 = l.num("x1"), y1 = l.num("y1"), r = l.num("r", 0);
      drawShape(c, l, x0, y0, x1, y1, sdRoundRect(x0, y0, x1, y1, r), path);
    } else if (l.kind == "frame") {
      float x0 = l.num("x0"), y0 = l.num("y0"), x1 = l.num("x1"), y1 = l.num("y1"), r = l.num("r", 0), w = l.num("w", 8);
      // The inner rectangle is inset by w, and its radius r-w is floored at 0 so the corners stay
      // concentric; r=12 and w=8 give an inner radius of 4.
      drawShape(c, l, x0, y0, x1, y1, sdSubtract(sdRoundRect(x0, y0, x1, y1, r), sdRoundRect(x0 + w, y0 + w, x1 - w, y1 - w, std::max(0.0f, r - w))), path);
    } else if (l.kind == "circle") {
      auto at = l.nums("at", 2, {0, 0});
      float r = l.num("r", 10);
      drawShape(c, l, at[0] - r, at[1] - r, at[0] + r, at[1] + r, sdCircle(at[0], at[1], r), path);
    } else if (l.kind == "ring") {
      auto at = l.nums("at", 2, {0, 0});
      float r = l.num("r", 10), w = l.num("w", 2);
      // The ring's distance function takes the half-width, and the box is padded by the full
      // width.
      drawShape(c, l, at[0] - r - w, at[1] - r - w, at[0] + r + w, at[1] + r + w, sdRing(at[0], at[1], r, w / 2), path);
    } else if (l.kind == "poly") {
      // At least three points and an even count are required; the bounding box computed below
      // limits the drawing and spans the gradient.
      auto p = l.nums("pts", 6, {0});
      if (p.size() < 6 || p.size() % 2) sourceError(path, l.lineNo, "poly needs x,y pairs");
      std::vector<float> v(p.begin(), p.end());
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      for (size_t k = 0; k < v.size(); k += 2) {
        x0 = std::min(x0, v[k]); x1 = std::max(x1, v[k]);
        y0 = std::min(y0, v[k + 1]); y1 = std::max(y1, v[k + 1]);
      }
      drawShape(c, l, x0, y0, x1, y1, sdPolygon(v), path);
    } else if (l.kind == "star") {
      auto at = l.nums("at", 2, {0, 0});
      float r0 = l.num("r0", 10), r1 = l.num("r1", 20), rot = l.num("rot", 0) * M_PI / 180;
      int n = static_cast<int>(l.num("n", 5));
      std::vector<float> v;
      for (int k = 0; k < 2 * n; ++k) {
        // There are 2n vertices at angles spaced π/n apart, starting at -90° plus rot; even k uses
        // the outer radius r1 and odd k the inner radius r0.
        float a = rot + k * M_PI / n - M_PI / 2, r = k % 2 ? r0 : r1;
        v.push_back(at[0] + r * std::cos(a));
        v.push_back(at[1] + r * std::sin(a));
      }
      drawShape(c, l, at[0] - r1, at[1] - r1, at[0] + r1, at[1] + r1, sdPolygon(v), path);
    } else if (l.kind == "seg") {
      auto a = l.nums("a", 2, {0, 0});
      auto b = l.nums("b", 2, {0, 0});
      float w = l.num("w", 4);
      drawShape(c, l, std::min(a[0], b[0]) - w, std::min(a[1], b[1]) - w, std::max(a[0], b[0]) + w,
                std::max(a[1], b[1]) + w, sdSegment(a[0], a[1], b[0], b[1], w / 2), path);
    } else if (l.kind == "cloud") {
      auto at = l.nums("at", 2, {0, 0});
      float w = l.num("w", 100), h = l.num("h", 50);
      drawShape(c, l, at[0] - w * 0.6f, at[1] - h * 0.8f, at[0] + w * 0.6f, at[1] + h * 0.6f, cloudSdf(at[0], at[1], w, h), path);
    } else if (l.kind == "sparkles") {
      // Sparkles fall in the area (the whole canvas by default), with radii between r[0] and r[1].
      // The same seed gives the same layout.
      auto area = l.nums("area", 4, {0, 0, W, H});
      auto r = l.nums("r", 2, {3, 8});
      Rng rng(static_cast<uint32_t>(l.num("seed", 1)));
      int count = static_cast<int>(l.num("count", 20));
      for (int k = 0; k < count; ++k) {
        float x = rng.range(area[0], area[2]), y = rng.range(area[1], area[3]), rr = rng.range(r[0], r[1]);
        std::vector<float> v;
        for (int q = 0; q < 8; ++q) {
          // Each sparkle is a four-pointed star with an inner radius of 0.28 times rr.
          float a = q * M_PI / 4, rad = q % 2 ? rr * 0.28f : rr;
          v.push_back(x + rad * std::cos(a));
          v.push_back(y + rad * std::sin(a));
        }
        drawShape(c, l, x - rr, y - rr, x + rr, y + rr, sdPolygon(v), path);
      }
    } else if (l.kind == "noise") {
      // Per-pixel brightness jitter, so large faces do not look flat.
      Rng rng(static_cast<uint32_t>(l.num("seed", 7)));
      float amount = l.num("amount", 0.03);
      // The same offset goes to r, g and b, so only brightness shifts; alpha is left as it is.
      for (Rgba& p : c.px) {
        float d = static_cast<float>(rng.range(-amount, amount));
        p.r = std::clamp(p.r + d, 0.0f, 1.0f);
        p.g = std::clamp(p.g + d, 0.0f, 1.0f);
        p.b = std::clamp(p.b + d, 0.0f, 1.0f);
      }
    } else if (l.kind == "text") {
      std::string t = l.str("t");
      for (const auto& [name, value] : vars) {
        // Each "$name" is replaced by its value, with names taken in the map's sorted order.
        for (size_t at; (at = t.find("$" + name)) != std::string::npos;) t.replace(at, name.size() + 1, value);
      }
      float size = l.num("size", 48), spacing = l.num("spacing", 0);
      float w = textWidth(font, t, size, spacing);
      // Fitting scales the size so the width drops to fit, then measures again; width 300 at size
      // 48 with fit=240 gives size 38.4.
      if (l.has("fit") && w > l.num("fit")) {
        size *= l.num("fit") / w;
        w = textWidth(font, t, size, spacing);
      }
      float x = l.num("x", 0), y = l.num("y", 0);
      if (l.has("vbox")) {
        // centre the line of text (its em box) in a band, after any fitting
        auto band = l.nums("vbox", 2, {0, 0});
        // With vbox=100,60 and size 40, y = 100 + (60-40)/2 = 110.
        y = band[0] + (band[1] - size) / 2;
      }
      // x, then cx, then box are applied in turn, so box wins when more than one is given.
      if (l.has("cx")) x = l.num("cx") - w / 2;
      if (l.has("box")) {
        auto box = l.nums("box", 2, {0, 0});
        x = box[0] + (box[1] - w) / 2;
      }
      // The text gradient runs from 0.1 to 0.95 of the size below y, roughly the glyphs' height.
      drawText(c, font, t, x, y, size, shapePaint(l, y + size * 0.1f, y + size * 0.95f, path),
               l.num("outline", 0), outlineColour(l, path), spacing, l.num("shadow", 0));
    } else {
      sourceError(path, l.lineNo, "unknown command '" + l.kind + "'");
    }
  }
  return pic;
}
