// The stage solver: searches for the keys that clear a stage in the game's
// own simulation. It plans over the cells where the player can stand (walk,
// jump up, drop, leap a gap, ride a moving block), goes for the nearest cake,
// clock or key it can reach (the count switch when nothing else is in reach),
// steers the player there frame by frame as a person would (the steering
// controller of tools/steer, which pomporo-autopilot drives too), tries a leg again
// after standing a while when an enemy or a block's timing spoils it, and
// proves the result by replaying the keys from the start. When nothing more
// can be reached it goes back and takes the goals in another order.
//
// With POMPORO_SOLVE_VERBOSE set in the environment, every leg tried is
// described on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SolveResult {
  bool cleared = false;
  std::vector<uint32_t> keys;    // keys held in each frame (bits as in pomporo-sim's key files)
  int clearFrame = 0;            // the frame in which the last cake was eaten
  double playSeconds = 0;        // from the end of the intro to the clear
  std::string why;               // when not cleared: what was left and why
  int cakes = 0, cakesEaten = 0; // of the best run
  double searchSeconds = 0;      // wall-clock time the search took
  std::vector<uint8_t> replay;   // the proven run as a game replay (encodeReplay bytes)
};

// Solves the stage file at `path` (a built-in map or a custom stage), started
// as pomporo-sim starts it, within about `seconds` of wall-clock time and
// with the process's resident memory under `memoryMb`; a search stopped by
// either says so in `why` ("out of search time (60 s)", "out of search
// memory (256 MB)"). Needs the kit in its logic-only mode (solveStageFile
// starts it when it is not running).
constexpr size_t SOLVE_MEMORY_MB = 256;
SolveResult solveStageFile(const std::string& path, double seconds, size_t memoryMb = SOLVE_MEMORY_MB);

// The key file of a solved run, which pomporo-sim replays to the same clear.
std::string solveKeyFileText(const SolveResult& r);
