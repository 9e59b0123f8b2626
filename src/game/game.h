// The gameplay simulation: the player's control and motion, its collision
// with the grid blocks, and the rules step (cakes, patrolling enemies, the
// count switch, moving blocks, drifting enemies, key blocks, keys, clocks).
// Each step takes no arguments and works on the world state in place.
#pragma once

#include <cstdint>

// The float nearest to pi: the heading range and the headings set from it.
constexpr float PI_F = 3.1415927f;

void updatePlayer();
void collidePlayerWithBlocks();
void updateRules();

// 1: clearing a stage writes the slot's save file, as the game does. Tools
// that must not touch save files (the headless play runner) set it to 0.
extern int32_t saveOnClear;

// Puts this module's globals back to their program-start values.
void resetGameState();
