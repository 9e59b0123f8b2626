// The steering controller: which turn key it chooses, when walking is done,
// and, driving the game's own frame of play on a flat stage, that it brings
// the player to rest on a point wherever the point lies, and faces a point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "play_start.h"
#include "stage/cells.h"
#include "stage/stage_file.h"
#include "steer.h"
#include "test_game_state.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Every other field stays zero-initialised, so a case sets only heading, turn rate and speed.
PlayerState player(float yaw, float yawRate = 0, float speed = 0) {
  PlayerState p{};
  p.yaw = yaw;
  p.yawRate = yawRate;
  p.speed = speed;
  return p;
}

TEST(SteerTest, TheTurnKeyAllowsForTheTurnUnderWay) {
  struct Case { const char* what; float yaw, yawRate; double target; uint32_t key; };
  // The dead band lies between 0.02 and 0.023 rad of error. At turn rate 0.02 toward a target 0.1
  // ahead the turn already under way is expected to carry past it, so the key turns back; at 0.01
  // no key is pressed. From yaw 3.1 a target of -3.1 is 0.083 rad away the short way, across pi,
  // so the key turns that way.
  const Case cases[] = {
      {"target to the right", 0.0f, 0.0f, 0.1, SIM_KEY_RIGHT},
      {"target to the left", 0.0f, 0.0f, -0.1, SIM_KEY_LEFT},
      {"inside the dead band", 0.0f, 0.0f, 0.02, 0},
      {"just outside it", 0.0f, 0.0f, 0.023, SIM_KEY_RIGHT},
      {"the turn under way overshoots: steer back", 0.0f, 0.02f, 0.1, SIM_KEY_LEFT},
      {"the turn under way arrives: let go", 0.0f, 0.01f, 0.1, 0},
      {"the short way round, over pi", 3.1f, 0.0f, -3.1, SIM_KEY_RIGHT},
      {"the short way round, under -pi", -3.1f, 0.0f, 3.1, SIM_KEY_LEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(steerToward(player(c.yaw, c.yawRate), c.target), c.key);
  }
  // wrapAngle maps into (-pi, pi]: 3pi/2 comes back as -pi/2, and -pi itself as +pi.
  EXPECT_NEAR(wrapAngle(3 * PI / 2), -PI / 2, 1e-12);
  EXPECT_NEAR(wrapAngle(-PI), PI, 1e-12);
  // Heading 0 faces +z and grows toward +x, so a point 100 along x from the origin lies at pi/2.
  EXPECT_NEAR(headingTo(player(0), 100, 0), PI / 2, 1e-12);
}

TEST(SteerTest, WalkingIsDoneWithinTheToleranceAndAtRestWhenStopping) {
  struct Case { const char* what; float speed; double tx, tz; bool stop; bool done; uint32_t keys; };
  // The player stands at the origin facing +z (heading 0).
  const uint32_t untouched = 0xABCD;
  // With tolerance 20 a point 10 away is reached, but stopping also asks for rest, so at speed 1
  // the player brakes; passing on counts as done at any speed. Behind, 100 away the player backs
  // up, 1000 away it turns first. At speed 6 it coasts toward 100 ahead, at 8 it brakes for 50
  // ahead, and toward 1000 ahead it keeps pressing up.
  const Case cases[] = {
      {"on the point at rest", 0.0f, 10, 0, true, true, untouched},
      {"on the point still moving: brake", 1.0f, 0, 10, true, false, SIM_KEY_DOWN},
      {"passing the point", 1.0f, 10, 0, false, true, untouched},
      {"far ahead", 0.0f, 0, 1000, true, false, SIM_KEY_UP},
      {"far ahead, passing on", 0.0f, 0, 1000, false, false, SIM_KEY_UP},
      {"close behind: step back", 0.0f, 0, -100, true, false, SIM_KEY_DOWN},
      {"far behind: turn round first", 0.0f, 0, -1000, true, false, SIM_KEY_RIGHT},
      {"fast toward a near point: let go and coast", 6.0f, 0, 100, true, false, 0},
      {"faster toward a nearer point: brake", 8.0f, 0, 50, true, false, SIM_KEY_DOWN},
      {"at speed toward a far point: keep going", 6.0f, 0, 1000, true, false, SIM_KEY_UP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t keys = untouched;
    EXPECT_EQ(walkToward(player(0, 0, c.speed), c.tx, c.tz, 20, c.stop, keys), c.done);
    EXPECT_EQ(keys, c.keys);
  }
  struct Jump { bool airborne, heldBefore, can; };
  // A jump is allowed only on the ground and only when the jump key was not held before.
  for (const Jump& j : {Jump{false, false, true}, Jump{false, true, false}, Jump{true, false, false}}) {
    PlayerState p = player(0);
    p.airborne = j.airborne ? 1 : 0;
    EXPECT_EQ(canJump(p, j.heldBefore), j.can);
  }
}

// A flat stage of 15 x 15 cells with the start in the middle, started as
// pomporo-sim starts a stage, and played with the controller's keys.
class SteerPlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kitTestSetRunMode(KitRunMode::Logic);
    ASSERT_EQ(kitInit(), 0);
  }
  static void TearDownTestSuite() { kitEnd(); }
  void SetUp() override {
    StageImage s;
    s.sizeX = s.sizeZ = 15;
    s.sizeY = 3;
    s.timeLimit = 999;
    // Cells take 1-based x, y, z through stageCellOffset; layer y 1 is a solid floor over all 15 x
    // 15.
    s.cells.assign(15 * 3 * 15, CELL_EMPTY);
    for (int z = 1; z <= 15; ++z)
      for (int x = 1; x <= 15; ++x) s.cells[stageCellOffset(s, x, 1, z)] = CELL_BLOCK;
    s.cells[stageCellOffset(s, 8, 2, 8)] = CELL_START;
    s.cells[stageCellOffset(s, 1, 2, 1)] = CELL_CAKE;   // far away: the stage stays in play
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(encodeStage(s, false, bytes, error)) << error;
    // The process id in the name keeps test processes run at once from writing the same file.
    path_ = (std::filesystem::temp_directory_path() / ("pomporo_steer_" + std::to_string(::getpid()) + ".map")).string();
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    resetGameState(testGame());
    ASSERT_TRUE(startSimStage(testGame(), path_.c_str(), STAGE_LAYOUT_MAP));
    // No keys are held while the intro runs; 2000 frames bound the wait for W.started.
    for (int i = 0; i < 2000 && !W.started; ++i) frame(0);
    ASSERT_TRUE(W.started);
  }
  void TearDown() override { std::remove(path_.c_str()); }
  // The keys are held before gatherInput so the input reads them, then stepPlay advances the world
  // and the tick count moves on.
  void frame(uint32_t keys) {
    holdSimKeys(keys);
    Input in;
    gatherInput(in);
    stepPlay(testGame(), in);
    S.tickCount += 1;
  }
  std::string path_;
};

