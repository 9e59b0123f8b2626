// The block meshes drawn for real (off-screen): grid x grows to the left of a
// camera looking along +Z, the faces survive back-face culling, the count
// blocks show the texture of the seconds left and only while the switch
// counts, and glass is blended. Writes its pictures to the build tree.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_game_state.h"
#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_core_testing.h"
#include "platform/kit_testing.h"
#include "stage/cells.h"
#include "stage/mesh.h"
#include "view/view.h"
#include "stage/world.h"
#include "stage_fixture.h"

namespace {

// A 4 x 4 uncompressed A8R8G8B8 picture, texel i (row by row) of colour
// `texel(i)` as {r, g, b, a}.
template <class Texel>
int patternTexture(const std::string& dir, const char* name, Texel texel) {
  std::vector<uint8_t> f(128 + 4 * 4 * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  std::memcpy(f.data(), "DDS ", 4);
  put32(4, 124);
  put32(8, 0x1007);      // caps, height, width, pixel format
  put32(12, 4);          // height
  put32(16, 4);          // width
  put32(20, 16);         // pitch
  put32(76, 32);         // pixel format size
  put32(80, 0x41);       // RGB with alpha
  put32(88, 32);         // bits per pixel
  put32(92, 0x00FF0000);
  put32(96, 0x0000FF00);
  put32(100, 0x000000FF);
  put32(104, 0xFF000000);
  put32(108, 0x1000);    // texture
  for (int i = 0; i < 16; ++i) {
    const std::array<uint8_t, 4> c = texel(i);
    f[128 + 4 * i] = c[2];
    f[129 + 4 * i] = c[1];
    f[130 + 4 * i] = c[0];
    f[131 + 4 * i] = c[3];
  }
  std::string path = dir + "/" + name + ".dds";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  return loadGraph(path.c_str());
}

// The same, all of one colour.
int solidTexture(const std::string& dir, const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return patternTexture(dir, name, [&](int) { return std::array<uint8_t, 4>{r, g, b, a}; });
}

struct Pixel { int r, g, b; };

class MeshRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kitTestSetRunMode(KitRunMode::Offscreen);
    ASSERT_EQ(kitInit(), 0);
  }
  static void TearDownTestSuite() { kitEnd(); }

  void SetUp() override {
    resetWorld(W);
    dir = std::string(POMPORO_BINARY_DIR) + "/tests/stage-render";
    std::filesystem::create_directories(dir);
    assets.texBlock = solidTexture(dir, "block", 255, 0, 0, 255);
    assets.texGlass = solidTexture(dir, "glass", 0, 0, 255, 128);
    for (int i = 0; i < COUNTBLOCK_TEXTURES; ++i) assets.texCountblock[i] = solidTexture(dir, "count-other", 128, 128, 128, 255);
    assets.texCountblock[0] = solidTexture(dir, "count0", 0, 255, 0, 255);
    assets.texCountblock[31] = solidTexture(dir, "count31", 255, 255, 0, 255);
    ASSERT_NE(assets.texBlock, -1);
    setUseZBuffer3D(1);
    setWriteZBuffer3D(1);
    setUseBackCulling(1);

    // Far row z = 3: a block at x = 3, a count block at x = 2, glass at x = 1.
    StageCells c(3, 1, 3);
    c.at(3, 1, 3) = CELL_BLOCK;
    c.at(2, 1, 3) = CELL_COUNTBLOCK;
    c.at(1, 1, 3) = CELL_GLASS;
    buildFromCells(c);
  }

  // Stands in cell (2, 1, 1) looking along +Z and draws the meshes.
  std::vector<uint8_t> render(const char* picture) {
    clearDrawScreen();
    setCameraPositionAndAngle(-400, 200, 200, 0, 0, 0);
    setLightDirection(0, 0, 1);
    drawOpaqueBlockMeshes(W);
    drawGlassMesh(W);
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(kitTestReadPixels(rgba));
    kitTestSaveScreenshot((dir + "/" + picture + ".png").c_str());
    screenFlip();
    return rgba;
  }
  static Pixel at(const std::vector<uint8_t>& rgba, int x, int y) {
    size_t i = (static_cast<size_t>(y) * SCREEN_W + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }

  std::string dir;
};

}  // namespace

TEST_F(MeshRenderTest, GridXGrowsToTheLeftAndCountBlocksFollowTheSwitch) {
  W.switchState = 1;
  std::vector<uint8_t> up = render("switch-up");
  Pixel left = at(up, 100, 300), middle = at(up, 400, 300), right = at(up, 700, 300);
  // The block (x = 3) on the left, red.
  EXPECT_GT(left.r, 100);
  EXPECT_LT(left.g + left.b, 40);
  // No count block while the switch is up.
  EXPECT_LT(middle.r + middle.g + middle.b, 30);
  // The glass (x = 1) on the right: blue, blended over the black behind it.
  EXPECT_GT(right.b, 30);
  EXPECT_LT(right.b, 200);
  EXPECT_LT(right.r + right.g, 30);

  W.switchState = 2;
  W.switchTimer = 1919;
  Pixel last = at(render("count-31"), 400, 300);
  EXPECT_GT(last.r, 100);
  EXPECT_GT(last.g, 100);
  EXPECT_LT(last.b, 30);

  W.switchTimer = 59;
  Pixel first = at(render("count-0"), 400, 300);
  EXPECT_GT(first.g, 100);
  EXPECT_LT(first.r + first.b, 30);

  W.switchTimer = 60;   // one whole second left: texture 1
  Pixel second = at(render("count-1"), 400, 300);
  EXPECT_NEAR(second.r, second.g, 10);
  EXPECT_NEAR(second.g, second.b, 10);
  EXPECT_GT(second.r, 50);
}

