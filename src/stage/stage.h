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

#include <cstdint>

constexpr int32_t LOAD_STORY = 0;
constexpr int32_t LOAD_CUSTOM = 1;
constexpr int32_t LOAD_RETRY = 2;
constexpr int32_t LOAD_SELECTED = 3;

// Loads stage `number` (0-based, clamped to 0..24) or the file chosen in the
// open-file dialog, or rebuilds the last stage, by `mode`. Returns 0 when a
// world was built, -1 when the player cancelled the dialog. A stage file that
// cannot be used shows "ステージの読み込みに失敗しました。" and ends the process
// with exit code -1.
int32_t stageLoad(int32_t number, int32_t mode);

// Loads the custom stage file at `path` (UTF-8) as if it had been chosen in
// the open-file dialog, without showing it; the path is kept as the dialog's
// next starting point when it fits. A file that cannot be opened or used
// ends the process as a failed load does. Returns 0.
int32_t stageLoadCustomFile(const char* path);

// Rebuilds grids, tables, player and meshes from cellData and the kept
// parameters. Returns 0.
int32_t buildWorld();

// ---------------------------------------------------------------- reading without the fatal end
// The reading half of stageLoad, for tools and tests: reads one stage file
// through the kit's file layer into cellData and the stage parameters, after
// clearing what the previous stage left in cellData and cellGrid. It does not
// build the world and never ends the process. A file with a wrong magic
// changes nothing; a file that fails later leaves the stage data empty
// (extents 0, no cell bytes), so that a following buildWorld builds nothing.

constexpr int32_t STAGE_LAYOUT_MAP = 0;      // built-in map (.map)
constexpr int32_t STAGE_LAYOUT_CUSTOM = 1;   // custom stage (.pomst)

constexpr int32_t STAGE_READ_OK = 0;
constexpr int32_t STAGE_READ_FAILED = -1;      // bad magic, bad extents or a short file
constexpr int32_t STAGE_READ_NOT_OPENED = -2;  // nothing read, nothing changed

int32_t stageReadFile(const char* path, int32_t layout);

// The built-in map path of stage number N (1..25), e.g. "Data\Stage\stage7.map".
void stageMapPath(int32_t mapNumber, char* dst, int dstSize);
