// The simulation's behaviours that the runner's trace does not show: the
// sounds, the slot counters and the save write on a clear, the heading kept
// at exactly pi, the clock's bonus that cannot wrap, the floor under an open
// count block, a cake count at the top of its range, the exceptional
// order of the block-face clamps, and the patrolling enemies' phases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_game_state.h"
#include "game/collision.h"
#include "game/game.h"
#include "game/game_support.h"
#include "save/save.h"
#include "stage/cells.h"
#include "stage/session.h"
#include "stage/world.h"

namespace {

using gametest::StageCells;

class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    gametest::startClean();
    gametest::loadEffectSounds();
  }
};

// A heading of exactly the float pi (start facing 1) must stay put; compared
// with the double pi it would read as beyond pi and flip sign every frame.
// Past the float pi the overshoot is dropped, not carried over.
TEST_F(Rules, HeadingRangeUsesTheFloatPi) {
  struct Case {
    float yaw, yawRate, expected;
  };
  const Case cases[] = {
      {PI_F, 0.0f, PI_F},
      {-PI_F, 0.0f, -PI_F},
      {PI_F, 0.01f, -PI_F},
      {-PI_F, -0.01f, PI_F},
      {3.0f, 0.1f, 3.1f},
  };
  for (const Case& c : cases) {
    gametest::startClean();
    StageCells s(3, 2, 3);
    s.floor(1);
    s.set(2, 2, 2, 1);
    gametest::buildAndStart(s);
    W.player.yaw = c.yaw;
    W.player.yawRate = c.yawRate;   // added to the heading before this frame's friction
    for (int frame = 0; frame < 3; ++frame) {
      gametest::stepLogic();
      if (frame == 0 || c.yawRate == 0.0f) {
        EXPECT_EQ(W.player.yaw, c.expected) << "from " << c.yaw << " turning " << c.yawRate << ", frame " << frame;
      }
    }
  }
}

TEST_F(Rules, StartFacingBackwardsKeepsItsHeadingFrameAfterFrame) {
  StageCells s(3, 2, 3);
  s.floor(1);
  s.set(2, 2, 2, 1);
  gametest::buildAndStart(s, 300, 1);
  ASSERT_EQ(W.player.yaw, PI_F);
  for (int frame = 0; frame < 120; ++frame) {
    gametest::stepLogic();
    ASSERT_EQ(W.player.yaw, PI_F) << "frame " << frame;
  }
}

// A clock adds 5 seconds, saturating: a 16-bit wrap would end the stage.
TEST_F(Rules, ClockAddsFiveSecondsWithoutWrapping) {
  struct Case {
    int16_t before, after;
  };
  for (const Case c : {Case{0, 5}, Case{100, 105}, Case{32762, 32767}, Case{32765, 32767}, Case{32767, 32767}}) {
    gametest::startClean();
    gametest::loadEffectSounds();
    StageCells s(3, 3, 3);
    s.floor(1);
    s.set(2, 2, 2, 1);
    s.set(2, 2, 3, 9);
    gametest::buildAndStart(s);
    W.timeLeft = c.before;
    W.player.posZ = W.clockTable.z[0] - 100.0f;
    W.player.posY = W.clockTable.y[0];
    updateRules(W, S);
    EXPECT_EQ(W.timeLeft, c.after) << "from " << c.before;
    EXPECT_EQ(W.clockTable.active[0], 0);
    EXPECT_EQ(gametest::takeSounds(), std::vector<std::string>{"sndEat"});
  }
}

