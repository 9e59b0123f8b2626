// The pictures the golden check draws when a picture differs, on small
// made-up pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "golden_report.h"

namespace fs = std::filesystem;
using golden::Picture;

namespace {

// A picture with a different colour in every pixel.
Picture gradient(int w, int h) {
  // Channels wrap modulo 256 through uint8_t. Pixel (5,4), for example, is (170, 140, 63, 255),
  // and every pixel is opaque.
  Picture p;
  p.w = w;
  p.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      p.rgba.push_back(uint8_t(20 + 30 * x));
      p.rgba.push_back(uint8_t(40 + 25 * y));
      p.rgba.push_back(uint8_t(7 * (x + y)));
      p.rgba.push_back(255);
    }
  return p;
}

// Points at pixel (x,y)'s four bytes with no bounds check, so x and y must lie inside the picture.
uint8_t* px(Picture& p, int x, int y) { return &p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4]; }
const uint8_t* px(const Picture& p, int x, int y) { return &p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4]; }

bool isMagenta(const uint8_t* c) { return c[0] == 255 && c[1] == 0 && c[2] == 255 && c[3] == 255; }
// Alpha is not checked here, while isGrey and isMagenta require 255.
bool isYellow(const uint8_t* c) { return c[0] == 255 && c[1] == 230 && c[2] == 0; }
bool isGrey(const uint8_t* c) { return c[0] == c[1] && c[1] == c[2] && c[3] == 255; }

