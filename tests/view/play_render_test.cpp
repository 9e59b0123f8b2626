// A play frame of a small stage rendered off-screen with the game's Data.bin,
// after the intro: the HUD at its coordinates, the sky above the horizon, the
// wall in front of the camera, the handedness of the grid, glass blended over
// what lies behind it, the count blocks showing their seconds, and the three
// camera pitches. Each picture is also saved as PNG in the build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "test_game_state.h"
#include "assets/catalogue.h"
#include "save/save.h"
#include "stage/cells.h"
#include "stage/mesh.h"
#include "stage/session.h"
#include "stage/world.h"
#include "game/game.h"
#include "stage/clouds.h"
#include "view/view.h"
#include "view/view_support.h"

namespace {

using Image = std::vector<uint8_t>;
using viewtest::Rgb;

constexpr int SX = 5, SY = 3, SZ = 8;

struct Layers {
  bool back = true, objects = true, meshes = true, hud = true;
  std::function<void()> after;   // drawn last, over everything
};

class PlayRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::resetAllState();
    kitTestSetRunMode(KitRunMode::Offscreen);
    ASSERT_EQ(kitInit(), 0);
    const std::string problem = viewtest::loadGameAssets();
    ASSERT_EQ(problem, "");

    buildTestStage(0);
    ASSERT_EQ(W.cakeTable.count, 1);
    seedRand(42u);
    scatterClouds(W);
    S.scene = SCENE_PLAY;
    W.playSource = SOURCE_STORY;
  }

  static void buildTestStage(int facing) {
    // Floor of blocks; a wall across the far end; the player in the middle
    // of the near end (facing +Z in all but the intro test); a glass block
    // with a cake behind it on the right (grid x 2), a key on the left
    // (grid x 5), a count block.
    std::vector<uint8_t> cells(SX * SY * SZ, CELL_EMPTY);
    auto put = [&](int x, int y, int z, uint8_t code) { cells[viewtest::mapCell(x, y, z, SX, SZ)] = code; };
    for (int z = 1; z <= SZ; ++z)
      for (int x = 1; x <= SX; ++x) put(x, 1, z, CELL_BLOCK);
    for (int x = 1; x <= SX; ++x) put(x, 2, SZ, CELL_BLOCK);
    put(3, 2, 2, CELL_START);
    put(2, 2, 5, CELL_GLASS);
    put(2, 2, 7, CELL_CAKE);
    put(5, 2, 6, CELL_KEY_1);
    put(1, 2, 3, CELL_KEYBLOCK_1);
    put(4, 2, 7, CELL_COUNTBLOCK);
    viewtest::buildStage(SX, SY, SZ, 60, facing, u"テストステージ", cells);
  }

  // Runs `frames` frames without drawing them.
  static void skip(int frames) {
    kitTestSetDrawingEnabled(false);
    for (int i = 0; i < frames; ++i) frame(Layers{});
    kitTestSetDrawingEnabled(true);
  }
  // The intro and the fading of the name.
  static void finishIntro() {
    skip(360);
    ASSERT_EQ(W.started, 1);
    ASSERT_EQ(W.titleAlpha, 0);
  }
  void TearDown() override { kitEnd(); }

  // One in-play frame as the game draws it (without the player step and the
  // rules, so that the world holds still between pictures), with layers left
  // out on request. The clock is held, so every picture shows the same time.
  static Image frame(const Layers& l, const char* shot = nullptr) {
    PlayPicture& pic = testGame().picture.play;
    pic.skyX = W.player.posX;
    pic.skyY = W.player.posY;
    pic.skyZ = W.player.posZ;
    pic.cameraBefore = W.camera;
    placePlayerModel(W, pic);
    updateCamera(W);
    if (l.hud) {
      const int16_t left = W.timeLeft;
      const uint8_t sub = W.timeSubFrames;
      Input in;
      gatherInput(in);
      updatePlayStatus(W, S, in, pic);
      if (W.started == 1 && W.titleAlpha == 0) { W.timeLeft = left; W.timeSubFrames = sub; }
    }
    clearDrawScreen();
    placeCamera(pic.cameraBefore);
    if (l.back) drawSky(pic);
    drawPlayerModel(pic);
    placeCamera(W.camera);
    if (l.objects) drawWorldObjects(W);
    if (l.meshes) {
      drawOpaqueBlockMeshes(W);
      drawGlassMesh(W);
    }
    if (l.hud) drawHud(W, S, pic);
    if (l.after) l.after();
    screenFlip();
    Image img;
    if (kitTestRunMode() == KitRunMode::Offscreen) kitTestReadPixels(img);
    if (shot) kitTestSaveScreenshot((viewtest::shotDir() / (std::string(shot) + ".png")).string().c_str());
    return img;
  }
  static Image full(const char* shot = nullptr) { return frame(Layers{}, shot); }

  static Rgb at(const Image& img, int x, int y) {
    const uint8_t* p = &img[(static_cast<size_t>(y) * SCREEN_W + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
  // Pixels that differ between two pictures, and their mean x.
  static int differing(const Image& a, const Image& b, int x0, int y0, int x1, int y1, double* meanX = nullptr) {
    int n = 0;
    double sx = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (!same(at(a, x, y), at(b, x, y))) { ++n; sx += x; }
    if (meanX) *meanX = n ? sx / n : -1;
    return n;
  }
  static void expectSky(const Image& img, const Image& withoutBack, int x, int y) {
    const Rgb p = at(img, x, y);
    EXPECT_FALSE(same(p, at(withoutBack, x, y))) << "the sky backdrop is not drawn at " << x << "," << y;
    EXPECT_GT(p.b, p.r) << "sky at " << x << "," << y << " is not blue";
    EXPECT_GT(p.b, 100) << "sky at " << x << "," << y << " is dark";
  }

  static void settlePitch(float pitch) {
    W.player.camPitch = pitch;
    skip(90);
  }
};

TEST_F(PlayRenderTest, IntroCameraLooksBackAtTheCharacterFromTheSideItFaces) {
  // Frame 101 of the intro: the camera stands 247.5 units in front of the
  // character, on the side it faces, looking back at it.
  for (int facing = 0; facing < 4; ++facing) {
    SCOPED_TRACE(facing);
    buildTestStage(facing);
    skip(100);
    const std::string shot = "play-intro-facing" + std::to_string(facing);
    const Image a = full(shot.c_str());
    const int32_t tobble = assets.mdlTobble;
    assets.mdlTobble = -1;
    const Image noTobble = frame(Layers{});
    assets.mdlTobble = tobble;
    EXPECT_EQ(W.started, 0);
    EXPECT_GT(differing(a, noTobble, 300, 200, 500, 400), 20000) << "the character is not in the middle of the view";
  }
}

TEST_F(PlayRenderTest, HudStandsAtItsCoordinatesOverTheWorld) {
  finishIntro();
  const Image a = full("play-frame");
  Layers refLayers;
  refLayers.hud = false;
  refLayers.after = [] {
    const uint32_t white = getColor(255, 255, 255);
    drawRectGraphF(10, 10, 0, 0, 50, 50, assets.texIcon, 1);
    drawRectGraphF(300, 10, 50, 0, 50, 50, assets.texIcon, 1);
    drawRectGraphF(590, 10, 100, 0, 50, 50, assets.texIcon, 1);
    drawRectGraphF(10, 540, 150, 0, 50, 50, assets.texIcon, 1);
    char clock[16];
    std::snprintf(clock, sizeof(clock), "%02d:%02d", W.timeLeft / 60, W.timeLeft % 60);
    drawString(70, 10, "1", white, assets.fontLarge);
    drawString(360, 10, "0/1", white, assets.fontLarge);
    drawString(650, 10, clock, white, assets.fontLarge);
    drawString(70, 540, "0", white, assets.fontLarge);
  };
  const Image ref = frame(refLayers);
  Layers noHud;
  noHud.hud = false;
  const Image bare = frame(noHud);
  EXPECT_EQ(differing(a, ref, 0, 0, SCREEN_W, SCREEN_H), 0);
  // And the HUD is really there: icons and lettering change the picture.
  for (int x : {10, 300, 590}) EXPECT_GT(differing(a, bare, x, 10, x + 50, 60), 300) << "icon at x " << x;
  EXPECT_GT(differing(a, bare, 10, 540, 60, 590), 300) << "key icon";
  EXPECT_GT(differing(a, bare, 650, 10, 800, 60), 300) << "clock";
}

TEST_F(PlayRenderTest, SkyAboveTheWallAndTheWallInFront) {
  finishIntro();
  const Image a = full();
  Layers l;
  l.back = false;
  const Image noBack = frame(l);
  l = Layers{};
  l.meshes = false;
  const Image noMeshes = frame(l);
  for (int x : {150, 400, 650}) expectSky(a, noBack, x, 100);
  // The wall at the far end, straight ahead, below the horizon of the sky.
  for (int x : {300, 400, 500}) {
    EXPECT_FALSE(same(at(a, x, 220), at(noMeshes, x, 220))) << "no block face at " << x << ",220";
    const Rgb p = at(a, x, 220);
    EXPECT_GT(p.r + p.g + p.b, 150) << "the face toward the camera is lit";
  }
  // The face is textured, not flat.
  int distinct = 0;
  Rgb first = at(a, 300, 200);
  for (int y = 190; y < 240; ++y)
    for (int x = 300; x < 500; ++x) distinct += !same(at(a, x, y), first);
  EXPECT_GT(distinct, 100);
}

TEST_F(PlayRenderTest, GridXGrowsToTheLeftAndGlassShowsWhatLiesBehind) {
  finishIntro();
  const Image a = full();
  W.cakeTable.active[0] = 0;   // an eaten cake is not drawn
  const Image noCake = frame(Layers{});
  W.cakeTable.active[0] = 1;
  double cakeX = 0;
  EXPECT_GT(differing(a, noCake, 0, 0, SCREEN_W, SCREEN_H, &cakeX), 50) << "cake behind the glass is hidden";
  EXPECT_GT(cakeX, 400.0) << "grid x 2 lies right of the player at grid x 3";

  const int32_t glassBuffer = W.glassMesh.vertexBuffer;
  W.glassMesh.vertexBuffer = -1;
  const Image noGlass = frame(Layers{});
  W.glassMesh.vertexBuffer = glassBuffer;
  EXPECT_GT(differing(a, noGlass, 0, 0, SCREEN_W, SCREEN_H), 500) << "glass not drawn";

  W.keyTable.kind[0] = 0;   // a taken key is not drawn
  const Image noKey = frame(Layers{});
  W.keyTable.kind[0] = 1;
  double keyX = 0;
  EXPECT_GT(differing(a, noKey, 0, 0, SCREEN_W, SCREEN_H, &keyX), 50);
  EXPECT_LT(keyX, 400.0) << "grid x 5 lies left of the player at grid x 3";
}

TEST_F(PlayRenderTest, CountBlocksShowTheirSecondsWhileTheSwitchCounts) {
  finishIntro();
  W.switchState = 1;
  const Image up = full();
  W.switchState = 2;
  W.switchTimer = 5 * 60 + 10;   // the sixth second from the end
  const Image six = full("play-countblock-6");
  W.switchTimer = 10;
  const Image one = full("play-countblock-1");
  double x = 0;
  EXPECT_GT(differing(up, six, 0, 0, SCREEN_W, SCREEN_H, &x), 200) << "count block not drawn while counting";
  EXPECT_LT(x, 400.0);
  EXPECT_GT(differing(six, one, 0, 0, SCREEN_W, SCREEN_H), 50) << "the count block's face shows no seconds";
}

TEST_F(PlayRenderTest, ThreeCameraPitches) {
  finishIntro();
  struct Mode { float pitch; const char* shot; };
  for (const Mode m : {Mode{0.125f, "play-pitch-level"}, Mode{0.9f, "play-pitch-down"},
                       Mode{-0.9f, "play-pitch-up"}}) {
    SCOPED_TRACE(m.shot);
    settlePitch(m.pitch);
    EXPECT_NEAR(W.player.camPitchNow, m.pitch, 1e-4);
    const Image a = full(m.shot);
    Layers l;
    l.meshes = false;
    const Image noMeshes = frame(l);
    // The sky is judged without the objects, so that clouds do not hide it.
    l = Layers{};
    l.objects = false;
    const Image noObjects = frame(l);
    l.back = false;
    const Image noObjectsNoBack = frame(l);
    const bool centreIsBlock = !same(at(a, 400, 300), at(noMeshes, 400, 300));
    if (m.pitch > 0.5f) {
      EXPECT_TRUE(centreIsBlock) << "looking down shows the floor";
      EXPECT_GT(differing(a, noMeshes, 0, 80, SCREEN_W, 300), 100000) << "floor across the upper half";
    } else if (m.pitch < 0.0f) {
      EXPECT_FALSE(centreIsBlock) << "looking up shows no block";
      for (int y : {100, 300, 500}) expectSky(noObjects, noObjectsNoBack, 400, y);
      EXPECT_GT(differing(a, noObjects, 0, 0, SCREEN_W, SCREEN_H), 2000) << "no clouds overhead";
    } else {
      EXPECT_TRUE(centreIsBlock) << "level view shows the wall or floor ahead";
      expectSky(noObjects, noObjectsNoBack, 400, 100);
    }
  }
}

}  // namespace
