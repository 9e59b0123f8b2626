// pomporo-content-models: builds one model file from a shape source.
//
//   pomporo-content-models SHAPE.shape OUT.mv1     (also writes OUT.mtl)
//
// A shape source lists primitives, one per line, grouped into frames by
// "frame N" lines (frame 0 when none is given). The model file is Wavefront
// OBJ text as the kit reads it: one object per frame named frame0, frame1, ...
// with per-vertex colours ("v x y z r g b") and per-vertex normals; every
// triangle is wound so that (b - a) x (c - a) points out of the surface.
//
// Primitives (lengths in model units; a grid cube is 200):
//   ball   at=x,y,z size=rx,ry,rz [p=2] [seg=6] [ymin=-1] [inward=1]
//          a superellipsoid: p 2 is an ellipsoid, larger p a rounded box;
//          ymin (-1..1, unit space) flattens the underside.
//   ball   at=x,y,z size=rx,ry,rz sides=N [rings=N/2] [axis=[-]x|y|z]
//          [half=1] [even=1] [ymin=..] [inward=1]
//          the low-poly ellipsoid: N meridians and `rings` bands between
//          poles on `axis`; half=1 keeps only the half on the axis's side,
//          open at its rim (for parts whose backs sink into another);
//          even=1 puts the band edges at even heights instead of latitudes.
//   box    at=x,y,z size=hx,hy,hz                      sharp edges, flat faces
//   bbox   at=x,y,z size=hx,hy,hz [bevel=10]   a box with bevelled edges
//   plate  at=x,y,z size=hx,hz [sides=4]        a flat one-sided shape facing
//          +Y: a rectangle, or a polygon with a corner on +X
//   lathe  at=x,y,z [sides=12] profile="r,y[,#colour] r,y ..."
//          a surface of revolution about +Y, its profile from the bottom up
//          the outside; a point given twice makes a crease or a colour step
//   cyl    at=x,y,z r0=.. r1=.. h=.. [seg=16] [caps=1]  axis +Y from `at`
//   torus  at=x,y,z R=.. r=.. [seg=24] [tube=10]        ring in the XZ plane
//   spikes at=x,y,z count=.. r=.. len=.. w=.. [seg=6]  cones on a sphere
//   blob   at=x,y,z lobes="x,y,z,rx,ry,rz ..." [sides=16] [rings=8]
//          [blend=20] [ymin=..]
//          one smooth skin over several ellipsoid lobes, melted together
//          over `blend` units: a globe of `sides` x `rings` shrunk from
//          outside onto the lobes (its poles at the ends of the longer
//          side), with the skin's own smooth normals; ymin cuts the
//          underside flat (a soft edge, model units)
// and once, anywhere:
//   light  [kd=0.8] [ka=1.25] [ke=0.15]   the model's material "toy",
//          written to OUT.mtl beside the model (ke=1: unlit, full bright)
//   material NAME [kd=..] [ka=..] [ke=..] [d=opacity]   a further material,
//          used by primitives that say mat=NAME
// Every primitive also takes rot=rx,ry,rz (degrees, turned about X, then Y,
// then Z, as the kit turns models) or dir=x,y,z (its +Y axis turned onto that
// direction), colour=#rrggbb, or grad=#c0,#c1,... (colour stops from its
// local bottom to its top), and flat=1 for faceted shading.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "content_common.h"

