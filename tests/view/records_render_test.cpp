// What the records add to a rendered play frame, with the game's Data.bin:
// the ghost stands where its track says (and nowhere else in the picture
// changes), and a clear screen shows the time with "NEW RECORD" or the best
// time above the ribbon. Each picture is also saved as PNG in the build tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_game_state.h"
#include "assets/catalogue.h"
#include "game/game.h"
#include "menu/menu.h"
#include "stage/cells.h"
#include "stage/clouds.h"
#include "view/view.h"
#include "view/view_support.h"

namespace {

using Image = std::vector<uint8_t>;
constexpr int SX = 5, SY = 3, SZ = 10;

class RecordsRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::resetAllState();
    kitTestSetRunMode(KitRunMode::Offscreen);
    ASSERT_EQ(kitInit(), 0);
    ASSERT_EQ(viewtest::loadGameAssets(), "");
    std::vector<uint8_t> cells(SX * SY * SZ, CELL_EMPTY);
    for (int z = 1; z <= SZ; ++z)
      for (int x = 1; x <= SX; ++x) cells[viewtest::mapCell(x, 1, z, SX, SZ)] = CELL_BLOCK;
    cells[viewtest::mapCell(3, 2, 2, SX, SZ)] = CELL_START;
    cells[viewtest::mapCell(3, 2, 9, SX, SZ)] = CELL_CAKE;
    viewtest::buildStage(SX, SY, SZ, 60, 0, u"ゴースト", cells);
    seedRand(7u);
    scatterClouds(W);
    S.scene = SCENE_PLAY;
    W.playSource = SOURCE_CUSTOM;
    // Through the intro, drawing nothing.
    kitTestSetDrawingEnabled(false);
    Input none{};
    for (int i = 0; i < 360; ++i) stepPlay(testGame(), none);
    kitTestSetDrawingEnabled(true);
    ASSERT_EQ(W.started, 1);
  }
  void TearDown() override { kitEnd(); }

  static Image shot(const char* name) {
    clearDrawScreen();
    drawPlay(testGame());
    screenFlip();
    Image img;
    kitTestReadPixels(img);
    kitTestSaveScreenshot((viewtest::shotDir() / (std::string(name) + ".png")).string().c_str());
    return img;
  }
  // Pixels that differ inside the box, and their mean x.
  static int differing(const Image& a, const Image& b, int x0, int y0, int x1, int y1, double* meanX = nullptr) {
    int n = 0;
    double sx = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i = (static_cast<size_t>(y) * SCREEN_W + x) * 4;
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
          ++n;
          sx += x;
        }
      }
    if (meanX) *meanX = n ? sx / n : -1;
    return n;
  }
};

TEST_F(RecordsRenderTest, GhostStandsWhereItsTrackSays) {
  RunState& r = testGame().run;
  r.clockFrames = 2;
  r.ghost.frames = 2;
  // Frame 1 of the track (the run's second frame of play): two cells ahead,
  // then one cell to the player's left (grid x grows to the left).
  const float px = W.player.posX, py = W.player.posY, pz = W.player.posZ;
  r.ghost.x[1] = px;
  r.ghost.y[1] = py;
  r.ghost.z[1] = pz + 600.0f;
  r.ghost.yaw[1] = 0.0f;
  r.ghostOn = 0;
  const Image off = shot("records-ghost-off");
  r.ghostOn = 1;
  const Image ahead = shot("records-ghost-ahead");
  double meanX = 0;
  const int changed = differing(off, ahead, 0, 0, SCREEN_W, SCREEN_H, &meanX);
  EXPECT_GT(changed, 200);
  EXPECT_NEAR(meanX, 400.0, 40.0);   // straight ahead
  r.ghost.x[1] = px + 200.0f;          // world +X: the right of the screen
  const Image right = shot("records-ghost-right");
  differing(off, right, 0, 0, SCREEN_W, SCREEN_H, &meanX);
  EXPECT_GT(meanX, 450.0);
  // The ghost is the best run's alone: the world and the player are not moved.
  EXPECT_EQ(W.player.posX, px);
  EXPECT_EQ(W.player.posZ, pz);
}

TEST_F(RecordsRenderTest, ClearScreenShowsTheTimeAndTheRecord) {
  RunState& r = testGame().run;
  W.stageCleared = CLEAR_DONE;
  Input none{};
  stepPlay(testGame(), none);
  ASSERT_EQ(testGame().picture.play.cleared, RESULT_ANOTHER);
  r.clearShown = CLEAR_TIME_NONE;
  const Image plain = shot("records-clear-plain");
  r.clearShown = CLEAR_TIME_RECORD;
  r.clearFrames = 1234;
  r.keepsRecords = 1;
  const Image record = shot("records-clear-new-record");
  r.clearShown = CLEAR_TIME_SHOWN;
  r.clearBest = 1000;
  const Image slower = shot("records-clear-best-kept");
  // The two lines stand above the ribbon (y 66..140) and nothing of the
  // clear screen below it changes but the hint in the bottom right.
  EXPECT_GT(differing(plain, record, 0, 66, SCREEN_W, 102), 300);
  EXPECT_GT(differing(plain, record, 0, 104, SCREEN_W, 140), 300);
  EXPECT_GT(differing(record, slower, 0, 104, SCREEN_W, 140), 300);
  EXPECT_EQ(differing(record, slower, 0, 66, SCREEN_W, 102), 0);
  EXPECT_EQ(differing(plain, record, 0, 142, SCREEN_W, 530), 0);
}

TEST_F(RecordsRenderTest, StageSelectShowsTheBestTimeBetweenItsLines) {
  RunState& r = testGame().run;
  S.scene = SCENE_STAGE_SELECT;
  S.selectedStage = 2;
  auto select = [&](const char* name) {
    clearDrawScreen();
    drawFrontEnd(S, SCENE_STAGE_SELECT);
    drawStageSelectRecords(testGame());
    screenFlip();
    Image img;
    kitTestReadPixels(img);
    kitTestSaveScreenshot((viewtest::shotDir() / (std::string(name) + ".png")).string().c_str());
    return img;
  };
  r.selectLoadedSlot = S.saveSlot + 1;
  const Image none = select("records-select-none");
  r.selectBest[2] = 3000;
  const Image best = select("records-select-best");
  EXPECT_GT(differing(none, best, 0, 505, SCREEN_W, 529), 200);
  EXPECT_EQ(differing(none, best, 0, 0, SCREEN_W, 505), 0);
  EXPECT_EQ(differing(none, best, 0, 530, SCREEN_W, SCREEN_H), 0);
}

}  // namespace
