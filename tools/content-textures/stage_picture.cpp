// The stage-select picture of a stage, drawn from its map file: every cube of
// every layer in an orthographic view from above and behind the start, the
// way the player first looks into the stage, with the objects as balls.
//
// The picture is rendered with a depth buffer, so whatever is nearer hides
// what lies behind it. Where a wall hides the floor plan (an object, or most
// of a floor the player walks on), that wall is cut down to a low stub and
// what stood on it is left out: the floor shows, and the stub still says
// that a wall stands there. Only plain blocks up to two above the hidden
// floor are cut; storeys above, coloured blocks and glass are always whole.
#include "stage_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "stage/cells.h"

namespace {

constexpr int W = 480, H = 360;   // the picture
constexpr int S = 3;              // drawn at three times the size, then shrunk
constexpr float STUB = 0.3f;      // height of a cut wall, in cells

struct StageMap {
  int sx = 0, sy = 0, sz = 0, facing = 0;
  std::vector<uint8_t> cells;   // x fastest, then z, then y (file order)
  int at(int x, int y, int z) const {   // 1-based; outside reads 0
    if (x < 1 || y < 1 || z < 1 || x > sx || y > sy || z > sz) return 0;
    return cells[static_cast<size_t>(y - 1) * sx * sz + static_cast<size_t>(z - 1) * sx + (x - 1)];
  }
  int key(int x, int y, int z) const { return ((y - 1) * sz + (z - 1)) * sx + (x - 1); }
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
  m.facing = s16(MAP_FACING_AT);
  if (m.sx < 1 || m.sx > 64 || m.sz < 1 || m.sz > 64 || m.sy < 1 || m.sy > 32) fatal(path + ": extents out of range");
  size_t n = static_cast<size_t>(m.sx) * m.sy * m.sz;
  if (b.size() < MAP_CELLS_AT + n) fatal(path + ": shorter than its extents");
  m.cells.assign(b.begin() + MAP_CELLS_AT, b.begin() + MAP_CELLS_AT + static_cast<std::ptrdiff_t>(n));
  return m;
}

CellKindId kindOf(int code) { return cellKind(static_cast<uint8_t>(code)).id; }

// Shown as cubes: the block meshes' cubes, and the moving blocks and key
// blocks, which are cube-shaped models.
bool isCube(int code) {
  const CellKind& k = cellKind(static_cast<uint8_t>(code));
  return k.mesh != CELL_MESH_NONE || k.id == KIND_MOVEBLOCK || k.id == KIND_KEYBLOCK;
}
// Glass and count blocks are drawn see-through: they hide nothing.
bool isClear(int code) { return kindOf(code) == KIND_GLASS || kindOf(code) == KIND_COUNTBLOCK; }

// The colours of the key colours 1..4.
Rgba keyColour(int colour) {
  static const Rgba colours[4] = {rgb(235, 70, 70), rgb(70, 120, 245), rgb(70, 200, 90), rgb(250, 205, 40)};
  return colours[colour - 1];
}

Rgba cubeColour(int code) {
  switch (kindOf(code)) {
    case KIND_BLOCK: return rgb(236, 196, 140);
    case KIND_GLASS: return rgb(170, 225, 250);
    case KIND_COUNTBLOCK: return rgb(255, 160, 60);
    case KIND_KEYBLOCK: return keyColour(cellVariant(static_cast<uint8_t>(code)) + 1);
    default: return rgb(255, 215, 90);   // moving blocks
  }
}

struct Marker { Rgba colour; float radius; };   // radius in cells
bool objectMarker(int code, Marker* m) {
  switch (kindOf(code)) {
    case KIND_START: *m = {rgb(255, 255, 255), 0.34f}; return true;
    case KIND_CAKE: *m = {rgb(255, 120, 170), 0.32f}; return true;
    case KIND_ENEMY: *m = {rgb(150, 70, 200), 0.36f}; return true;
    case KIND_CLOCK: *m = {rgb(255, 220, 60), 0.28f}; return true;
    case KIND_KEY: *m = {keyColour(cellVariant(static_cast<uint8_t>(code)) + 1), 0.24f}; return true;
    case KIND_SWITCH: *m = {rgb(230, 40, 40), 0.36f}; return true;
    case KIND_ENEMY2: *m = {rgb(70, 50, 70), 0.36f}; return true;
    default: return false;
  }
}

struct V3 { double x, y, z; };
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// World position of grid cell (x, y, z) in cells: grid x runs toward -X.
V3 cellCentre(int x, int y, int z) { return {-static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)}; }

