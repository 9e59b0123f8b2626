// The stage map of the pause screen: the stage seen from above, drawn from
// the world's cells. The layer the player stands in and the one below make
// the picture: a cube at the player's height is a wall (or glass, which is
// seen through), one below it a floor, neither a drop. Cakes left, keys and
// enemies are dots, the player an arrow. It only reads the world.
#pragma once

#include <cstdint>

#include "stage/world.h"

constexpr uint8_t MAP_DROP = 0;
constexpr uint8_t MAP_FLOOR = 1;
constexpr uint8_t MAP_WALL = 2;
constexpr uint8_t MAP_GLASS = 3;

struct StageMapPlace {
  int32_t x, y, z;   // grid cell
};

// The player's grid cell: the cell their body is in.
StageMapPlace playerCell(const World& w);
// What the map shows at column (x, z), 1..sizeX and 1..sizeZ, for the
// player standing in layer `layer`.
uint8_t mapColumn(const World& w, int x, int z, int layer);

// The map's opaque panel, and where the columns stand in it: column (x, z)
// is the square of `cell` pixels at (left + (sizeX - x) * cell,
// top + (sizeZ - z) * cell), as grid x grows toward world -X, to the left
// of a map with +Z up.
struct StageMapPanel {
  int x1, y1, x2, y2;   // x2 and y2 just outside
};
constexpr StageMapPanel STAGE_MAP_PANEL{140, 40, 660, 560};
struct StageMapLayout {
  int cell, left, top, sizeX, sizeZ;
};
StageMapLayout stageMapLayout(const World& w);

// The map over the paused stage, on its panel.
void drawStageMap(const World& w);
