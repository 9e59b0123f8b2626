// 3D drawing checked by pixels: handedness of the camera, culling, depth,
// lighting, vertex buffers and models with frames.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/kit_core_testing.h"
#include "platform_support.h"

namespace {
class Render3D : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    setUseZBuffer3D(1);
    setWriteZBuffer3D(1);
    setUseBackCulling(1);
    setCameraNearFar(10.0f, 100000.0f);
    // Full emissive light: colours come out exactly as the vertices give them.
    setMaterial({{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, 0});
  }
};

KitVertex vertex(float x, float y, float z, float nx, float ny, float nz, Rgba c, float u, float v) {
  KitVertex k{};
  k.pos[0] = x; k.pos[1] = y; k.pos[2] = z;
  k.norm[0] = nx; k.norm[1] = ny; k.norm[2] = nz;
  k.dif[0] = static_cast<uint8_t>(c.b);
  k.dif[1] = static_cast<uint8_t>(c.g);
  k.dif[2] = static_cast<uint8_t>(c.r);
  k.dif[3] = static_cast<uint8_t>(c.a);
  k.u = u;
  k.v = v;
  return k;
}

// Cube faces in the layout of the game's block meshes: per face V0..V3, the
// triangles (V0, V1, V2) and (V3, V2, V1), outward by (V1 - V0) x (V2 - V0).
enum Face { TOP, BOTTOM, MINUS_Z, PLUS_Z, PLUS_X, MINUS_X };
void addFace(std::vector<KitVertex>& out, Face f, float cx, float cy, float cz, float h, Rgba c) {
  static const float corners[6][4][3] = {
      {{-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, -1}},
      {{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}},
      {{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
      {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
      {{1, 1, -1}, {1, 1, 1}, {1, -1, -1}, {1, -1, 1}},
      {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}},
  };
  static const float normals[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
  static const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const int order[6] = {0, 1, 2, 3, 2, 1};
  for (int i : order) {
    const float* p = corners[f][i];
    out.push_back(vertex(cx + p[0] * h, cy + p[1] * h, cz + p[2] * h, normals[f][0], normals[f][1], normals[f][2], c,
                         uv[i][0], uv[i][1]));
  }
}
void addCube(std::vector<KitVertex>& out, float cx, float cy, float cz, float h, Rgba c) {
  for (Face f : {TOP, BOTTOM, MINUS_Z, PLUS_Z, PLUS_X, MINUS_X}) addFace(out, f, cx, cy, cz, h, c);
}

int upload(const std::vector<KitVertex>& v) {
  int vb = createVertexBuffer(static_cast<int>(v.size()), VERTEX_TYPE_PLAIN);
  EXPECT_NE(vb, -1);
  EXPECT_EQ(setVertexBufferData(0, v.data(), static_cast<int>(v.size()), vb), 0);
  return vb;
}

// Centre of the pixels close to a colour; false when there are none.
bool centreOf(const Picture& p, int r, int g, int b, double* x, double* y) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int py = 0; py < SCREEN_H; py++)
    for (int px = 0; px < SCREEN_W; px++)
      if (near(p.at(px, py), r, g, b, 8)) {
        sx += px;
        sy += py;
        n++;
      }
  if (!n) return false;
  *x = sx / n;
  *y = sy / n;
  return true;
}

TEST_F(Render3D, CameraIsLeftHandedAndPositiveVerticalAngleLooksDown) {
  std::vector<KitVertex> v;
  addCube(v, 0, 0, 1000, 100, {128, 128, 128, 255});   // straight ahead
  addCube(v, 300, 0, 1000, 50, {255, 0, 0, 255});     // marker at +X
  addCube(v, 0, 300, 1000, 50, {0, 255, 0, 255});     // marker at +Y
  int vb = upload(v);

  clearDrawScreen();
  setCameraPositionAndAngle(0, 0, 0, 0.0f, 0.0f, 0.0f);
  drawVertexBuffer(vb, -1, 0);
  Picture level;
  ASSERT_TRUE(level.read());
  savePicture("camera_level");
  double gx, gy, rx, ry, ux, uy;
  ASSERT_TRUE(centreOf(level, 128, 128, 128, &gx, &gy));
  ASSERT_TRUE(centreOf(level, 255, 0, 0, &rx, &ry));
  ASSERT_TRUE(centreOf(level, 0, 255, 0, &ux, &uy));
  EXPECT_NEAR(gx, 400, 2);
  EXPECT_NEAR(gy, 300, 2);
  EXPECT_GT(rx, 450);   // +X on the right
  EXPECT_NEAR(ry, 300, 2);
  EXPECT_LT(uy, 250);   // +Y up
  EXPECT_NEAR(ux, 400, 2);

  clearDrawScreen();
  setCameraPositionAndAngle(0, 0, 0, 0.5f, 0.0f, 0.0f);
  drawVertexBuffer(vb, -1, 0);
  Picture down;
  ASSERT_TRUE(down.read());
  savePicture("camera_down");
  double rx2, ry2;
  ASSERT_TRUE(centreOf(down, 255, 0, 0, &rx2, &ry2));
  EXPECT_LT(ry2, ry - 100);   // looking down moves the world up the screen
  EXPECT_GT(rx2, 450);

  // Horizontal angle pi/2 looks along +X: the marker is straight ahead.
  clearDrawScreen();
  setCameraPositionAndAngle(0, 0, 1000, 0.0f, 1.5707964f, 0.0f);
  drawVertexBuffer(vb, -1, 0);
  Picture turned;
  ASSERT_TRUE(turned.read());
  double rx3, ry3;
  ASSERT_TRUE(centreOf(turned, 255, 0, 0, &rx3, &ry3));
  EXPECT_NEAR(rx3, 400, 2);
  EXPECT_NEAR(ry3, 300, 2);
}

TEST_F(Render3D, BackFacesAreCulledOnlyWhileCullingIsOn) {
  std::vector<KitVertex> v;
  addFace(v, PLUS_Z, -150, 0, 400, 100, {255, 0, 0, 255});    // seen from behind
  addFace(v, MINUS_Z, 150, 0, 600, 100, {0, 0, 255, 255});    // seen from its front
  int vb = upload(v);
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);

  clearDrawScreen();
  drawVertexBuffer(vb, -1, 0);
  Picture culled;
  ASSERT_TRUE(culled.read());
  savePicture("culling_on");
  double x, y;
  EXPECT_FALSE(centreOf(culled, 255, 0, 0, &x, &y));
  EXPECT_TRUE(centreOf(culled, 0, 0, 255, &x, &y));

  setUseBackCulling(0);
  clearDrawScreen();
  drawVertexBuffer(vb, -1, 0);
  Picture both;
  ASSERT_TRUE(both.read());
  EXPECT_TRUE(centreOf(both, 255, 0, 0, &x, &y));
  EXPECT_TRUE(centreOf(both, 0, 0, 255, &x, &y));
}

