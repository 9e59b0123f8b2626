// Helpers for the stage tests: stage files written byte by byte at their
// offsets (independently of the loader's own constants), a scratch program
// folder for the kit, and a Logic-mode kit shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Cells of a stage, addressed like the game addresses them (x, y, z from 1).
struct StageCells {
  int sx, sy, sz;
  std::vector<uint8_t> bytes;
  StageCells(int x, int y, int z) : sx(x), sy(y), sz(z), bytes(static_cast<size_t>(x * y * z), 0) {}
  uint8_t& at(int x, int y, int z) { return bytes[static_cast<size_t>(((y - 1) * sz + (z - 1)) * sx + (x - 1))]; }
};

std::vector<uint8_t> mapFileBytes(const StageCells& cells, int16_t timeLimit = 100, int16_t facing = 0,
                                  const std::u16string& title = u"");
std::vector<uint8_t> customFileBytes(const StageCells& cells, int16_t timeLimit = 100, int16_t facing = 0,
                                     const std::u16string& title = u"");
void put16(std::vector<uint8_t>& b, size_t at, int16_t v);

// A fresh folder (in the build tree, named after the test) that the kit treats as the program folder; maps go to
// <folder>/Data/Stage/stageN.map.
class StageFolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  void writeFile(const std::string& relative, const std::vector<uint8_t>& bytes);
  void writeMap(int number, const std::vector<uint8_t>& bytes) {
    writeFile("Data/Stage/stage" + std::to_string(number) + ".map", bytes);
  }
  std::string path(const std::string& relative) const { return folder + "/" + relative; }

  std::string folder;
};

// Sets the stage's data directly (as a load would leave it) and builds it.
void buildFromCells(const StageCells& cells, int16_t facing = 0);

// Loads story stage `number` (0-based, as the slot's progress) the way the
// game's scenes do; STAGE_LOADED, or STEP_FAILED_STAGE.
int32_t loadStory(int number);
