// pomporo-simbench: the time of one frame's play logic (player step, block
// collision, rules step) on a synthetic 64 x 32 x 64 stage with a floor,
// walls and barriers, 1024 patrolling enemies, 1024 moving blocks and 1024
// drifting enemies, the player walking.
//
// Each measured frame starts from the same state for both forms: the game's
// own steps, then (state restored) the literal whole-grid sweeps of the test
// tree's reference; the two results are compared bit for bit and the run
// goes on from the game's. The literal sweeps take long, so they are timed on
// fewer frames than the game's form.
//
//   pomporo-simbench [FRAMES [LITERAL_FRAMES]]     (defaults 300 and 9)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "game/game.h"
#include "game/reference_rules.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"

namespace {

struct State {
  PlayerState player;
  CakeTable cake;
  EnemyTable enemy;
  ClockTable clock;
  MoveblockTable move;
  KeyblockTable keyblock;
  KeyTable key;
  Enemy2Table enemy2;
  int32_t switchState, switchTimer, missState, stageCleared, cakesEaten, keyCount[4];
  float switchSquash, switchTop;
  int16_t timeLeft;
};

void save(State& s) {
  s.player = player;
  s.cake = cakeTable;
  s.enemy = enemyTable;
  s.clock = clockTable;
  s.move = moveblockTable;
  s.keyblock = keyblockTable;
  s.key = keyTable;
  s.enemy2 = enemy2Table;
  s.switchState = switchState;
  s.switchTimer = switchTimer;
  s.missState = missState;
  s.stageCleared = stageCleared;
  s.cakesEaten = cakesEaten;
  std::memcpy(s.keyCount, keyCount, sizeof keyCount);
  s.switchSquash = switchSquash;
  s.switchTop = switchTop;
  s.timeLeft = timeLeft;
}

void load(const State& s) {
  player = s.player;
  cakeTable = s.cake;
  enemyTable = s.enemy;
  clockTable = s.clock;
  moveblockTable = s.move;
  keyblockTable = s.keyblock;
  keyTable = s.key;
  enemy2Table = s.enemy2;
  switchState = s.switchState;
  switchTimer = s.switchTimer;
  missState = s.missState;
  stageCleared = s.stageCleared;
  cakesEaten = s.cakesEaten;
  std::memcpy(keyCount, s.keyCount, sizeof keyCount);
  switchSquash = s.switchSquash;
  switchTop = s.switchTop;
  timeLeft = s.timeLeft;
}

bool same(const State& a, const State& b) {
#define SAME_FIELD(f) (std::memcmp(&a.f, &b.f, sizeof a.f) == 0)
  return SAME_FIELD(player) && SAME_FIELD(cake) && SAME_FIELD(enemy) && SAME_FIELD(clock) && SAME_FIELD(move) &&
         SAME_FIELD(keyblock) && SAME_FIELD(key) && SAME_FIELD(enemy2) && SAME_FIELD(switchState) &&
         SAME_FIELD(switchTimer) && SAME_FIELD(missState) && SAME_FIELD(stageCleared) && SAME_FIELD(cakesEaten) &&
         SAME_FIELD(keyCount) && SAME_FIELD(switchSquash) && SAME_FIELD(switchTop) && SAME_FIELD(timeLeft);
#undef SAME_FIELD
}

void buildSyntheticStage() {
  constexpr int SX = 64, SY = 32, SZ = 64;
  std::vector<uint8_t> cells(SX * SY * SZ, 0);
  auto at = [&](int x, int y, int z) -> uint8_t& { return cells[static_cast<size_t>((x - 1) + SX * ((z - 1) + SZ * (y - 1)))]; };
  std::mt19937 rng(12345);
  for (int z = 1; z <= SZ; ++z)
    for (int x = 1; x <= SX; ++x) {
      at(x, 1, z) = 2;
      // An outer wall, three layers high, and inner walls every 16 cells
      // with gaps, so that walkers meet blocks from every side.
      const bool edge = x == 1 || x == SX || z == 1 || z == SZ;
      const bool inner = (x % 16 == 0 && z % 8 != 4) || (z % 16 == 0 && x % 8 != 4);
      if (edge || inner)
        for (int y = 2; y <= 4; ++y) at(x, y, z) = 2;
    }
  auto freeCell = [&](int y0, int y1, int& x, int& y, int& z) {
    do {
      x = 2 + static_cast<int>(rng() % (SX - 2));
      z = 2 + static_cast<int>(rng() % (SZ - 2));
      y = y0 + static_cast<int>(rng() % static_cast<unsigned>(y1 - y0 + 1));
    } while (at(x, y, z) != 0);
  };
  int x, y, z;
  for (int n = 0; n < 600; ++n) {   // barriers, the invisible walls for enemies
    freeCell(2, 30, x, y, z);
    at(x, y, z) = 33;
  }
  for (int n = 0; n < 1024; ++n) {
    freeCell(2, 2, x, y, z);
    at(x, y, z) = static_cast<uint8_t>(5 + n % 4);
  }
  for (int n = 0; n < 1024; ++n) {
    freeCell(5, 14, x, y, z);
    at(x, y, z) = static_cast<uint8_t>(10 + n % 6);
  }
  for (int n = 0; n < 1024; ++n) {
    freeCell(15, 30, x, y, z);
    at(x, y, z) = static_cast<uint8_t>(26 + n % 7);
  }
  at(SX / 2 + 2, 2, SZ / 2 + 2) = 1;

  sizeX = SX;
  sizeY = SY;
  sizeZ = SZ;
  timeLimit = 999;
  startFacing = 0;
  std::memcpy(cellData, cells.data(), cells.size());
  cellDataSize = static_cast<int32_t>(cells.size());
  buildWorld();
  started = 1;
}

double millisSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const int literalFrames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const int literalEvery = std::max(1, frames / literalFrames);

