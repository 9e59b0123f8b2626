// 2D drawing checked by the pixels of the off-screen picture.
#include "platform_support.h"

namespace {
class Render2D : public KitTest {};

// A 4 x 4 texture in four 2 x 2 quadrants: red, green / blue, half-transparent white.
int quadrantTexture() {
  const Rgba R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 0};
  std::vector<Rgba> px = {R, R, G, G, R, R, G, G, B, B, W, W, B, B, W, W};
  std::string path = fixtureDir() + "quad.dds";
  writeFile(path, ddsArgb(4, 4, px));
  return loadGraph(path.c_str());
}

TEST_F(Render2D, TexturedQuadAtSizeStretchedAndInPart) {
  int g = quadrantTexture();
  ASSERT_NE(g, -1);
  int w = 0, h = 0;
  ASSERT_EQ(getGraphSize(g, &w, &h), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);

  clearDrawScreen();
  drawBox(0, 0, 800, 600, getColor(40, 40, 40), 1);
  drawGraph(10, 10, g, 0);                      // at its size, alpha ignored
  drawExtendGraph(100, 100, 140, 140, g, 1);    // stretched 10 times, alpha used
  drawRectGraphF(200.0f, 50.0f, 2, 0, 2, 2, g, 0);   // the green quadrant only
  Picture p;
  ASSERT_TRUE(p.read());
  savePicture("textured_quad");

  EXPECT_TRUE(colourIs(p.at(10, 10), 255, 0, 0));
  EXPECT_TRUE(colourIs(p.at(13, 10), 0, 255, 0));
  EXPECT_TRUE(colourIs(p.at(10, 13), 0, 0, 255));
  EXPECT_TRUE(colourIs(p.at(13, 13), 255, 255, 255));   // trans 0: drawn opaque
  EXPECT_TRUE(colourIs(p.at(14, 14), 40, 40, 40));      // just outside

  EXPECT_TRUE(colourIs(p.at(105, 105), 255, 0, 0));
  EXPECT_TRUE(colourIs(p.at(135, 105), 0, 255, 0));
  EXPECT_TRUE(colourIs(p.at(105, 135), 0, 0, 255));
  EXPECT_TRUE(colourIs(p.at(135, 135), 40, 40, 40));    // transparent quadrant shows the ground
  EXPECT_TRUE(colourIs(p.at(140, 120), 40, 40, 40));

  EXPECT_TRUE(colourIs(p.at(200, 50), 0, 255, 0));
  EXPECT_TRUE(colourIs(p.at(201, 51), 0, 255, 0));
  EXPECT_TRUE(colourIs(p.at(202, 50), 40, 40, 40));
}

TEST_F(Render2D, BlendModesMixWithClampedOpacity) {
  struct Case {
    int mode, param;
    int r, g, b;
  };
  // Ground (100, 100, 100); the box is (200, 50, 0).
  const Case cases[] = {
      {BLEND_NONE, 0, 200, 50, 0},        // the parameter means nothing without blending
      {BLEND_ALPHA, 128, 150, 75, 50},
      {BLEND_ALPHA, 300, 200, 50, 0},     // clamped to 255
      {BLEND_ALPHA, -20, 100, 100, 100},  // clamped to 0
      {BLEND_ADD, 128, 200, 125, 100},
      {BLEND_ADD, 255, 255, 150, 100},    // saturates
      {BLEND_ADD, 999, 255, 150, 100},
  };
  clearDrawScreen();
  setDrawBlendMode(BLEND_NONE, 0);
  drawBox(0, 0, 800, 600, getColor(100, 100, 100), 1);
  int x = 0;
  for (const Case& c : cases) {
    setDrawBlendMode(c.mode, c.param);
    drawBox(x, 0, x + 50, 50, getColor(200, 50, 0), 1);
    x += 60;
  }
  setDrawBlendMode(BLEND_NONE, 0);
  Picture p;
  ASSERT_TRUE(p.read());
  savePicture("blend_modes");
  x = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(colourIs(p.at(x + 25, 25), c.r, c.g, c.b)) << "mode " << c.mode << " param " << c.param;
    x += 60;
  }
}

TEST_F(Render2D, AlphaBlendMultipliesTextureAlpha) {
  // A texel of alpha 128 drawn with opacity 128 covers a quarter.
  std::string path = fixtureDir() + "half.dds";
  writeFile(path, ddsArgb(1, 1, {{255, 255, 255, 128}}));
  int g = loadGraph(path.c_str());
  ASSERT_NE(g, -1);
  clearDrawScreen();
  setDrawBlendMode(BLEND_ALPHA, 128);
  drawExtendGraph(0, 0, 20, 20, g, 1);
  drawExtendGraph(40, 0, 60, 20, g, 0);   // without transparency: opacity only
  setDrawBlendMode(BLEND_NONE, 255);
  Picture p;
  ASSERT_TRUE(p.read());
  EXPECT_TRUE(colourIs(p.at(10, 10), 64, 64, 64));
  EXPECT_TRUE(colourIs(p.at(50, 10), 128, 128, 128));
}

