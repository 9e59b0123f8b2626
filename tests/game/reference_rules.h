// A second, deliberately plain implementation of the collision step and the
// rules step: every grid rule sweeps the whole stage, every enemy meets every
// other enemy and every cake. It is slow and obviously literal; the game's own
// steps must give bit-identical results.
#pragma once

#include "stage/session.h"
#include "stage/world.h"

void referenceCollidePlayerWithBlocks(World& world);
void referenceUpdateRules(World& world, Session& session);
