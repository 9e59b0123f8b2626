// The stage source text of pomporo-stage and the two binary stage layouts it
// writes and reads. Pure functions over memory; main.cpp does the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Text -> image. On failure returns false with `error` as "FILE:LINE: message".
bool parseStageSource(const std::string& text, const std::string& fileName, StageImage& out, std::string& error);
// Image -> text; parseStageSource gives the same image back.
std::string writeStageSource(const StageImage& stage);

// Image -> file bytes. A custom stage must be 32 x 32 x 32 (false otherwise).
bool encodeStage(const StageImage& stage, bool custom, std::vector<uint8_t>& bytes, std::string& error);
// File bytes -> image, either layout (told apart by the first magic).
// Refuses what the game refuses: wrong magics, extents outside 1..64, 1..32,
// 1..64, and a file shorter than its header promises.
bool decodeStage(const std::vector<uint8_t>& bytes, StageImage& out, std::string& error);

// The summary and warnings of `info`.
std::string describeStage(const StageImage& stage, std::vector<std::string>& warnings);
// Warnings only (also given by compile).
std::vector<std::string> stageWarnings(const StageImage& stage);
