// Stage loading: reading a built-in map or a custom stage file into the world
// state, and rebuilding the world from it (also for a retry without reading).
//
// Limits decided here (the file formats leave them open):
//  - A stage whose extents lie outside 1..64 (x), 1..32 (y), 1..64 (z), or
//    whose file ends before the bytes its header promises, is a failed load.
//  - An object kind with more than 1024 cells (counting every code that shares
//    its table, e.g. the four patrolling-enemy codes) keeps the first 1024 in
//    scan order; the further cells of that kind are ignored, as if empty
//    (a key block past the limit marks no key colour, a switch past it sets
//    nothing). Cubes have no such limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stage/stage_file.h"
#include "stage/world.h"

// The ways a stage is loaded (the scenes that start or retry a stage use them).
constexpr int32_t LOAD_STORY = 0;      // a built-in map by its number
constexpr int32_t LOAD_CUSTOM = 1;     // a custom stage file chosen in the open-file dialog
constexpr int32_t LOAD_RETRY = 2;      // the last stage read, built again
constexpr int32_t LOAD_SELECTED = 3;   // the built-in map chosen in stage select
constexpr int32_t LOAD_START_FILE = 4; // the custom stage file named on the command line

// Reads built-in map `number` (0-based, clamped to 0..24) and builds the
// world from it, with `source` as its play source. STAGE_READ_OK, or
// STAGE_READ_FAILED when the map cannot be opened or used.
int32_t loadStoryStage(World& w, int32_t number, int32_t source);

// Rebuilds grids, tables, player and meshes from cellData and the kept
// parameters (a retry builds nothing else). Returns 0.
int32_t buildWorld(World& w);

// ---------------------------------------------------------------- reading
// The reading half of a load: reads one stage file through the kit's file
// layer, decodes it in `layout` (STAGE_LAYOUT_MAP or STAGE_LAYOUT_CUSTOM,
// stage_file.h) and takes it into cellData and the stage parameters, after
// clearing what the previous stage left in cellData and cellGrid. It does
// not build the world. A file with a wrong magic changes nothing; a file
// that fails later leaves the stage data empty (extents 0, no cell bytes),
// so that a following buildWorld builds nothing, and keeps the parts read
// whole before the failing one (the time and facing after the header, the
// title after that).

constexpr int32_t STAGE_READ_OK = 0;
constexpr int32_t STAGE_READ_FAILED = -1;      // bad magic, bad extents or a short file
constexpr int32_t STAGE_READ_NOT_OPENED = -2;  // nothing read, nothing changed

int32_t stageReadFile(World& w, const char* path, int32_t layout);
// The same from the file's bytes in memory.
int32_t stageReadBytes(World& w, const uint8_t* bytes, size_t size, int32_t layout);

// The built-in map path of stage number N (1..25), e.g. "Data\Stage\stage7.map".
void stageMapPath(int32_t mapNumber, char* dst, int dstSize);
