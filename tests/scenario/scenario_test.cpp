// Whole stages played through pomporo-sim: one table of cases for each area
// of the simulation (player control, block collision, cakes and clocks, the
// count switch, keys, moving blocks and drifting enemies, patrolling enemies)
// and for the play logic the runner keeps from the presentation (intro,
// clock, pause, result keys, the catcher's pull).
//
// Play starts in frame 300: the intro runs frames 0 to 299 and sets `started`
// at the end of frame 299, so key files start their keys at 300 or later.
// Cell (x, y, z) has its centre at (-200x, 200y, 200z); a player on the start
// cell (x, 2, z) above a floor at layer 1 stands at y 370.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scenario/scenario_support.h"

namespace {

using scenario::Json;
using scenario::Map;
using scenario::SimRun;

constexpr int PLAY = 300;   // first frame in which the player and the rules run

struct Case {
  const char* name;
  std::function<Map()> map;
  std::string keys;
  int frames;
  std::function<void(const SimRun&)> check;
};

void runCases(const char* group, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SimRun run = scenario::play(std::string(group) + "_" + c.name, c.map(), c.keys, c.frames);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.frames.empty()) << run.result;
    c.check(run);
  }
}

// A strip of floor along grid z, three cells wide, with the start cell in its
// middle at z = 2, facing +Z.
Map strip(int length, int height = 3) {
  Map m(3, height, length);
  m.floor(1);
  m.set(2, 2, 2, 1);
  return m;
}

// First frame at or after `from` for which pred holds, or -1.
int firstFrame(const SimRun& r, int from, const std::function<bool(const Json&)>& pred) {
  for (size_t f = static_cast<size_t>(from); f < r.frames.size(); ++f)
    if (pred(r.frames[f])) return static_cast<int>(f);
  return -1;
}

float maxOf(const SimRun& r, int from, const char* member) {
  float m = -1e30f;
  for (size_t f = static_cast<size_t>(from); f < r.frames.size(); ++f) m = std::max(m, r.frames[f][member].f());
  return m;
}

// ---------------------------------------------------------------- player control and motion

