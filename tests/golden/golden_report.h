// Pictures a person can look at when a golden picture differs: the expected
// picture, the actual one and a picture of what changed, written as PNG files
// side by side, and the lines that name them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace golden {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;   // w * h * 4 bytes, rows from the top
};

bool loadPicture(const std::string& path, Picture& p);
bool savePicture(const std::string& path, const Picture& p);
// The same, compressed harder, and without the alpha channel when every pixel
// is opaque: for pictures kept in the repository.
bool savePictureCompact(const std::string& path, const Picture& p);
// The digest golden.txt keeps for a picture: FNV-1a of its RGBA bytes.
std::string pictureHash(const Picture& p);

// How two pictures differ.
struct PictureDiff {
  Picture image;        // the changes in magenta over a dimmed grey copy of the expected picture
  size_t changed = 0;   // pixels that differ (every pixel outside the smaller of two sizes counts)
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;   // their bounding box, inclusive; x1 < x0 when none
  int maxDelta = 0;     // the largest difference of one channel
};
PictureDiff differencePicture(const Picture& expected, const Picture& actual);

// A file name for a digest's name: "shot/stage03/420" -> "shot_stage03_420".
std::string failureFileName(const std::string& digestName);

// Writes DIR/<name>-expected.png (when there is one), -actual.png and
// -diff.png (when both exist) and returns the lines that describe them, each
// starting with `indent`. `noExpected` says why there is no expected picture
// when `expected` is null; `expectedFrom` says where the expected picture came
// from.
std::string writeFailurePictures(const std::string& dir, const std::string& digestName, const Picture* expected,
                                 const std::string& expectedFrom, const std::string& noExpected,
                                 const Picture* actual, const std::string& noActual,
                                 const std::string& indent = "         ");

}  // namespace golden
