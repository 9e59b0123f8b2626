// The DDS decoder on fixtures built here: every supported variant to the
// right pixels, mip levels, and refusal of damaged or unsupported files.
#include "platform/dds.h"
#include "platform_support.h"

namespace {
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  // Each int is narrowed to one byte, so a value above 255 keeps only its low eight bits; this
  // lets fixtures mix numbers and character literals.
  return out;
}

// A DXT colour block: two 5:6:5 end points and sixteen 2-bit indices.
std::vector<uint8_t> colourBlock(uint16_t c0, uint16_t c1, const std::vector<int>& idx) {
  uint32_t bits = 0;
  // Texel t's index goes to bits 2t and 2t+1, so texel 0 (top left) sits lowest; FIRST_FOUR packs
  // to 0 | 1<<2 | 2<<4 | 3<<6 = 0xE4.
  for (int t = 0; t < 16; t++) bits |= static_cast<uint32_t>(idx[t] & 3) << (2 * t);
  // Both end points and the index word are written low byte first, eight bytes in all.
  return bytes({c0 & 255, c0 >> 8, c1 & 255, c1 >> 8, static_cast<int>(bits & 255), static_cast<int>((bits >> 8) & 255),
                static_cast<int>((bits >> 16) & 255), static_cast<int>(bits >> 24)});
}

// A DXT5 alpha block: two end points and sixteen 3-bit indices.
std::vector<uint8_t> alphaBlock(int a0, int a1, const std::vector<int>& idx) {
  uint64_t bits = 0;
  // Sixteen 3-bit indices fill 48 bits at 3t each, so only six bytes follow the two end points,
  // making the usual eight-byte alpha block.
  for (int t = 0; t < 16; t++) bits |= static_cast<uint64_t>(idx[t] & 7) << (3 * t);
  std::vector<uint8_t> out = bytes({a0, a1});
  for (int i = 0; i < 6; i++) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return out;
}

// The first vector is taken by value and grown, so blocks can be chained, such as an alpha block
// followed by its colour block.
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The top row's four texels pick indices 0 to 3 in turn and the other twelve pick 0, so pixel (3,
// 3) shows end point 0.
const std::vector<int> FIRST_FOUR = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct Expect {
  int x, y;
  Rgba c;
};

struct Variant {
  const char* name;
  std::vector<uint8_t> file;
  int w, h;
  std::vector<Expect> pixels;
};

::testing::AssertionResult pixelIs(const DdsImage& img, const Expect& e) {
  // Level 0 is row-major RGBA with four bytes a texel, so (x, y) starts at (y * width + x) * 4,
  // worked in size_t.
  const uint8_t* p = &img.levels[0][(static_cast<size_t>(e.y) * img.width + e.x) * 4];
  // Interpolated DXT colours may round either way by one.
  if (std::abs(p[0] - e.c.r) <= 1 && std::abs(p[1] - e.c.g) <= 1 && std::abs(p[2] - e.c.b) <= 1 &&
      std::abs(p[3] - e.c.a) <= 1)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << e.x << ", " << e.y << ") is " << int(p[0]) << " " << int(p[1])
                                       << " " << int(p[2]) << " " << int(p[3]) << ", want " << e.c.r << " " << e.c.g
                                       << " " << e.c.b << " " << e.c.a;
}