TEST(Scenario, PlayerControl) {
  runCases("player", {
      {"speed settles at 5.5", [] { return strip(16); }, "300 up\n", PLAY + 300,
       [](const SimRun& r) {
         const Json& last = r.at(PLAY + 299);
         EXPECT_NEAR(last["wvz"].f(), 5.5f, 1e-4f);   // the speed in use, before friction
         EXPECT_NEAR(last["speed"].f(), 5.225f, 1e-4f);
         EXPECT_NEAR(last["pz"].f() - r.at(PLAY + 298)["pz"].f(), 5.5f, 1e-3f);
       }},
      {"turn rate settles at 0.045", [] { return strip(4); }, "300 left\n", PLAY + 150,
       [](const SimRun& r) {
         EXPECT_NEAR(r.at(PLAY + 149)["yawRate"].f(), -0.0405f, 1e-5f);
         int checked = 0;
         for (int f = PLAY + 120; f < PLAY + 150; ++f) {
           const float d = r.at(f)["yaw"].f() - r.at(f - 1)["yaw"].f();
           if (std::fabs(d) > 1.0f) continue;   // the frame that wraps past -pi
           EXPECT_NEAR(d, -0.045f, 1e-5f) << "frame " << f;
           ++checked;
         }
         EXPECT_GT(checked, 25);
       }},
      {"a jump rises about 632", [] { return strip(4, 6); }, "310 z\n311 -\n", PLAY + 200,
       [](const SimRun& r) {
         EXPECT_EQ(r.at(309)["vy"].f(), 0.0f);
         EXPECT_EQ(r.at(310)["vy"].f(), 15.8f);
         EXPECT_NEAR(maxOf(r, 310, "py") - 370.0f, 632.0f, 0.5f);
         EXPECT_EQ(r.at(PLAY + 199)["py"].f(), 370.0f);   // back on the floor
       }},
      {"Z held through a landing jumps once", [] { return strip(4, 6); }, "310 z\n", PLAY + 400,
       [](const SimRun& r) {
         int jumps = 0;
         for (size_t f = 1; f < r.frames.size(); ++f)
           if (r.frames[f]["vy"].f() > 15.0f && r.frames[f - 1]["vy"].f() < 15.0f) ++jumps;
         EXPECT_EQ(jumps, 1);
         EXPECT_EQ(r.at(PLAY + 399)["py"].f(), 370.0f);
       }},
      {"a heading of exactly pi stays put", [] { Map m = strip(4); m.facing = 1; return m; }, "", PLAY + 100,
       [](const SimRun& r) {
         for (size_t f = 0; f < r.frames.size(); ++f) ASSERT_EQ(r.frames[f]["yaw"].f(), 3.1415927f) << "frame " << f;
       }},
      {"X cycles the camera 1, 2, 0, 1", [] { return strip(4); },
       "310 x\n311 -\n320 x\n321 -\n330 x\n331 -\n340 x\n341 -\n", PLAY + 50,
       [](const SimRun& r) {
         EXPECT_EQ(r.at(309)["camMode"].i(), 0);
         const int frames[] = {310, 320, 330, 340};
         const int modes[] = {1, 2, 0, 1};
         const float pitches[] = {0.9f, -0.9f, 0.125f, 0.9f};
         for (int n = 0; n < 4; ++n) {
           EXPECT_EQ(r.at(frames[n])["camMode"].i(), modes[n]);
           EXPECT_EQ(r.at(frames[n])["camPitch"].f(), pitches[n]);
           EXPECT_EQ(r.at(frames[n] + 5)["camMode"].i(), modes[n]) << "one press, one step";
         }
         // The view eases 15% of the way per frame toward the new tilt.
         const float before = r.at(339)["camPitchNow"].f();
         EXPECT_NEAR(r.at(340)["camPitchNow"].f(), (0.9f - before) * 0.15f + before, 1e-6f);
       }},
      {"up and down together let the speed decay", [] { return strip(12); }, "300 up\n330 up down\n", PLAY + 60,
       [](const SimRun& r) {
         for (int f = 331; f < PLAY + 60; ++f)
           EXPECT_NEAR(r.at(f)["speed"].f(), r.at(f - 1)["speed"].f() * 0.95f, 1e-5f) << "frame " << f;
       }},
      {"walking off the edge falls out", [] { return strip(3, 3); }, "300 up\n", PLAY + 200,
       [](const SimRun& r) {
         const int f = firstFrame(r, PLAY, [](const Json& j) { return j["miss"].i() == 2; });
         ASSERT_GT(f, PLAY);
         EXPECT_LT(r.at(f)["py"].f(), -400.0f);
         EXPECT_GE(r.at(f - 1)["py"].f(), -400.0f);
         EXPECT_EQ(r.at(f)["camPitch"].f(), -1.57f);
         EXPECT_EQ(r.result, "fell");
       }},
  });
}

// In the first frame after walking off a ledge a jump is still accepted (the
// jump test comes before the falling test); from the second frame it is not.
TEST(Scenario, OneFrameToJumpAfterWalkingOffALedge) {
  const Map m = strip(3, 6);
  const SimRun walk = scenario::play("ledge_walk", m, "300 up\n", PLAY + 120);
  ASSERT_EQ(walk.exitCode, 0) << walk.err;
  // The frame in which no top face caught the player any more.
  const int off = firstFrame(walk, PLAY, [](const Json& j) { return j["vy"].f() < 0.0f; });
  ASSERT_GT(off, PLAY);
  EXPECT_EQ(walk.at(off)["airborne"].i(), 0);

  const SimRun first = scenario::play("ledge_first", m,
                                   "300 up\n" + std::to_string(off + 1) + " up z\n", off + 3);
  EXPECT_EQ(first.at(off + 1)["vy"].f(), 15.8f);
  const SimRun second = scenario::play("ledge_second", m,
                                    "300 up\n" + std::to_string(off + 2) + " up z\n", off + 10);
  EXPECT_LT(maxOf(second, off, "vy"), 0.0f);
}

// ---------------------------------------------------------------- block collision

