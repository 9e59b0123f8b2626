// The catchers' pull on the player's heading, and the cloud scatter (ranges,
// the order of the random draws, and clouds that survive the loads that do
// not scatter again). Runs the kit logic-only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_game_state.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "app/app.h"
#include "game/game.h"
#include "stage/clouds.h"
#include "view/view_support.h"

namespace {

// Story stage `number` (0-based, as the slot's progress), loaded as the game does.
int32_t loadStory(int number) {
  S.slotProgress[S.saveSlot] = static_cast<int8_t>(number);
  return loadStage(W, S, LOAD_STORY);
}

class CatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::resetAllState();
    kitTestSetRunMode(KitRunMode::Logic);
    ASSERT_EQ(kitInit(), 0);
  }
  void TearDown() override { kitEnd(); }
};

// The heading the catcher at (x, z) pulls toward.
float pullTarget(float x, float z) {
  return -static_cast<float>(std::atan2(static_cast<double>(W.player.posZ - z),
                                        static_cast<double>(W.player.posX - x))) - 1.57f;
}

TEST_F(CatchTest, CatcherPullsTheHeadingTwoPercentPerFrame) {
  // Caught from behind: the enemy stands on -Z while the player faces +Z.
  struct Case { const char* what; bool drifting; int32_t phase; bool pulls; };
  const Case cases[] = {
      {"patrolling catcher", false, 17, true},
      {"patrolling enemy", false, 3, false},
      {"retired enemy", false, 18, false},
      {"drifting catcher", true, 3, true},
      {"drifting enemy", true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetWorld(W);
    W.player.posX = -400.0f;
    W.player.posZ = 600.0f;
    W.player.yaw = 0.0f;
    const float ex = -400.0f, ez = 200.0f;
    if (c.drifting) {
      W.enemy2Table.count = 1;
      W.enemy2Table.x[0] = ex; W.enemy2Table.z[0] = ez; W.enemy2Table.phase[0] = c.phase;
    } else {
      W.enemyTable.count = 1;
      W.enemyTable.x[0] = ex; W.enemyTable.z[0] = ez; W.enemyTable.phase[0] = c.phase;
    }
    const float target = pullTarget(ex, ez);
    for (int i = 0; i < 60; ++i) pullTowardCatchers(W);
    if (!c.pulls) {
      EXPECT_EQ(W.player.yaw, 0.0f);
      continue;
    }
    // About 70% of the way within the first second: 0.98^60 of it remains.
    const double remaining = (W.player.yaw - target) / (0.0 - target);
    EXPECT_NEAR(remaining, std::pow(0.98, 60), 1e-4);
    for (int i = 0; i < 600; ++i) pullTowardCatchers(W);
    EXPECT_NEAR(W.player.yaw, target, 1e-4);
  }
}

TEST_F(CatchTest, PullIsNotWrappedAndMayGoTheLongWayRound) {
  // The catcher stands on +X of a player facing nearly -Z. Its direction is a
  // quarter turn, but the pull's target comes out as -pi - 1.57, so the
  // heading runs down through zero rather than the short way.
  W.player.yaw = 3.0f;
  W.enemyTable.count = 1;
  W.enemyTable.x[0] = 1000.0f;
  W.enemyTable.phase[0] = 17;
  const float target = pullTarget(1000.0f, 0.0f);
  EXPECT_NEAR(target, -3.1415927f - 1.57f, 1e-6);
  pullTowardCatchers(W);
  EXPECT_FLOAT_EQ(W.player.yaw, 3.0f + (target - 3.0f) * 0.02f);
  for (int i = 0; i < 200; ++i) pullTowardCatchers(W);
  EXPECT_LT(W.player.yaw, -3.5f);
}

struct Sizes { int x, y, z; };

void expectCloudsWithin(const Sizes& s) {
  float minX = 1e9f, maxX = -1e9f;
  for (int i = 0; i < CLOUD_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(W.cloudTable.x[i], -400.0f * s.x);
    EXPECT_LE(W.cloudTable.x[i], 200.0f * s.x);
    EXPECT_GE(W.cloudTable.z[i], -200.0f * s.z);
    EXPECT_LE(W.cloudTable.z[i], 400.0f * s.z);
    EXPECT_GE(W.cloudTable.y[i], 200.0f * (s.y + 10));
    EXPECT_LE(W.cloudTable.y[i], 200.0f * (s.y + 10) + 1000.0f);
    EXPECT_GE(W.cloudTable.scaleX[i], 1.2f);
    EXPECT_LE(W.cloudTable.scaleX[i], 10.8f);
    EXPECT_GE(W.cloudTable.scaleZ[i], 1.2f);
    EXPECT_LE(W.cloudTable.scaleZ[i], 10.8f);
    EXPECT_EQ(W.cloudTable.scaleY[i], 2.0f);
    EXPECT_GE(W.cloudTable.turn[i], 0.0f);
    EXPECT_LE(W.cloudTable.turn[i], 1000.0f);
    EXPECT_EQ(W.cloudTable.turn[i], std::floor(W.cloudTable.turn[i]));
    minX = std::min(minX, W.cloudTable.x[i]);
    maxX = std::max(maxX, W.cloudTable.x[i]);
  }
  EXPECT_GT(maxX - minX, 100.0f * s.x);   // spread out, not piled up
}

TEST_F(CatchTest, CloudsLieAroundAndAboveSmallAndLargeStages) {
  for (const Sizes s : {Sizes{1, 1, 1}, Sizes{8, 4, 12}, Sizes{64, 32, 64}}) {
    SCOPED_TRACE(s.x);
    W.sizeX = static_cast<int16_t>(s.x);
    W.sizeY = static_cast<int16_t>(s.y);
    W.sizeZ = static_cast<int16_t>(s.z);
    seedRand(1234u + static_cast<uint32_t>(s.x));
    scatterClouds(W);
    expectCloudsWithin(s);
  }
}

TEST_F(CatchTest, CloudsDrawTheirRandomNumbersInOrder) {
  W.sizeX = 10; W.sizeY = 5; W.sizeZ = 20;
  seedRand(99u);
  scatterClouds(W);
  seedRand(99u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int rx = getRand(6000), rz = getRand(12000), ry = getRand(1000);
    const int sx = getRand(480), sz = getRand(480), turn = getRand(1000);
    EXPECT_EQ(W.cloudTable.x[i], static_cast<float>(-1000 + (rx - 3000)));
    EXPECT_EQ(W.cloudTable.z[i], static_cast<float>(2000 + (rz - 6000)));
    EXPECT_EQ(W.cloudTable.y[i], static_cast<float>(ry + 3000));
    EXPECT_FLOAT_EQ(W.cloudTable.scaleX[i], (sx + 60) * 0.02f);
    EXPECT_FLOAT_EQ(W.cloudTable.scaleZ[i], (sz + 60) * 0.02f);
    EXPECT_EQ(W.cloudTable.turn[i], static_cast<float>(turn));
  }
}

TEST_F(CatchTest, StoryRetryAndNextStageKeepTheClouds) {
  // Two built-in maps of different extents in the program folder.
  const auto dir = viewtest::freshDir("clouds-kept");
  std::vector<uint8_t> small(4 * 2 * 4, 0), large(12 * 3 * 9, 0);
  small[viewtest::mapCell(2, 1, 2, 4, 4)] = 1;
  large[viewtest::mapCell(5, 1, 5, 12, 9)] = 1;
  viewtest::writeStageMap(dir / "Data" / "Stage" / "stage1.map", 4, 2, 4, 60, 0, u"small", small);
  viewtest::writeStageMap(dir / "Data" / "Stage" / "stage2.map", 12, 3, 9, 60, 0, u"large", large);
  kitTestSetProgramFolder(dir.string().c_str());

  ASSERT_EQ(loadStory(0), 0);
  ASSERT_EQ(W.sizeX, 4);
  seedRand(5u);
  scatterClouds(W);
  CloudTable before;
  std::memcpy(&before, &W.cloudTable, sizeof(CloudTable));

  ASSERT_EQ(loadStory(0), 0);   // retry
  EXPECT_EQ(std::memcmp(&before, &W.cloudTable, sizeof(CloudTable)), 0);
  ASSERT_EQ(loadStory(1), 0);   // the next stage, larger
  ASSERT_EQ(W.sizeX, 12);
  EXPECT_EQ(std::memcmp(&before, &W.cloudTable, sizeof(CloudTable)), 0);
  ASSERT_EQ(loadStage(W, S, LOAD_RETRY), 0);
  EXPECT_EQ(std::memcmp(&before, &W.cloudTable, sizeof(CloudTable)), 0);
}

}  // namespace