namespace {

struct V3 { double x = 0, y = 0, z = 0; };
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 norm(V3 a) {
  double l = std::sqrt(dot(a, a));
  return l > 1e-12 ? a * (1.0 / l) : V3{0, 1, 0};
}

struct M3 { double m[3][3]; };
V3 mul(const M3& m, V3 v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
          m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
M3 identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// The kit's turns: about X, then Y, then Z, left-handed, so that a turn of
// +90 degrees about Y carries +Z onto +X.
M3 rotation(double rxDeg, double ryDeg, double rzDeg) {
  double a = rxDeg * M_PI / 180, b = ryDeg * M_PI / 180, c = rzDeg * M_PI / 180;
  M3 rx = {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
  M3 ry = {{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
  M3 rz = {{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
  return mul(rz, mul(ry, rx));
}

// Turns +Y onto d (Rodrigues).
M3 alignY(V3 d) {
  d = norm(d);
  V3 y{0, 1, 0};
  double c = dot(y, d);
  if (c > 1 - 1e-12) return identity();
  if (c < -1 + 1e-12) return {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  V3 k = norm(cross(y, d));
  double s = std::sqrt(1 - c * c);
  double t = 1 - c;
  return {{{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
           {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
           {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}}};
}

struct Vtx { V3 p, n; Rgba c; };
struct Frame {
  std::vector<Vtx> v;
  std::vector<std::array<int, 3>> t;
  std::vector<int> mat;   // material of each triangle
};

// The part being built: vertices in the primitive's own space, with a local
// height in -1..1 for the colour gradient; placed into the frame at the end.
struct Part {
  std::vector<Vtx> v;
  std::vector<double> g;   // gradient position per vertex, -1..1
  std::vector<std::array<int, 3>> t;
  std::vector<Rgba> c;     // own colour per vertex, when the part brings them
  int add(V3 p, V3 n, double grad) {
    v.push_back({p, n, {}});
    g.push_back(grad);
    return static_cast<int>(v.size()) - 1;
  }
  void tri(int a, int b, int c) { t.push_back({a, b, c}); }
  void quad(int a, int b, int c, int d) { tri(a, b, c); tri(a, c, d); }
};

Rgba gradient(const std::vector<Rgba>& stops, double g) {
  if (stops.size() == 1) return stops[0];
  double t = std::clamp((g + 1) / 2, 0.0, 1.0) * (stops.size() - 1);
  size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
  float f = static_cast<float>(t - i);
  const Rgba& a = stops[i];
  const Rgba& b = stops[i + 1];
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1};
}

double sgnpow(double v, double e) { return (v < 0 ? -1 : 1) * std::pow(std::fabs(v), e); }

void buildBall(Part& part, V3 size, double p, int seg, double ymin) {
  // A cube's six faces, each a grid, pushed out onto the superellipsoid.
  static const int axes[6][3][3] = {
      {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
      {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  for (const auto& ax : axes) {
    V3 u{double(ax[0][0]), double(ax[0][1]), double(ax[0][2])};
    V3 w{double(ax[1][0]), double(ax[1][1]), double(ax[1][2])};
    V3 n{double(ax[2][0]), double(ax[2][1]), double(ax[2][2])};
    int base = static_cast<int>(part.v.size());
    for (int j = 0; j <= seg; ++j)
      for (int i = 0; i <= seg; ++i) {
        double a = std::tan(M_PI / 4 * (2.0 * i / seg - 1));
        double b = std::tan(M_PI / 4 * (2.0 * j / seg - 1));
        V3 d = norm(n + u * a + w * b);
        double s = std::pow(std::pow(std::fabs(d.x), p) + std::pow(std::fabs(d.y), p) + std::pow(std::fabs(d.z), p), -1.0 / p);
        V3 q = d * s;
        V3 nn{sgnpow(q.x, p - 1), sgnpow(q.y, p - 1), sgnpow(q.z, p - 1)};
        if (q.y < ymin) { q.y = ymin; nn = {0, -1, 0}; }
        V3 pos{q.x * size.x, q.y * size.y, q.z * size.z};
        V3 nrm = norm({nn.x / size.x, nn.y / size.y, nn.z / size.z});
        part.add(pos, nrm, q.y);
      }
    for (int j = 0; j < seg; ++j)
      for (int i = 0; i < seg; ++i) {
        int a = base + j * (seg + 1) + i;
        part.quad(a, a + 1, a + seg + 2, a + seg + 1);
      }
  }
}

void buildBox(Part& part, V3 h) {
  for (int axis = 0; axis < 3; ++axis)
    for (int sgn = -1; sgn <= 1; sgn += 2) {
      V3 n{axis == 0 ? double(sgn) : 0, axis == 1 ? double(sgn) : 0, axis == 2 ? double(sgn) : 0};
      V3 u{axis == 1 ? 1.0 : 0, axis == 2 ? 1.0 : 0, axis == 0 ? 1.0 : 0};
      V3 w = cross(n, u);
      int idx[4];
      const double cs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; ++k) {
        V3 q = n + u * cs[k][0] + w * cs[k][1];
        idx[k] = part.add({q.x * h.x, q.y * h.y, q.z * h.z}, n, q.y);
      }
      part.quad(idx[0], idx[1], idx[2], idx[3]);
    }
}

void buildCylinder(Part& part, double r0, double r1, double h, int seg, bool caps) {
  std::vector<int> bottom, top;
  for (int i = 0; i <= seg; ++i) {
    double a = 2 * M_PI * i / seg;
    double c = std::cos(a), s = std::sin(a);
    V3 n = norm({c * h, r0 - r1, s * h});
    bottom.push_back(part.add({c * r0, 0, s * r0}, n, -1));
    top.push_back(part.add({c * r1, h, s * r1}, n, 1));
  }
  for (int i = 0; i < seg; ++i) part.quad(bottom[i], bottom[i + 1], top[i + 1], top[i]);
  if (!caps) return;
  int cb = part.add({0, 0, 0}, {0, -1, 0}, -1);
  int ct = part.add({0, h, 0}, {0, 1, 0}, 1);
  std::vector<int> rb, rt;
  for (int i = 0; i <= seg; ++i) {
    double a = 2 * M_PI * i / seg;
    rb.push_back(part.add({std::cos(a) * r0, 0, std::sin(a) * r0}, {0, -1, 0}, -1));
    if (r1 > 0) rt.push_back(part.add({std::cos(a) * r1, h, std::sin(a) * r1}, {0, 1, 0}, 1));
  }
  for (int i = 0; i < seg; ++i) {
    part.tri(cb, rb[i], rb[i + 1]);
    if (r1 > 0) part.tri(ct, rt[i], rt[i + 1]);
  }
}

void buildTorus(Part& part, double R, double r, int seg, int tube) {
  int base = static_cast<int>(part.v.size());
  for (int i = 0; i <= seg; ++i) {
    double a = 2 * M_PI * i / seg;
    for (int j = 0; j <= tube; ++j) {
      double b = 2 * M_PI * j / tube;
      V3 n{std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)};
      V3 p{std::cos(a) * (R + r * std::cos(b)), r * std::sin(b), std::sin(a) * (R + r * std::cos(b))};
      part.add(p, n, std::sin(b));
    }
  }
  for (int i = 0; i < seg; ++i)
    for (int j = 0; j < tube; ++j) {
      int a = base + i * (tube + 1) + j;
      part.quad(a, a + 1, a + tube + 2, a + tube + 1);
    }
}

void buildSpikes(Part& part, int count, double r, double len, double w, int seg) {
  double golden = M_PI * (3 - std::sqrt(5.0));
  for (int k = 0; k < count; ++k) {
    double y = 1 - 2 * (k + 0.5) / count;
    double rad = std::sqrt(1 - y * y);
    V3 d{std::cos(golden * k) * rad, y, std::sin(golden * k) * rad};
    M3 m = alignY(d);
    Part cone;
    buildCylinder(cone, w, 0, len, seg, false);
    for (size_t i = 0; i < cone.v.size(); ++i) {
      cone.v[i].p = mul(m, cone.v[i].p) + d * r;
      cone.v[i].n = mul(m, cone.v[i].n);
    }
    int base = static_cast<int>(part.v.size());
    for (size_t i = 0; i < cone.v.size(); ++i) part.add(cone.v[i].p, cone.v[i].n, cone.g[i] > 0 ? 1.0 : -1.0);
    for (auto t : cone.t) part.tri(base + t[0], base + t[1], base + t[2]);
  }
}

// A globe of `sides` meridians and `rings` bands, its poles on `axis` (0 x,
// 1 y, 2 z; sign picks the first pole), with the ellipsoid's own normals. A
// half globe stops at the equator (its open rim goes inside whatever it sits
// on). With evenY the band edges lie at even heights instead of even
// latitudes, so that a height gradient's stops can fall on them.
void buildGlobe(Part& part, V3 size, int sides, int rings, int axis, double sign, bool half, bool evenY,
                double ymin) {
  sides = std::max(sides, 3);
  rings = std::max(rings, half ? 1 : 2);
  const double thetaMax = half ? M_PI / 2 : M_PI;
  auto toLocal = [&](V3 pole) {   // pole space: the poles on +-Y
    V3 p = pole;
    p.y *= sign;
    p.z *= sign;   // keeps the turn proper, so only the pole's side changes
    if (axis == 0) return V3{p.y, p.z, p.x};
    if (axis == 2) return V3{p.z, p.x, p.y};
    return p;
  };
  auto vertex = [&](V3 pole) {
    V3 q = toLocal(pole);
    V3 n = q;
    if (q.y < ymin) { q.y = ymin; n = {0, -1, 0}; }
    V3 pos{q.x * size.x, q.y * size.y, q.z * size.z};
    V3 nrm = norm({n.x / size.x, n.y / size.y, n.z / size.z});
    return part.add(pos, nrm, q.y);
  };
  auto ringY = [&](int k) {
    if (evenY) return 1 - k * (1 - std::cos(thetaMax)) / rings;
    return std::cos(thetaMax * k / rings);
  };
  int top = vertex({0, 1, 0});
  std::vector<int> prev;
  for (int k = 1; k <= rings; ++k) {
    std::vector<int> ring;
    bool pole = !half && k == rings;
    if (pole) {
      ring.push_back(vertex({0, -1, 0}));
    } else {
      double y = ringY(k);
      double r = std::sqrt(std::max(0.0, 1 - y * y));
      for (int j = 0; j < sides; ++j) {
        double a = 2 * M_PI * j / sides;
        ring.push_back(vertex({r * std::cos(a), y, r * std::sin(a)}));
      }
    }
    for (int j = 0; j < sides; ++j) {
      int j1 = (j + 1) % sides;
      if (k == 1) part.tri(top, ring[j], ring[j1]);
      else if (pole) part.tri(prev[j], ring[0], prev[j1]);
      else part.quad(prev[j], ring[j], ring[j1], prev[j1]);
    }
    prev = ring;
  }
}

// The skin over a set of ellipsoid lobes. Each lobe's distance is
// approximated by its scaled radius; a smooth minimum melts them together,
// and a soft floor may cut the underside. The skin is found along rays from
// the origin, coming in from outside, so it wraps the lobes like cloth; its
// normals are the field's gradient, so the lobes shade as one round body.
struct Lobe { V3 c, r; };

double blobField(const std::vector<Lobe>& lobes, double blend, double ymin, bool floor, V3 p) {
  double d = 1e30;
  for (const Lobe& l : lobes) {
    V3 q{(p.x - l.c.x) / l.r.x, (p.y - l.c.y) / l.r.y, (p.z - l.c.z) / l.r.z};
    double di = (std::sqrt(dot(q, q)) - 1) * std::min({l.r.x, l.r.y, l.r.z});
    if (d > 1e29) {
      d = di;
    } else {
      double h = std::clamp(0.5 + 0.5 * (di - d) / blend, 0.0, 1.0);
      d = di * (1 - h) + d * h - blend * h * (1 - h);
    }
  }
  if (floor) {
    // soft intersection with the half-space above ymin
    double fl = ymin - p.y;
    double h = std::clamp(0.5 - 0.5 * (fl - d) / blend, 0.0, 1.0);
    d = fl * (1 - h) + d * h + blend * h * (1 - h);
  }
  return d;
}

void buildBlob(Part& part, const std::vector<Lobe>& lobes, int sides, int rings, double blend, double ymin, bool floor) {
  double reach = 0, top = -1e30, bottom = 1e30;
  V3 extent{1, 1, 1};   // half-size of the lobes' box about the origin
  for (const Lobe& l : lobes) {
    reach = std::max(reach, std::sqrt(dot(l.c, l.c)) + std::max({l.r.x, l.r.y, l.r.z}) + blend);
    top = std::max(top, l.c.y + l.r.y);
    bottom = std::min(bottom, l.c.y - l.r.y);
    extent.x = std::max(extent.x, std::fabs(l.c.x) + l.r.x);
    extent.y = std::max(extent.y, std::fabs(l.c.y) + l.r.y);
    extent.z = std::max(extent.z, std::fabs(l.c.z) + l.r.z);
  }
  auto field = [&](V3 p) { return blobField(lobes, blend, ymin, floor, p); };
  auto surfaceAlong = [&](V3 dir) {
    // step in from outside to the first point inside, then bisect
    const int steps = 96;
    double outside = reach * 1.5, inside = 0;
    for (int k = 1; k <= steps; ++k) {
      double r = reach * 1.5 * (1 - static_cast<double>(k) / steps);
      if (field(dir * r) < 0) { inside = r; break; }
      outside = r;
    }
    for (int k = 0; k < 40; ++k) {
      double mid = (inside + outside) / 2;
      (field(dir * mid) < 0 ? inside : outside) = mid;
    }
    return dir * ((inside + outside) / 2);
  };
  auto vertex = [&](V3 dir) {
    V3 p = surfaceAlong(dir);
    const double e = 0.5;
    V3 n{field(p + V3{e, 0, 0}) - field(p - V3{e, 0, 0}), field(p + V3{0, e, 0}) - field(p - V3{0, e, 0}),
         field(p + V3{0, 0, e}) - field(p - V3{0, 0, e})};
    double g = top > bottom ? (p.y - bottom) / (top - bottom) * 2 - 1 : 0;
    return part.add(p, norm(n), g);
  };
  // The rays go out through the points of an ellipsoid of the lobes' size,
  // its poles at the ends of the longest side, so the vertices spread evenly
  // over a long cloud and its rings cut across the lobes.
  const int axis = extent.x >= extent.z ? 0 : 2;
  auto ray = [&](double along, double c, double s) {
    V3 d = axis == 0 ? V3{along * extent.x, c * extent.y, s * extent.z} : V3{s * extent.x, c * extent.y, along * extent.z};
    return norm(d);
  };
  sides = std::max(sides, 3);
  rings = std::max(rings, 2);
  int north = vertex(ray(1, 0, 0));
  std::vector<int> prev;
  for (int k = 1; k <= rings; ++k) {
    std::vector<int> ring;
    if (k == rings) {
      ring.push_back(vertex(ray(-1, 0, 0)));
    } else {
      double theta = M_PI * k / rings;
      for (int j = 0; j < sides; ++j) {
        double a = 2 * M_PI * j / sides;
        ring.push_back(vertex(ray(std::cos(theta), std::sin(theta) * std::cos(a), std::sin(theta) * std::sin(a))));
      }
    }
    for (int j = 0; j < sides; ++j) {
      int j1 = (j + 1) % sides;
      if (k == 1) part.tri(north, ring[j], ring[j1]);
      else if (k == rings) part.tri(prev[j], ring[0], prev[j1]);
      else part.quad(prev[j], ring[j], ring[j1], prev[j1]);
    }
    prev = ring;
  }
}

// A bevelled box: six flat faces joined by bevel strips and corner
// triangles. Each face's corners carry the face's normal, so the faces shade
// flat and each bevel turns smoothly from one face to the next.
void buildBevelBox(Part& part, V3 h, double bevel) {
  bevel = std::clamp(bevel, 0.0, std::min({h.x, h.y, h.z}));
  // corner index of face f (axis, sign) at the two in-plane signs
  int idx[3][2][2][2];
  for (int axis = 0; axis < 3; ++axis)
    for (int s = 0; s < 2; ++s) {
      double sgn = s ? 1 : -1;
      int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
      for (int u = 0; u < 2; ++u)
        for (int w = 0; w < 2; ++w) {
          double p[3], n[3] = {0, 0, 0};
          double hh[3] = {h.x, h.y, h.z};
          p[axis] = sgn * hh[axis];
          p[a1] = (u ? 1 : -1) * (hh[a1] - bevel);
          p[a2] = (w ? 1 : -1) * (hh[a2] - bevel);
          n[axis] = sgn;
          idx[axis][s][u][w] = part.add({p[0], p[1], p[2]}, {n[0], n[1], n[2]}, p[1] / h.y);
        }
      part.quad(idx[axis][s][0][0], idx[axis][s][1][0], idx[axis][s][1][1], idx[axis][s][0][1]);
    }
  // corner of face (axis, s) nearest the point with signs sg[3]
  auto at = [&](int axis, const int sg[3]) {
    int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    return idx[axis][sg[axis]][sg[a1]][sg[a2]];
  };
  if (bevel <= 0) return;
  // edge strips: along each axis, between the faces of the two other axes
  for (int along = 0; along < 3; ++along) {
    int b1 = (along + 1) % 3, b2 = (along + 2) % 3;
    for (int s1 = 0; s1 < 2; ++s1)
      for (int s2 = 0; s2 < 2; ++s2) {
        int lo[3], hi[3];
        lo[along] = 0, hi[along] = 1;
        lo[b1] = hi[b1] = s1;
        lo[b2] = hi[b2] = s2;
        part.quad(at(b1, lo), at(b1, hi), at(b2, hi), at(b2, lo));
      }
  }
  for (int c = 0; c < 8; ++c) {
    int sg[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
    part.tri(at(0, sg), at(1, sg), at(2, sg));
  }
}

// A flat, one-sided shape in the local XZ plane facing +Y: a rectangle of
// half sizes hx, hz when sides is 4, else a polygon with a corner on +X.
void buildPlate(Part& part, double hx, double hz, int sides) {
  std::vector<int> ring;
  for (int k = 0; k < std::max(sides, 3); ++k) {
    double x, z;
    if (sides == 4) {
      x = (k == 0 || k == 3) ? hx : -hx;
      z = k < 2 ? hz : -hz;
    } else {
      double a = 2 * M_PI * k / sides;
      x = std::cos(a) * hx;
      z = std::sin(a) * hz;
    }
    ring.push_back(part.add({x, 0, z}, {0, 1, 0}, 0));
  }
  for (size_t k = 1; k + 1 < ring.size(); ++k) part.tri(ring[0], ring[k], ring[k + 1]);
}

// A surface of revolution about +Y from a profile of points "r,y[,#colour]"
// going from the bottom up the outside. Normals average the two segments
// meeting at a point; a point written twice makes a crease (and may change
// colour there). Colours come from the points, the gradient is not used.
void buildLathe(Part& part, const std::vector<std::array<double, 2>>& profile, const std::vector<Rgba>& colours,
                int sides, std::vector<Rgba>* vertexColours) {
  size_t n = profile.size();
  auto segNormal = [&](size_t i) {   // outward normal of segment i .. i+1 in (r, y)
    double dr = profile[i + 1][0] - profile[i][0], dy = profile[i + 1][1] - profile[i][1];
    double l = std::hypot(dr, dy);
    return std::array<double, 2>{dy / l, -dr / l};
  };
  auto same = [&](size_t a, size_t b) { return profile[a] == profile[b]; };
  // each run between creases is its own strip of rings
  size_t start = 0;
  while (start + 1 < n) {
    size_t end = start;
    while (end + 1 < n && !same(end, end + 1)) ++end;
    std::vector<std::vector<int>> rings;
    for (size_t i = start; i <= end; ++i) {
      std::array<double, 2> nn{0, 0};
      if (i > start) { auto a = segNormal(i - 1); nn[0] += a[0]; nn[1] += a[1]; }
      if (i < end) { auto a = segNormal(i); nn[0] += a[0]; nn[1] += a[1]; }
      double l = std::hypot(nn[0], nn[1]);
      if (l > 0) nn = {nn[0] / l, nn[1] / l};
      std::vector<int> ring;
      for (int j = 0; j < sides; ++j) {
        double a = 2 * M_PI * j / sides;
        double c = std::cos(a), s = std::sin(a);
        ring.push_back(part.add({c * profile[i][0], profile[i][1], s * profile[i][0]}, {c * nn[0], nn[1], s * nn[0]}, 0));
        vertexColours->push_back(colours[i]);
      }
      rings.push_back(ring);
    }
    for (size_t k = 0; k + 1 < rings.size(); ++k)
      for (int j = 0; j < sides; ++j) {
        int j1 = (j + 1) % sides;
        part.quad(rings[k][j], rings[k][j1], rings[k + 1][j1], rings[k + 1][j]);
      }
    start = end + 1;
  }
}

void place(Frame& frame, Part& part, const SourceLine& line, const std::string& path, int material) {
  std::vector<Rgba> stops;
  if (line.has("grad")) stops = parseColourList(line.str("grad"));
  else {
    Rgba c{1, 1, 1, 1};
    if (line.has("colour") && !parseColour(line.str("colour"), &c)) sourceError(path, line.lineNo, "bad colour");
    stops.push_back(c);
  }
  M3 m = identity();
  if (line.has("dir")) {
    auto d = line.nums("dir", 3, {0, 1, 0});
    m = alignY({d[0], d[1], d[2]});
  }
  if (line.has("rot")) {
    auto r = line.nums("rot", 3, {0, 0, 0});
    m = mul(rotation(r[0], r[1], r[2]), m);
  }
  auto at = line.nums("at", 3, {0, 0, 0});
  V3 origin{at[0], at[1], at[2]};
  bool inward = line.num("inward", 0) != 0;
  bool flat = line.num("flat", 0) != 0;
  int base = static_cast<int>(frame.v.size());
  for (size_t i = 0; i < part.v.size(); ++i) {
    Vtx v = part.v[i];
    v.p = mul(m, v.p) + origin;
    v.n = norm(mul(m, v.n));
    if (inward) v.n = v.n * -1;
    v.c = part.c.empty() ? gradient(stops, part.g[i]) : part.c[i];
    frame.v.push_back(v);
  }
  for (auto t : part.t) {
    std::array<int, 3> tri{base + t[0], base + t[1], base + t[2]};
    const Vtx& a = frame.v[tri[0]];
    const Vtx& b = frame.v[tri[1]];
    const Vtx& c = frame.v[tri[2]];
    V3 face = cross(b.p - a.p, c.p - a.p);
    if (dot(face, face) < 1e-12) continue;   // cone tips and clamped undersides
    // Wind every triangle to face the way its vertex normals point.
    if (dot(face, a.n + b.n + c.n) < 0) std::swap(tri[1], tri[2]);
    if (flat) {
      V3 fn = norm(cross(frame.v[tri[1]].p - frame.v[tri[0]].p, frame.v[tri[2]].p - frame.v[tri[0]].p));
      for (int k = 0; k < 3; ++k) {
        Vtx copy = frame.v[tri[k]];
        copy.n = fn;
        frame.v.push_back(copy);
        tri[k] = static_cast<int>(frame.v.size()) - 1;
      }
    }
    frame.t.push_back(tri);
    frame.mat.push_back(material);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pomporo-content-models SHAPE.shape OUT.mv1\n");
    return 2;
  }
  std::string path = argv[1];
  std::vector<Frame> frames(1);
  int current = 0;
  struct Material { std::string name; double kd, ka, ke, d; };
  std::vector<Material> materials = {{"toy", 0.8, 1.25, 0.15, 1.0}};
  for (const SourceLine& line : readSource(path)) {
    if (line.kind == "frame") {
      if (line.words.size() != 1) sourceError(path, line.lineNo, "frame needs a number");
      current = std::stoi(line.words[0]);
      if (current < 0 || current > 63) sourceError(path, line.lineNo, "frame out of range");
      if (static_cast<int>(frames.size()) <= current) frames.resize(current + 1);
      continue;
    }
    if (line.kind == "light") {
      Material& m = materials[0];
      m.kd = line.num("kd", m.kd);
      m.ka = line.num("ka", m.ka);
      m.ke = line.num("ke", m.ke);
      continue;
    }
    if (line.kind == "material") {
      if (line.words.size() != 1) sourceError(path, line.lineNo, "material needs a name");
      materials.push_back({line.words[0], line.num("kd", 0.8), line.num("ka", 1.25), line.num("ke", 0.15), line.num("d", 1.0)});
      continue;
    }
    int material = 0;
    if (line.has("mat")) {
      material = -1;
      for (size_t k = 0; k < materials.size(); ++k)
        if (materials[k].name == line.str("mat")) material = static_cast<int>(k);
      if (material < 0) sourceError(path, line.lineNo, "unknown material");
    }
    Part part;
    if (line.kind == "ball" && line.has("sides")) {
      auto s = line.nums("size", 3, {100, 100, 100});
      int sides = static_cast<int>(line.num("sides", 8));
      std::string axis = line.str("axis", "y");
      double sign = 1;
      if (!axis.empty() && (axis[0] == '-' || axis[0] == '+')) {
        sign = axis[0] == '-' ? -1 : 1;
        axis = axis.substr(1);
      }
      if (axis != "x" && axis != "y" && axis != "z") sourceError(path, line.lineNo, "axis must be x, y or z");
      buildGlobe(part, {s[0], s[1], s[2]}, sides, static_cast<int>(line.num("rings", sides / 2)),
                 axis == "x" ? 0 : axis == "y" ? 1 : 2, sign, line.num("half", 0) != 0, line.num("even", 0) != 0,
                 line.num("ymin", -2));
    } else if (line.kind == "ball") {
      auto s = line.nums("size", 3, {100, 100, 100});
      buildBall(part, {s[0], s[1], s[2]}, line.num("p", 2), static_cast<int>(line.num("seg", 6)), line.num("ymin", -2));
    } else if (line.kind == "blob") {
      std::vector<Lobe> lobes;
      std::stringstream list(line.str("lobes"));
      std::string item;
      while (list >> item) {
        std::vector<double> v;
        std::stringstream fields(item);
        std::string f;
        while (std::getline(fields, f, ',')) {
          char* end = nullptr;
          v.push_back(std::strtod(f.c_str(), &end));
          if (f.empty() || *end) sourceError(path, line.lineNo, "bad lobe '" + item + "'");
        }
        if (v.size() != 6 || v[3] <= 0 || v[4] <= 0 || v[5] <= 0) sourceError(path, line.lineNo, "a lobe is x,y,z,rx,ry,rz");
        lobes.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
      }
      if (lobes.empty()) sourceError(path, line.lineNo, "a blob needs lobes");
      buildBlob(part, lobes, static_cast<int>(line.num("sides", 16)), static_cast<int>(line.num("rings", 8)),
                std::max(1.0, line.num("blend", 20)), line.num("ymin", 0), line.has("ymin"));
    } else if (line.kind == "bbox") {
      auto s = line.nums("size", 3, {100, 100, 100});
      buildBevelBox(part, {s[0], s[1], s[2]}, line.num("bevel", 10));
    } else if (line.kind == "plate") {
      auto s = line.nums("size", 2, {50, 50});
      buildPlate(part, s[0], s[1], static_cast<int>(line.num("sides", 4)));
    } else if (line.kind == "lathe") {
      std::vector<std::array<double, 2>> profile;
      std::vector<Rgba> colours;
      Rgba colour{1, 1, 1, 1};
      if (line.has("colour") && !parseColour(line.str("colour"), &colour)) sourceError(path, line.lineNo, "bad colour");
      std::stringstream points(line.str("profile"));
      std::string point;
      while (points >> point) {
        std::stringstream fields(point);
        std::string r, y, c;
        std::getline(fields, r, ',');
        std::getline(fields, y, ',');
        std::getline(fields, c, ',');
        char* end1 = nullptr;
        char* end2 = nullptr;
        double rv = std::strtod(r.c_str(), &end1), yv = std::strtod(y.c_str(), &end2);
        if (r.empty() || y.empty() || *end1 || *end2 || rv < 0) sourceError(path, line.lineNo, "bad profile point '" + point + "'");
        if (!c.empty() && !parseColour(c, &colour)) sourceError(path, line.lineNo, "bad colour in '" + point + "'");
        profile.push_back({rv, yv});
        colours.push_back(colour);
      }
      if (profile.size() < 2) sourceError(path, line.lineNo, "a profile needs two points");
      buildLathe(part, profile, colours, static_cast<int>(line.num("sides", 12)), &part.c);
    } else if (line.kind == "box") {
      auto s = line.nums("size", 3, {100, 100, 100});
      buildBox(part, {s[0], s[1], s[2]});
    } else if (line.kind == "cyl") {
      double r0 = line.num("r0", 50);
      buildCylinder(part, r0, line.num("r1", r0), line.num("h", 100), static_cast<int>(line.num("seg", 16)), line.num("caps", 1) != 0);
    } else if (line.kind == "torus") {
      buildTorus(part, line.num("R", 80), line.num("r", 20), static_cast<int>(line.num("seg", 24)), static_cast<int>(line.num("tube", 10)));
    } else if (line.kind == "spikes") {
      buildSpikes(part, static_cast<int>(line.num("count", 20)), line.num("r", 100), line.num("len", 60), line.num("w", 20), static_cast<int>(line.num("seg", 6)));
    } else {
      sourceError(path, line.lineNo, "unknown primitive '" + line.kind + "'");
    }
    place(frames[current], part, line, path, material);
  }

  std::string outPath = argv[2];
  size_t dot = outPath.rfind('.');
  std::string mtlPath = (dot == std::string::npos ? outPath : outPath.substr(0, dot)) + ".mtl";
  size_t slash = mtlPath.find_last_of("/\\");
  std::string mtlName = slash == std::string::npos ? mtlPath : mtlPath.substr(slash + 1);
  char buf[256];
  std::string mtl;
  for (const Material& m : materials) {
    std::snprintf(buf, sizeof buf, "newmtl %s\nKd %.3f %.3f %.3f\nKa %.3f %.3f %.3f\nKe %.3f %.3f %.3f\nd %.3f\n", m.name.c_str(),
                  m.kd, m.kd, m.kd, m.ka, m.ka, m.ka, m.ke, m.ke, m.ke, m.d);
    mtl += buf;
  }
  writeBytes(mtlPath, std::vector<uint8_t>(mtl.begin(), mtl.end()));
  std::string out = "# pomporo model: one object per frame\nmtllib " + mtlName + "\n";
  int baseIndex = 1;
  for (size_t f = 0; f < frames.size(); ++f) {
    const Frame& fr = frames[f];
    std::snprintf(buf, sizeof buf, "o frame%zu\n", f);
    out += buf;
    auto r4 = [](double v) { double r = std::round(v * 10000) / 10000; return r == 0 ? 0.0 : r; };
    for (const Vtx& v : fr.v) {
      std::snprintf(buf, sizeof buf, "v %.4f %.4f %.4f %.4f %.4f %.4f\n", r4(v.p.x), r4(v.p.y), r4(v.p.z), r4(v.c.r), r4(v.c.g), r4(v.c.b));
      out += buf;
    }
    for (const Vtx& v : fr.v) {
      std::snprintf(buf, sizeof buf, "vn %.4f %.4f %.4f\n", r4(v.n.x), r4(v.n.y), r4(v.n.z));
      out += buf;
    }
    for (size_t m = 0; m < materials.size(); ++m) {
      bool any = false;
      for (size_t k = 0; k < fr.t.size(); ++k) {
        if (fr.mat[k] != static_cast<int>(m)) continue;
        if (!any) out += "usemtl " + materials[m].name + "\n";
        any = true;
        int a = fr.t[k][0] + baseIndex, b = fr.t[k][1] + baseIndex, c = fr.t[k][2] + baseIndex;
        std::snprintf(buf, sizeof buf, "f %d//%d %d//%d %d//%d\n", a, a, b, b, c, c);
        out += buf;
      }
    }
    baseIndex += static_cast<int>(fr.v.size());
  }
  writeBytes(argv[2], std::vector<uint8_t>(out.begin(), out.end()));
  return 0;
}