TEST_F(Render3D, DepthTestKeepsTheNearerSurface) {
  std::vector<KitVertex> nearQuad, farQuad;
  addFace(nearQuad, MINUS_Z, 0, 0, 600, 100, {255, 0, 0, 255});
  addFace(farQuad, MINUS_Z, 0, 0, 900, 300, {0, 0, 255, 255});
  int n = upload(nearQuad), f = upload(farQuad);
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  for (int z : {1, 0}) {
    setUseZBuffer3D(z);
    clearDrawScreen();
    drawVertexBuffer(n, -1, 0);
    drawVertexBuffer(f, -1, 0);
    Picture p;
    ASSERT_TRUE(p.read());
    EXPECT_TRUE(z ? colourIs(p.at(400, 300), 255, 0, 0) : colourIs(p.at(400, 300), 0, 0, 255)) << "z " << z;
  }
}

// After the depth alone is cleared, a surface behind what was drawn before
// shows over it, and the picture drawn before stays where nothing covers it.
TEST_F(Render3D, ClearingTheDepthKeepsThePictureAndForgetsWhatWasNearer) {
  std::vector<KitVertex> nearQuad, farQuad;
  addFace(nearQuad, MINUS_Z, 0, 0, 600, 300, {255, 0, 0, 255});
  addFace(farQuad, MINUS_Z, 0, 0, 900, 150, {0, 0, 255, 255});
  int n = upload(nearQuad), f = upload(farQuad);
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  for (bool cleared : {false, true}) {
    clearDrawScreen();
    drawVertexBuffer(n, -1, 0);
    drawBox(0, 0, 20, 20, getColor(0, 255, 0), 1);   // 2D still waiting to be drawn
    if (cleared) clearDrawDepth();
    drawVertexBuffer(f, -1, 0);
    Picture p;
    ASSERT_TRUE(p.read());
    if (cleared) savePicture("depth_cleared");
    EXPECT_TRUE(cleared ? colourIs(p.at(400, 300), 0, 0, 255) : colourIs(p.at(400, 300), 255, 0, 0)) << cleared;
    // The near quad's edge, beyond the far one's, and the box are kept.
    EXPECT_TRUE(colourIs(p.at(400, 300 - 190), 255, 0, 0)) << cleared;
    EXPECT_TRUE(colourIs(p.at(10, 10), 0, 255, 0)) << cleared;
  }
}