// A stage whose meshes outgrow the window the builder streams through: the
// buffers hold every face, in build order, exactly as a whole build gives
// them, and they are stored packed.
TEST_F(MeshRenderTest, LargeStagesStreamWholeIntoTheirBuffers) {
  StageCells big(32, 16, 32);
  for (int y = 1; y <= 16; ++y)
    for (int z = 1; z <= 32; ++z)
      for (int x = 1; x <= 32; ++x) big.at(x, y, z) = (x + y + z) % 3 ? ((x + z) % 2 ? CELL_BLOCK : CELL_COUNTBLOCK) : CELL_GLASS;
  buildFromCells(big);

  StageMesh* meshes[3] = {&W.blockMesh, &W.glassMesh, &W.countblockMesh};
  std::vector<KitVertex> streamed[3];
  for (int m = 0; m < 3; ++m) {
    ASSERT_GT(meshes[m]->vertexCount, 100000) << m;   // several windows each
    streamed[m].resize(static_cast<size_t>(meshes[m]->vertexCount));
    bool packed = false;
    ASSERT_EQ(kitVertexBufferContents(meshes[m]->vertexBuffer, streamed[m].data(), meshes[m]->vertexCount, &packed),
              meshes[m]->vertexCount);
    EXPECT_TRUE(packed) << m;
  }

  // The same faces built whole, without streaming.
  const CellMesh kinds[3] = {CELL_MESH_BLOCK, CELL_MESH_GLASS, CELL_MESH_COUNTBLOCK};
  for (int m = 0; m < 3; ++m) {
    std::vector<MeshVertex> whole;
    blockMeshVertices(W, kinds[m], whole);
    ASSERT_EQ(whole.size(), streamed[m].size()) << m;
    EXPECT_EQ(std::memcmp(streamed[m].data(), whole.data(), whole.size() * sizeof(KitVertex)), 0) << m;
  }
}

// The opaque meshes drawn run by run (what cannot show left out, the rest
// nearest first, in batches the kit hands over as it goes) give exactly the
// picture of the whole meshes drawn in build order: from outside, from
// within the cubes, looking up and down, and from a camera on a chunk's
// boundary plane, where whole sides of chunks are seen edge-on.
TEST_F(MeshRenderTest, RunByRunDrawingGivesThePictureOfTheWholeMesh) {
  // A texture that varies across each face, so that a face drawn where a
  // nearer or farther one belongs shows.
  assets.texBlock = patternTexture(dir, "pattern", [](int i) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>((i * 37) % 256), static_cast<uint8_t>(255 - i * 16),
                                  static_cast<uint8_t>(i * 16), 255};
  });
  ASSERT_NE(assets.texBlock, -1);
  const int SX = 20, SY = 11, SZ = 17;
  StageCells cells(SX, SY, SZ);
  uint32_t seed = 11;
  for (int y = 1; y <= SY; ++y)
    for (int z = 1; z <= SZ; ++z)
      for (int x = 1; x <= SX; ++x) {
        seed = seed * 1103515245u + 12345u;
        static const uint8_t codes[6] = {CELL_EMPTY, CELL_EMPTY, CELL_EMPTY, CELL_BLOCK, CELL_BLOCK, CELL_COUNTBLOCK};
        cells.at(x, y, z) = codes[(seed >> 16) % 6];
      }
  buildFromCells(cells);
  ASSERT_GT(W.blockMesh.vertexCount / 3, 10000);   // more than one batch
  W.switchState = 2;
  W.switchTimer = 1919;
  const int countTexture = assets.texCountblock[31];

  struct Pose { const char* name; float x, y, z, v, h; };
  const Pose poses[] = {
      {"outside", -2100, 1200, -1500, 0.1f, 0.0f},
      {"within", -2000, 1100, 1700, 0.2f, 0.7f},
      {"looking up", -1000, 600, 900, -0.8f, 2.5f},
      {"from above", -2000, 3500, 1700, 1.2f, 0.3f},
      {"on a chunk plane", -1700, 1700, 1500, 0.0f, -1.2f},
      {"from behind", -2100, 1200, 5200, 0.1f, 3.14159f},
  };
  int64_t wholeTriangles = 0, runTriangles = 0;
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.name);
    auto draw = [&](bool runs) {
      clearDrawScreen();
      setCameraPositionAndAngle(p.x, p.y, p.z, p.v, p.h, 0);
      setLightDirection(0.57735027f, -0.57735027f, 0.57735027f);
      kitTestBeginDrawStats();
      if (runs) {
        drawOpaqueBlockMeshes(W);
      } else {
        drawVertexBuffer(W.blockMesh.vertexBuffer, assets.texBlock, 0);
        drawVertexBuffer(W.countblockMesh.vertexBuffer, countTexture, 0);
      }
      (runs ? runTriangles : wholeTriangles) += kitTestEndDrawStats().triangles;
      std::vector<uint8_t> rgba;
      EXPECT_TRUE(kitTestReadPixels(rgba));
      screenFlip();
      return rgba;
    };
    const std::vector<uint8_t> whole = draw(false), runs = draw(true);
    ASSERT_EQ(whole.size(), runs.size());
    size_t differ = 0, lit = 0;
    for (size_t i = 0; i < whole.size(); i += 4) {
      differ += std::memcmp(&whole[i], &runs[i], 3) != 0;
      lit += whole[i] + whole[i + 1] + whole[i + 2] > 0;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(lit, whole.size() / 4 / 10);   // the meshes fill part of the picture at least
  }
  // Runs were left out.
  EXPECT_LT(runTriangles, wholeTriangles * 3 / 4);
}
