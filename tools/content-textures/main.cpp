// pomporo-content-textures: builds the game's DDS textures.
//
//   pomporo-content-textures picture SRC.pic OUT.dds FONT [PREVIEW.png] [NAME=VALUE...]
//       a texture drawn from a picture source (see picture.cpp)
//   pomporo-content-textures stage MAP OUT.dds [PREVIEW.png]
//       the stage-select picture of a stage, drawn from its map file
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "canvas.h"
#include "picture.h"
#include "stage/cells.h"

namespace {

void save(const Canvas& c, DdsFormat format, const std::string& out, const char* preview) {
  auto rgba = c.toRgba8();
  writeBytes(out, encodeDds(c.w, c.h, rgba, format));
  if (preview && !writePng(preview, c.w, c.h, rgba)) fatal(std::string("cannot write ") + preview);
}

// ---------------------------------------------------------------- stage pictures

struct StageMap {
  int sx = 0, sy = 0, sz = 0;
  std::vector<uint8_t> cells;   // x fastest, then z, then y (file order)
  int at(int x, int y, int z) const {   // 1-based; outside reads 0
    if (x < 1 || y < 1 || z < 1 || x > sx || y > sy || z > sz) return 0;
    return cells[static_cast<size_t>(y - 1) * sx * sz + static_cast<size_t>(z - 1) * sx + (x - 1)];
  }
};

StageMap readMap(const std::string& path) {
  auto b = readBytes(path);
  if (b.size() < MAP_CELLS_AT || std::memcmp(b.data() + MAP_MAGIC_AT, "MAP0", 4) != 0)
    fatal(path + " is not a stage map");
  auto s16 = [&](size_t o) { return static_cast<int16_t>(b[o] | (b[o + 1] << 8)); };
  StageMap m;
  m.sx = s16(MAP_SIZE_X_AT);
  m.sz = s16(MAP_SIZE_Z_AT);
  m.sy = s16(MAP_SIZE_Y_AT);
  if (m.sx < 1 || m.sx > 64 || m.sz < 1 || m.sz > 64 || m.sy < 1 || m.sy > 32) fatal(path + ": extents out of range");
  size_t n = static_cast<size_t>(m.sx) * m.sy * m.sz;
  if (b.size() < MAP_CELLS_AT + n) fatal(path + ": shorter than its extents");
  m.cells.assign(b.begin() + MAP_CELLS_AT, b.begin() + MAP_CELLS_AT + static_cast<std::ptrdiff_t>(n));
  return m;
}

// Shown as cubes: the block meshes' cubes, and the moving blocks and key
// blocks, which are cube-shaped models.
bool isCube(int code) {
  const CellKind& k = cellKind(static_cast<uint8_t>(code));
  return k.mesh != CELL_MESH_NONE || k.id == KIND_MOVEBLOCK || k.id == KIND_KEYBLOCK;
}

// The colours of the key colours 1..4.
Rgba keyColour(int colour) {
  static const Rgba colours[4] = {rgb(235, 70, 70), rgb(70, 120, 245), rgb(70, 200, 90), rgb(250, 205, 40)};
  return colours[colour - 1];
}

Rgba cubeColour(int code) {
  switch (cellKind(static_cast<uint8_t>(code)).id) {
    case KIND_BLOCK: return rgb(236, 196, 140);
    case KIND_GLASS: return rgb(170, 225, 250);
    case KIND_COUNTBLOCK: return rgb(255, 160, 60);
    case KIND_KEYBLOCK: return keyColour(cellVariant(static_cast<uint8_t>(code)) + 1);
    default: return rgb(255, 215, 90);   // moving blocks
  }
}

struct Marker { Rgba colour; float radius; };   // radius in cells
bool objectMarker(int code, Marker* m) {
  const uint8_t c = static_cast<uint8_t>(code);
  switch (cellKind(c).id) {
    case KIND_START: *m = {rgb(255, 255, 255), 0.34f}; return true;
    case KIND_CAKE: *m = {rgb(255, 120, 170), 0.32f}; return true;
    case KIND_ENEMY: *m = {rgb(150, 70, 200), 0.36f}; return true;
    case KIND_CLOCK: *m = {rgb(255, 220, 60), 0.28f}; return true;
    case KIND_KEY: *m = {keyColour(cellVariant(c) + 1), 0.24f}; return true;
    case KIND_SWITCH: *m = {rgb(230, 40, 40), 0.36f}; return true;
    case KIND_ENEMY2: *m = {rgb(70, 50, 70), 0.36f}; return true;
    default: return false;
  }
}

// Fills a convex polygon (no anti-aliasing; the picture is drawn at twice
// its size and shrunk).
void fillConvex(Canvas& c, const float* xy, int n, Rgba colour) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int i = 0; i < n; ++i) {
    x0 = std::min(x0, xy[2 * i]); x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]); y1 = std::max(y1, xy[2 * i + 1]);
  }
  float area = 0;
  for (int i = 0, j = n - 1; i < n; j = i++) area += xy[2 * j] * xy[2 * i + 1] - xy[2 * i] * xy[2 * j + 1];
  float sign = area < 0 ? -1.0f : 1.0f;
  for (int y = std::max(0, static_cast<int>(y0)); y <= std::min(c.h - 1, static_cast<int>(y1) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(x0)); x <= std::min(c.w - 1, static_cast<int>(x1) + 1); ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      bool inside = true;
      for (int i = 0, j = n - 1; i < n && inside; j = i++) {
        float e = (xy[2 * i] - xy[2 * j]) * (py - xy[2 * j + 1]) - (xy[2 * i + 1] - xy[2 * j + 1]) * (px - xy[2 * j]);
        if (e * sign < 0) inside = false;
      }
      if (inside) c.blend(x, y, colour, 1.0f);
    }
}

