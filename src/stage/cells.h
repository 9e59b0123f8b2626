// The cell codes of the stage grid (one byte per cell) and the byte layouts
// of the two stage files: the built-in map (.map) and the custom stage (.pomst).
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- cell codes
// Codes that are not listed here behave as empty space everywhere.

constexpr uint8_t CELL_EMPTY = 0;
constexpr uint8_t CELL_START = 1;              // places the player; empty in play
constexpr uint8_t CELL_BLOCK = 2;
constexpr uint8_t CELL_GLASS = 3;
constexpr uint8_t CELL_CAKE = 4;
constexpr uint8_t CELL_ENEMY_X = 5;            // patrolling enemies
constexpr uint8_t CELL_ENEMY_Z = 6;
constexpr uint8_t CELL_ENEMY_FAST_X = 7;
constexpr uint8_t CELL_ENEMY_FAST_Z = 8;
constexpr uint8_t CELL_CLOCK = 9;
constexpr uint8_t CELL_MOVEBLOCK_X = 10;
constexpr uint8_t CELL_MOVEBLOCK_Z = 11;
constexpr uint8_t CELL_MOVEBLOCK_Y = 12;
constexpr uint8_t CELL_MOVEBLOCK_FAST_X = 13;
constexpr uint8_t CELL_MOVEBLOCK_FAST_Z = 14;
constexpr uint8_t CELL_MOVEBLOCK_FAST_Y = 15;
constexpr uint8_t CELL_KEYBLOCK_1 = 16;        // colour = code - 15
constexpr uint8_t CELL_KEYBLOCK_2 = 17;
constexpr uint8_t CELL_KEYBLOCK_3 = 18;
constexpr uint8_t CELL_KEYBLOCK_4 = 19;
constexpr uint8_t CELL_KEY_1 = 20;             // colour = code - 19
constexpr uint8_t CELL_KEY_2 = 21;
constexpr uint8_t CELL_KEY_3 = 22;
constexpr uint8_t CELL_KEY_4 = 23;
constexpr uint8_t CELL_SWITCH = 24;
constexpr uint8_t CELL_COUNTBLOCK = 25;
constexpr uint8_t CELL_ENEMY2_X = 26;          // drifting enemies
constexpr uint8_t CELL_ENEMY2_Z = 27;
constexpr uint8_t CELL_ENEMY2_Y = 28;
constexpr uint8_t CELL_ENEMY2_FAST_X = 29;
constexpr uint8_t CELL_ENEMY2_FAST_Z = 30;
constexpr uint8_t CELL_ENEMY2_FAST_Y = 31;
constexpr uint8_t CELL_ENEMY2_STILL = 32;
constexpr uint8_t CELL_BARRIER = 33;           // turns enemies and moving blocks; the player passes
constexpr uint8_t CELL_TIMER_ZONE_FIRST = 48;  // sets the count to code - 47 seconds (1..32)
constexpr uint8_t CELL_TIMER_ZONE_LAST = 79;

// ---------------------------------------------------------------- cell kinds
// What each kind of cell is, in one table: the loader, the collision, the
// rules, the mesh builder, the stage compiler and the content tools all read
// it here rather than testing codes of their own.

enum CellKindId : uint8_t {
  KIND_EMPTY,
  KIND_START,
  KIND_BLOCK,
  KIND_GLASS,
  KIND_CAKE,
  KIND_ENEMY,
  KIND_CLOCK,
  KIND_MOVEBLOCK,
  KIND_KEYBLOCK,
  KIND_KEY,
  KIND_SWITCH,
  KIND_COUNTBLOCK,
  KIND_ENEMY2,
  KIND_BARRIER,
  KIND_TIMER_ZONE,
  KIND_UNKNOWN,   // any other code: empty space
};

// The block mesh (and so the texture) a cube is drawn with.
enum CellMesh : uint8_t { CELL_MESH_NONE, CELL_MESH_BLOCK, CELL_MESH_GLASS, CELL_MESH_COUNTBLOCK };

struct CellKind {
  CellKindId id;
  uint8_t first, last;     // its codes
  const char* name;        // as the stage compiler's summary names them
  const char32_t* letters; // its character in the stage text, one per code (the
                           // timer zones use the circled numbers instead)
  CellMesh mesh;           // a cube of that mesh: solid, the player stands on it
                           // (a count block only while the switch counts)
  bool obstacle;           // turns enemies and moving blocks back
  bool object;             // the loader makes an object-table entry of it
};