TEST_F(Render3D, LightIsNormalisedAndShinesAlongItsDirection) {
  std::vector<KitVertex> v;
  addFace(v, MINUS_Z, 0, 0, 600, 100, {255, 255, 255, 255});   // faces the camera
  int vb = upload(v);
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  struct Case {
    float lx, ly, lz;
    KitMaterial m;
    int expect;
  };
  const Case cases[] = {
      // Light from behind the viewer onto the face: full diffuse.
      {0, 0, 1, {{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}, 255},
      // Light from behind the face: only the ambient share (0.4) is left.
      {0, 0, -1, {{1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}, 102},
      // A long direction vector gives the same light as a unit one.
      {0, 0, 4, {{0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}, 128},
      // Emissive adds, and the sum saturates.
      {0, 0, 1, {{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.75f, 0.75f, 0.75f, 0}, 0}, 255},
      {1, 0, 0, {{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.75f, 0.75f, 0.75f, 0}, 0}, 191},
  };
  for (const Case& c : cases) {
    setLightDirection(c.lx, c.ly, c.lz);
    setMaterial(c.m);
    clearDrawScreen();
    drawVertexBuffer(vb, -1, 0);
    Picture p;
    ASSERT_TRUE(p.read());
    EXPECT_TRUE(colourIs(p.at(400, 300), c.expect, c.expect, c.expect)) << c.lx << " " << c.ly << " " << c.lz;
  }
}

TEST_F(Render3D, VertexBuffersAreTexturedAndBlendByTextureAlpha) {
  std::string dir = fixtureDir();
  // Left texel opaque yellow, right texel fully transparent.
  writeFile(dir + "glass.dds", ddsArgb(2, 1, {{255, 255, 0, 255}, {255, 255, 255, 0}}));
  int tex = loadGraph((dir + "glass.dds").c_str());
  ASSERT_NE(tex, -1);
  std::vector<KitVertex> back, glass;
  addFace(back, MINUS_Z, 0, 0, 900, 400, {0, 0, 255, 255});
  addFace(glass, MINUS_Z, 0, 0, 600, 100, {255, 255, 255, 255});
  int b = upload(back), g = upload(glass);
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  for (int trans : {0, 1}) {
    clearDrawScreen();
    drawVertexBuffer(b, -1, 0);
    drawVertexBuffer(g, tex, trans);
    Picture p;
    ASSERT_TRUE(p.read());
    if (trans) savePicture("vertex_buffer_glass");
    EXPECT_TRUE(colourIs(p.at(360, 300), 255, 255, 0)) << "trans " << trans;
    if (trans)
      EXPECT_TRUE(colourIs(p.at(440, 300), 0, 0, 255));
    else
      EXPECT_TRUE(colourIs(p.at(440, 300), 255, 255, 255));
  }
}

TEST_F(Render3D, VertexBufferBoundsAreChecked) {
  std::vector<KitVertex> v(6);
  int vb = createVertexBuffer(6, VERTEX_TYPE_PLAIN);
  ASSERT_NE(vb, -1);
  EXPECT_EQ(setVertexBufferData(0, v.data(), 6, vb), 0);
  EXPECT_EQ(setVertexBufferData(1, v.data(), 6, vb), -1);
  EXPECT_EQ(setVertexBufferData(-1, v.data(), 1, vb), -1);
  EXPECT_EQ(createVertexBuffer(6, 1), -1);
  int empty = createVertexBuffer(0, VERTEX_TYPE_PLAIN);
  ASSERT_NE(empty, -1);
  drawVertexBuffer(empty, -1, 0);   // nothing to draw, nothing breaks
  deleteVertexBuffer(vb);
  EXPECT_EQ(setVertexBufferData(0, v.data(), 6, vb), -1);
  drawVertexBuffer(vb, -1, 0);
}

// Vertices on whole units are stored packed; anything else (a fraction, a
// value beyond a short, a specular colour or second texture pair) keeps the
// plain layout, and a buffer widens at its first such vertex. Either way the
// buffer holds exactly what was copied, and draws the same picture.
TEST_F(Render3D, VertexBuffersPackWholeUnitsAndWidenForTheRest) {
  auto cubeRow = [](int count) {
    std::vector<KitVertex> v;
    for (int i = 0; i < count; i++) addCube(v, -2000.0f + 10 * (i % 400), 0, 1000.0f + i / 400, 100, {200, 100, 50, 255});
    return v;
  };
  auto same = [](const std::vector<KitVertex>& a, const std::vector<KitVertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KitVertex)) == 0;
  };
  enum Where { NONE, FIRST, MIDDLE, LAST };
  struct Case {
    const char* name;
    Where where;                      // the vertex changed
    void (*change)(KitVertex&);
    bool packed;
  };
  const Case cases[] = {
      {"whole units", NONE, nullptr, true},
      {"a fraction", MIDDLE, [](KitVertex& k) { k.pos[1] += 0.5f; }, false},
      {"beyond a short", LAST, [](KitVertex& k) { k.pos[2] = 40000; }, false},
      {"a specular colour", FIRST, [](KitVertex& k) { k.spc[1] = 1; }, false},
      {"a second texture pair", MIDDLE, [](KitVertex& k) { k.sv = 1; }, false},
  };
  // 400 cubes stay in the driver's storage; 4000 (2.9 MB packed) go to the kit's own.
  for (int count : {400, 4000}) {
    const std::vector<KitVertex> cubes = cubeRow(count);
    const int n = static_cast<int>(cubes.size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " cubes");
      std::vector<KitVertex> v = cubes;
      if (c.where != NONE) c.change(v[c.where == FIRST ? 0 : c.where == MIDDLE ? static_cast<size_t>(n / 2) : v.size() - 1]);
      // At once, and in three pieces (the later ones widening a packed buffer).
      int whole = upload(v);
      int pieces = createVertexBuffer(n, VERTEX_TYPE_PLAIN);
      const int cut[4] = {0, n / 3, n / 2 + 1, n};
      for (int p = 0; p < 3; p++) ASSERT_EQ(setVertexBufferData(cut[p], v.data() + cut[p], cut[p + 1] - cut[p], pieces), 0);
      for (int vb : {whole, pieces}) {
        std::vector<KitVertex> back(v.size());
        bool packed = !c.packed;
        ASSERT_EQ(kitVertexBufferContents(vb, back.data(), n, &packed), n);
        EXPECT_TRUE(same(back, v));
        EXPECT_EQ(packed, c.packed);
        deleteVertexBuffer(vb);
      }
    }
  }

  // The packed layout draws what the plain one draws, pixel for pixel.
  const std::vector<KitVertex> cubes = cubeRow(400);
  std::vector<KitVertex> plain = cubes;
  for (KitVertex& k : plain) k.su = 1;   // unused by drawing, but not packable
  setLightDirection(0.3f, -0.5f, 1);
  setMaterial({{0.6f, 0.6f, 0.6f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 1}, 0});
  setCameraPositionAndAngle(0, 300, 0, 0.3f, 0.2f, 0);
  Picture pictures[2];
  int i = 0;
  const std::vector<KitVertex>* layouts[2] = {&cubes, &plain};
  for (const std::vector<KitVertex>* v : layouts) {
    int vb = upload(*v);
    clearDrawScreen();
    drawVertexBuffer(vb, -1, 0);
    ASSERT_TRUE(pictures[i++].read());
    deleteVertexBuffer(vb);
  }
  savePicture("packed_cubes");
  EXPECT_EQ(pictures[0].px, pictures[1].px);
  EXPECT_FALSE(colourIs(pictures[0].at(400, 300), 0, 0, 0));
}