TEST_F(Render2D, BoxesFillOrFrameTheirHalfOpenRectangle) {
  clearDrawScreen();
  drawBox(10, 10, 20, 20, getColor(255, 255, 0), 1);
  drawBox(50, 10, 30, 30, getColor(0, 255, 255), 0);   // corners given in reverse
  Picture p;
  ASSERT_TRUE(p.read());
  EXPECT_TRUE(colourIs(p.at(10, 10), 255, 255, 0));
  EXPECT_TRUE(colourIs(p.at(19, 19), 255, 255, 0));
  EXPECT_TRUE(colourIs(p.at(20, 20), 0, 0, 0));
  EXPECT_TRUE(colourIs(p.at(30, 10), 0, 255, 255));    // frame
  EXPECT_TRUE(colourIs(p.at(49, 29), 0, 255, 255));
  EXPECT_TRUE(colourIs(p.at(40, 20), 0, 0, 0));        // hollow inside
  EXPECT_TRUE(colourIs(p.at(50, 20), 0, 0, 0));
}

TEST_F(Render2D, BilinearFilteringBlendsNeighbouringTexels) {
  // Two texels, black and white, stretched over 100 pixels.
  std::string path = fixtureDir() + "bw.dds";
  writeFile(path, ddsArgb(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}}));
  int g = loadGraph(path.c_str());
  ASSERT_NE(g, -1);
  clearDrawScreen();
  setBilinearFiltering(0);
  drawExtendGraph(0, 0, 100, 10, g, 0);
  setBilinearFiltering(1);
  drawExtendGraph(0, 20, 100, 30, g, 0);
  Picture p;
  ASSERT_TRUE(p.read());
  EXPECT_TRUE(colourIs(p.at(49, 5), 0, 0, 0));
  EXPECT_TRUE(colourIs(p.at(50, 5), 255, 255, 255));
  Rgba mid = p.at(50, 25);
  EXPECT_GT(mid.r, 60);
  EXPECT_LT(mid.r, 195);
}

TEST_F(Render2D, ClearLeavesBlackAndFlipKeepsThePicture) {
  drawBox(0, 0, 800, 600, getColor(255, 255, 255), 1);
  clearDrawScreen();
  drawBox(0, 0, 10, 10, getColor(9, 8, 7), 1);
  screenFlip();
  Picture p;
  ASSERT_TRUE(p.read());
  EXPECT_TRUE(colourIs(p.at(5, 5), 9, 8, 7, 0));
  EXPECT_TRUE(colourIs(p.at(400, 300), 0, 0, 0, 0));
  EXPECT_EQ(p.at(400, 300).a, 255);
  EXPECT_EQ(kitTestFlipCount(), 1);
}

TEST_F(Render2D, WindowModeSwitchKeepsTextures) {
  int g = quadrantTexture();
  ASSERT_NE(g, -1);
  ASSERT_EQ(isWindowed(), 1);
  // The off-screen driver may refuse full screen; either way nothing is lost.
  int switched = changeWindowMode(0);
  EXPECT_EQ(isWindowed(), switched == 0 ? 0 : 1);
  EXPECT_EQ(changeWindowMode(1), 0);
  EXPECT_EQ(isWindowed(), 1);
  clearDrawScreen();
  drawGraph(0, 0, g, 0);
  Picture p;
  ASSERT_TRUE(p.read());
  EXPECT_TRUE(colourIs(p.at(0, 0), 255, 0, 0));
}
}  // namespace

namespace {
// A texture without its smaller levels draws in 2D exactly as with them, at
// its size, shrunk and stretched: 2D drawing reads the full-size level only.
TEST_F(Render2D, TexturesWithoutMipLevelsDrawTheSame) {
  std::vector<Rgba> px;
  for (int i = 0; i < 64 * 64; i++)
    px.push_back((i / 64 + i % 64) % 2 ? Rgba{255, 255, 255, 255} : Rgba{200, 0, 40, 255});
  const std::string path = fixtureDir() + "check.dds";
  writeFile(path, ddsArgb(64, 64, px));
  std::vector<uint8_t> pictures[2];
  for (int mips = 0; mips < 2; mips++) {
    setGraphMipLevels(mips);
    const int g = loadGraph(path.c_str());
    setGraphMipLevels(1);
    ASSERT_NE(g, -1);
    clearDrawScreen();
    for (int bilinear = 0; bilinear < 2; bilinear++) {
      setBilinearFiltering(bilinear);
      drawGraph(10 + 300 * bilinear, 10, g, 0);
      drawExtendGraph(100 + 300 * bilinear, 10, 108 + 300 * bilinear, 18, g, 0);    // an eighth of its size
      drawExtendGraph(100 + 300 * bilinear, 100, 300 + 300 * bilinear, 300, g, 0);
    }
    setBilinearFiltering(1);
    Picture p;
    ASSERT_TRUE(p.read());
    pictures[mips] = p.px;
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}
}  // namespace