inline constexpr CellKind CELL_KINDS[] = {
    {KIND_EMPTY, 0, 0, "empty", U".", CELL_MESH_NONE, false, false},
    {KIND_START, 1, 1, "start cells", U"S", CELL_MESH_NONE, false, false},
    {KIND_BLOCK, 2, 2, "blocks", U"#", CELL_MESH_BLOCK, true, false},
    {KIND_GLASS, 3, 3, "glass", U"=", CELL_MESH_GLASS, true, false},
    {KIND_CAKE, 4, 4, "cakes", U"*", CELL_MESH_NONE, false, true},
    {KIND_ENEMY, 5, 8, "patrolling enemies", U"efEF", CELL_MESH_NONE, false, true},
    {KIND_CLOCK, 9, 9, "clocks", U"@", CELL_MESH_NONE, false, true},
    {KIND_MOVEBLOCK, 10, 15, "moving blocks", U"mnuMNU", CELL_MESH_NONE, false, true},
    {KIND_KEYBLOCK, 16, 19, "key blocks", U"ABCD", CELL_MESH_NONE, true, true},
    {KIND_KEY, 20, 23, "keys", U"abcd", CELL_MESH_NONE, false, true},
    {KIND_SWITCH, 24, 24, "switches", U"!", CELL_MESH_NONE, true, true},
    {KIND_COUNTBLOCK, 25, 25, "count blocks", U"+", CELL_MESH_COUNTBLOCK, true, false},
    {KIND_ENEMY2, 26, 32, "drifting enemies", U"xzyXZYo", CELL_MESH_NONE, false, true},
    {KIND_BARRIER, 33, 33, "barriers", U"|", CELL_MESH_NONE, true, false},
    {KIND_TIMER_ZONE, 48, 79, "timer zones", nullptr, CELL_MESH_NONE, false, false},
    {KIND_UNKNOWN, 0, 0, "unknown codes", nullptr, CELL_MESH_NONE, false, false},
};

namespace cellkinds {
struct Lookup {
  uint8_t row[256];
};
constexpr Lookup makeLookup() {
  Lookup l{};
  constexpr int unknownRow = static_cast<int>(sizeof CELL_KINDS / sizeof CELL_KINDS[0]) - 1;
  for (int code = 0; code < 256; ++code) l.row[code] = static_cast<uint8_t>(unknownRow);
  for (int r = 0; r < unknownRow; ++r)
    for (int code = CELL_KINDS[r].first; code <= CELL_KINDS[r].last; ++code) l.row[code] = static_cast<uint8_t>(r);
  return l;
}
inline constexpr Lookup LOOKUP = makeLookup();
}  // namespace cellkinds

constexpr const CellKind& cellKind(uint8_t code) { return CELL_KINDS[cellkinds::LOOKUP.row[code]]; }
// Which of its kind's codes it is (0 for the first).
constexpr int cellVariant(uint8_t code) { return code - cellKind(code).first; }

constexpr bool isTimerZone(uint8_t code) { return cellKind(code).id == KIND_TIMER_ZONE; }
// The seconds a timer zone sets the count to, 1..32.
constexpr int timerZoneSeconds(uint8_t code) { return code - CELL_TIMER_ZONE_FIRST + 1; }
// The codes the game gives a meaning to.
constexpr bool isKnownCell(uint8_t code) { return cellKind(code).id != KIND_UNKNOWN; }

// ---------------------------------------------------------------- file layouts
// Little-endian throughout. Cell bytes run layer by layer from the bottom:
// for y = 1..sizeY, for z = 1..sizeZ, for x = 1..sizeX (x fastest).

// Built-in stage map: "Data\Stage\stageN.map", any extent up to 64 x 32 x 64.
constexpr int MAP_MAGIC_AT = 0;        // "MAP0"
constexpr int MAP_SIZE_X_AT = 6;       // int16; note the order x, z, y
constexpr int MAP_SIZE_Z_AT = 8;       // int16
constexpr int MAP_SIZE_Y_AT = 10;      // int16
constexpr int MAP_TIME_LIMIT_AT = 12;  // int16, seconds
constexpr int MAP_FACING_AT = 14;      // int16, 0 +Z, 1 -Z, 2 -X, 3 +X
constexpr int MAP_TITLE_AT = 32;       // 20 UTF-16LE units, zero-padded
constexpr int MAP_CELLS_AT = 96;       // sizeX * sizeY * sizeZ bytes
// Bytes 4-5, 16-31 and 72-95 are not read; writers fill them with zeros.

// Custom stage: "*.pomst", always 32 x 32 x 32.
constexpr int CUSTOM_MAGIC1_AT = 0;    // "PMP0"
constexpr int CUSTOM_MAGIC2_AT = 4;    // "USER"
constexpr int CUSTOM_MAGIC3_AT = 8;    // "MAP0"
constexpr int CUSTOM_TIME_LIMIT_AT = 12;
constexpr int CUSTOM_FACING_AT = 14;
constexpr int CUSTOM_TITLE_AT = 16;
constexpr int CUSTOM_CELLS_AT = 56;
constexpr int CUSTOM_EXTENT = 32;
constexpr int CUSTOM_CELL_COUNT = CUSTOM_EXTENT * CUSTOM_EXTENT * CUSTOM_EXTENT;   // 32,768
constexpr int CUSTOM_FILE_SIZE = CUSTOM_CELLS_AT + CUSTOM_CELL_COUNT;              // 32,824

constexpr int TITLE_UNITS = 20;
constexpr int TITLE_BYTES = TITLE_UNITS * 2;

// A magic is four ASCII bytes read as one little-endian 32-bit word.
constexpr uint32_t magicWord(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}
constexpr uint32_t MAGIC_MAP0 = magicWord("MAP0");
constexpr uint32_t MAGIC_PMP0 = magicWord("PMP0");
constexpr uint32_t MAGIC_USER = magicWord("USER");
