// Set-up shared by the simulation's tests: clean globals, the kit in its
// logic-only mode, stages built in memory through the game's loader, and
// sound handles whose playing the tests can see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gametest {

// Starts the kit without video or audio (once per process) and puts every
// module's globals back to their program-start values.
void startClean();

// A stage held in memory, cells addressed 1-based as in the grid.
struct StageCells {
  int sx, sy, sz;
  std::vector<uint8_t> cells;   // file order: y outermost, then z, then x
  StageCells(int x, int y, int z) : sx(x), sy(y), sz(z), cells(static_cast<size_t>(x * y * z), 0) {}
  void set(int x, int y, int z, uint8_t code) {
    cells[static_cast<size_t>((x - 1) + sx * ((z - 1) + sz * (y - 1)))] = code;
  }
  void floor(int y, uint8_t code = 2) {
    for (int z = 1; z <= sz; ++z)
      for (int x = 1; x <= sx; ++x) set(x, y, z, code);
  }
};

// Builds the world from the cells with the game's loader (as a retry does),
// then starts play at once: the intro is skipped (started = 1).
void buildAndStart(const StageCells& s, int limit = 300, int facing = 0);

// Loads a silent sound into each effect handle, so that the kit records
// which effects play. Call after startClean.
void loadEffectSounds();
// The effects played since the last call (or since loadEffectSounds), by
// their handle names ("sndJump", ...).
std::vector<std::string> takeSounds();

// Holds exactly the named keys ("left right up down z x tab").
void holdKeys(const std::string& names);

// One frame of play logic in the game's order, without drawing: the player
// step, the collision, and the rules under their usual condition.
void stepLogic();

}  // namespace gametest