TEST(Scenario, BlockCollision) {
  runCases("collision", {
      {"walking into a wall stops at exactly 180", [] { Map m = strip(8); m.set(2, 2, 6, 2); return m; },
       "300 up\n", PLAY + 200,
       [](const SimRun& r) {
         EXPECT_EQ(maxOf(r, 0, "pz"), 1200.0f - 180.0f);
         EXPECT_EQ(r.at(PLAY + 199)["pz"].f(), 1020.0f);
       }},
      {"a head bump throws the player down at -5", [] { Map m = strip(4, 6); m.set(2, 4, 2, 2); return m; },
       "310 z\n311 -\n", PLAY + 60,
       [](const SimRun& r) {
         const int f = firstFrame(r, 310, [](const Json& j) { return j["vy"].f() == -5.0f; });
         ASSERT_GT(f, 310);
         EXPECT_EQ(r.at(f)["py"].f(), 800.0f - 170.0f);
         EXPECT_LT(maxOf(r, 310, "py"), 650.0f);
       }},
      {"two stacked blocks: landing on the upper one", [] {
         Map m = strip(4, 6);
         m.set(2, 2, 2, 0).set(2, 2, 3, 2).set(2, 3, 3, 2).set(2, 6, 3, 1);
         return m;
       }, "", PLAY + 100,
       [](const SimRun& r) {
         EXPECT_EQ(r.at(PLAY + 99)["py"].f(), 600.0f + 170.0f);
         EXPECT_EQ(r.result, "running");
       }},
      {"the block under an absent count block holds the player", [] {
         Map m = strip(4, 6);
         m.set(2, 2, 2, 0).set(2, 2, 3, 2).set(2, 3, 3, 25).set(2, 6, 3, 1);
         return m;
       }, "", PLAY + 200,
       [](const SimRun& r) {
         EXPECT_EQ(r.result, "running");
         EXPECT_EQ(r.at(PLAY + 199)["py"].f(), 400.0f + 170.0f);
       }},
      {"an empty stage: the player falls straight down", [] { Map m(3, 2, 3); m.set(2, 2, 2, 1); return m; },
       "", PLAY + 100,
       [](const SimRun& r) {
         EXPECT_EQ(r.result, "fell");
         const Json& last = r.frames.back();
         EXPECT_EQ(last["px"].f(), -400.0f);
         EXPECT_EQ(last["pz"].f(), 400.0f);
       }},
      // Two zones: while the player is inside both, the one visited later in
      // grid order (greater layer, then greater z, then greater x) wins.
      {"two timer zones along z: the greater z wins", [] {
         Map m = strip(10);
         m.set(2, 2, 4, 52).set(2, 2, 5, 49).set(3, 2, 10, 24);
         return m;
       }, "300 up\n", PLAY + 250,
       [](const SimRun& r) {
         const int in4 = firstFrame(r, 0, [](const Json& j) { return j["pz"].f() > 600.0f; });
         const int in5 = firstFrame(r, 0, [](const Json& j) { return j["pz"].f() > 800.0f; });
         ASSERT_GT(in4, 0);
         ASSERT_GT(in5, in4);
         EXPECT_EQ(r.at(in4 - 1)["swTimer"].i(), 0);
         EXPECT_EQ(r.at(in4)["swTimer"].i(), 300);
         ASSERT_LT(r.at(in5)["pz"].f(), 1000.0f);   // still inside the first zone
         EXPECT_EQ(r.at(in5)["swTimer"].i(), 120);
         EXPECT_EQ(r.frames.back()["swTimer"].i(), 120);
       }},
      {"two timer zones along x: the greater x wins", [] {
         Map m(7, 3, 3);
         m.floor(1);
         m.set(6, 2, 2, 1).set(4, 2, 2, 52).set(3, 2, 2, 49).set(7, 2, 3, 24);
         m.facing = 3;   // +X, toward smaller grid x
         return m;
       }, "300 up\n", PLAY + 200,
       [](const SimRun& r) {
         const int in4 = firstFrame(r, 0, [](const Json& j) { return j["px"].f() > -1000.0f; });
         const int in3 = firstFrame(r, 0, [](const Json& j) { return j["px"].f() > -800.0f; });
         const int only3 = firstFrame(r, 0, [](const Json& j) { return j["px"].f() >= -600.0f; });
         ASSERT_GT(in4, 0);
         ASSERT_GT(in3, in4);
         ASSERT_GT(only3, in3);
         EXPECT_EQ(r.at(in4)["swTimer"].i(), 300);
         EXPECT_EQ(r.at(in3)["swTimer"].i(), 300);   // both: grid x 4 comes later
         EXPECT_EQ(r.at(only3 - 1)["swTimer"].i(), 300);
         EXPECT_EQ(r.at(only3)["swTimer"].i(), 120);
       }},
  });
}

