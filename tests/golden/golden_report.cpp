/*
 * Turns RGBA pictures into the PNG files and text lines a person reads when a golden picture check
 * fails. The load and save functions move pictures to and from PNG through stb_image, and
 * pictureHash reduces the pixel bytes to a 16-digit hex FNV-1a digest. differencePicture marks
 * changed pixels. writeFailurePictures ties these together: it saves each picture it is given,
 * adds a difference picture when both exist, and returns indented lines naming the files and
 * summarising the change.
 */
#include "golden_report.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "golden.h"

namespace fs = std::filesystem;

namespace golden {

// Zero-padded to 16 digits, so every digest has the same length.
std::string hex(uint64_t h) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// FNV-1a: each byte is XORed in, then the value is multiplied by the 64-bit FNV prime, wrapping
// modulo 2^64. Passing an earlier result as h continues that hash over more data.
uint64_t fnv(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}

bool loadPicture(const std::string& path, Picture& p) {
  int w = 0, h = 0, n = 0;
  // Asking for four channels makes grey or RGB files load as RGBA with alpha 255, including the
  // files savePictureCompact writes.
  uint8_t* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) return false;
  p.w = w;
  p.h = h;
  p.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return true;
}

bool savePicture(const std::string& path, const Picture& p) {
  // A byte count other than w*h*4 (e.g. 63 bytes for a 4x4 picture) is refused before the writer
  // reads the vector.
  if (p.w <= 0 || p.h <= 0 || p.rgba.size() != size_t(p.w) * size_t(p.h) * 4) return false;
  return stbi_write_png(path.c_str(), p.w, p.h, 4, p.rgba.data(), p.w * 4) != 0;
}

bool savePictureCompact(const std::string& path, const Picture& p) {
  if (p.w <= 0 || p.h <= 0 || p.rgba.size() != size_t(p.w) * size_t(p.h) * 4) return false;
  const size_t n = size_t(p.w) * size_t(p.h);
  bool opaque = true;
  for (size_t i = 0; i < n && opaque; ++i) opaque = p.rgba[i * 4 + 3] == 255;
  std::vector<uint8_t> rgb;
  if (opaque) {
    rgb.reserve(n * 3);
    // Keeps the first three bytes of each pixel, so a row is p.w*3 bytes, the stride passed below.
    for (size_t i = 0; i < n; ++i) rgb.insert(rgb.end(), &p.rgba[i * 4], &p.rgba[i * 4 + 3]);
  }
  // stb_image_write's compression level is a global, so it is put back after the write for later
  // savePicture calls.
  const int level = stbi_write_png_compression_level;
  stbi_write_png_compression_level = 12;
  const bool ok = opaque ? stbi_write_png(path.c_str(), p.w, p.h, 3, rgb.data(), p.w * 3) != 0
                         : stbi_write_png(path.c_str(), p.w, p.h, 4, p.rgba.data(), p.w * 4) != 0;
  stbi_write_png_compression_level = level;
  return ok;
}

std::string pictureHash(const Picture& p) { return hex(fnv(p.rgba.data(), p.rgba.size())); }