// Large buffers live in storage the kit maps itself and reuses after a
// deletion; small ones in the driver's. Both must draw exactly their data.
TEST_F(Render3D, VertexBuffersDrawTheirDataWhateverTheirStorage) {
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  auto quad = [](float cx, Rgba c) {
    std::vector<KitVertex> q;
    addFace(q, MINUS_Z, cx, 0, 600, 100, c);
    return q;
  };
  auto centre = [](int x) {
    Picture p;
    EXPECT_TRUE(p.read());
    return p.at(x, 300);
  };
  for (int n : {6, 120000}) {   // 120 000 vertices are 2.3 MB even packed
    SCOPED_TRACE(n);
    int a = createVertexBuffer(n, VERTEX_TYPE_PLAIN);
    ASSERT_NE(a, -1);
    clearDrawScreen();
    drawVertexBuffer(a, -1, 0);   // before its data: nothing shows
    EXPECT_TRUE(colourIs(centre(400), 0, 0, 0));

    // The quad sits at the very end of the data.
    std::vector<KitVertex> all(static_cast<size_t>(n));
    std::vector<KitVertex> red = quad(0, {255, 0, 0, 255});
    std::copy(red.begin(), red.end(), all.end() - 6);
    ASSERT_EQ(setVertexBufferData(0, all.data(), n, a), 0);
    clearDrawScreen();
    drawVertexBuffer(a, -1, 0);
    EXPECT_TRUE(colourIs(centre(400), 255, 0, 0));
    ASSERT_EQ(setVertexBufferData(n - 6, quad(0, {0, 255, 0, 255}).data(), 6, a), 0);
    clearDrawScreen();
    drawVertexBuffer(a, -1, 0);
    EXPECT_TRUE(colourIs(centre(400), 0, 255, 0));
    size_t mapped = kitVertexStorageBytes();
    if (n > 6) {
      EXPECT_GT(mapped, 0u) << "large buffers are expected in the kit's own storage on llvmpipe";
    }

    // A buffer made in its place shows nothing of the old contents, though it
    // may take over the same memory: only its own quad, left of centre.
    deleteVertexBuffer(a);
    int b = createVertexBuffer(n, VERTEX_TYPE_PLAIN);
    ASSERT_EQ(setVertexBufferData(0, quad(-150, {0, 0, 255, 255}).data(), 6, b), 0);
    clearDrawScreen();
    drawVertexBuffer(b, -1, 0);
    EXPECT_TRUE(colourIs(centre(270), 0, 0, 255));
    EXPECT_TRUE(colourIs(centre(400), 0, 0, 0));
    EXPECT_LE(kitVertexStorageBytes(), mapped);

    // Deleted storage goes back to the system once drawing is done with it.
    deleteVertexBuffer(b);
    for (int i = 0; i < 50 && kitVertexStorageBytes() > 0; i++) screenFlip();
    EXPECT_EQ(kitVertexStorageBytes(), 0u);
  }
}

