// The two binary layouts of a stage file (the built-in map, .map, and the
// custom stage, .pomst; cells.h gives their offsets), decoded and encoded
// over memory. The loader (stage.h) reads a file through the kit and takes
// what decodeStageFile found; pomporo-stage, the editor and the solver use
// the same decoder through decodeStage and write with encodeStage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stage/cells.h"

constexpr int32_t STAGE_LAYOUT_MAP = 0;      // built-in map (.map)
constexpr int32_t STAGE_LAYOUT_CUSTOM = 1;   // custom stage (.pomst)

// How far a decode got: each part of a file is taken only when every part
// before it was whole. A file cut short, or a map whose extents lie outside
// 1..64 (x), 1..32 (y), 1..64 (z), stops at the part it fails in.
constexpr int32_t STAGE_DECODE_NOT_THIS_LAYOUT = 0;   // a magic is wrong or cut short: nothing taken
constexpr int32_t STAGE_DECODE_NO_HEADER = 1;         // the magics only
constexpr int32_t STAGE_DECODE_NO_TITLE = 2;          // the header's fields (extents, time, facing)
constexpr int32_t STAGE_DECODE_NO_CELLS = 3;          // and the title
constexpr int32_t STAGE_DECODE_WHOLE = 4;             // and the cells

// The fields of a stage file as stored. Each is valid when the decode got
// past its part; the extents are filled as read even when out of range.
struct StageFileView {
  int32_t layout = STAGE_LAYOUT_MAP;
  int16_t sizeX = 0, sizeY = 0, sizeZ = 0;   // a custom stage's are CUSTOM_EXTENT
  int16_t timeLimit = 0;
  int16_t startFacing = 0;
  char16_t title[TITLE_UNITS] = {};         // all 20 units, zeros and what follows them included
  const uint8_t* cells = nullptr;           // sizeX * sizeY * sizeZ bytes inside the decoded bytes
  int32_t cellCount = 0;
};

// Decodes `size` bytes as a stage file of `layout`. Returns STAGE_DECODE_*.
int32_t decodeStageFile(const uint8_t* bytes, std::size_t size, int32_t layout, StageFileView& out);

// One stage, whichever layout it came from or goes to.
struct StageImage {
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  int16_t timeLimit = 0;
  int16_t startFacing = 0;
  std::u16string title;            // at most 20 units, no zero unit
  std::vector<uint8_t> cells;      // sizeX * sizeY * sizeZ, in file order (y, z, x; x fastest)
  bool custom = false;             // read from a .pomst file
};

// The byte of cell (x, y, z), each counted from 1.
inline std::size_t stageCellOffset(const StageImage& s, int x, int y, int z) {
  return static_cast<std::size_t>(((y - 1) * s.sizeZ + (z - 1)) * s.sizeX + (x - 1));
}

// Image -> file bytes. A custom stage must be 32 x 32 x 32 (false otherwise).
bool encodeStage(const StageImage& stage, bool custom, std::vector<uint8_t>& bytes, std::string& error);
// File bytes -> image, either layout (told apart by the first magic). Takes
// what the game takes and refuses what it refuses: wrong magics, extents out
// of range, a file shorter than its header promises. The title ends at its
// first zero unit.
bool decodeStage(const std::vector<uint8_t>& bytes, StageImage& out, std::string& error);
