// The six face clamps of the player-block collision. Each takes the grid
// indices of one block and pushes the player back onto that face when it has
// just crossed it while moving toward it; they read and write the player only.
#pragma once

#include "stage/world.h"

void clampTopFace(PlayerState& p, int i, int j, int k);
void clampBottomFace(PlayerState& p, int i, int j, int k);
void clampMinusZFace(PlayerState& p, int i, int j, int k);
void clampPlusZFace(PlayerState& p, int i, int j, int k);
void clampPlusXFace(PlayerState& p, int i, int j, int k);
void clampMinusXFace(PlayerState& p, int i, int j, int k);

// The clamp calls for one grid cell (its exposed faces, in the collision
// order), and the timer-zone test of one cell; the sweeps run them.
void collideCell(World& w, int i, int j, int k);
void timerZoneCell(World& w, int i, int j, int k);
