// The steering controller: the keys a person would hold to bring the player
// to a point of the stage, read afresh from the player every frame. Turn
// toward the point (allowing for the turn already under way), walk, and to
// stop on it let go or brake in time, stepping back rather than turning
// round when it is close behind. Positions and the tolerance are in world
// units; the keys are pomporo-sim's key bits (keyfile.h).
#pragma once

#include <cstdint>

#include "stage/keyfile.h"
#include "stage/world.h"

// `a` brought into (-pi, pi].
double wrapAngle(double a);

// The heading that looks from the player to world point (x, z).
double headingTo(const PlayerState& p, double x, double z);

// The turn key that brings the heading to `target`: the turn rate fades by
// 0.9 a frame, so what is under way still turns the heading by ten times it.
uint32_t steerToward(const PlayerState& p, double target);

// Keys that walk toward world point (tx, tz); with `stop` the player comes
// to rest on it. True once within `tolerance` (and at rest, when stopping),
// with `keys` then left as they were.
bool walkToward(const PlayerState& p, double tx, double tz, double tolerance, bool stop, uint32_t& keys);

// Keys that turn on the spot toward `target`; true once the heading is
// within 0.03 of it and the turn rate below `rateTolerance`.
bool faceToward(const PlayerState& p, double target, double rateTolerance, uint32_t& keys);

// A jump starts on the ground, and only with Z pressed anew: held from the
// frame before, it does nothing.
bool canJump(const PlayerState& p, bool jumpHeldBefore);
