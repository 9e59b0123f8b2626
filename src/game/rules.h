// The sections of the rules step, in the order updateRules runs them, and the
// helpers they share. Each section works on its whole table, entry 0 first.
#pragma once

#include <cstdint>

void rulesCakes();          // 1
void rulesEnemies();        // 2: patrolling enemies
void rulesSwitches();       // 3: switches and the switch count
void rulesMoveblocks();     // 4
void rulesDriftingEnemies();// 5
void rulesKeyblocks();      // 6
void rulesKeys();           // 7
void rulesClocks();         // 8

// Cell codes at which enemies and moving objects turn back. They are read
// from cellGrid, so an opened key block or an idle count block still counts.
inline bool isObstacleCode(uint8_t code) {
  return code == 2 || code == 3 || (code >= 16 && code <= 19) || code == 24 || code == 25 ||
         code == 33;
}

// A patrolling enemy in an odd walking phase starts its half-turn; any other
// phase is left alone.
void turnBack(int e);

// Snaps an object flush against every obstacle cell its cube overlaps, in grid
// order, turning its velocity at each; then turns it at the stage bounds.
void bounceOffObstacles(float& x, float& y, float& z, float& vx, float& vy, float& vz);
void turnAtStageBounds(float x, float y, float z, float& vx, float& vy, float& vz);

// Float distance with the square root taken in double, as every rule measures.
float distance3(float dx, float dy, float dz);
