// The gameplay simulation: the player's control and motion, its collision
// with the grid blocks, and the rules step (cakes, patrolling enemies, the
// count switch, moving blocks, drifting enemies, key blocks, keys, clocks).
// Each step takes no arguments and works on the world state in place.
#pragma once

void updatePlayer();
void collidePlayerWithBlocks();
void updateRules();
