// The game's icon: a small Tobble drawn in code, so the program needs no
// icon file of its own. It is designed on a 32-pixel grid and drawn at any
// size (the window's 32, the desktop's 16 to 256).
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/app.h"
#include "app/app_internal.h"
#include "platform/kit.h"

namespace {

struct Rgba { uint8_t r, g, b, a; };

// Coverage of a disc at a pixel, by 4 x 4 supersampling, for soft edges;
// `unit` is the size of one pixel on the 32-pixel design grid.
float discCoverage(int px, int py, float unit, float cx, float cy, float rx, float ry) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      float x = ((static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / 4.0f) * unit - cx) / rx;
      float y = ((static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / 4.0f) * unit - cy) / ry;
      if (x * x + y * y <= 1.0f) ++inside;
    }
  }
  return static_cast<float>(inside) / 16.0f;
}

void paint(Rgba& dst, Rgba src, float coverage) {
  if (coverage <= 0.0f) return;
  auto mix = [coverage](uint8_t d, uint8_t s) {
    return static_cast<uint8_t>(std::lround(d + (s - d) * coverage));
  };
  dst.r = mix(dst.r, src.r);
  dst.g = mix(dst.g, src.g);
  dst.b = mix(dst.b, src.b);
  float a = dst.a / 255.0f;
  dst.a = static_cast<uint8_t>(std::lround(255.0f * (a + (1.0f - a) * coverage)));
}

}  // namespace

void makeWindowIcon(uint8_t* rgba) { makeGameIcon(rgba, APP_ICON_SIZE); }

void makeGameIcon(uint8_t* rgba, int size) {
  std::vector<Rgba> px(static_cast<size_t>(size) * static_cast<size_t>(size), Rgba{0, 0, 0, 0});
  const float unit = 32.0f / static_cast<float>(size);
  const Rgba outline{90, 40, 50, 255};
  const Rgba body{250, 172, 198, 255};
  const Rgba foot{245, 140, 40, 255};
  const Rgba stem{150, 110, 60, 255};
  const Rgba ball{255, 200, 50, 255};
  const Rgba eyeWhite{255, 255, 255, 255};
  const Rgba pupil{35, 25, 30, 255};
  const Rgba cheek{240, 105, 135, 255};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba& p = px[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
      // The antenna: a stem with a yellow ball on top.
      paint(p, stem, discCoverage(x, y, unit, 16.0f, 6.0f, 0.8f, 3.5f));
      paint(p, outline, discCoverage(x, y, unit, 16.0f, 3.2f, 3.0f, 3.0f));
      paint(p, ball, discCoverage(x, y, unit, 16.0f, 3.2f, 2.2f, 2.2f));
      paint(p, outline, discCoverage(x, y, unit, 10.5f, 28.5f, 4.6f, 3.3f));
      paint(p, outline, discCoverage(x, y, unit, 21.5f, 28.5f, 4.6f, 3.3f));
      paint(p, foot, discCoverage(x, y, unit, 10.5f, 28.5f, 3.6f, 2.4f));
      paint(p, foot, discCoverage(x, y, unit, 21.5f, 28.5f, 3.6f, 2.4f));
      paint(p, outline, discCoverage(x, y, unit, 16.0f, 17.5f, 13.0f, 11.5f));
      paint(p, body, discCoverage(x, y, unit, 16.0f, 17.5f, 11.9f, 10.4f));
      paint(p, outline, discCoverage(x, y, unit, 12.0f, 15.5f, 3.0f, 3.4f));
      paint(p, outline, discCoverage(x, y, unit, 20.0f, 15.5f, 3.0f, 3.4f));
      paint(p, eyeWhite, discCoverage(x, y, unit, 12.0f, 15.5f, 2.4f, 2.8f));
      paint(p, eyeWhite, discCoverage(x, y, unit, 20.0f, 15.5f, 2.4f, 2.8f));
      paint(p, pupil, discCoverage(x, y, unit, 12.3f, 16.0f, 1.3f, 1.6f));
      paint(p, pupil, discCoverage(x, y, unit, 20.3f, 16.0f, 1.3f, 1.6f));
      paint(p, cheek, 0.8f * discCoverage(x, y, unit, 7.8f, 20.5f, 2.2f, 1.5f));
      paint(p, cheek, 0.8f * discCoverage(x, y, unit, 24.2f, 20.5f, 2.2f, 1.5f));
      paint(p, outline, discCoverage(x, y, unit, 16.0f, 21.8f, 1.2f, 1.0f));
    }
  }
  for (size_t i = 0; i < px.size(); ++i) {
    rgba[4 * i + 0] = px[i].r;
    rgba[4 * i + 1] = px[i].g;
    rgba[4 * i + 2] = px[i].b;
    rgba[4 * i + 3] = px[i].a;
  }
}