TEST(ModelMatrix, ScalesThenTurnsAboutXThenYThenZThenMoves) {
  struct Case {
    float pos[3], rot[3], scale[3];
    float in[3], out[3];
  };
  const float h = 1.5707964f;
  const Case cases[] = {
      {{0, 0, 0}, {0, h, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}},     // heading pi/2 faces +X
      {{0, 0, 0}, {0, h, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 0}, {h, h, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}},     // X first, then Y
      {{0, 0, 0}, {0, h, h}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}},     // Y first, then Z
      {{0, 0, 0}, {0, 0, h}, {2, 1, 1}, {1, 0, 0}, {0, 2, 0}},     // scale before turning
      {{10, 20, 30}, {0, 0, 0}, {400, 800, 400}, {1, 1, 1}, {410, 820, 430}},
  };
  for (const Case& c : cases) {
    float m[16], n[9];
    kitModelMatrix(c.pos, c.rot, c.scale, m, n);
    for (int row = 0; row < 3; row++) {
      float v = m[12 + row];
      for (int col = 0; col < 3; col++) v += m[col * 4 + row] * c.in[col];
      EXPECT_NEAR(v, c.out[row], 1e-4) << "row " << row;
    }
  }
}

TEST_F(Render3D, ModelFramesDrawAloneOrTogether) {
  std::string dir = fixtureDir();
  writeFile(dir + "green.dds", ddsArgb(1, 1, {{0, 255, 0, 255}}));
  writeText(dir + "two.mtl",
            "newmtl plain\nKd 0 0 0\nKa 0 0 0\nKe 1 1 1\n"
            "newmtl tex\nKd 0 0 0\nKa 0 0 0\nKe 1 1 1\nmap_Kd green.dds\n");
  // Frame 0: a red square left of centre, coloured by its vertices. Frame 1:
  // a white square right of centre, green by its texture.
  writeText(dir + "two.obj",
            "mtllib two.mtl\n"
            "v -300 100 1000 1 0 0\nv -100 100 1000 1 0 0\nv -300 -100 1000 1 0 0\nv -100 -100 1000 1 0 0\n"
            "v 100 100 1000\nv 300 100 1000\nv 100 -100 1000\nv 300 -100 1000\n"
            "vt 0 0\nvt 1 1\n"
            "o frame0\nusemtl plain\nf 1 2 3\nf 2 4 3\n"
            "o frame1\nusemtl tex\nf 5/1 6/2 7/1\nf 6/2 8/1 7/1\n");
  int m = loadModel((dir + "two.obj").c_str());
  ASSERT_NE(m, -1);
  EXPECT_EQ(getModelFrameCount(m), 2);
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  struct Case {
    int frame;   // -1: the whole model
    bool red, green;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{-1, true, true}}) {
    clearDrawScreen();
    if (c.frame < 0)
      drawModel(m);
    else
      drawModelFrame(m, c.frame);
    Picture p;
    ASSERT_TRUE(p.read());
    if (c.frame < 0) savePicture("model_frames");
    EXPECT_EQ(near(p.at(280, 300), 255, 0, 0), c.red) << "frame " << c.frame;
    EXPECT_EQ(near(p.at(520, 300), 0, 255, 0), c.green) << "frame " << c.frame;
  }

  // The handle keeps its placement: moved up by 200, the squares leave the centre row.
  setModelPosition(m, 0, 300, 0);
  clearDrawScreen();
  drawModel(m);
  drawModelFrame(m, 5);   // no such frame: nothing
  Picture moved;
  ASSERT_TRUE(moved.read());
  EXPECT_FALSE(near(moved.at(280, 300), 255, 0, 0));
  EXPECT_TRUE(near(moved.at(280, 130), 255, 0, 0));
}