// ---------------------------------------------------------------- cakes and clocks

TEST(Scenario, CakesAndClocks) {
  runCases("cakes", {
      {"eating the last cake clears the stage", [] { Map m = strip(6); m.set(2, 2, 3, 4).set(2, 2, 5, 4); return m; },
       "300 up\n", PLAY + 150,
       [](const SimRun& r) {
         const int first = firstFrame(r, 0, [](const Json& j) { return j["cakes"].i() == 1; });
         const int both = firstFrame(r, 0, [](const Json& j) { return j["cakes"].i() == 2; });
         ASSERT_GT(first, PLAY);
         ASSERT_GT(both, first);
         EXPECT_GT(r.at(first)["pz"].f(), 600.0f - 150.0f);
         EXPECT_EQ(r.at(first)["cleared"].i(), 0);
         EXPECT_EQ(r.at(both)["cleared"].i(), 1);
         EXPECT_EQ(r.at(both)["cake"][1][4].i(), 0);
         // From the next frame the player stops: no more motion, no more rules.
         EXPECT_EQ(r.at(both + 10)["pz"].f(), r.at(both + 1)["pz"].f());
         EXPECT_EQ(r.result, "cleared");
       }},
      {"a stage without cakes is never cleared", [] { return strip(6); }, "300 up\n", PLAY + 100,
       [](const SimRun& r) {
         EXPECT_EQ(r.frames.back()["cleared"].i(), 0);
         EXPECT_EQ(r.result, "running");
       }},
      {"a clock adds five seconds", [] { Map m = strip(6); m.set(2, 2, 4, 9); return m; }, "300 up\n", PLAY + 100,
       [](const SimRun& r) {
         const int taken = firstFrame(r, 0, [](const Json& j) { return j["clock"][0][4].i() == 0; });
         ASSERT_GT(taken, PLAY);
         EXPECT_EQ(r.at(taken)["timeLeft"].i(), r.at(taken - 1)["timeLeft"].i() + 5);
         EXPECT_GT(r.at(taken)["pz"].f(), 800.0f - 140.0f);
         EXPECT_NEAR(r.at(taken)["clock"][0][3].f(), 0.05f * (taken - PLAY + 1), 1e-4f);
       }},
  });
}

// ---------------------------------------------------------------- count switch and timer zones

// A switch on the floor at (2, 2, 2), the player starting two cells above it,
// falling onto it through the cell (2, 3, 2), which may hold a timer zone.
Map switchStage(uint8_t zone, int length = 4) {
  Map m(3, 5, length);
  m.floor(1);
  m.set(2, 2, 2, 24).set(2, 4, 2, 1);
  if (zone) m.set(2, 3, 2, zone);
  return m;
}