int stagePicture(const std::string& mapPath, const std::string& out, const char* preview) {
  StageMap m = readMap(mapPath);
  const int W = 480, H = 360, S = 2;   // drawn at twice the size, then shrunk
  // An orthographic view from above the stage's near (-Z) side, turned a
  // little so both the front and one side of each cube show. World X is
  // -grid x, so grid x grows to the left as in the game's first view.
  const double az = 32 * M_PI / 180, el = 34 * M_PI / 180;
  const double rX = std::cos(az), rZ = -std::sin(az);
  const double uX = -std::sin(az) * std::sin(el), uY = std::cos(el), uZ = -std::cos(az) * std::sin(el);
  const double fX = std::sin(az) * std::cos(el), fY = -std::sin(el), fZ = std::cos(az) * std::cos(el);
  auto proj = [&](double X, double Y, double Z, double* sx, double* sy) {
    *sx = X * rX + Z * rZ;
    *sy = -(X * uX + Y * uY + Z * uZ);
  };
  struct Item { double depth; int x, y, z, code; };
  std::vector<Item> items;
  double bx0 = 1e30, by0 = 1e30, bx1 = -1e30, by1 = -1e30;
  for (int y = 1; y <= m.sy; ++y)
    for (int z = 1; z <= m.sz; ++z)
      for (int x = 1; x <= m.sx; ++x) {
        int code = m.at(x, y, z);
        Marker mk;
        if (!isCube(code) && !objectMarker(code, &mk)) continue;
        double X = -x, Y = y, Z = z;
        // Objects stand on the floor of their cell: count them a little
        // nearer, so that the floor cube in front does not cover them.
        double bias = isCube(code) ? 0.0 : 0.9;
        items.push_back({X * fX + Y * fY + Z * fZ - bias, x, y, z, code});
        for (int k = 0; k < 8; ++k) {
          double sx, sy;
          proj(X + ((k & 1) ? 0.5 : -0.5), Y + ((k & 2) ? 0.5 : -0.5), Z + ((k & 4) ? 0.5 : -0.5), &sx, &sy);
          bx0 = std::min(bx0, sx); bx1 = std::max(bx1, sx);
          by0 = std::min(by0, sy); by1 = std::max(by1, sy);
        }
      }
  Canvas big(W * S, H * S);
  fillShape(big, 0, 0, W * S, H * S, [](float, float) { return -10.0f; },
            vertical(0, rgb(120, 190, 250), H * S, rgb(225, 242, 255)));
  if (!items.empty()) {
    const double margin = 16;
    double scale = std::min((W - 2 * margin) / (bx1 - bx0), (H - 2 * margin) / (by1 - by0));
    scale = std::min(scale, 60.0);
    double ox = W / 2.0 - (bx0 + bx1) / 2 * scale, oy = H / 2.0 - (by0 + by1) / 2 * scale;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    for (const Item& it : items) {
      double X = -it.x, Y = it.y, Z = it.z;
      auto toScreen = [&](double px, double py, double pz, float* o) {
        double sx, sy;
        proj(px, py, pz, &sx, &sy);
        o[0] = static_cast<float>((sx * scale + ox) * S);
        o[1] = static_cast<float>((sy * scale + oy) * S);
      };
      if (isCube(it.code)) {
        Rgba base = cubeColour(it.code);
        // faces: +Y, -Z, +X (world), and the others when the view sees them
        const int dirs[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
        const float light[6] = {1.0f, 0.5f, 0.78f, 0.6f, 0.64f, 0.86f};
        for (int d = 0; d < 6; ++d) {
          double nX = dirs[d][0], nY = dirs[d][1], nZ = dirs[d][2];
          if (nX * fX + nY * fY + nZ * fZ >= 0) continue;
          // neighbour in grid terms: world +X is grid x - 1
          int ngx = it.x - dirs[d][0], ngy = it.y + dirs[d][1], ngz = it.z + dirs[d][2];
          if (m.at(ngx, ngy, ngz) == it.code && it.code != 3) continue;
          double cx = X + nX * 0.5, cy = Y + nY * 0.5, cz = Z + nZ * 0.5;
          // two axes spanning the face
          double aX = nY != 0 ? 1 : (nX != 0 ? 0 : 1), aY = 0, aZ = nX != 0 ? 1 : 0;
          double bX = 0, bY = nY != 0 ? 0 : 1, bZ = nY != 0 ? 1 : 0;
          float quad[8], inner[8];
          const double cs[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
          for (int k = 0; k < 4; ++k) {
            toScreen(cx + aX * cs[k][0] + bX * cs[k][1], cy + aY * cs[k][0] + bY * cs[k][1], cz + aZ * cs[k][0] + bZ * cs[k][1], quad + 2 * k);
            toScreen(cx + (aX * cs[k][0] + bX * cs[k][1]) * 0.84, cy + (aY * cs[k][0] + bY * cs[k][1]) * 0.84,
                     cz + (aZ * cs[k][0] + bZ * cs[k][1]) * 0.84, inner + 2 * k);
          }
          Rgba face = {base.r * light[d], base.g * light[d], base.b * light[d], 1};
          Rgba edge = {face.r * 0.72f, face.g * 0.72f, face.b * 0.72f, 1};
          if (it.code == 3) { face.a = 0.55f; edge.a = 0.8f; }
          fillConvex(big, quad, 4, edge);
          fillConvex(big, inner, 4, face);
        }
      } else {
        Marker mk;
        objectMarker(it.code, &mk);
        float c[2];
        toScreen(X, Y - 0.5 + mk.radius, Z, c);
        float r = static_cast<float>(mk.radius * scale * S);
        fillShape(big, c[0] - r - 3, c[1] - r - 3, c[0] + r + 3, c[1] + r + 3, sdCircle(c[0], c[1], r + 1.5f * S), solid(rgb(40, 30, 40)));
        fillShape(big, c[0] - r, c[1] - r, c[0] + r, c[1] + r, sdCircle(c[0], c[1], r), solid(mk.colour));
      }
    }
  }
  Canvas small(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Rgba s{0, 0, 0, 0};
      for (int k = 0; k < S * S; ++k) {
        const Rgba& p = big.at(x * S + k % S, y * S + k / S);
        s.r += p.r; s.g += p.g; s.b += p.b; s.a += p.a;
      }
      float inv = 1.0f / (S * S);
      small.at(x, y) = {s.r * inv, s.g * inv, s.b * inv, 1};
    }
  save(small, DdsFormat::Dxt1, out, preview);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "picture" && argc >= 5) {
    Font* font = loadFont(argv[4]);
    const char* preview = nullptr;
    std::map<std::string, std::string> vars;
    for (int i = 5; i < argc; ++i) {
      std::string a = argv[i];
      size_t eq = a.find('=');
      if (eq != std::string::npos) vars[a.substr(0, eq)] = a.substr(eq + 1);
      else preview = argv[i];
    }
    Picture pic = renderPicture(argv[2], font, vars);
    save(pic.canvas, pic.format, argv[3], preview);
    return 0;
  }
  if (cmd == "stage" && (argc == 4 || argc == 5)) return stagePicture(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  std::fprintf(stderr,
               "usage: pomporo-content-textures picture SRC.pic OUT.dds FONT [PREVIEW.png] [NAME=VALUE...]\n"
               "       pomporo-content-textures stage MAP OUT.dds [PREVIEW.png]\n");
  return 2;
}
