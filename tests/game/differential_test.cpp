// The game's collision and rules steps against the literal whole-grid sweeps
// of reference_rules.cpp: random stages with every cell code mixed in, random
// keys, 2000 frames, and after every frame the whole play state (player, every
// table, switch, counters, slot counters and the sounds played) must be
// bit-for-bit the same.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "test_game_state.h"
#include "game/game.h"
#include "game/game_support.h"
#include "game/reference_rules.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/world.h"

namespace {

using gametest::StageCells;

// The state a frame may change (the world, the session with its save
// counters) and the sounds the frame started.
struct Snapshot {
  GameState state;
  std::vector<int> sounds;
};

void capture(Snapshot& s) {
  carryOutStepRequests();
  s.state = testGame();
  s.sounds.clear();
  for (const KitSoundEvent& e : kitTestPlayedSounds()) s.sounds.push_back(e.sound);
  kitTestClearPlayedSounds();
}

void restore(const Snapshot& s) { testGame() = s.state; }

#define SAME(part, field) \
  if (std::memcmp(&a.state.part.field, &b.state.part.field, sizeof a.state.part.field) != 0) return #field;

// The first field that differs, or an empty string.
std::string firstDifference(const Snapshot& a, const Snapshot& b) {
  SAME(world, player) SAME(world, cakeTable) SAME(world, enemyTable) SAME(world, clockTable)
  SAME(world, moveblockTable) SAME(world, keyblockTable) SAME(world, keyTable) SAME(world, switchTable)
  SAME(world, enemy2Table) SAME(world, switchState) SAME(world, switchTimer) SAME(world, switchSquash)
  SAME(world, switchTop) SAME(world, missState) SAME(world, stageCleared) SAME(world, timeUp)
  SAME(world, cakesEaten) SAME(world, keyCount) SAME(world, timeLeft) SAME(session, slotCakes)
  SAME(session, slotProgress)
  if (std::memcmp(&a.state.world, &b.state.world, sizeof a.state.world) != 0) return "world";
  if (std::memcmp(&a.state.session, &b.state.session, sizeof a.state.session) != 0) return "session";
  if (a.sounds != b.sounds) return "sounds";
  return "";
}

// Every cell code the game knows, a few it does not, weighted so that each
// kind of object appears several times.
StageCells randomStage(std::mt19937& rng, int sx, int sy, int sz) {
  StageCells s(sx, sy, sz);
  std::uniform_int_distribution<int> pct(0, 999);
  std::uniform_int_distribution<int> any(0, 255);
  for (int y = 1; y <= sy; ++y)
    for (int z = 1; z <= sz; ++z)
      for (int x = 1; x <= sx; ++x) {
        const int r = pct(rng);
        uint8_t c = 0;
        if (y == 1) {
          c = r < 850 ? 2 : r < 900 ? 3 : r < 950 ? 25 : 0;
        } else if (r < 100) c = 2;
        else if (r < 120) c = 3;
        else if (r < 160) c = 25;
        else if (r < 190) c = static_cast<uint8_t>(5 + r % 4);             // patrolling enemies
        else if (r < 220) c = static_cast<uint8_t>(26 + r % 7);            // drifting enemies
        else if (r < 250) c = static_cast<uint8_t>(10 + r % 6);            // moving blocks
        else if (r < 280) c = 4;                                           // cakes
        else if (r < 290) c = 9;                                           // clocks
        else if (r < 310) c = static_cast<uint8_t>(16 + r % 4);            // key blocks
        else if (r < 330) c = static_cast<uint8_t>(20 + r % 4);            // keys
        else if (r < 340) c = 24;                                          // switches
        else if (r < 370) c = 33;                                          // barriers
        else if (r < 400) c = static_cast<uint8_t>(48 + r % 32);           // timer zones
        else if (r < 405) c = static_cast<uint8_t>(any(rng) | 0x80);       // unknown codes
        s.set(x, y, z, c);
      }
  // Slabs three cells wide with a roof along their middle and open ends:
  // the pattern in which a rising player meets a Z side before its head.
  for (int n = 0; n < sx * sz / 12; ++n) {
    const int x = 2 + static_cast<int>(rng() % static_cast<unsigned>(sx - 2));
    const int y = 3 + static_cast<int>(rng() % static_cast<unsigned>(sy - 3));
    const int z0 = 1 + static_cast<int>(rng() % static_cast<unsigned>(sz));
    const int len = 1 + static_cast<int>(rng() % 3);
    for (int z = z0; z < z0 + len && z <= sz; ++z) {
      for (int dx = -1; dx <= 1; ++dx) s.set(x + dx, y, z, 2);
      if (y + 1 <= sy) s.set(x, y + 1, z, 2);
    }
  }
  s.set(1 + sx / 2, 2, 1 + sz / 2, 1);
  return s;
}

// Puts the player somewhere in the stage: near a random object half the
// time, so that every kind of contact happens often.
void placePlayerRandomly(std::mt19937& rng) {
  std::uniform_real_distribution<float> jitter(-220.0f, 220.0f);
  std::uniform_int_distribution<int> kind(0, 7);
  float x = -200.0f * (1 + static_cast<int>(rng() % W.sizeX)), y = 200.0f * (2 + static_cast<int>(rng() % W.sizeY)),
        z = 200.0f * (1 + static_cast<int>(rng() % W.sizeZ));
  auto pick = [&](const float* xs, const float* ys, const float* zs, int count) {
    if (count == 0) return;
    const int n = static_cast<int>(rng() % count);
    x = xs[n];
    y = ys[n] + 180.0f;
    z = zs[n];
  };
  if (kind(rng) == 7) {
    // Rising into the underside of a block while walking into one of its Z
    // sides: the head bump and the side clamp compete. Blocks roofed over,
    // walled in along X and open along Z are chosen first.
    std::vector<int> roofed, any;
    for (int j = 2; j <= W.sizeY; ++j)
      for (int k = 1; k <= W.sizeZ; ++k)
        for (int i = 1; i <= W.sizeX; ++i) {
          if (W.solidGrid[cellIndex(i, j, k)] != 1) continue;
          const int c = cellIndex(i, j, k);
          any.push_back(c);
          if (W.solidGrid[cellIndex(i, j + 1, k)] && !W.solidGrid[cellIndex(i, j - 1, k)] &&
              W.solidGrid[cellIndex(i - 1, j, k)] && W.solidGrid[cellIndex(i + 1, j, k)] &&
              (!W.solidGrid[cellIndex(i, j, k - 1)] || !W.solidGrid[cellIndex(i, j, k + 1)]))
            roofed.push_back(c);
        }
    const std::vector<int>& from = !roofed.empty() && rng() % 4 != 0 ? roofed : any;
    if (!from.empty()) {
      const int c = from[rng() % from.size()];
      const int i = c % GRID_NX, j = (c / GRID_NX) % GRID_NY, k = c / (GRID_NX * GRID_NY);
      std::uniform_real_distribution<float> u(0.0f, 1.0f);
      const bool towardPlusZ = rng() % 2 == 0;
      W.player.velY = 0.3f + 4.0f * u(rng);
      W.player.posX = -200.0f * i + (u(rng) - 0.5f) * 340.0f;
      W.player.posY = 200.0f * j - 168.0f + 16.0f * u(rng) - (W.player.velY - 0.2f);
      W.player.posZ = towardPlusZ ? 200.0f * k - 178.0f + 16.0f * u(rng) - 5.5f
                                : 200.0f * k + 162.0f + 16.0f * u(rng) + 5.5f;
      W.player.yaw = towardPlusZ ? 0.0f : PI_F;
      W.player.yawRate = 0.0f;
      W.player.speed = 5.5f / 0.95f;
      return;
    }
  }
  switch (kind(rng)) {
    case 0: pick(W.enemyTable.x, W.enemyTable.y, W.enemyTable.z, W.enemyTable.count); break;
    case 1: pick(W.moveblockTable.x, W.moveblockTable.y, W.moveblockTable.z, W.moveblockTable.count); break;
    case 2: pick(W.keyblockTable.x, W.keyblockTable.y, W.keyblockTable.z, W.keyblockTable.count); break;
    case 3: pick(W.switchTable.x, W.switchTable.y, W.switchTable.z, W.switchTable.count); break;
    case 4: pick(W.keyTable.x, W.keyTable.y, W.keyTable.z, W.keyTable.count); break;
    default: break;
  }
  W.player.posX = x + jitter(rng);
  W.player.posY = y + jitter(rng) * 0.5f;
  W.player.posZ = z + jitter(rng);
  W.player.velY = 0.0f;
}

void runDifferential(uint32_t seed, int sx, int sy, int sz) {
  gametest::startClean();
  gametest::loadEffectSounds();
  std::mt19937 rng(seed);
  const StageCells stage = randomStage(rng, sx, sy, sz);
  gametest::buildAndStart(stage, 5, static_cast<int>(seed % 4));
  W.playSource = static_cast<int32_t>(seed % 3);
  S.saveSlot = static_cast<int32_t>(seed % 3);
  S.slotProgress[S.saveSlot] = static_cast<int8_t>(23 + seed % 3);
  auto before = std::make_unique<Snapshot>();
  auto ours = std::make_unique<Snapshot>();
  auto literal = std::make_unique<Snapshot>();
  const char* const keyNames[] = {"left", "right", "up", "down", "z", "x"};
  int keyFramesLeft = 0;
  for (int frame = 0; frame < 2000; ++frame) {
    S.tickCount = frame;
    if (keyFramesLeft-- <= 0) {
      std::string held;
      for (const char* k : keyNames)
        if (rng() % 3 == 0 || (std::strcmp(k, "up") == 0 && rng() % 2 == 0)) held += std::string(k) + " ";
      gametest::holdKeys(held);
      keyFramesLeft = static_cast<int>(rng() % 40);
    }
    // Outcomes would stop the rules; clear them so that every frame compares
    // the rules as well, and bring a fallen player back into the stage.
    W.missState = W.stageCleared = W.timeUp = 0;
    if (frame % 13 == 0 || W.player.posY < -300.0f) placePlayerRandomly(rng);
    if (W.switchState != 0 && frame % 211 == 0) {
      W.switchState = 2;
      W.switchTimer = static_cast<int32_t>(rng() % 400);
    }
    if (frame % 401 == 0) W.keyCount[rng() % 4] += 1;
    if (frame % 157 == 0) W.timeLeft = static_cast<int16_t>(32760 + rng() % 8);

    Input in;
    gatherInput(in);
    updatePlayer(W, S, in);
    clearRequests(S.requests);
    kitTestClearPlayedSounds();
    capture(*before);

    collidePlayerWithBlocks(W);
    updateRules(W, S);
    capture(*ours);

    restore(*before);
    referenceCollidePlayerWithBlocks(W);
    referenceUpdateRules(W, S);
    capture(*literal);

    const std::string diff = firstDifference(*ours, *literal);
    ASSERT_EQ(diff, "") << "seed " << seed << ", stage " << sx << "x" << sy << "x" << sz
                        << ": the game's steps and the literal sweeps differ in frame " << frame;
    restore(*ours);
  }
}

struct StageSize {
  uint32_t seed;
  int sx, sy, sz;
};

class Differential : public ::testing::TestWithParam<StageSize> {};

TEST_P(Differential, GameStepsMatchLiteralSweepsFrameByFrame) {
  const StageSize p = GetParam();
  runDifferential(p.seed, p.sx, p.sy, p.sz);
}

INSTANTIATE_TEST_SUITE_P(RandomStages, Differential,
                         ::testing::Values(StageSize{1, 6, 4, 6}, StageSize{2, 9, 5, 7},
                                           StageSize{3, 8, 6, 11}, StageSize{4, 16, 8, 16},
                                           StageSize{5, 20, 6, 14}));

}  // namespace