PictureDiff differencePicture(const Picture& expected, const Picture& actual) {
  PictureDiff d;
  // Covers the larger width and height; a pixel outside either picture counts as changed, with
  // difference 255.
  const int w = std::max(expected.w, actual.w), h = std::max(expected.h, actual.h);
  d.image.w = w;
  d.image.h = h;
  d.image.rgba.assign(size_t(w) * size_t(h) * 4, 0);
  // Starting x0 and y0 past the last column and row lets the first std::min set them; x1 and y1
  // start at -1.
  d.x0 = w;
  d.y0 = h;
  // Returns null past p's right or bottom edge; callers pass only non-negative coordinates.
  auto at = [](const Picture& p, int x, int y) -> const uint8_t* {
    if (x >= p.w || y >= p.h) return nullptr;
    return &p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
  };
  std::vector<bool> changed(size_t(w) * size_t(h), false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* e = at(expected, x, y);
      const uint8_t* a = at(actual, x, y);
      uint8_t* out = &d.image.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      out[3] = 255;
      bool differs = !e || !a;
      for (int c = 0; c < 4 && e && a; ++c) {
        const int delta = std::abs(int(e[c]) - int(a[c]));
        d.maxDelta = std::max(d.maxDelta, delta);
        differs = differs || delta != 0;
      }
      if (!e || !a) d.maxDelta = 255;
      if (differs) {
        changed[size_t(y) * size_t(w) + size_t(x)] = true;
        ++d.changed;
        d.x0 = std::min(d.x0, x);
        d.y0 = std::min(d.y0, y);
        d.x1 = std::max(d.x1, x);
        d.y1 = std::max(d.y1, y);
        out[0] = 255;
        out[1] = 0;
        out[2] = 255;
      } else {
        // A dimmed grey copy, so the changes stand out against the scene.
        const int luma = (e[0] * 77 + e[1] * 150 + e[2] * 29) >> 8;
        // Reached only when both pixels exist and match, so e is valid. The weights sum to 256, so
        // luma is 0..255 and the grey is 24..109.
        out[0] = out[1] = out[2] = uint8_t(24 + luma / 3);
      }
    }
  // When nothing changed, the box is left at 0,0,-1,-1, the empty form, and no frame is drawn.
  if (d.changed == 0) {
    d.x0 = d.y0 = 0;
    return d;
  }
  // A few changed pixels are easy to miss in a whole screen: a yellow frame
  // a few pixels outside the changed area points at them.
  const int fx0 = d.x0 - 3, fy0 = d.y0 - 3, fx1 = d.x1 + 3, fy1 = d.y1 + 3;
  // Visits the grown box clipped to the image and keeps only its border. One changed pixel at
  // (5,4) in a 12x9 picture gives a frame on x 2 and 8 and y 1 and 7. Sides that fall off the
  // image are not drawn.
  for (int y = std::max(fy0, 0); y <= std::min(fy1, h - 1); ++y)
    for (int x = std::max(fx0, 0); x <= std::min(fx1, w - 1); ++x) {
      if (x != fx0 && x != fx1 && y != fy0 && y != fy1) continue;
      if (changed[size_t(y) * size_t(w) + size_t(x)]) continue;
      uint8_t* out = &d.image.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      out[0] = 255;
      out[1] = 230;
      out[2] = 0;
    }
  return d;
}

// Only '/' and ' ' change; "game/story/pic-1" keeps its '-'.
std::string failureFileName(const std::string& digestName) {
  std::string f = digestName;
  for (char& c : f)
    if (c == '/' || c == ' ') c = '_';
  return f;
}

std::string writeFailurePictures(const std::string& dir, const std::string& digestName, const Picture* expected,
                                 const std::string& expectedFrom, const std::string& noExpected,
                                 const Picture* actual, const std::string& noActual, const std::string& indent) {
  std::error_code ec;
  // An error here is not reported directly; each save that then fails adds a 'could not write'
  // line.
  fs::create_directories(dir, ec);
  const std::string base = dir + "/" + failureFileName(digestName);
  std::string out;
  auto line = [&](const std::string& s) { out += indent + s + "\n"; };
  // Returns an empty path on failure, so the lines below name only files that were written.
  auto save = [&](const std::string& what, const Picture& p) {
    const std::string path = base + "-" + what + ".png";
    if (savePicture(path, p)) return path;
    line("could not write " + path);
    return std::string();
  };
  std::string expectedPath, actualPath;
  if (expected) expectedPath = save("expected", *expected);
  if (actual) actualPath = save("actual", *actual);
  if (expected && actual) {
    const PictureDiff d = differencePicture(*expected, *actual);
    char summary[160];
    // A size mismatch takes precedence over the count. In the count branch the sizes are equal, so
    // expected w*h is the total.
    if (expected->w != actual->w || expected->h != actual->h)
      std::snprintf(summary, sizeof summary, "the sizes differ: expected %dx%d, actual %dx%d", expected->w,
                    expected->h, actual->w, actual->h);
    else if (d.changed == 0)
      std::snprintf(summary, sizeof summary, "the pixels are the same");
    else
      std::snprintf(summary, sizeof summary,
                    "%zu of %d pixels differ, within x %d..%d, y %d..%d; largest channel difference %d", d.changed,
                    expected->w * expected->h, d.x0, d.x1, d.y0, d.y1, d.maxDelta);
    line(summary);
    const std::string diffPath = save("diff", d.image);
    if (!expectedPath.empty()) line("expected " + expectedPath + (expectedFrom.empty() ? "" : " (" + expectedFrom + ")"));
    if (!actualPath.empty()) line("actual   " + actualPath);
    if (!diffPath.empty()) line("diff     " + diffPath + " (changed pixels in magenta over a dimmed expected picture)");
    return out;
  }
  if (!expected) line("no expected picture: " + noExpected);
  else if (!expectedPath.empty()) line("expected " + expectedPath + (expectedFrom.empty() ? "" : " (" + expectedFrom + ")"));
  if (!actual) line("no actual picture: " + noActual);
  else if (!actualPath.empty()) line("actual   " + actualPath);
  line("no diff picture without both pictures");
  return out;
}

}  // namespace golden
