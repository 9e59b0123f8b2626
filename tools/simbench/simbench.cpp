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
#include "stage/game_state.h"
#include "stage/world.h"

namespace {

// The whole state a frame may change is the world and the session's save
// counters; both are compared bit for bit.
bool same(const GameState& a, const GameState& b) {
  return std::memcmp(&a.world, &b.world, sizeof a.world) == 0 &&
         std::memcmp(static_cast<const SaveSlots*>(&a.session), static_cast<const SaveSlots*>(&b.session),
                     sizeof(SaveSlots)) == 0;
}

void buildSyntheticStage(World& w) {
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

  w.sizeX = SX;
  w.sizeY = SY;
  w.sizeZ = SZ;
  w.timeLimit = 999;
  w.startFacing = 0;
  std::memcpy(w.cellData, cells.data(), cells.size());
  w.cellDataSize = static_cast<int32_t>(cells.size());
  buildWorld(w);
  w.started = 1;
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
  auto game = std::make_unique<GameState>();
  resetGameState(*game);
  World& w = game->world;
  Session& s = game->session;
  s.saveOnClear = 0;
  buildSyntheticStage(w);
  std::printf("stage %d x %d x %d: %d patrolling enemies, %d moving blocks, %d drifting enemies\n", w.sizeX, w.sizeY,
              w.sizeZ, w.enemyTable.count, w.moveblockTable.count, w.enemy2Table.count);

  auto before = std::make_unique<GameState>();
  auto ours = std::make_unique<GameState>();
  auto literal = std::make_unique<GameState>();
  std::vector<double> gameMs, literalMs;
  int compared = 0, differing = 0;
  kitTestSetKey(KEY_UP, true);
  for (int f = 0; f < frames; ++f) {
    s.tickCount = f;
    // Keep the rules running whatever happens to the player.
    w.missState = w.stageCleared = w.timeUp = w.paused = 0;
    kitTestSetKey(KEY_LEFT, (f / 40) % 3 == 0);
    if (w.player.posY < -300.0f) {
      w.player.posX = -6600.0f;
      w.player.posY = 400.0f;
      w.player.posZ = 6800.0f;
      w.player.velY = 0.0f;
    }
    *before = *game;
    Input in;
    gatherInput(in);

    auto t0 = std::chrono::steady_clock::now();
    updatePlayer(w, s, in);
    collidePlayerWithBlocks(w);
    updateRules(w, s);
    gameMs.push_back(millisSince(t0));
    *ours = *game;

    if (f % literalEvery == 0 && static_cast<int>(literalMs.size()) < literalFrames) {
      *game = *before;
      t0 = std::chrono::steady_clock::now();
      updatePlayer(w, s, in);
      referenceCollidePlayerWithBlocks(w);
      referenceUpdateRules(w, s);
      literalMs.push_back(millisSince(t0));
      *literal = *game;
      ++compared;
      if (!same(*ours, *literal)) ++differing;
      *game = *ours;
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