// The last cake: eating sound, clear sound, the slot's counters, and the save
// file written whatever the source; story progress stops at 25.
TEST_F(Rules, LastCakeClearsCountsAndSavesTheSlot) {
  struct Case {
    int32_t source;
    int8_t progressBefore, progressAfter;
  };
  const Case cases[] = {
      {SOURCE_STORY, 3, 4},
      {SOURCE_STORY, 24, 25},
      {SOURCE_STORY, 25, 25},
      {SOURCE_CUSTOM, 3, 3},
      {SOURCE_SELECT, 25, 25},
  };
  const std::filesystem::path dir =
      std::filesystem::path(POMPORO_BINARY_DIR) / "tests" / "game_fixtures" / "save_on_clear";
  std::filesystem::create_directories(dir);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const Case& c : cases) {
    gametest::startClean();
    gametest::loadEffectSounds();
    std::filesystem::remove(dir / "save2.dat");
    StageCells s(3, 3, 4);
    s.floor(1);
    s.set(2, 2, 1, 1);
    s.set(2, 2, 2, 4);
    s.set(2, 2, 4, 4);
    gametest::buildAndStart(s);
    W.playSource = c.source;
    S.saveSlot = 1;
    S.slotProgress[1] = c.progressBefore;
    S.slotCakes[1] = 40;
    S.saveOnClear = 1;

    W.player.posX = W.cakeTable.x[0];
    W.player.posY = W.cakeTable.y[0] + 60.0f;
    W.player.posZ = W.cakeTable.z[0];
    updateRules(W, S);
    EXPECT_EQ(W.cakesEaten, 1);
    EXPECT_EQ(W.stageCleared, 0);
    EXPECT_EQ(S.slotCakes[1], 41);
    EXPECT_FALSE(std::filesystem::exists(dir / "save2.dat"));

    W.player.posZ = W.cakeTable.z[1];
    updateRules(W, S);
    EXPECT_EQ(W.stageCleared, 1);
    EXPECT_EQ(S.slotCakes[1], 42);
    EXPECT_EQ(S.slotProgress[1], c.progressAfter) << "source " << c.source;
    // The rules ask for the slot's save; the main loop writes it after the step.
    int writes = 0;
    for (int i = 0; i < S.requests.count; ++i) {
      const Request& r = S.requests.list[i];
      if (r.kind != REQUEST_WRITE_SAVE) continue;
      ++writes;
      EXPECT_EQ(r.target, 1);
      EXPECT_EQ(r.value, SAVE_WRITE);
    }
    EXPECT_EQ(writes, 1) << "source " << c.source;
    EXPECT_FALSE(std::filesystem::exists(dir / "save2.dat"));
    EXPECT_EQ(gametest::takeSounds(), (std::vector<std::string>{"sndEat", "sndEat", "sndStageclear"}));
  }
  gametest::startClean();
  std::filesystem::remove(dir / "save2.dat");
  StageCells s(3, 3, 3);
  s.floor(1);
  s.set(2, 2, 1, 1);
  s.set(2, 2, 2, 4);
  gametest::buildAndStart(s);
  S.saveOnClear = 0;   // the runner's setting
  W.player.posX = W.cakeTable.x[0];
  W.player.posY = W.cakeTable.y[0] + 60.0f;
  W.player.posZ = W.cakeTable.z[0];
  updateRules(W, S);
  EXPECT_EQ(W.stageCleared, 1);
  for (int i = 0; i < S.requests.count; ++i) EXPECT_NE(S.requests.list[i].kind, REQUEST_WRITE_SAVE);
  EXPECT_FALSE(std::filesystem::exists(dir / "save2.dat"));
  ASSERT_EQ(chdir(previous), 0);
}

// The count of a 5-second zone ticks at 240, 180, 120, 60 and 0 frames left
// and springs the switch back on 0; without a zone it springs back at once.
TEST_F(Rules, SwitchCountTicksEachWholeSecond) {
  for (int armed : {300, 0}) {
    gametest::startClean();
    gametest::loadEffectSounds();
    StageCells s(3, 3, 3);
    s.floor(1);
    s.set(2, 2, 1, 1);
    s.set(2, 2, 2, 24);
    gametest::buildAndStart(s);
    W.switchTimer = armed;
    W.player.posX = W.switchTable.x[0];
    W.player.posY = W.switchTable.y[0] + 200.0f - 5.0f;
    W.player.posZ = W.switchTable.z[0];
    W.player.velY = -1.0f;
    updateRules(W, S);
    ASSERT_EQ(gametest::takeSounds()[0], "sndSwitch");
    std::vector<int> ticks;
    int frames = 1;
    if (armed == 0) {
      EXPECT_EQ(W.switchState, 1) << "no zone: back up in the frame of the press";
      EXPECT_EQ(W.switchTimer, -1);
      EXPECT_EQ(W.switchSquash, 1.0f);
      EXPECT_EQ(W.switchTop, 200.0f);
      continue;
    }
    while (W.switchState == 2 && frames < 400) {
      W.player.velY = 0.0f;
      updateRules(W, S);
      ++frames;
      for (const std::string& snd : gametest::takeSounds())
        if (snd == "sndSwitchcount") ticks.push_back(W.switchTimer);
    }
    EXPECT_EQ(ticks, (std::vector<int>{240, 180, 120, 60, 0}));
    EXPECT_EQ(frames, 300);
    EXPECT_EQ(W.switchState, 1);
  }
}