TEST(Scenario, CountSwitch) {
  runCases("switch", {
      {"a 5-second zone counts 300 frames, ticking each second", [] { return switchStage(52); }, "", PLAY + 400,
       [](const SimRun& r) {
         EXPECT_EQ(r.at(0)["swTimer"].i(), 300);   // armed while falling through the zone
         const int press = firstFrame(r, 0, [](const Json& j) { return j["sw"].i() == 2; });
         ASSERT_GT(press, PLAY);
         EXPECT_EQ(r.at(press)["swTimer"].i(), 299);
         EXPECT_EQ(r.at(press)["py"].f(), 500.0f);
         for (int left : {240, 180, 120, 60}) {
           const Json& j = r.at(press + 299 - left);
           EXPECT_EQ(j["swTimer"].i(), left);
           EXPECT_EQ(j["sw"].i(), 2);
         }
         const Json& end = r.at(press + 299);
         EXPECT_EQ(end["swTimer"].i(), 0);
         EXPECT_EQ(end["sw"].i(), 1);   // back up in the frame that reaches 0
         const Json& deep = r.at(press + 200);
         EXPECT_EQ(deep["swSquash"].f(), 0.2f);
         EXPECT_EQ(deep["swTop"].f(), 80.0f);
         EXPECT_EQ(deep["py"].f(), 380.0f);   // the rider sank with the top
       }},
      {"without a zone the switch springs back in the frame of the press", [] { return switchStage(0); }, "", PLAY + 60,
       [](const SimRun& r) {
         const int press = firstFrame(r, 0, [](const Json& j) { return j["swTimer"].i() < 0; });
         ASSERT_GT(press, PLAY);
         const Json& j = r.at(press);
         EXPECT_EQ(j["swTimer"].i(), -1);
         EXPECT_EQ(j["sw"].i(), 1);
         EXPECT_EQ(j["swSquash"].f(), 1.0f);
         EXPECT_EQ(j["swTop"].f(), 200.0f);
         for (size_t f = 0; f < r.frames.size(); ++f) EXPECT_NE(r.frames[f]["sw"].i(), 2) << "frame " << f;
       }},
      {"count blocks carry the player while the switch counts", [] {
         Map m = switchStage(79, 10);
         for (int z = 4; z <= 6; ++z)
           for (int x = 1; x <= 3; ++x) m.set(x, 1, z, 25);
         return m;
       }, "330 up\n", PLAY + 260,
       [](const SimRun& r) {
         EXPECT_EQ(r.result, "running");
         EXPECT_GT(r.frames.back()["pz"].f(), 1400.0f);
         EXPECT_EQ(r.frames.back()["py"].f(), 370.0f);
       }},
      {"count blocks are absent while the switch is up", [] {
         Map m = switchStage(0, 10);
         for (int z = 4; z <= 6; ++z)
           for (int x = 1; x <= 3; ++x) m.set(x, 1, z, 25);
         return m;
       }, "330 up\n", PLAY + 300,
       [](const SimRun& r) { EXPECT_EQ(r.result, "fell"); }},
  });
}

// ---------------------------------------------------------------- keys and key blocks

TEST(Scenario, KeysAndKeyBlocks) {
  runCases("keys", {
      {"a closed key block holds the player at 180", [] { Map m = strip(8); m.set(2, 2, 5, 16); return m; },
       "300 up\n", PLAY + 150,
       [](const SimRun& r) {
         EXPECT_EQ(r.frames.back()["pz"].f(), 1000.0f - 180.0f);
         EXPECT_EQ(r.frames.back()["keyblock"][0][3].i(), 1);
       }},
      {"a key of another colour does not open it", [] {
         Map m = strip(8);
         m.set(2, 2, 3, 21).set(2, 2, 5, 16);
         return m;
       }, "300 up\n", PLAY + 150,
       [](const SimRun& r) {
         EXPECT_EQ(r.frames.back()["pz"].f(), 820.0f);
         EXPECT_EQ(r.frames.back()["keys"][1].i(), 1);
         EXPECT_EQ(r.frames.back()["keyblock"][0][3].i(), 1);
       }},
      {"with a key the block opens and lets the player through", [] {
         Map m = strip(8);
         m.set(2, 2, 3, 20).set(2, 2, 5, 16);
         return m;
       }, "300 up\n", PLAY + 200,
       [](const SimRun& r) {
         const int taken = firstFrame(r, 0, [](const Json& j) { return j["keys"][0].i() == 1; });
         const int opened = firstFrame(r, 0, [](const Json& j) { return j["keyblock"][0][3].i() == 0; });
         ASSERT_GT(taken, PLAY);
         ASSERT_GT(opened, taken);
         EXPECT_GT(r.at(taken)["pz"].f(), 600.0f - 140.0f);
         EXPECT_GT(r.at(opened)["pz"].f(), 1000.0f - 200.0f);
         EXPECT_LT(r.at(opened)["pz"].f(), 1000.0f - 180.0f);   // opened before it could hold
         EXPECT_EQ(r.at(opened)["keys"][0].i(), 0);
         EXPECT_GT(r.frames.back()["pz"].f(), 1200.0f);
       }},
      {"falling onto a key block lands at 170 above its centre", [] {
         Map m(3, 5, 3);
         m.floor(1);
         m.set(2, 2, 2, 17).set(2, 5, 2, 1);
         return m;
       }, "", PLAY + 100,
       [](const SimRun& r) {
         EXPECT_EQ(r.frames.back()["py"].f(), 400.0f + 170.0f);
         EXPECT_EQ(r.frames.back()["airborne"].i(), 0);
       }},
  });
}

