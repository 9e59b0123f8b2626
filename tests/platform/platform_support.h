// Helpers for the kit's tests: a started kit per test, pixel access, PNG
// output into the build tree and writers of DDS and model fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_testing.h"

// Starts the kit off-screen (or in another mode) for one test, ends it after.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual KitRunMode mode() const { return KitRunMode::Offscreen; }
};

struct Rgba {
  int r, g, b, a;
};

// The current game picture.
struct Picture {
  std::vector<uint8_t> px;
  bool read();
  Rgba at(int x, int y) const;
};

// True when every channel of `c` is within `tol` of (r, g, b).
bool near(const Rgba& c, int r, int g, int b, int tol = 2);
::testing::AssertionResult colourIs(const Rgba& c, int r, int g, int b, int tol = 2);

// Saves the picture as <build>/tests/platform-png/<name>.png.
void savePicture(const std::string& name);

// A fresh folder for this test's fixture files (absolute path, ends in '/').
std::string fixtureDir();
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// DDS files. Pixel-format flags, four-character code, bit count and channel
// masks as the header stores them; `data` is the pixel data of every level.
constexpr uint32_t PF_ALPHAPIXELS = 0x1;
constexpr uint32_t PF_FOURCC = 0x4;
constexpr uint32_t PF_RGB = 0x40;
std::vector<uint8_t> ddsFile(int w, int h, uint32_t pfFlags, const char* fourCC, int bitCount, uint32_t rMask,
                             uint32_t gMask, uint32_t bMask, uint32_t aMask, int mipCount,
                             const std::vector<uint8_t>& data);
// An A8R8G8B8 file from RGBA pixels (top row first).
std::vector<uint8_t> ddsArgb(int w, int h, const std::vector<Rgba>& pixels);