TEST_F(Rules, JumpSoundOncePerPressAndFallSoundOnce) {
  StageCells s(3, 2, 3);
  s.floor(1);
  s.set(2, 2, 2, 1);
  gametest::buildAndStart(s);
  for (int frame = 0; frame < 5; ++frame) gametest::stepLogic();   // land
  gametest::holdKeys("z");
  for (int frame = 0; frame < 200; ++frame) gametest::stepLogic();
  EXPECT_EQ(gametest::takeSounds(), std::vector<std::string>{"sndJump"});

  gametest::holdKeys("");
  W.player.posY = -300.0f;
  W.player.posX = 5000.0f;   // off the floor
  for (int frame = 0; frame < 100; ++frame) gametest::stepLogic();
  EXPECT_EQ(W.missState, 2);
  EXPECT_EQ(W.player.camPitch, -1.57f);
  EXPECT_EQ(gametest::takeSounds(), std::vector<std::string>{"sndFall"});
}

// A block roofed over, open below, walled in on both X sides and open along
// Z stops a rising player at its Z side before the head bump; any other
// pattern bumps the head first, and the bump then hides the side.
TEST_F(Rules, ZSideBeforeHeadBumpOnlyInTheRoofedPattern) {
  struct Case {
    bool xWalls;
    float posY, posZ, velY;
  };
  const Case cases[] = {
      {true, 240.0f, 220.0f, 3.0f},    // stopped at the side, still rising
      {false, 230.0f, 230.0f, -5.0f},  // head bump; the side no longer catches
  };
  for (const Case& c : cases) {
    gametest::startClean();
    StageCells s(3, 3, 3);
    s.set(2, 2, 2, 2);
    s.set(2, 3, 2, 2);
    s.set(1, 2, 2, 2);
    if (c.xWalls) s.set(3, 2, 2, 2);
    s.set(2, 3, 3, 1);
    gametest::buildAndStart(s);
    W.player.posX = -400.0f;
    W.player.posY = 240.0f;
    W.player.posZ = 230.0f;
    W.player.velY = 3.0f;
    W.player.walkVX = 0.0f;
    W.player.walkVZ = 1.0f;
    collidePlayerWithBlocks(W);
    EXPECT_EQ(W.player.posY, c.posY) << "X walls " << c.xWalls;
    EXPECT_EQ(W.player.posZ, c.posZ) << "X walls " << c.xWalls;
    EXPECT_EQ(W.player.velY, c.velY) << "X walls " << c.xWalls;
  }
}

// At a block's top edge the top face wins over the side.
TEST_F(Rules, TopFaceWinsAtAnEdge) {
  StageCells s(3, 3, 3);
  s.set(2, 1, 2, 2);
  s.set(2, 3, 3, 1);
  gametest::buildAndStart(s);
  W.player.posX = -400.0f;
  W.player.posY = 365.0f;   // 5 into the top band
  W.player.posZ = 225.0f;   // 5 into the -Z band
  W.player.velY = -1.0f;
  W.player.walkVZ = 1.0f;
  W.player.walkVX = 0.0f;
  collidePlayerWithBlocks(W);
  EXPECT_EQ(W.player.posY, 370.0f);
  EXPECT_EQ(W.player.posZ, 225.0f);
  EXPECT_EQ(W.player.airborne, 0);
}