  kitTestSetRunMode(KitRunMode::Logic);
  if (kitInit() == -1) return 1;
  saveOnClear = 0;
  buildSyntheticStage();
  std::printf("stage %d x %d x %d: %d patrolling enemies, %d moving blocks, %d drifting enemies\n", sizeX, sizeY,
              sizeZ, enemyTable.count, moveblockTable.count, enemy2Table.count);

  auto before = std::make_unique<State>();
  auto ours = std::make_unique<State>();
  auto literal = std::make_unique<State>();
  std::vector<double> gameMs, literalMs;
  int compared = 0, differing = 0;
  kitTestSetKey(KEY_UP, true);
  for (int f = 0; f < frames; ++f) {
    tickCount = f;
    // Keep the rules running whatever happens to the player.
    missState = stageCleared = timeUp = paused = 0;
    kitTestSetKey(KEY_LEFT, (f / 40) % 3 == 0);
    if (player.posY < -300.0f) {
      player.posX = -6600.0f;
      player.posY = 400.0f;
      player.posZ = 6800.0f;
      player.velY = 0.0f;
    }
    save(*before);

    auto t0 = std::chrono::steady_clock::now();
    updatePlayer();
    collidePlayerWithBlocks();
    updateRules();
    gameMs.push_back(millisSince(t0));
    save(*ours);

    if (f % literalEvery == 0 && static_cast<int>(literalMs.size()) < literalFrames) {
      load(*before);
      t0 = std::chrono::steady_clock::now();
      updatePlayer();
      referenceCollidePlayerWithBlocks();
      referenceUpdateRules();
      literalMs.push_back(millisSince(t0));
      save(*literal);
      ++compared;
      if (!same(*ours, *literal)) ++differing;
      load(*ours);
    }
    kitTestClearPlayedSounds();
  }
  const double g = median(gameMs), l = median(literalMs);
  std::printf("median frame logic: literal sweeps %.3f ms (%zu frames), game's form %.4f ms (%zu frames), "
              "ratio %.0f : 1\n",
              l, literalMs.size(), g, gameMs.size(), g > 0 ? l / g : 0.0);
  std::printf("results compared on %d frames: %s\n", compared, differing ? "DIFFERENT" : "identical");
  kitEnd();
  return differing ? 1 : 0;
}
