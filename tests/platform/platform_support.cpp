// Helpers of the kit's tests; see platform_support.h.
#include "platform_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// Sets the run mode a subclass picks through mode() before starting the kit; a failed start ends
// the test here, and TearDown still ends the kit.
void KitTest::SetUp() {
  kitTestSetRunMode(mode());
  ASSERT_EQ(kitInit(), 0);
}

void KitTest::TearDown() { kitEnd(); }

bool Picture::read() { return kitTestReadPixels(px); }

Rgba Picture::at(int x, int y) const {
  // px holds four bytes per pixel in rows of SCREEN_W, so (2, 1) starts at byte (SCREEN_W + 2) *
  // 4; x and y must lie on the screen and read() must have succeeded.
  const uint8_t* p = &px[(static_cast<size_t>(y) * SCREEN_W + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Alpha is not compared; tol 0 asks for an exact match, and (98, 100, 102) is near (100, 100, 100)
// at the default tol of 2.
bool near(const Rgba& c, int r, int g, int b, int tol) {
  return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

::testing::AssertionResult colourIs(const Rgba& c, int r, int g, int b, int tol) {
  // Returning an AssertionResult lets a failed EXPECT print the colour found beside the one
  // wanted.
  if (near(c, r, g, b, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << c.r << ", " << c.g << ", " << c.b << "), want (" << r << ", "
                                       << g << ", " << b << ") within " << tol;
}

void savePicture(const std::string& name) {
  std::string dir = std::string(POMPORO_BINARY_DIR) + "/tests/platform-png";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(kitTestSaveScreenshot((dir + "/" + name + ".png").c_str()));
}

std::string fixtureDir() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = std::string(POMPORO_BINARY_DIR) + "/tests/platform-fixtures/" + t->test_suite_name() + "." +
                    t->name() + "/";
  // Clearing first means no file from an earlier run of the same test survives, and the suite.test
  // name keeps each test's files apart.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

namespace {
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Little-endian: 124 at offset 4 writes bytes 124, 0, 0, 0; the caller must leave four bytes
  // from at.
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> ddsFile(int w, int h, uint32_t pfFlags, const char* fourCC, int bitCount, uint32_t rMask,
                             uint32_t gMask, uint32_t bMask, uint32_t aMask, int mipCount,
                             const std::vector<uint8_t>& data) {
  // The header takes 128 bytes, the magic plus 124, and the pixel data follows it.
  std::vector<uint8_t> b(128 + data.size(), 0);
  b[0] = 'D'; b[1] = 'D'; b[2] = 'S'; b[3] = ' ';
  put32(b, 4, 124);
  put32(b, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (mipCount > 1 ? 0x20000 : 0));
  put32(b, 12, static_cast<uint32_t>(h));
  put32(b, 16, static_cast<uint32_t>(w));
  put32(b, 28, static_cast<uint32_t>(mipCount));
  put32(b, 76, 32);
  put32(b, 80, pfFlags);
  // Characters are packed low byte first, so the first character of the code lands at offset 84.
  if (fourCC) put32(b, 84, static_cast<uint32_t>(fourCC[0] | (fourCC[1] << 8) | (fourCC[2] << 16) | (fourCC[3] << 24)));
  put32(b, 88, static_cast<uint32_t>(bitCount));
  put32(b, 92, rMask);
  put32(b, 96, gMask);
  put32(b, 100, bMask);
  put32(b, 104, aMask);
  put32(b, 108, 0x1000);
  std::copy(data.begin(), data.end(), b.begin() + 128);
  return b;
}

std::vector<uint8_t> ddsArgb(int w, int h, const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> data;
  for (const Rgba& p : pixels) {
    // Writing b, g, r, a gives the little-endian word 0xAARRGGBB that the masks below select; red
    // {255, 0, 0, 255} becomes the bytes 0, 0, 255, 255.
    data.push_back(static_cast<uint8_t>(p.b));
    data.push_back(static_cast<uint8_t>(p.g));
    data.push_back(static_cast<uint8_t>(p.r));
    data.push_back(static_cast<uint8_t>(p.a));
  }
  return ddsFile(w, h, PF_RGB | PF_ALPHAPIXELS, nullptr, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000, 1,
                 data);
}