TEST_F(Render3D, BrokenModelsFailToLoad) {
  std::string dir = fixtureDir();
  writeText(dir + "nomtl.obj", "mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\no frame0\nf 1 2 3\n");
  writeText(dir + "notex.mtl", "newmtl a\nmap_Kd missing.dds\n");
  writeText(dir + "notex.obj", "mtllib notex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\no frame0\nusemtl a\nf 1 2 3\n");
  writeText(dir + "named.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\no body\nf 1 2 3\n");
  for (const char* f : {"nomtl.obj", "notex.obj", "named.obj", "absent.obj"})
    EXPECT_EQ(loadModel((dir + f).c_str()), -1) << f;
}
}  // namespace

// Placements drawn in one call give the picture of the same placements drawn
// one after another, with or without translucent parts, and leave the handle
// where the last one put it.
TEST_F(Render3D, ModelPlacementsDrawAsEachPlacementInTurn) {
  std::string dir = fixtureDir();
  writeText(dir + "p.mtl",
            "newmtl red\nKd 0 0 0\nKa 0 0 0\nKe 1 0 0\n"
            "newmtl blue\nKd 0 0 0\nKa 0 0 0\nKe 0 0 1\n"
            "newmtl glassy\nKd 0 0 0\nKa 0 0 0\nKe 0 1 0\nd 0.5\n");
  const std::string square = "v -100 100 0\nv 100 100 0\nv -100 -100 0\nv 100 -100 0\n"
                             "v -60 60 -20\nv 140 60 -20\nv -60 -140 -20\nv 140 -140 -20\n";
  // Two opaque frames; an opaque frame and a translucent one; one translucent part.
  writeText(dir + "opaque.obj", "mtllib p.mtl\n" + square +
                                    "o frame0\nusemtl red\nf 1 2 3\nf 2 4 3\no frame1\nusemtl blue\nf 5 6 7\nf 6 8 7\n");
  writeText(dir + "mixed.obj", "mtllib p.mtl\n" + square +
                                   "o frame0\nusemtl red\nf 1 2 3\nf 2 4 3\no frame1\nusemtl glassy\nf 5 6 7\nf 6 8 7\n");
  writeText(dir + "glass.obj", "mtllib p.mtl\n" + square + "o frame0\nusemtl glassy\nf 1 2 3\nf 2 4 3\n");
  const std::vector<KitPlacement> placements = {
      {{0, 0, 1000}, {0, 0, 0}, {1, 1, 1}, -1},
      {{80, 40, 990}, {0, 0.3f, 0}, {1.5f, 0.5f, 1}, 0},
      {{-150, -60, 1005}, {0.2f, 0, 0.4f}, {1, 1, 1}, 1},
      {{40, -30, 1000}, {0, 0, 0}, {0.8f, 0.8f, 0.8f}, -1},
  };
  setCameraPositionAndAngle(0, 0, 0, 0, 0, 0);
  for (const char* file : {"opaque.obj", "mixed.obj", "glass.obj"}) {
    const int m = loadModel((dir + file).c_str());
    ASSERT_NE(m, -1) << file;
    clearDrawScreen();
    for (const KitPlacement& p : placements) {
      setModelPosition(m, p.pos[0], p.pos[1], p.pos[2]);
      setModelRotation(m, p.rot[0], p.rot[1], p.rot[2]);
      setModelScale(m, p.scale[0], p.scale[1], p.scale[2]);
      if (p.frame < 0)
        drawModel(m);
      else
        drawModelFrame(m, p.frame);
    }
    Picture oneByOne;
    ASSERT_TRUE(oneByOne.read());
    setModelPosition(m, 0, 0, 0);
    clearDrawScreen();
    drawModelPlacements(m, placements.data(), static_cast<int>(placements.size()));
    Picture together;
    ASSERT_TRUE(together.read());
    EXPECT_TRUE(oneByOne.px == together.px) << file;
    EXPECT_FALSE(near(together.at(400, 300), 0, 0, 0)) << file;
    const KitPlacement last = getModelPlacement(m);
    EXPECT_EQ(last.pos[0], 40.0f);
    EXPECT_EQ(last.pos[2], 1000.0f);
    EXPECT_EQ(last.scale[1], 0.8f);
    EXPECT_EQ(last.rot[2], 0.0f);
  }
}
