// The binary stage layouts: one decoder for the loader and the tools, and
// the encoder of pomporo-stage and the editor.
#include "stage/stage_file.h"

#include <algorithm>

#include "stage/world.h"

namespace {

// ---------------------------------------------------------------- little-endian bytes

int16_t get16(const uint8_t* b, int at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
// Assembles four bytes lowest first: bytes 01 02 03 04 give 0x04030201. Callers check holds()
// before each read, so it never looks past the file.
uint32_t get32(const uint8_t* b, int at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}
// Low byte first. The cast to uint16_t before the shift turns a negative value such as -1 into the
// bytes FF FF. The vector must already reach at + 1.
void put16(std::vector<uint8_t>& b, int at, int16_t v) {
  b[static_cast<std::size_t>(at)] = static_cast<uint8_t>(v & 0xFF);
  b[static_cast<std::size_t>(at) + 1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}
// Lowest byte first, into bytes that encodeStage has already sized with assign().
void put32(std::vector<uint8_t>& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Whether bytes [at, at + n) lie inside the file.
bool holds(std::size_t size, int at, std::size_t n) { return static_cast<std::size_t>(at) + n <= size; }

// Copies all TITLE_UNITS little-endian units, including any after a zero unit. The caller has
// checked that TITLE_BYTES are present.
void takeTitle(const uint8_t* b, int at, StageFileView& out) {
  for (int i = 0; i < TITLE_UNITS; ++i) out.title[i] = static_cast<char16_t>(b[at + 2 * i] | b[at + 2 * i + 1] << 8);
}

// Each check passes only when the one before it did, which gives the STAGE_DECODE_* steps in
// order: magic, header fields, extents in range, title, cells.
int32_t decodeMap(const uint8_t* b, std::size_t size, StageFileView& out) {
  if (!holds(size, MAP_MAGIC_AT, 4) || get32(b, MAP_MAGIC_AT) != MAGIC_MAP0) return STAGE_DECODE_NOT_THIS_LAYOUT;
  if (!holds(size, MAP_SIZE_X_AT, 2) || !holds(size, MAP_SIZE_Z_AT, 2) || !holds(size, MAP_SIZE_Y_AT, 2) ||
      !holds(size, MAP_TIME_LIMIT_AT, 2) || !holds(size, MAP_FACING_AT, 2))
    return STAGE_DECODE_NO_HEADER;
  // The file stores the extents as x, z, y. Each is kept as read, even when out of range, so
  // decodeStage can name it.
  out.sizeX = get16(b, MAP_SIZE_X_AT);
  out.sizeZ = get16(b, MAP_SIZE_Z_AT);
  out.sizeY = get16(b, MAP_SIZE_Y_AT);
  if (out.sizeX < 1 || out.sizeX > MAX_STAGE_X || out.sizeY < 1 || out.sizeY > MAX_STAGE_Y || out.sizeZ < 1 ||
      out.sizeZ > MAX_STAGE_Z)
    return STAGE_DECODE_NO_HEADER;
  out.timeLimit = get16(b, MAP_TIME_LIMIT_AT);
  out.startFacing = get16(b, MAP_FACING_AT);
  // At most 64 * 32 * 64 = 131072 cells, which fits in int32_t.
  out.cellCount = out.sizeX * out.sizeY * out.sizeZ;
  if (!holds(size, MAP_TITLE_AT, TITLE_BYTES)) return STAGE_DECODE_NO_TITLE;
  takeTitle(b, MAP_TITLE_AT, out);
  // For example, a 10 x 2 x 10 map needs MAP_CELLS_AT + 200 bytes. Any bytes after the cells are
  // ignored.
  if (!holds(size, MAP_CELLS_AT, static_cast<std::size_t>(out.cellCount))) return STAGE_DECODE_NO_CELLS;
  // Points into the caller's buffer, so the view is only usable while those bytes live.
  out.cells = b + MAP_CELLS_AT;
  return STAGE_DECODE_WHOLE;
}

// The extents and cell count are fixed by the layout, so unlike a map there is no range check.
int32_t decodeCustom(const uint8_t* b, std::size_t size, StageFileView& out) {
  // The three magics one after the other; the first that is wrong or cut
  // short refuses the file.
  const uint32_t magics[3] = {MAGIC_PMP0, MAGIC_USER, MAGIC_MAP0};
  const int magicAt[3] = {CUSTOM_MAGIC1_AT, CUSTOM_MAGIC2_AT, CUSTOM_MAGIC3_AT};
  for (int i = 0; i < 3; ++i)
    if (!holds(size, magicAt[i], 4) || get32(b, magicAt[i]) != magics[i]) return STAGE_DECODE_NOT_THIS_LAYOUT;
  // Set before the header check, so even a STAGE_DECODE_NO_HEADER result carries the fixed
  // extents.
  out.sizeX = out.sizeY = out.sizeZ = CUSTOM_EXTENT;
  if (!holds(size, CUSTOM_TIME_LIMIT_AT, 2) || !holds(size, CUSTOM_FACING_AT, 2)) return STAGE_DECODE_NO_HEADER;
  out.timeLimit = get16(b, CUSTOM_TIME_LIMIT_AT);
  out.startFacing = get16(b, CUSTOM_FACING_AT);
  out.cellCount = CUSTOM_CELL_COUNT;
  if (!holds(size, CUSTOM_TITLE_AT, TITLE_BYTES)) return STAGE_DECODE_NO_TITLE;
  takeTitle(b, CUSTOM_TITLE_AT, out);
  if (!holds(size, CUSTOM_CELLS_AT, CUSTOM_CELL_COUNT)) return STAGE_DECODE_NO_CELLS;
  out.cells = b + CUSTOM_CELLS_AT;
  return STAGE_DECODE_WHOLE;
}

// Writes at most TITLE_UNITS units, low byte first. A shorter title leaves the zeros from assign()
// after it.
void putTitle(std::vector<uint8_t>& b, int at, const std::u16string& title) {
  for (std::size_t i = 0; i < title.size() && i < TITLE_UNITS; ++i) {
    b[at + 2 * i] = static_cast<uint8_t>(title[i] & 0xFF);
    b[at + 2 * i + 1] = static_cast<uint8_t>(title[i] >> 8);
  }
}

}  // namespace

int32_t decodeStageFile(const uint8_t* bytes, std::size_t size, int32_t layout, StageFileView& out) {
  // Cleared on every call, so no field of an earlier decode survives a failing one.
  out = StageFileView{};
  out.layout = layout;
  // Any layout other than STAGE_LAYOUT_CUSTOM is read as a map.
  return layout == STAGE_LAYOUT_CUSTOM ? decodeCustom(bytes, size, out) : decodeMap(bytes, size, out);
}

// ---------------------------------------------------------------- image <-> bytes

bool encodeStage(const StageImage& s, bool custom, std::vector<uint8_t>& bytes, std::string& error) {
  // The map file's length follows the cells vector, not the extents.
  std::size_t n = s.cells.size();
  if (custom) {
    if (s.sizeX != CUSTOM_EXTENT || s.sizeY != CUSTOM_EXTENT || s.sizeZ != CUSTOM_EXTENT) {
      error = "a custom stage (.pomst) must be 32 x 32 x 32, this one is " + std::to_string(s.sizeX) + " x " +
              std::to_string(s.sizeY) + " x " + std::to_string(s.sizeZ);
      return false;
    }
    // A fixed-size zero-filled image; the three magics, header fields, title and cells are written
    // over it.
    bytes.assign(CUSTOM_FILE_SIZE, 0);
    put32(bytes, CUSTOM_MAGIC1_AT, MAGIC_PMP0);
    put32(bytes, CUSTOM_MAGIC2_AT, MAGIC_USER);
    put32(bytes, CUSTOM_MAGIC3_AT, MAGIC_MAP0);
    put16(bytes, CUSTOM_TIME_LIMIT_AT, s.timeLimit);
    put16(bytes, CUSTOM_FACING_AT, s.startFacing);
    putTitle(bytes, CUSTOM_TITLE_AT, s.title);
    std::copy(s.cells.begin(), s.cells.end(), bytes.begin() + CUSTOM_CELLS_AT);
    return true;
  }
  // The header is followed by n cell bytes. Zero-filling leaves unwritten header bytes and the
  // title's tail at 0.
  bytes.assign(MAP_CELLS_AT + n, 0);
  put32(bytes, MAP_MAGIC_AT, MAGIC_MAP0);
  // Written in the order x, z, y, matching decodeMap.
  put16(bytes, MAP_SIZE_X_AT, static_cast<int16_t>(s.sizeX));
  put16(bytes, MAP_SIZE_Z_AT, static_cast<int16_t>(s.sizeZ));
  put16(bytes, MAP_SIZE_Y_AT, static_cast<int16_t>(s.sizeY));
  put16(bytes, MAP_TIME_LIMIT_AT, s.timeLimit);
  put16(bytes, MAP_FACING_AT, s.startFacing);
  putTitle(bytes, MAP_TITLE_AT, s.title);
  std::copy(s.cells.begin(), s.cells.end(), bytes.begin() + MAP_CELLS_AT);
  return true;
}

bool decodeStage(const std::vector<uint8_t>& b, StageImage& out, std::string& error) {
  out = StageImage{};
  if (b.size() < 4) {
    error = "not a stage file: too short for a magic";
    return false;
  }
  // The first magic alone picks the layout; the decoder then checks every magic of that layout.
  const uint32_t first = get32(b.data(), 0);
  if (first != MAGIC_PMP0 && first != MAGIC_MAP0) {
    error = "not a stage file: the magic is neither MAP0 nor PMP0";
    return false;
  }
  const bool custom = first == MAGIC_PMP0;
  // A map cut inside its 96-byte header is named as such, whatever its extents.
  if (!custom && b.size() < static_cast<std::size_t>(MAP_CELLS_AT)) {
    error = "stage map is " + std::to_string(b.size()) + " bytes, shorter than its 96-byte header";
    return false;
  }
  StageFileView f;
  const int32_t got = decodeStageFile(b.data(), b.size(), custom ? STAGE_LAYOUT_CUSTOM : STAGE_LAYOUT_MAP, f);
  // The file starts with PMP0, but a later magic is wrong or cut short.
  if (custom && got == STAGE_DECODE_NOT_THIS_LAYOUT) {
    error = "not a custom stage: the magics are not PMP0 USER MAP0";
    return false;
  }
  // Any other incomplete custom result means the file ends before its cells.
  if (custom && got != STAGE_DECODE_WHOLE) {
    error = "custom stage is " + std::to_string(b.size()) + " bytes, shorter than the 32824 it needs";
    return false;
  }
  // The header is known to be whole here, so this result can only mean extents out of range; f
  // holds them as read.
  if (got == STAGE_DECODE_NO_HEADER) {
    error = "stage map extents " + std::to_string(f.sizeX) + " x " + std::to_string(f.sizeY) + " x " +
            std::to_string(f.sizeZ) + " lie outside 1..64 x 1..32 x 1..64";
    return false;
  }
  if (got != STAGE_DECODE_WHOLE) {
    // For example, a 10 x 2 x 10 map cut short is reported against MAP_CELLS_AT + 200 bytes.
    error = "stage map is " + std::to_string(b.size()) + " bytes, shorter than the " +
            std::to_string(MAP_CELLS_AT + static_cast<std::size_t>(f.cellCount)) + " its header promises";
    return false;
  }
  out.custom = custom;
  out.sizeX = f.sizeX;
  out.sizeY = f.sizeY;
  out.sizeZ = f.sizeZ;
  out.timeLimit = f.timeLimit;
  out.startFacing = f.startFacing;
  // Stops at the first zero unit, so units after it are dropped from the image.
  for (char16_t u : f.title) {
    if (u == 0) break;
    out.title += u;
  }
  // Copies the cells out of b, so the image owns them after b is gone.
  out.cells.assign(f.cells, f.cells + f.cellCount);
  return true;
}