class Scratch : public ::testing::Test {
 protected:
  // The process id and test name keep concurrent processes and tests apart. Removing the directory
  // first stops an earlier run's files from passing an exists check. SetUp does not create it.
  void SetUp() override {
    dir = (fs::temp_directory_path() / ("golden-report-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string();
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

TEST(GoldenDifferencePicture, MarksExactlyTheChangedPixels) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> changes;   // x, y, channel changed by one
    size_t changed;
    int x0, y0, x1, y1;
  };
  // Each change flips one channel's lowest bit, so every changed pixel differs by exactly 1. The
  // last four columns give the inclusive bounding box, or 0,0,-1,-1 when nothing changed.
  const Case cases[] = {
      {"the same picture", {}, 0, 0, 0, -1, -1},
      {"one blue value one step off", {{5, 4, 2}}, 1, 5, 4, 5, 4},
      {"only the alpha differs", {{0, 0, 3}}, 1, 0, 0, 0, 0},
      {"two pixels far apart", {{1, 1, 0}, {10, 7, 1}}, 2, 1, 1, 10, 7},
      {"two channels of one pixel", {{3, 2, 0}, {3, 2, 1}}, 1, 3, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture expected = gradient(12, 9);
    Picture actual = expected;
    // XOR with 1 moves a channel by exactly one step whatever its value; flipping two channels of
    // one pixel still changes one pixel.
    for (const auto& [x, y, ch] : c.changes) px(actual, x, y)[ch] ^= 1;
    const golden::PictureDiff d = golden::differencePicture(expected, actual);
    EXPECT_EQ(d.changed, c.changed);
    EXPECT_EQ(d.maxDelta, c.changed ? 1 : 0);
    EXPECT_EQ(d.x0, c.x0);
    EXPECT_EQ(d.y0, c.y0);
    EXPECT_EQ(d.x1, c.x1);
    EXPECT_EQ(d.y1, c.y1);
    ASSERT_EQ(d.image.w, 12);
    ASSERT_EQ(d.image.h, 9);
    size_t magenta = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        const uint8_t* o = px(d.image, x, y);
        // memcmp covers all four bytes, so an alpha-only change counts, as it does in
        // differencePicture.
        const bool changed = std::memcmp(px(expected, x, y), px(actual, x, y), 4) != 0;
        EXPECT_EQ(isMagenta(o), changed) << x << "," << y;
        if (isMagenta(o)) ++magenta;
        // Outside the frame around the changes, a grey copy, darker than the
        // picture's brightest channel.
        const bool onFrame = c.changed && (x == c.x0 - 3 || x == c.x1 + 3 || y == c.y0 - 3 || y == c.y1 + 3) &&
                             x >= c.x0 - 3 && x <= c.x1 + 3 && y >= c.y0 - 3 && y <= c.y1 + 3;
        // Unchanged pixels are yellow on the frame three pixels outside the box and grey
        // elsewhere. With no changes, onFrame is false, so every unchanged pixel must be grey. In
        // the (0,0) case the frame's left and top fall off the picture, leaving x 3 and y 3.
        if (!changed) {
          EXPECT_TRUE(onFrame ? isYellow(o) : isGrey(o)) << x << "," << y;
        }
      }
    EXPECT_EQ(magenta, c.changed);
  }
}

// The diff is 5 wide. Column 4 exists only in actual, so its three pixels are the changes and
// maxDelta is 255.
TEST(GoldenDifferencePicture, ADifferentSizeCountsTheMissingPixels) {
  const Picture expected = gradient(4, 3);
  const Picture actual = gradient(5, 3);
  const golden::PictureDiff d = golden::differencePicture(expected, actual);
  EXPECT_EQ(d.image.w, 5);
  EXPECT_EQ(d.image.h, 3);
  EXPECT_EQ(d.changed, 3u);   // the fifth column
  EXPECT_EQ(d.x0, 4);
  EXPECT_EQ(d.x1, 4);
  EXPECT_EQ(d.maxDelta, 255);
  for (int y = 0; y < 3; ++y) EXPECT_TRUE(isMagenta(px(d.image, 4, y)));
}

TEST(GoldenPictures, FileNamesAndDigests) {
  EXPECT_EQ(golden::failureFileName("shot/stage03/420"), "shot_stage03_420");
  EXPECT_EQ(golden::failureFileName("game/story/pic-1"), "game_story_pic-1");
  // The digest golden.txt keeps: FNV-1a of the RGBA bytes.
  const Picture p = gradient(3, 2);
  // Pins pictureHash to hex of fnv over the RGBA bytes, using the starting value fnv takes when
  // none is passed.
  EXPECT_EQ(golden::pictureHash(p), golden::hex(golden::fnv(p.rgba.data(), p.rgba.size())));
  Picture q = p;
  // Byte 5 is the green channel of the second pixel; flipping one bit of it must change the
  // digest.
  q.rgba[5] ^= 0x10;
  EXPECT_NE(golden::pictureHash(p), golden::pictureHash(q));
}

using GoldenPictureFiles = Scratch;

TEST_F(GoldenPictureFiles, WrittenPicturesLoadBackExactly) {
  Picture translucent = gradient(9, 7);
  // Byte 43 is the alpha of pixel 10, (1,1) in a 9-wide picture. Setting it to 128 keeps the
  // compact writer on its four-channel path.
  translucent.rgba[4 * 10 + 3] = 128;
  struct Case {
    const char* what;
    Picture picture;
    bool (*save)(const std::string&, const Picture&);
  };
  const Case cases[] = {
      {"opaque", gradient(9, 7), golden::savePicture},
      {"opaque, compact", gradient(9, 7), golden::savePictureCompact},
      {"one translucent pixel", translucent, golden::savePicture},
      {"one translucent pixel, compact", translucent, golden::savePictureCompact},
  };
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/p.png";
    ASSERT_TRUE(c.save(path, c.picture));
    Picture back;
    ASSERT_TRUE(golden::loadPicture(path, back));
    EXPECT_EQ(back.w, c.picture.w);
    EXPECT_EQ(back.h, c.picture.h);
    // Equal digests mean every byte survived: an opaque picture saved as RGB loads back with alpha
    // 255, and the translucent pixel keeps 128.
    EXPECT_EQ(golden::pictureHash(back), golden::pictureHash(c.picture));
  }
  // A picture whose bytes do not match its size is not written.
  Picture broken = gradient(4, 4);
  // 63 bytes for a 4x4 picture, one short of 64.
  broken.rgba.pop_back();
  EXPECT_FALSE(golden::savePicture(dir + "/broken.png", broken));
  EXPECT_FALSE(golden::savePictureCompact(dir + "/broken.png", broken));
}

using GoldenFailurePictures = Scratch;

TEST_F(GoldenFailurePictures, BothPicturesGiveThreeFilesNamedInTheMessage) {
  const Picture expected = gradient(16, 10);
  Picture actual = expected;
  // (7,3) loses its red and (8,3) its green, so 2 of 16*10=160 pixels differ, within x 7..8 and y
  // 3..3.
  px(actual, 7, 3)[0] = 0;
  px(actual, 8, 3)[1] = 0;
  const std::string msg = golden::writeFailurePictures(dir, "shot/stage03/420", &expected, "kept in the repository",
                                                       "", &actual, "");
  const std::string base = dir + "/shot_stage03_420";
  for (const char* kind : {"expected", "actual", "diff"}) {
    SCOPED_TRACE(kind);
    const std::string path = base + "-" + kind + ".png";
    EXPECT_TRUE(fs::exists(path));
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
  }
  EXPECT_NE(msg.find("2 of 160 pixels differ, within x 7..8, y 3..3"), std::string::npos) << msg;
  EXPECT_NE(msg.find("(kept in the repository)"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("no expected"), std::string::npos) << msg;

  // The files hold exactly the pictures given and their difference.
  Picture e, a, d;
  ASSERT_TRUE(golden::loadPicture(base + "-expected.png", e));
  ASSERT_TRUE(golden::loadPicture(base + "-actual.png", a));
  ASSERT_TRUE(golden::loadPicture(base + "-diff.png", d));
  EXPECT_EQ(golden::pictureHash(e), golden::pictureHash(expected));
  EXPECT_EQ(golden::pictureHash(a), golden::pictureHash(actual));
  // The diff file must hold exactly what differencePicture returns; it is saved with four
  // channels, so its alpha of 255 loads back unchanged.
  EXPECT_EQ(golden::pictureHash(d), golden::pictureHash(golden::differencePicture(expected, actual).image));
}

TEST_F(GoldenFailurePictures, AMissingPictureIsSaidPlainly) {
  const Picture pic = gradient(6, 5);
  struct Case {
    const char* what;
    bool expected, actual;
    const char* says;
    const char* written;
  };
  const Case cases[] = {
      {"no expected picture", false, true, "no expected picture: nothing kept with that digest", "actual"},
      {"no actual picture", true, false, "no actual picture: the renderer wrote nothing", "expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no directory, so the checks below see only this case's files;
    // writeFailurePictures creates the directory itself.
    fs::remove_all(dir);
    const std::string msg =
        golden::writeFailurePictures(dir, "shot/random0/600", c.expected ? &pic : nullptr, "", "nothing kept with that digest",
                                     c.actual ? &pic : nullptr, "the renderer wrote nothing");
    EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
    EXPECT_NE(msg.find("no diff picture"), std::string::npos) << msg;
    const std::string base = dir + "/shot_random0_600-";
    for (const char* kind : {"expected", "actual", "diff"}) {
      // Only the picture that was given is written and named; no diff file appears without both
      // pictures.
      const bool wanted = std::string(kind) == c.written;
      EXPECT_EQ(fs::exists(base + kind + ".png"), wanted) << kind;
      EXPECT_EQ(msg.find(base + kind + ".png") != std::string::npos, wanted) << kind << "\n" << msg;
    }
  }
}

}  // namespace