// The floor under a count block holds the player while the count blocks are
// away (no switch in the stage, or the switch up); the count block itself
// hides that floor's top face from the neighbour test, since it stays in the
// solid grid. While the switch counts the count block is solid, and the
// floor's top stays covered as before.
TEST_F(Rules, FloorUnderAnOpenCountBlockHoldsThePlayer) {
  struct Case {
    bool withSwitch;
    int32_t state;
    bool held;
  };
  for (const Case& c : {Case{false, 0, true}, Case{true, 1, true}, Case{true, 2, false}}) {
    gametest::startClean();
    StageCells s(3, 3, 3);
    s.floor(1);
    s.set(2, 2, 2, 25);
    s.set(1, 2, 1, 1);
    if (c.withSwitch) s.set(3, 2, 3, 24);
    gametest::buildAndStart(s);
    ASSERT_EQ(W.switchState, c.withSwitch ? 1 : 0);
    W.switchState = c.state;
    W.player.posX = -400.0f;
    W.player.posY = 370.0f;   // standing on the floor, inside the count block's cell
    W.player.posZ = 400.0f;
    W.player.velY = 0.0f;
    W.player.walkVX = W.player.walkVZ = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
      W.player.velY -= 0.2f;   // gravity, as the player step applies it
      W.player.posY += W.player.velY;
      collidePlayerWithBlocks(W);
    }
    if (c.held) {
      EXPECT_EQ(W.player.posY, 370.0f) << "switch state " << c.state;
      EXPECT_EQ(W.player.airborne, 0) << "switch state " << c.state;
    } else {
      EXPECT_LT(W.player.posY, 200.0f) << "switch state " << c.state;
    }
  }
}

// A cake count at the top of its range stays there instead of wrapping.
TEST_F(Rules, CakeCountAtTheTopOfItsRangeStaysThere) {
  StageCells s(3, 3, 4);
  s.floor(1);
  s.set(2, 2, 1, 1);
  s.set(2, 2, 2, 4);
  s.set(2, 2, 4, 4);
  gametest::buildAndStart(s);
  S.saveOnClear = 0;
  S.slotCakes[S.saveSlot] = INT32_MAX;
  W.player.posX = W.cakeTable.x[0];
  W.player.posY = W.cakeTable.y[0] + 60.0f;
  W.player.posZ = W.cakeTable.z[0];
  updateRules(W, S);
  EXPECT_EQ(W.cakesEaten, 1);
  EXPECT_EQ(S.slotCakes[S.saveSlot], INT32_MAX);
}

// The phase table: on each lane an enemy walks toward +, turns half round
// in the frames the bump gave it, walks toward - at the same speed, turns
// back and walks toward + again. Only 1..17 are enemies; a caught one
// neither walks nor turns.
TEST_F(Rules, EnemyPhasesGoRoundTheirLane) {
  for (int32_t start : {ENEMY_SLOW_X_PLUS, ENEMY_SLOW_Z_PLUS, ENEMY_FAST_X_PLUS, ENEMY_FAST_Z_PLUS}) {
    SCOPED_TRACE(start);
    EXPECT_GT(enemyPhase(start).speed, 0.0f);
    int32_t p = start;
    for (int leg = 0; leg < 2; ++leg) {
      const EnemyPhase& walk = enemyPhase(p);
      ASSERT_TRUE(walk.walks && !walk.turns && walk.shown);
      const EnemyPhase& turn = enemyPhase(walk.next);
      ASSERT_TRUE(turn.turns && !turn.walks && turn.shown);
      EXPECT_EQ(turn.alongX, walk.alongX);
      EXPECT_NEAR(turn.turnStep * static_cast<float>(walk.turnFrames), walk.speed > 0 ? PI_F : -PI_F, 1e-5);
      const EnemyPhase& back = enemyPhase(turn.next);
      EXPECT_EQ(back.alongX, walk.alongX);
      EXPECT_EQ(back.speed, -walk.speed);
      EXPECT_EQ(back.turnFrames, walk.turnFrames);
      p = turn.next;
    }
    EXPECT_EQ(p, start);
  }
  for (int32_t p = -2; p <= ENEMY_CAUGHT + 2; ++p) EXPECT_EQ(enemyPhase(p).shown != 0, p >= 1 && p <= 17) << p;
  EXPECT_FALSE(enemyPhase(ENEMY_CAUGHT).walks || enemyPhase(ENEMY_CAUGHT).turns);
}

