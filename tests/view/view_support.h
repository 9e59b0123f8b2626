// Shared set-up of the presentation tests: clean globals, a kit in the mode a
// test asks for, small fixture files (stage maps, a silent sound).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_testing.h"

namespace viewtest {

// Puts the world, session, save, catalogue and view state back to their
// program-start values.
void resetAllState();

// A fresh, empty folder under the build tree's test folder.
std::filesystem::path freshDir(const std::string& name);

// Writes a silent WAV file (a few milliseconds) and returns its path.
std::filesystem::path writeSilentWav(const std::filesystem::path& dir);

// A built-in stage map with the given extents; cells in file order
// (y outermost, then z, then x), sizeX * sizeY * sizeZ bytes.
void writeStageMap(const std::filesystem::path& path, int sizeX, int sizeY, int sizeZ,
                   int timeLimit, int facing, const std::u16string& title,
                   const std::vector<uint8_t>& cells);

// Index of cell (x, y, z), 1-based, in file order.
inline size_t mapCell(int x, int y, int z, int sizeX, int sizeZ) {
  return static_cast<size_t>((x - 1) + sizeX * ((z - 1) + sizeZ * (y - 1)));
}

// The colours of the fixture icon sheet: 7 icons of 50 x 50 in one row
// (stage, cake, clock, keys 1 to 4), each solid but for a transparent 10 x 10
// square in its bottom-right corner.
struct Rgb { uint8_t r, g, b; };
extern const Rgb ICON_COLOURS[7];
std::filesystem::path writeIconSheet(const std::filesystem::path& dir);

// Builds the world of a stage held in memory through the loader's rebuild
// (cells in file order, as writeStageMap takes them).
void buildStage(int sizeX, int sizeY, int sizeZ, int timeLimit, int facing,
                const std::u16string& title, const std::vector<uint8_t>& cells);

// Starts the 3D settings, the fonts and every asset of the catalogue from the
// build tree's Data.bin, as start-up does. Returns an empty string, or what
// went wrong.
std::string loadGameAssets();

// Where PNGs of the rendering tests go.
std::filesystem::path shotDir();

}  // namespace viewtest
