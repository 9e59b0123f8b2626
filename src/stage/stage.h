// Stage loading: reading a built-in map or a custom stage file into the world
// state, and rebuilding the world from it (also for a retry without reading).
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

// Rebuilds grids, tables, player and meshes from cellData and the kept
// parameters. Returns 0.
int32_t buildWorld();
