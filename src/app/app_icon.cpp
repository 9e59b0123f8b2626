// The window icon: a small Tobble face drawn in code, so the program needs no
// icon file of its own.
#include <cmath>
#include <cstdint>

#include "app/app_internal.h"
#include "platform/kit.h"

namespace {

constexpr int ICON_SIZE = 32;

struct Rgba { uint8_t r, g, b, a; };

// Coverage of a disc at a pixel, by 4 x 4 supersampling, for soft edges.
float discCoverage(int px, int py, float cx, float cy, float rx, float ry) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / 4.0f - cx) / rx;
      float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / 4.0f - cy) / ry;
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

void makeWindowIcon(uint8_t* rgba) {
  Rgba px[ICON_SIZE * ICON_SIZE] = {};
  const Rgba outline{60, 30, 20, 255};
  const Rgba body{255, 196, 64, 255};
  const Rgba belly{255, 232, 160, 255};
  const Rgba foot{230, 110, 40, 255};
  const Rgba eye{30, 20, 20, 255};
  const Rgba shine{255, 255, 255, 255};
  const Rgba cheek{255, 120, 130, 255};
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      Rgba& p = px[y * ICON_SIZE + x];
      paint(p, outline, discCoverage(x, y, 9.0f, 27.5f, 6.0f, 3.8f));
      paint(p, outline, discCoverage(x, y, 23.0f, 27.5f, 6.0f, 3.8f));
      paint(p, foot, discCoverage(x, y, 9.0f, 27.5f, 4.8f, 2.7f));
      paint(p, foot, discCoverage(x, y, 23.0f, 27.5f, 4.8f, 2.7f));
      paint(p, outline, discCoverage(x, y, 16.0f, 15.5f, 14.5f, 13.0f));
      paint(p, body, discCoverage(x, y, 16.0f, 15.5f, 13.3f, 11.8f));
      paint(p, belly, discCoverage(x, y, 16.0f, 20.0f, 8.0f, 6.0f));
      paint(p, eye, discCoverage(x, y, 11.5f, 12.5f, 2.2f, 3.2f));
      paint(p, eye, discCoverage(x, y, 20.5f, 12.5f, 2.2f, 3.2f));
      paint(p, shine, discCoverage(x, y, 12.2f, 11.2f, 0.9f, 1.1f));
      paint(p, shine, discCoverage(x, y, 21.2f, 11.2f, 0.9f, 1.1f));
      paint(p, cheek, 0.7f * discCoverage(x, y, 7.5f, 17.5f, 2.4f, 1.6f));
      paint(p, cheek, 0.7f * discCoverage(x, y, 24.5f, 17.5f, 2.4f, 1.6f));
    }
  }
  for (int i = 0; i < ICON_SIZE * ICON_SIZE; ++i) {
    rgba[4 * i + 0] = px[i].r;
    rgba[4 * i + 1] = px[i].g;
    rgba[4 * i + 2] = px[i].b;
    rgba[4 * i + 3] = px[i].a;
  }
}