struct View {
  V3 right, up, forward;   // forward: into the screen
  double scale = 1, ox = 0, oy = 0;
  void screen(V3 p, double* sx, double* sy, double* depth) const {
    *sx = (dot(p, right) * scale + ox) * S;
    *sy = (-dot(p, up) * scale + oy) * S;
    *depth = dot(p, forward);
  }
};

// Owners of pixels: a face of a cell, or an object marker.
constexpr int NOBODY = -1;
int faceOwner(int cellKey, int face) { return cellKey * 8 + face; }
int markerOwner(int markerIndex) { return (1 << 29) + markerIndex; }
// Cubes hide the floor plan; an object standing on a floor does not.
bool hidesFloorPlan(int owner) { return owner >= 0 && owner < (1 << 29); }

struct Frame {
  int w = W * S, h = H * S;
  std::vector<float> depth;
  std::vector<int> owner;
  Canvas canvas{W * S, H * S};
  Frame() : depth(static_cast<size_t>(W * S) * H * S, 1e30f), owner(static_cast<size_t>(W * S) * H * S, NOBODY) {}
};

// A box face: the quad corner p0 and its two edges eu, ev (in cells), and
// the part of it that shows the cube's edge.
struct Face {
  V3 p0, eu, ev, normal;
  Rgba fill, edge;
  float edgeU, edgeV;   // width of the edge band along u and v, 0..0.5
  int owner;
  bool clear;
};

// In the counting pass: one more pixel of `owner` at depth d, and whether a
// wall or block already drawn there hides it.
void countCovered(const Frame& f, size_t i, float d, int owner, int* total, int* hidden, std::set<int>* hiders) {
  ++*total;
  if (f.depth[i] < d - 0.02f && f.owner[i] != owner && hidesFloorPlan(f.owner[i])) {
    ++*hidden;
    hiders->insert(f.owner[i]);
  }
}

// Rasterises one face into the frame: with a depth test, writing depth and
// owner unless the face is see-through; a see-through face blends over.
// With `probe`, nothing is drawn: the face's pixels are counted (total and
// hidden by something nearer) and the owners that hide it collected.
void drawFace(Frame& f, const View& v, const Face& q, int* total = nullptr, int* hidden = nullptr,
              std::set<int>* hiders = nullptr) {
  V3 corner[4] = {q.p0, q.p0 + q.eu, q.p0 + q.eu + q.ev, q.p0 + q.ev};
  double sx[4], sy[4], dz[4];
  for (int k = 0; k < 4; ++k) v.screen(corner[k], &sx[k], &sy[k], &dz[k]);
  double x0 = *std::min_element(sx, sx + 4), x1 = *std::max_element(sx, sx + 4);
  double y0 = *std::min_element(sy, sy + 4), y1 = *std::max_element(sy, sy + 4);
  // screen -> (u, v) on the face: solve the 2x2 system of the edges
  const double ax = sx[1] - sx[0], ay = sy[1] - sy[0], bx = sx[3] - sx[0], by = sy[3] - sy[0];
  const double det = ax * by - ay * bx;
  if (std::fabs(det) < 1e-6) return;   // seen edge-on
  const double du = dz[1] - dz[0], dv = dz[3] - dz[0];
  for (int y = std::max(0, static_cast<int>(y0)); y <= std::min(f.h - 1, static_cast<int>(y1) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(x0)); x <= std::min(f.w - 1, static_cast<int>(x1) + 1); ++x) {
      const double px = x + 0.5 - sx[0], py = y + 0.5 - sy[0];
      const double u = (px * by - py * bx) / det, w = (ax * py - ay * px) / det;
      if (u < 0 || u > 1 || w < 0 || w > 1) continue;
      const float d = static_cast<float>(dz[0] + u * du + w * dv);
      const size_t i = static_cast<size_t>(y) * f.w + x;
      if (total) {
        countCovered(f, i, d, q.owner, total, hidden, hiders);
        continue;
      }
      if (f.depth[i] < d - 1e-4f) continue;
      const bool edge = u < q.edgeU || u > 1 - q.edgeU || w < q.edgeV || w > 1 - q.edgeV;
      const Rgba c = edge ? q.edge : q.fill;
      if (q.clear) {
        f.canvas.blend(x, y, c, 1.0f);
      } else {
        f.depth[i] = d;
        f.owner[i] = q.owner;
        f.canvas.at(x, y) = c;
      }
    }
}