// ---------------------------------------------------------------- moving blocks and drifting enemies

TEST(Scenario, MovingBlocksAndDriftingEnemies) {
  runCases("movers", {
      // The bounce looks at the position before the move: the block overlaps
      // the barrier for one frame, is then put flush (200 from its centre),
      // turns and moves one step back in the same frame.
      {"a moving block overlaps an obstacle for one frame", [] {
         Map m(5, 2, 5);
         m.floor(1);
         m.set(3, 2, 2, 10).set(1, 2, 2, 33).set(5, 2, 2, 33).set(3, 2, 5, 1);
         return m;
       }, "", PLAY + 200,
       [](const SimRun& r) {
         const int over = firstFrame(r, 0, [](const Json& j) { return j["move"][0][0].f() > -400.0f; });
         ASSERT_GT(over, PLAY);
         EXPECT_EQ(r.at(over)["move"][0][0].f(), -397.0f);
         EXPECT_EQ(r.at(over + 1)["move"][0][0].f(), -403.5f);
         EXPECT_EQ(r.at(over + 1)["move"][0][3].f(), -3.5f);
         const int back = firstFrame(r, over, [](const Json& j) { return j["move"][0][0].f() < -800.0f; });
         ASSERT_GT(back, over);
         EXPECT_EQ(r.at(back + 1)["move"][0][0].f(), -796.5f);
       }},
      {"a rider stays 165 above a block moving up and down at 6.5", [] {
         Map m(3, 6, 5);
         m.floor(1);
         m.set(2, 2, 3, 15).set(2, 3, 3, 1);
         return m;
       }, "", PLAY + 300,
       [](const SimRun& r) {
         bool up = false, down = false;
         for (int f = PLAY; f < PLAY + 300; ++f) {
           const Json& j = r.at(f);
           ASSERT_EQ(j["py"].f(), j["move"][0][1].f() + 165.0f) << "frame " << f;
           ASSERT_EQ(j["airborne"].i(), 0);
           up = up || j["move"][0][4].f() == 6.5f;
           down = down || j["move"][0][4].f() == -6.5f;
         }
         EXPECT_TRUE(up && down);
       }},
      // The block's side contact places the player wherever the block is;
      // the glass's sides catch walking only, so nothing holds the player
      // out of the glass, and the floor under the glass has no top face.
      {"a moving block pushes a standing player into a glass wall", [] {
         Map m(6, 3, 3);
         m.floor(1);
         m.set(1, 2, 2, 3).set(4, 2, 2, 10).set(6, 2, 2, 33).set(2, 2, 2, 1);
         return m;
       }, "", PLAY + 300,
       [](const SimRun& r) {
         const int turn = firstFrame(r, PLAY, [](const Json& j) { return j["move"][0][3].f() < 0.0f; });
         ASSERT_GT(turn, PLAY);
         EXPECT_EQ(r.at(turn - 1)["move"][0][0].f(), -397.5f);   // overlapping the glass by 2.5
         EXPECT_EQ(r.at(turn - 1)["px"].f(), -217.5f);           // 17.5 from the glass's centre
         EXPECT_EQ(r.at(turn + 30)["px"].f(), -217.5f);
         EXPECT_EQ(maxOf(r, PLAY, "wvx"), 0.0f);
         EXPECT_EQ(r.result, "fell");
       }},
      {"a drifting enemy of code 32 stays, tumbles and catches", [] { Map m = strip(6); m.set(2, 2, 5, 32); return m; },
       "300 up\n", PLAY + 200,
       [](const SimRun& r) {
         const int caught = firstFrame(r, 0, [](const Json& j) { return j["miss"].i() == 1; });
         ASSERT_GT(caught, PLAY);
         const Json& e = r.at(caught)["enemy2"][0];
         EXPECT_EQ(e[0].f(), -400.0f);
         EXPECT_EQ(e[1].f(), 400.0f);
         EXPECT_EQ(e[2].f(), 1000.0f);
         EXPECT_EQ(e[9].i(), 3);
         EXPECT_NEAR(r.at(caught - 1)["enemy2"][0][6].f(), 0.03f * (caught - PLAY), 1e-4f);
         const float dz = 1000.0f - r.at(caught)["pz"].f(), dy = 30.0f;
         EXPECT_LT(std::sqrt(dz * dz + dy * dy), 120.0f);
         EXPECT_EQ(r.result, "caught");
       }},
  });
}

