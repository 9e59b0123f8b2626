// The decorative clouds' scattering over a stage.
#pragma once

#include "stage/world.h"

// Scatters the fifty clouds over the world's stage with the kit's random
// numbers (drawn in a fixed order, so a seeded generator gives the same sky).
void scatterClouds(World& w);
