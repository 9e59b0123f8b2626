// The six face clamps of the player-block collision. Each takes the grid
// indices of one block and pushes the player back onto that face when it has
// just crossed it while moving toward it; they read and write `player` only.
#pragma once

void clampTopFace(int i, int j, int k);
void clampBottomFace(int i, int j, int k);
void clampMinusZFace(int i, int j, int k);
void clampPlusZFace(int i, int j, int k);
void clampPlusXFace(int i, int j, int k);
void clampMinusXFace(int i, int j, int k);

// The clamp calls for one grid cell (its exposed faces, in the collision
// order), and the timer-zone test of one cell; the sweeps run them.
void collideCell(int i, int j, int k);
void timerZoneCell(int i, int j, int k);