// ---------------------------------------------------------------- patrolling enemies

TEST(Scenario, PatrollingEnemies) {
  runCases("enemies", {
      {"a half-turn at a wall takes 100 frames and pi", [] {
         Map m(5, 2, 6);
         m.floor(1);
         m.set(1, 2, 2, 2).set(4, 2, 2, 5).set(4, 2, 6, 1);
         return m;
       }, "", PLAY + 300,
       [](const SimRun& r) {
         const int stop = firstFrame(r, 0, [](const Json& j) { return j["enemy"][0][8].i() == 2; });
         ASSERT_GT(stop, PLAY);
         EXPECT_EQ(r.at(stop)["enemy"][0][0].f(), -380.0f);   // 180 from the wall block's centre
         EXPECT_EQ(r.at(stop + 99)["enemy"][0][8].i(), 2);
         const Json& turned = r.at(stop + 100)["enemy"][0];
         EXPECT_EQ(turned[8].i(), 3);
         EXPECT_NEAR(turned[6].f(), 3.14159265f, 1e-4f);
         EXPECT_EQ(turned[3].f(), -4.0f);
         EXPECT_EQ(r.at(stop + 101)["enemy"][0][0].f(), -384.0f);
         EXPECT_EQ(maxOf(r, 0, "px"), -800.0f);   // the player never moved
       }},
      {"at a barrier an enemy turns without being put back", [] {
         Map m(5, 2, 6);
         m.floor(1);
         m.set(1, 2, 2, 33).set(4, 2, 2, 5).set(4, 2, 6, 1);
         return m;
       }, "", PLAY + 200,
       [](const SimRun& r) {
         const int stop = firstFrame(r, 0, [](const Json& j) { return j["enemy"][0][8].i() == 2; });
         ASSERT_GT(stop, PLAY);
         EXPECT_EQ(r.at(stop)["enemy"][0][0].f(), -348.0f);   // first step closer than 150
       }},
      {"two enemies meeting are pushed apart to 144", [] {
         Map m(8, 2, 6);
         m.floor(1);
         m.set(1, 2, 2, 33).set(3, 2, 2, 5).set(7, 2, 2, 5).set(5, 2, 6, 1);
         return m;
       }, "", PLAY + 300,
       [](const SimRun& r) {
         // The enemy behind walks on until the push turns it.
         const int met = firstFrame(r, PLAY, [](const Json& j) { return j["enemy"][1][8].i() == 2; });
         ASSERT_GT(met, PLAY);
         const Json& j = r.at(met);
         EXPECT_NEAR(std::fabs(j["enemy"][0][0].f() - j["enemy"][1][0].f()), 144.0f, 1e-3f);
         EXPECT_EQ(j["enemy"][0][8].i() % 2, 0);
         EXPECT_EQ(j["enemy"][1][8].i() % 2, 0);
       }},
      {"touching an enemy ends the stage", [] { Map m = strip(10); m.set(2, 2, 6, 6).set(2, 2, 8, 2); return m; },
       "300 up\n", PLAY + 300,
       [](const SimRun& r) {
         const int caught = firstFrame(r, 0, [](const Json& j) { return j["miss"].i() == 1; });
         ASSERT_GT(caught, PLAY);
         EXPECT_EQ(r.at(caught)["enemy"][0][8].i(), 17);
         EXPECT_EQ(r.result, "caught");
       }},
  });
}