// In play: an enemy between two walls walks, bumps, turns for as long as
// its phase says and walks back, on each of the four lanes the loader gives.
TEST_F(Rules, EnemiesTurnAboutAtWallsAsTheirPhasesSay) {
  struct Case { uint8_t code; bool alongX; int32_t plus, turnToMinus, minus, turnToPlus; };
  const Case cases[] = {
      {CELL_ENEMY_X, true, ENEMY_SLOW_X_PLUS, ENEMY_SLOW_X_TURN_TO_MINUS, ENEMY_SLOW_X_MINUS, ENEMY_SLOW_X_TURN_TO_PLUS},
      {CELL_ENEMY_Z, false, ENEMY_SLOW_Z_PLUS, ENEMY_SLOW_Z_TURN_TO_MINUS, ENEMY_SLOW_Z_MINUS, ENEMY_SLOW_Z_TURN_TO_PLUS},
      {CELL_ENEMY_FAST_X, true, ENEMY_FAST_X_PLUS, ENEMY_FAST_X_TURN_TO_MINUS, ENEMY_FAST_X_MINUS, ENEMY_FAST_X_TURN_TO_PLUS},
      {CELL_ENEMY_FAST_Z, false, ENEMY_FAST_Z_PLUS, ENEMY_FAST_Z_TURN_TO_MINUS, ENEMY_FAST_Z_MINUS, ENEMY_FAST_Z_TURN_TO_PLUS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    gametest::startClean();
    // A corridor of 7 cells along the lane, walled at both ends; the player
    // stands in a far corner of a wide floor.
    StageCells s(c.alongX ? 7 : 9, 2, c.alongX ? 9 : 7);
    s.floor(1);
    const int n = 7;
    for (int a = 1; a <= n; a += n - 1) {
      if (c.alongX) s.set(a, 2, 1, CELL_BLOCK);
      else s.set(1, 2, a, CELL_BLOCK);
    }
    if (c.alongX) s.set(4, 2, 1, c.code);
    else s.set(1, 2, 4, c.code);
    s.set(c.alongX ? 7 : 9, 2, c.alongX ? 9 : 7, CELL_START);
    gametest::buildAndStart(s);
    ASSERT_EQ(W.enemyTable.count, 1);
    ASSERT_EQ(W.enemyTable.phase[0], c.plus);

    std::vector<int32_t> seen{c.plus};
    std::vector<int> frames{0};
    for (int f = 1; f <= 1200 && seen.size() < 5; ++f) {
      updateRules(W, S);
      const int32_t p = W.enemyTable.phase[0];
      const float lane = c.alongX ? W.enemyTable.vx[0] : W.enemyTable.vz[0];
      if (enemyPhase(p).walks) {
        EXPECT_EQ(lane, enemyPhase(p).speed) << "frame " << f;
      }
      if (p != seen.back()) {
        seen.push_back(p);
        frames.push_back(f);
      }
    }
    ASSERT_EQ(W.missState, 0);
    EXPECT_EQ(seen, (std::vector<int32_t>{c.plus, c.turnToMinus, c.minus, c.turnToPlus, c.plus}));
    ASSERT_EQ(frames.size(), 5u);
    // A wall stops it after the frame's turning step: the turn takes the
    // frames after the bump, as many as the walk it ended says.
    EXPECT_EQ(frames[2] - frames[1], enemyPhase(c.plus).turnFrames);
    EXPECT_EQ(frames[4] - frames[3], enemyPhase(c.minus).turnFrames);
  }
}

}  // namespace
