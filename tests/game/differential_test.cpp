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

#include "game/game.h"
#include "game/game_support.h"
#include "game/reference_rules.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/world.h"

namespace {

using gametest::StageCells;

struct Snapshot {
  PlayerState player;
  CakeTable cake;
  EnemyTable enemy;
  ClockTable clock;
  MoveblockTable move;
  KeyblockTable keyblock;
  KeyTable key;
  SwitchTable sw;
  Enemy2Table enemy2;
  int32_t switchState, switchTimer;
  float switchSquash, switchTop;
  int32_t missState, stageCleared, timeUp, cakesEaten;
  int32_t keyCount[4];
  int16_t timeLeft;
  int32_t slotCakes[3];
  int8_t slotProgress[3];
  std::vector<int> sounds;
};

void capture(Snapshot& s) {
  s.player = player;
  s.cake = cakeTable;
  s.enemy = enemyTable;
  s.clock = clockTable;
  s.move = moveblockTable;
  s.keyblock = keyblockTable;
  s.key = keyTable;
  s.sw = switchTable;
  s.enemy2 = enemy2Table;
  s.switchState = switchState;
  s.switchTimer = switchTimer;
  s.switchSquash = switchSquash;
  s.switchTop = switchTop;
  s.missState = missState;
  s.stageCleared = stageCleared;
  s.timeUp = timeUp;
  s.cakesEaten = cakesEaten;
  std::memcpy(s.keyCount, keyCount, sizeof keyCount);
  s.timeLeft = timeLeft;
  std::memcpy(s.slotCakes, slotCakes, sizeof slotCakes);
  std::memcpy(s.slotProgress, slotProgress, sizeof slotProgress);
  s.sounds.clear();
  for (const KitSoundEvent& e : kitTestPlayedSounds()) s.sounds.push_back(e.sound);
  kitTestClearPlayedSounds();
}

void restore(const Snapshot& s) {
  player = s.player;
  cakeTable = s.cake;
  enemyTable = s.enemy;
  clockTable = s.clock;
  moveblockTable = s.move;
  keyblockTable = s.keyblock;
  keyTable = s.key;
  switchTable = s.sw;
  enemy2Table = s.enemy2;
  switchState = s.switchState;
  switchTimer = s.switchTimer;
  switchSquash = s.switchSquash;
  switchTop = s.switchTop;
  missState = s.missState;
  stageCleared = s.stageCleared;
  timeUp = s.timeUp;
  cakesEaten = s.cakesEaten;
  std::memcpy(keyCount, s.keyCount, sizeof keyCount);
  timeLeft = s.timeLeft;
  std::memcpy(slotCakes, s.slotCakes, sizeof slotCakes);
  std::memcpy(slotProgress, s.slotProgress, sizeof slotProgress);
}

#define SAME(field) \
  if (std::memcmp(&a.field, &b.field, sizeof a.field) != 0) return #field;

// The first field that differs, or an empty string.
std::string firstDifference(const Snapshot& a, const Snapshot& b) {
  SAME(player) SAME(cake) SAME(enemy) SAME(clock) SAME(move) SAME(keyblock) SAME(key) SAME(sw)
  SAME(enemy2) SAME(switchState) SAME(switchTimer) SAME(switchSquash) SAME(switchTop)
  SAME(missState) SAME(stageCleared) SAME(timeUp) SAME(cakesEaten) SAME(keyCount) SAME(timeLeft)
  SAME(slotCakes) SAME(slotProgress)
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
  float x = -200.0f * (1 + static_cast<int>(rng() % sizeX)), y = 200.0f * (2 + static_cast<int>(rng() % sizeY)),
        z = 200.0f * (1 + static_cast<int>(rng() % sizeZ));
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
    for (int j = 2; j <= sizeY; ++j)
      for (int k = 1; k <= sizeZ; ++k)
        for (int i = 1; i <= sizeX; ++i) {
          if (solidGrid[cellIndex(i, j, k)] != 1) continue;
          const int c = cellIndex(i, j, k);
          any.push_back(c);
          if (solidGrid[cellIndex(i, j + 1, k)] && !solidGrid[cellIndex(i, j - 1, k)] &&
              solidGrid[cellIndex(i - 1, j, k)] && solidGrid[cellIndex(i + 1, j, k)] &&
              (!solidGrid[cellIndex(i, j, k - 1)] || !solidGrid[cellIndex(i, j, k + 1)]))
            roofed.push_back(c);
        }
    const std::vector<int>& from = !roofed.empty() && rng() % 4 != 0 ? roofed : any;
    if (!from.empty()) {
      const int c = from[rng() % from.size()];
      const int i = c % GRID_NX, j = (c / GRID_NX) % GRID_NY, k = c / (GRID_NX * GRID_NY);
      std::uniform_real_distribution<float> u(0.0f, 1.0f);
      const bool towardPlusZ = rng() % 2 == 0;
      player.velY = 0.3f + 4.0f * u(rng);
      player.posX = -200.0f * i + (u(rng) - 0.5f) * 340.0f;
      player.posY = 200.0f * j - 168.0f + 16.0f * u(rng) - (player.velY - 0.2f);
      player.posZ = towardPlusZ ? 200.0f * k - 178.0f + 16.0f * u(rng) - 5.5f
                                : 200.0f * k + 162.0f + 16.0f * u(rng) + 5.5f;
      player.yaw = towardPlusZ ? 0.0f : PI_F;
      player.yawRate = 0.0f;
      player.speed = 5.5f / 0.95f;
      return;
    }
  }
  switch (kind(rng)) {
    case 0: pick(enemyTable.x, enemyTable.y, enemyTable.z, enemyTable.count); break;
    case 1: pick(moveblockTable.x, moveblockTable.y, moveblockTable.z, moveblockTable.count); break;
    case 2: pick(keyblockTable.x, keyblockTable.y, keyblockTable.z, keyblockTable.count); break;
    case 3: pick(switchTable.x, switchTable.y, switchTable.z, switchTable.count); break;
    case 4: pick(keyTable.x, keyTable.y, keyTable.z, keyTable.count); break;
    default: break;
  }
  player.posX = x + jitter(rng);
  player.posY = y + jitter(rng) * 0.5f;
  player.posZ = z + jitter(rng);
  player.velY = 0.0f;
}

