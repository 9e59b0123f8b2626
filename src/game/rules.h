// The sections of the rules step, in the order updateRules runs them, and the
// helpers they share. Each section works on its whole table, entry 0 first.
#pragma once

#include <cstdint>

#include "stage/cells.h"
#include "stage/session.h"
#include "stage/world.h"

void rulesCakes(World& w, Session& s);
void rulesEnemies(World& w, Requests& rq);             // patrolling enemies
void rulesSwitches(World& w, Requests& rq);            // switches and the switch count
void rulesMoveblocks(World& w);
void rulesDriftingEnemies(World& w, int32_t tickCount, Requests& rq);
void rulesKeyblocks(World& w, Requests& rq);
void rulesKeys(World& w, Requests& rq);
void rulesClocks(World& w, Requests& rq);

// Cell codes at which enemies and moving objects turn back. They are read
// from cellGrid, so an opened key block or an idle count block still counts.
inline bool isObstacleCode(uint8_t code) { return cellKind(code).obstacle; }

// A patrolling enemy in an odd walking phase starts its half-turn; any other
// phase is left alone.
void turnBack(EnemyTable& t, int e);

// Snaps an object flush against every obstacle cell its cube overlaps, in grid
// order, turning its velocity at each; then turns it at the stage bounds.
void bounceOffObstacles(const World& w, float& x, float& y, float& z, float& vx, float& vy, float& vz);
void turnAtStageBounds(const World& w, float x, float y, float z, float& vx, float& vy, float& vz);

// Float distance with the square root taken in double, as every rule measures.
float distance3(float dx, float dy, float dz);