// In the DXT3 case each texel has four alpha bits, low nibble first, scaled by 17: 0xf0 gives 0
// then 255, 0x08 gives 136 then 0. In DXT5 with a0 = 255 > a1 = 0, index 2 is (6 * 255) / 7 = 218
// and index 7 is 255 / 7 = 36. With a0 = 0 <= a1 = 255 there are six steps plus fixed 0 and 255:
// index 2 is 255 / 5 = 51 and index 5 is 4 * 255 / 5 = 204.
TEST(DdsDecode, EveryVariantGivesTheRightPixels) {
  // Without the alpha flag, alpha comes out 255 whatever the fourth byte holds, as the X8R8G8B8
  // case shows with its 7.
  const uint32_t RGB = PF_RGB, RGBA = PF_RGB | PF_ALPHAPIXELS;
  // In DXT1, c0 = red above c1 = blue gives four colours, with index 2 = (2 * red + blue) / 3 =
  // (170, 0, 85). Swapping them, so c0 <= c1, gives three colours: index 2 is the mean (127, 0,
  // 127) and index 3 is transparent black. DXT3 keeps four colours even when c0 <= c1. The 5 x 3
  // image needs two blocks; pixel (4, 2) is texel 8 of the second block, whose index 1 picks
  // green.
  const std::vector<Variant> variants = {
      {"A8R8G8B8",
       ddsFile(2, 1, RGBA, nullptr, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 1, bytes({30, 20, 10, 40, 0, 128, 250, 255})),
       2, 1, {{0, 0, {10, 20, 30, 40}}, {1, 0, {250, 128, 0, 255}}}},
      {"X8R8G8B8 ignores the fourth byte",
       ddsFile(2, 1, RGB, nullptr, 32, 0xff0000, 0xff00, 0xff, 0, 1, bytes({30, 20, 10, 7, 0, 128, 250, 0})),
       2, 1, {{0, 0, {10, 20, 30, 255}}, {1, 0, {250, 128, 0, 255}}}},
      {"A8B8G8R8",
       ddsFile(2, 1, RGBA, nullptr, 32, 0xff, 0xff00, 0xff0000, 0xff000000, 1, bytes({10, 20, 30, 40, 250, 128, 0, 255})),
       2, 1, {{0, 0, {10, 20, 30, 40}}, {1, 0, {250, 128, 0, 255}}}},
      {"R8G8B8",
       ddsFile(2, 2, RGB, nullptr, 24, 0xff0000, 0xff00, 0xff, 0, 1,
               bytes({30, 20, 10, 0, 128, 250, 1, 2, 3, 255, 255, 255})),
       2, 2, {{0, 0, {10, 20, 30, 255}}, {1, 0, {250, 128, 0, 255}}, {0, 1, {3, 2, 1, 255}}, {1, 1, {255, 255, 255, 255}}}},
      {"R5G6B5",
       ddsFile(3, 1, RGB, nullptr, 16, 0xf800, 0x07e0, 0x001f, 0, 1, bytes({0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00})),
       3, 1, {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 255}}, {2, 0, {0, 0, 255, 255}}}},
      {"DXT1 four colours",
       ddsFile(4, 4, PF_FOURCC, "DXT1", 0, 0, 0, 0, 0, 1, colourBlock(0xf800, 0x001f, FIRST_FOUR)),
       4, 4, {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 0, 255, 255}}, {2, 0, {170, 0, 85, 255}}, {3, 0, {85, 0, 170, 255}},
              {3, 3, {255, 0, 0, 255}}}},
      {"DXT1 three colours and transparent",
       ddsFile(4, 4, PF_FOURCC, "DXT1", 0, 0, 0, 0, 0, 1, colourBlock(0x001f, 0xf800, FIRST_FOUR)),
       4, 4, {{0, 0, {0, 0, 255, 255}}, {1, 0, {255, 0, 0, 255}}, {2, 0, {127, 0, 127, 255}}, {3, 0, {0, 0, 0, 0}}}},
      {"DXT1 with a partial block",
       ddsFile(5, 3, PF_FOURCC, "DXT1", 0, 0, 0, 0, 0, 1,
               cat(colourBlock(0xf800, 0x001f, std::vector<int>(16, 0)),
                   colourBlock(0xf800, 0x07e0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}))),
       5, 3, {{3, 2, {255, 0, 0, 255}}, {4, 0, {255, 0, 0, 255}}, {4, 2, {0, 255, 0, 255}}}},
      {"DXT3 explicit alpha, always four colours",
       ddsFile(4, 4, PF_FOURCC, "DXT3", 0, 0, 0, 0, 0, 1,
               cat(bytes({0xf0, 0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), colourBlock(0x001f, 0xf800, FIRST_FOUR))),
       4, 4, {{0, 0, {0, 0, 255, 0}}, {1, 0, {255, 0, 0, 255}}, {2, 0, {85, 0, 170, 136}}, {3, 0, {170, 0, 85, 0}}}},
      {"DXT5 eight alphas",
       ddsFile(4, 4, PF_FOURCC, "DXT5", 0, 0, 0, 0, 0, 1,
               cat(alphaBlock(255, 0, {0, 1, 2, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                   colourBlock(0x07e0, 0x07e0, std::vector<int>(16, 0)))),
       4, 4, {{0, 0, {0, 255, 0, 255}}, {1, 0, {0, 255, 0, 0}}, {2, 0, {0, 255, 0, 218}}, {3, 0, {0, 255, 0, 36}}}},
      {"DXT5 six alphas with 0 and 255",
       ddsFile(4, 4, PF_FOURCC, "DXT5", 0, 0, 0, 0, 0, 1,
               cat(alphaBlock(0, 255, {2, 6, 7, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                   colourBlock(0xffff, 0xffff, std::vector<int>(16, 0)))),
       4, 4, {{0, 0, {255, 255, 255, 51}}, {1, 0, {255, 255, 255, 0}}, {2, 0, {255, 255, 255, 255}},
              {3, 0, {255, 255, 255, 204}}}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    DdsImage img;
    // The ASSERT ends the whole test at the first variant that fails to decode, and SCOPED_TRACE
    // names that variant.
    ASSERT_TRUE(ddsDecode(v.file.data(), v.file.size(), &img));
    EXPECT_EQ(img.width, v.w);
    EXPECT_EQ(img.height, v.h);
    ASSERT_EQ(img.levels.size(), 1u);
    // The output is always eight-bit RGBA cropped to the image, so the 5 x 3 DXT1 gives 60 bytes
    // although its blocks cover 8 x 4.
    ASSERT_EQ(img.levels[0].size(), static_cast<size_t>(v.w * v.h * 4));
    for (const Expect& e : v.pixels) EXPECT_TRUE(pixelIs(img, e));
  }
}

TEST(DdsDecode, MipLevelsAreDecodedAndClampedToTheChain) {
  // 2 x 2 red, then 1 x 1 green; the header claims 9 levels, the chain has 2.
  std::vector<uint8_t> data;
  // With a red mask of 0xff0000, bytes come blue, green, red, alpha, so {0, 0, 255, 255} is opaque
  // red.
  for (int i = 0; i < 4; i++) data = cat(data, bytes({0, 0, 255, 255}));
  data = cat(data, bytes({0, 255, 0, 255}));
  std::vector<uint8_t> file = ddsFile(2, 2, PF_RGB | PF_ALPHAPIXELS, nullptr, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 9, data);
  DdsImage img;
  ASSERT_TRUE(ddsDecode(file.data(), file.size(), &img));
  // The count of 9 is cut to the two levels a 2 x 2 chain can have. A claimed level inside that
  // chain with no data is still refused; see "mip level missing" below.
  ASSERT_EQ(img.levels.size(), 2u);
  EXPECT_EQ(img.levels[1], bytes({0, 255, 0, 255}));

  // Mip levels of a compressed image are whole blocks each.
  std::vector<uint8_t> dxt = cat(cat(colourBlock(0xf800, 0xf800, std::vector<int>(16, 0)),
                                     colourBlock(0x07e0, 0x07e0, std::vector<int>(16, 0))),
                                 colourBlock(0x001f, 0x001f, std::vector<int>(16, 0)));
  // Four blocks: red and green form the 8 x 4 level, blue is the whole 4 x 2 level, and the zero
  // block is the 2 x 1 level.
  file = ddsFile(8, 4, PF_FOURCC, "DXT1", 0, 0, 0, 0, 0, 3, cat(dxt, colourBlock(0, 0, std::vector<int>(16, 0))));
  ASSERT_TRUE(ddsDecode(file.data(), file.size(), &img));
  ASSERT_EQ(img.levels.size(), 3u);   // 8 x 4 (2 blocks), 4 x 2, 2 x 1
  EXPECT_EQ(img.levels[1].size(), 4u * 2 * 4);
  // Byte 2 of the first texel is its blue channel.
  EXPECT_EQ(img.levels[1][2], 255);   // the third block: blue
  EXPECT_EQ(img.levels[2].size(), 2u * 1 * 4);
}

// Levels are only built when the image brings level 0 alone; each step halves the size until it
// reaches 1 x 1.
TEST(DdsMipLevels, ChainsGoDownTo1x1ByRoundedMeans) {
  // Texels as (value, value, value, 255 - value) so every channel is checked.
  auto image = [](int w, int h, std::initializer_list<int> values) {
    DdsImage img;
    img.width = w;
    img.height = h;
    img.levels.emplace_back();
    for (int v : values) {
      std::vector<uint8_t> texel = bytes({v, v, v, 255 - v});
      img.levels[0].insert(img.levels[0].end(), texel.begin(), texel.end());
    }
    return img;
  };
  struct Case {
    const char* name;
    DdsImage img;
    std::vector<std::pair<int, int>> sizes;   // every level's size
    std::vector<int> last;                    // the values of the level before 1 x 1, then of 1 x 1
  };
  const Case cases[] = {
      // (0 + 10 + 20 + 31 + 2) / 4 = 15 rounds to nearest; the 1 x 1 level is the same texel.
      {"2x2", image(2, 2, {0, 10, 20, 31}), {{2, 2}, {1, 1}}, {15}},
      {"4x2", image(4, 2, {0, 4, 100, 100, 8, 4, 100, 104}), {{4, 2}, {2, 1}, {1, 1}}, {4, 101, 53}},
      // An odd edge: the last column has no partner on its right and is left out.
      {"3x1", image(3, 1, {10, 20, 90}), {{3, 1}, {1, 1}}, {15}},
      {"1x3", image(1, 3, {10, 20, 90}), {{1, 3}, {1, 1}}, {15}},
      {"1x1", image(1, 1, {77}), {{1, 1}}, {77}},
  };
  // Each case is copied because the array is const and ddsBuildMipLevels changes the image it is
  // given.
  for (Case c : cases) {
    ddsBuildMipLevels(&c.img);
    ASSERT_EQ(c.img.levels.size(), c.sizes.size()) << c.name;
    for (size_t i = 0; i < c.sizes.size(); i++)
      EXPECT_EQ(c.img.levels[i].size(), static_cast<size_t>(c.sizes[i].first * c.sizes[i].second * 4))
          << c.name << " level " << i;
    // The values of the last two levels (or of the only one).
    std::vector<int> got;
    // Two levels are read only when more than one value is expected, so the 2 x 2 case reads only
    // its 1 x 1 level.
    size_t from = c.img.levels.size() >= 2 && c.last.size() > 1 ? c.img.levels.size() - 2 : c.img.levels.size() - 1;
    for (size_t i = from; i < c.img.levels.size(); i++)
      for (size_t t = 0; t < c.img.levels[i].size(); t += 4) {
        const uint8_t* px = &c.img.levels[i][t];
        EXPECT_TRUE(px[0] == px[1] && px[1] == px[2]) << c.name;
        // Alpha is averaged from 255 - value on its own, so its rounding may land one away from
        // 255 minus the colour.
        EXPECT_NEAR(px[3], 255 - px[0], 1) << c.name;
        got.push_back(px[0]);
      }
    EXPECT_EQ(got, c.last) << c.name;
  }

  // Levels a file brings are kept as they are.
  DdsImage given = image(2, 2, {0, 0, 0, 0});
  // A 1 x 1 second level that is not the mean of level 0 shows that levels already present are not
  // rebuilt.
  given.levels.push_back(bytes({9, 9, 9, 9}));
  ddsBuildMipLevels(&given);
  ASSERT_EQ(given.levels.size(), 2u);
  EXPECT_EQ(given.levels[1], bytes({9, 9, 9, 9}));
}

TEST(DdsDecode, DamagedOrUnsupportedFilesAreRefused) {
  const std::vector<uint8_t> pixel = bytes({1, 2, 3, 4});
  // A valid 1 x 1 file: the 128-byte header then four pixel bytes; each case below damages or
  // changes one thing in it.
  const std::vector<uint8_t> good =
      ddsFile(1, 1, PF_RGB | PF_ALPHAPIXELS, nullptr, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 1, pixel);
  // Overwrites a little-endian 32-bit header field at byte offset at: 0 magic, 4 header size, 12
  // height, 16 width, 80 pixel-format flags, 112 second caps word.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> f = good;
    for (int i = 0; i < 4; i++) f[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return f;
  };
  // Builds a 1 x 1 file with no alpha, to try bit depths and masks the decoder turns down.
  auto rgb = [&](int bits, uint32_t r, uint32_t g, uint32_t b, const std::vector<uint8_t>& data) {
    return ddsFile(1, 1, PF_RGB, nullptr, bits, r, g, b, 0, 1, data);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 127)},
      {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"wrong magic", patched(0, 0x20534443)},
      {"wrong header size", patched(4, 100)},
      {"zero width", patched(16, 0)},
      {"zero height", patched(12, 0)},
      {"huge width", patched(16, 100000)},
      {"cube map", patched(112, 0x200 | 0xfc00)},
      {"volume", patched(112, 0x200000)},
      {"neither RGB nor compressed", patched(80, 0x20000)},
      {"unknown compression", ddsFile(4, 4, PF_FOURCC, "ATI2", 0, 0, 0, 0, 0, 1, std::vector<uint8_t>(16))},
      {"extended header", ddsFile(4, 4, PF_FOURCC, "DX10", 0, 0, 0, 0, 0, 1, std::vector<uint8_t>(64))},
      {"DXT1 block cut short", ddsFile(4, 4, PF_FOURCC, "DXT1", 0, 0, 0, 0, 0, 1, std::vector<uint8_t>(7))},
      {"DXT5 block cut short", ddsFile(4, 4, PF_FOURCC, "DXT5", 0, 0, 0, 0, 0, 1, std::vector<uint8_t>(15))},
      {"mip level missing", ddsFile(2, 2, PF_RGB, nullptr, 32, 0xff0000, 0xff00, 0xff, 0, 2, std::vector<uint8_t>(16))},
      {"8-bit colour", rgb(8, 0xe0, 0x1c, 0x03, bytes({0}))},
      {"scattered mask", rgb(32, 0x00ff00ff, 0xff00, 0, pixel)},
      {"mask wider than the pixel", rgb(24, 0xff000000, 0xff00, 0xff, bytes({1, 2, 3}))},
  };
  for (const Case& c : cases) {
    DdsImage img;
    EXPECT_FALSE(ddsDecode(c.file.data(), c.file.size(), &img)) << c.name;
  }
  DdsImage img;
  EXPECT_TRUE(ddsDecode(good.data(), good.size(), &img));
  // Null data with size 0 is refused too, just as an empty vector is.
  EXPECT_FALSE(ddsDecode(nullptr, 0, &img));
}

// Through the kit: a file that is not a DDS image is a failed load.
class TextureLoading : public KitTest {};
TEST_F(TextureLoading, MissingOrDamagedFilesGiveMinusOne) {
  std::string dir = fixtureDir();
  // The file starts with the DDS magic but is far shorter than a header.
  writeFile(dir + "bad.dds", bytes({'D', 'D', 'S', ' ', 1, 2, 3}));
  EXPECT_EQ(loadGraph((dir + "bad.dds").c_str()), -1);
  EXPECT_EQ(loadGraph((dir + "absent.dds").c_str()), -1);
  int w = 0, h = 0;
  // Asking the size of the failed handle -1 returns -1.
  EXPECT_EQ(getGraphSize(-1, &w, &h), -1);
  clearDrawScreen();
  drawGraph(0, 0, -1, 0);   // a failed handle draws nothing
  Picture p;
  ASSERT_TRUE(p.read());
  // The cleared screen is all zeros, so any drawing by the failed handle would show at (0, 0).
  EXPECT_TRUE(colourIs(p.at(0, 0), 0, 0, 0, 0));
}
}  // namespace