// ---------------------------------------------------------------- play logic of the presentation

TEST(Scenario, IntroClockPauseAndResults) {
  runCases("hud", {
      {"the intro ends after 300 frames", [] { return strip(4); }, "", PLAY + 5,
       [](const SimRun& r) {
         EXPECT_EQ(r.at(0)["introDist"].f(), 497.5f);
         EXPECT_EQ(r.at(298)["started"].i(), 0);
         EXPECT_EQ(r.at(299)["started"].i(), 1);
         EXPECT_EQ(r.at(299)["introFrames"].i(), 200);
         EXPECT_EQ(r.at(299)["titleAlpha"].i(), 250);
         EXPECT_EQ(r.at(0)["timeLeft"].i(), 300);
       }},
      {"time runs out after the limit's frames of play", [] { Map m = strip(4); m.timeLimit = 2; return m; }, "",
       PLAY + 200,
       [](const SimRun& r) {
         const int up = firstFrame(r, 0, [](const Json& j) { return j["timeUp"].i() == 1; });
         EXPECT_EQ(up, 299 + 2 * 60);
         EXPECT_EQ(r.at(up)["timeLeft"].i(), 0);
         EXPECT_EQ(r.at(up - 1)["timeLeft"].i(), 0);
         EXPECT_EQ(r.at(up - 2)["timeLeft"].i(), 1);
         EXPECT_EQ(r.result, "timeup");
       }},
      {"Tab pauses and Tab again resumes", [] { return strip(12); }, "300 up\n310 up tab\n311 up\n350 up tab\n351 up\n",
       PLAY + 70,
       [](const SimRun& r) {
         EXPECT_EQ(r.at(309)["paused"].i(), 0);
         EXPECT_EQ(r.at(310)["paused"].i(), 1);
         EXPECT_EQ(r.at(349)["paused"].i(), 1);
         EXPECT_EQ(r.at(350)["paused"].i(), 0);
         EXPECT_EQ(r.at(349)["pz"].f(), r.at(311)["pz"].f());
         EXPECT_EQ(r.at(349)["sub"].i(), r.at(311)["sub"].i());
         EXPECT_GT(r.at(360)["pz"].f(), r.at(350)["pz"].f());
       }},
      {"R on the result screen retries and ends the run", [] { Map m = strip(6); m.set(2, 2, 4, 32); return m; },
       "300 up\n400 r\n", PLAY + 500,
       [](const SimRun& r) {
         EXPECT_EQ(r.framesRun, 401);
         EXPECT_EQ(static_cast<int>(r.frames.size()), 401);
         EXPECT_EQ(r.frames.back()["scene"].i(), 23);   // retry of a custom stage
         EXPECT_EQ(r.result, "caught");
       }},
      // A catcher turns the view toward itself by 2% of the remaining angle a
      // frame, also behind the result screen.
      {"the catcher pulls the heading", [] { Map m = strip(6); m.set(2, 2, 4, 32); return m; }, "300 up\n",
       PLAY + 200,
       [](const SimRun& r) {
         const int caught = firstFrame(r, 0, [](const Json& j) { return j["miss"].i() == 1; });
         ASSERT_GT(caught, PLAY);
         const Json& j = r.at(caught + 20);
         const float prev = r.at(caught + 19)["yaw"].f();
         const float a = static_cast<float>(-std::atan2(static_cast<double>(j["pz"].f() - 800.0f),
                                                        static_cast<double>(j["px"].f() + 400.0f)));
         EXPECT_NEAR(j["yaw"].f(), prev + (a - prev - 1.57f) * 0.02f, 1e-6f);
         EXPECT_NE(j["yaw"].f(), prev);
       }},
  });
}

}  // namespace