void runDifferential(uint32_t seed, int sx, int sy, int sz) {
  gametest::startClean();
  gametest::loadEffectSounds();
  std::mt19937 rng(seed);
  const StageCells stage = randomStage(rng, sx, sy, sz);
  gametest::buildAndStart(stage, 5, static_cast<int>(seed % 4));
  playSource = static_cast<int32_t>(seed % 3);
  saveSlot = static_cast<int32_t>(seed % 3);
  slotProgress[saveSlot] = static_cast<int8_t>(23 + seed % 3);
  auto before = std::make_unique<Snapshot>();
  auto ours = std::make_unique<Snapshot>();
  auto literal = std::make_unique<Snapshot>();
  const char* const keyNames[] = {"left", "right", "up", "down", "z", "x"};
  int keyFramesLeft = 0;
  for (int frame = 0; frame < 2000; ++frame) {
    tickCount = frame;
    if (keyFramesLeft-- <= 0) {
      std::string held;
      for (const char* k : keyNames)
        if (rng() % 3 == 0 || (std::strcmp(k, "up") == 0 && rng() % 2 == 0)) held += std::string(k) + " ";
      gametest::holdKeys(held);
      keyFramesLeft = static_cast<int>(rng() % 40);
    }
    // Outcomes would stop the rules; clear them so that every frame compares
    // the rules as well, and bring a fallen player back into the stage.
    missState = stageCleared = timeUp = 0;
    if (frame % 13 == 0 || player.posY < -300.0f) placePlayerRandomly(rng);
    if (switchState != 0 && frame % 211 == 0) {
      switchState = 2;
      switchTimer = static_cast<int32_t>(rng() % 400);
    }
    if (frame % 401 == 0) keyCount[rng() % 4] += 1;
    if (frame % 157 == 0) timeLeft = static_cast<int16_t>(32760 + rng() % 8);

    updatePlayer();
    kitTestClearPlayedSounds();
    capture(*before);

    collidePlayerWithBlocks();
    updateRules();
    capture(*ours);

    restore(*before);
    referenceCollidePlayerWithBlocks();
    referenceUpdateRules();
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