TEST_F(SteerPlayTest, WalksToRestOnAPointWhereverItLies) {
  // Targets are offsets from where the player first stood, and each case starts where the last one
  // left the player, so the last case walks back to the start.
  const double startX = W.player.posX, startZ = W.player.posZ;
  struct Case { const char* what; double dx, dz; };
  const Case cases[] = {
      {"ahead", 0, 1000}, {"to one side", 1000, 0}, {"diagonally behind", -900, -700},
      {"close behind", 0, -90}, {"back at the start", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double tx = startX + c.dx, tz = startZ + c.dz;
    bool there = false;
    int frames = 0;
    // walkToward is asked before each frame and no frame runs once it reports arrival, so the
    // checks see the state it judged; 900 frames bound each walk.
    for (; frames < 900 && !there; ++frames) {
      uint32_t keys = 0;
      there = walkToward(W.player, tx, tz, 30, true, keys);
      if (!there) frame(keys);
    }
    ASSERT_TRUE(there) << frames << " frames";
    EXPECT_LT(std::hypot(W.player.posX - tx, W.player.posZ - tz), 30.0);
    EXPECT_LT(std::fabs(W.player.speed), 0.35f);
    EXPECT_EQ(W.missState, 0);
  }
}

TEST_F(SteerPlayTest, FacesAPointOnTheSpot) {
  const double x = W.player.posX, z = W.player.posZ;
  for (double target : {PI / 2, -PI / 2, PI, 0.3}) {
    SCOPED_TRACE(target);
    // A point 500 away in the direction of target, by headingTo's convention: sin on x, cos on z.
    const double px = x + 500 * std::sin(target), pz = z + 500 * std::cos(target);
    bool facing = false;
    for (int i = 0; i < 600 && !facing; ++i) {
      uint32_t keys = 0;
      facing = faceToward(W.player, headingTo(W.player, px, pz), 0.003, keys);
      // Facing uses turning alone: no forward, back or Z key on any frame.
      EXPECT_EQ(keys & (SIM_KEY_UP | SIM_KEY_DOWN | SIM_KEY_Z), 0u);
      if (!facing) frame(keys);
    }
    ASSERT_TRUE(facing);
    // The yaw ends within 0.03 of the target and the player within 1 unit of where it stood.
    EXPECT_LT(std::fabs(wrapAngle(target - W.player.yaw)), 0.03);
    EXPECT_LT(std::hypot(W.player.posX - x, W.player.posZ - z), 1.0);
  }
}

}  // namespace