// The six faces of a box from lo to hi (in cells) whose outer side the view
// sees, skipping the sides that `hiddenSide` says touch a neighbour.
template <typename HiddenSide>
void boxFaces(std::vector<Face>& out, const View& v, V3 lo, V3 hi, Rgba base, bool clear, int cellKey,
              HiddenSide hiddenSide) {
  const V3 size{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  // normals +Y, -Y, -Z, +Z, +X, -X
  const V3 normals[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
  const V3 light = {-0.35, 0.85, -0.4};
  for (int d = 0; d < 6; ++d) {
    const V3 n = normals[d];
    if (dot(n, v.forward) >= 0 || hiddenSide(d)) continue;
    Face q;
    q.normal = n;
    if (n.y != 0) {
      q.p0 = {lo.x, n.y > 0 ? hi.y : lo.y, lo.z};
      q.eu = {size.x, 0, 0};
      q.ev = {0, 0, size.z};
    } else if (n.z != 0) {
      q.p0 = {lo.x, lo.y, n.z > 0 ? hi.z : lo.z};
      q.eu = {size.x, 0, 0};
      q.ev = {0, size.y, 0};
    } else {
      q.p0 = {n.x > 0 ? hi.x : lo.x, lo.y, lo.z};
      q.eu = {0, 0, size.z};
      q.ev = {0, size.y, 0};
    }
    const double lambert = std::max(0.0, dot(n, light) / std::sqrt(dot(light, light)));
    const float shade = static_cast<float>(n.y > 0 ? 1.0 : 0.58 + 0.3 * lambert);
    q.fill = {base.r * shade, base.g * shade, base.b * shade, 1};
    q.edge = {q.fill.r * 0.72f, q.fill.g * 0.72f, q.fill.b * 0.72f, 1};
    if (clear) {
      q.fill.a = 0.32f;
      q.edge.a = 0.7f;
    }
    // the edge band is 8% of a whole cell, on a stub as on a cube
    auto band = [](double length) { return static_cast<float>(std::min(0.45, 0.08 / std::max(length, 1e-3))); };
    q.edgeU = band(std::sqrt(dot(q.eu, q.eu)));
    q.edgeV = band(std::sqrt(dot(q.ev, q.ev)));
    q.owner = faceOwner(cellKey, d);
    q.clear = clear;
    out.push_back(q);
  }
}

struct Ball { V3 centre; Marker look; int owner; int cellY; };

// A shaded ball with a dark rim, depth-tested as the sphere it stands for.
void drawBall(Frame& f, const View& v, const Ball& b, int* total = nullptr, int* hidden = nullptr,
              std::set<int>* hiders = nullptr) {
  double cx, cy, cd;
  v.screen(b.centre, &cx, &cy, &cd);
  const double r = b.look.radius * v.scale * S, rim = 1.6 * S;
  const double rr = r + rim;
  for (int y = std::max(0, static_cast<int>(cy - rr)); y <= std::min(f.h - 1, static_cast<int>(cy + rr) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(cx - rr)); x <= std::min(f.w - 1, static_cast<int>(cx + rr) + 1); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, dist = std::sqrt(dx * dx + dy * dy);
      if (dist > rr) continue;
      const double inside = std::min(dist, r) / r;
      const float d = static_cast<float>(cd - b.look.radius * std::sqrt(std::max(0.0, 1 - inside * inside)));
      const size_t i = static_cast<size_t>(y) * f.w + x;
      if (total) {
        countCovered(f, i, d, b.owner, total, hidden, hiders);
        continue;
      }
      if (f.depth[i] < d - 1e-4f) continue;
      Rgba c = rgb(40, 30, 40);
      if (dist <= r) {
        // light from the upper left, a little highlight
        const double nx = dx / r, ny = dy / r, nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        const double lambert = std::max(0.0, -0.45 * nx - 0.6 * ny + 0.66 * nz);
        const float shade = static_cast<float>(0.62 + 0.45 * lambert);
        const float shine = static_cast<float>(std::pow(std::max(0.0, lambert), 24) * 0.5);
        c = {std::min(1.0f, b.look.colour.r * shade + shine), std::min(1.0f, b.look.colour.g * shade + shine),
             std::min(1.0f, b.look.colour.b * shade + shine), 1};
      }
      f.depth[i] = d;
      f.owner[i] = b.owner;
      f.canvas.at(x, y) = c;
    }
}

struct Scene {
  std::vector<Face> opaque, clear;
  std::vector<Ball> balls;
  // for the cut-away: floors the player walks on, and which block is which
  std::vector<std::pair<Face, int>> floors;   // the top face and its block's level
};

// The view from behind the start facing, turned a little and looking down.
View makeView(const StageMap& m) {
  double yaw = 0;
  switch (m.facing) {
    case 1: yaw = M_PI; break;
    case 2: yaw = -M_PI / 2; break;
    case 3: yaw = M_PI / 2; break;
    default: break;
  }
  const double a = yaw + 30 * M_PI / 180, el = 48 * M_PI / 180;
  View v;
  v.forward = {std::sin(a) * std::cos(el), -std::sin(el), std::cos(a) * std::cos(el)};
  v.right = {std::cos(a), 0, -std::sin(a)};
  v.up = {std::sin(a) * std::sin(el), std::cos(el), std::cos(a) * std::sin(el)};
  // fit the stage's cubes and objects into the picture
  double bx0 = 1e30, by0 = 1e30, bx1 = -1e30, by1 = -1e30;
  for (int y = 1; y <= m.sy; ++y)
    for (int z = 1; z <= m.sz; ++z)
      for (int x = 1; x <= m.sx; ++x) {
        Marker mk;
        const int code = m.at(x, y, z);
        if (!isCube(code) && !objectMarker(code, &mk)) continue;
        for (int k = 0; k < 8; ++k) {
          V3 p = cellCentre(x, y, z) + V3{(k & 1) ? 0.5 : -0.5, (k & 2) ? 0.5 : -0.5, (k & 4) ? 0.5 : -0.5};
          const double sx = dot(p, v.right), sy = -dot(p, v.up);
          bx0 = std::min(bx0, sx); bx1 = std::max(bx1, sx);
          by0 = std::min(by0, sy); by1 = std::max(by1, sy);
        }
      }
  if (bx1 < bx0) return v;
  const double margin = 14;
  v.scale = std::min({(W - 2 * margin) / (bx1 - bx0), (H - 2 * margin) / (by1 - by0), 60.0});
  v.ox = W / 2.0 - (bx0 + bx1) / 2 * v.scale;
  v.oy = H / 2.0 - (by0 + by1) / 2 * v.scale;
  return v;
}

// Builds what is drawn, with the blocks in `cut` lowered to stubs and the
// column of blocks standing on each of them left out.
Scene buildScene(const StageMap& m, const View& v, const std::set<int>& cut) {
  Scene sc;
  std::set<int> gone;   // blocks on top of a cut one
  for (int key : cut) {
    const int x = key % m.sx + 1, z = key / m.sx % m.sz + 1, y = key / (m.sx * m.sz) + 1;
    for (int yy = y + 1; yy <= m.sy && kindOf(m.at(x, yy, z)) == KIND_BLOCK; ++yy) gone.insert(m.key(x, yy, z));
  }
  auto solidAt = [&](int x, int y, int z) {
    const int code = m.at(x, y, z);
    if (!isCube(code)) return false;
    const int key = m.key(x, y, z);
    return !cut.count(key) && !gone.count(key);
  };
  for (int y = 1; y <= m.sy; ++y)
    for (int z = 1; z <= m.sz; ++z)
      for (int x = 1; x <= m.sx; ++x) {
        const int code = m.at(x, y, z);
        const int key = m.key(x, y, z);
        const V3 c = cellCentre(x, y, z);
        Marker mk;
        if (objectMarker(code, &mk)) {
          sc.balls.push_back({c + V3{0, -0.5 + mk.radius, 0}, mk, markerOwner(static_cast<int>(sc.balls.size())), y});
          continue;
        }
        if (!isCube(code) || gone.count(key)) continue;
        const bool stub = cut.count(key) != 0;
        const V3 lo = c + V3{-0.5, -0.5, -0.5};
        const V3 hi = c + V3{0.5, stub ? -0.5 + STUB : 0.5, 0.5};
        auto hiddenSide = [&](int d) {
          // normals +Y, -Y, -Z, +Z, +X, -X; world +X is grid x - 1
          static const int step[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
          const int nx = x + step[d][0], ny = y + step[d][1], nz = z + step[d][2];
          if (stub && d == 0) return false;
          return kindOf(code) != KIND_GLASS && m.at(nx, ny, nz) == code && solidAt(nx, ny, nz);
        };
        const size_t before = isClear(code) ? sc.clear.size() : sc.opaque.size();
        boxFaces(isClear(code) ? sc.clear : sc.opaque, v, lo, hi, cubeColour(code), isClear(code), key, hiddenSide);
        // a block the player can stand on: its top is part of the floor plan
        if (kindOf(code) == KIND_BLOCK && !stub && !solidAt(x, y + 1, z)) {
          const auto& list = sc.opaque;
          for (size_t i = before; i < list.size(); ++i)
            if (list[i].normal.y > 0) sc.floors.push_back({list[i], y});
        }
      }
  return sc;
}

void render(Frame& f, const View& v, const Scene& sc) {
  for (const Face& q : sc.opaque) drawFace(f, v, q);
  for (const Ball& b : sc.balls) drawBall(f, v, b);
  // see-through cubes last, farthest first
  std::vector<const Face*> clear;
  for (const Face& q : sc.clear) clear.push_back(&q);
  std::stable_sort(clear.begin(), clear.end(), [&](const Face* a, const Face* b) {
    auto mid = [](const Face* q) { return q->p0 + q->eu * 0.5 + q->ev * 0.5; };
    return dot(mid(a), v.forward) > dot(mid(b), v.forward);
  });
  for (const Face* q : clear) drawFace(f, v, *q);
}

// Plain blocks that hide the floor plan and may be cut: up to two above the
// level of what they hide.
void collectCuts(const StageMap& m, const std::set<int>& hiders, int hiddenLevel, std::set<int>& cut) {
  for (int owner : hiders) {
    if (owner < 0 || owner >= (1 << 29)) continue;
    const int key = owner / 8;
    const int x = key % m.sx + 1, z = key / m.sx % m.sz + 1, y = key / (m.sx * m.sz) + 1;
    if (m.at(x, y, z) != 2) continue;
    if (y < hiddenLevel + 1 || y > hiddenLevel + 2) continue;
    cut.insert(key);
  }
}

}  // namespace

int stagePicture(const std::string& mapPath, const std::string& out, const char* preview) {
  const StageMap m = readMap(mapPath);
  const View v = makeView(m);
  std::set<int> cut;
  Scene sc = buildScene(m, v, cut);
  // Cut what hides the floor plan, a few rounds: a cut can uncover a floor
  // that a wall further back hides in turn.
  for (int round = 0; round < 4; ++round) {
    Frame probe;
    render(probe, v, sc);
    std::set<int> more = cut;
    for (const Ball& b : sc.balls) {
      int total = 0, hidden = 0;
      std::set<int> hiders;
      drawBall(probe, v, b, &total, &hidden, &hiders);
      // an object stands on the floor of its cell, one level below it
      if (total > 0 && hidden > total * 3 / 10) collectCuts(m, hiders, b.cellY - 1, more);
    }
    for (const auto& [face, level] : sc.floors) {
      int total = 0, hidden = 0;
      std::set<int> hiders;
      drawFace(probe, v, face, &total, &hidden, &hiders);
      if (total > 0 && hidden > total / 2) collectCuts(m, hiders, level, more);
    }
    if (more == cut) break;
    cut = more;
    sc = buildScene(m, v, cut);
  }

  Frame f;
  fillShape(f.canvas, 0, 0, W * S, H * S, [](float, float) { return -10.0f; },
            vertical(0, rgb(120, 190, 250), H * S, rgb(225, 242, 255)));
  render(f, v, sc);
  Canvas small(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Rgba s{0, 0, 0, 0};
      for (int k = 0; k < S * S; ++k) {
        const Rgba& p = f.canvas.at(x * S + k % S, y * S + k / S);
        s.r += p.r; s.g += p.g; s.b += p.b;
      }
      const float inv = 1.0f / (S * S);
      small.at(x, y) = {s.r * inv, s.g * inv, s.b * inv, 1};
    }
  auto rgba = small.toRgba8();
  writeBytes(out, encodeDds(W, H, rgba, DdsFormat::Dxt1));
  if (preview && !writePng(preview, W, H, rgba)) fatal(std::string("cannot write ") + preview);
  return 0;
}
