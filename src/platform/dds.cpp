// DirectDraw Surface decoding (see dds.h). The whole size of the pixel data
// is checked against the input before anything is allocated or read, so a
// truncated or lying header is a refusal, never a read past the end.
#include "platform/dds.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {
constexpr uint32_t DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;
constexpr uint32_t FOURCC_DXT1 = 0x31545844;
constexpr uint32_t FOURCC_DXT3 = 0x33545844;
constexpr uint32_t FOURCC_DXT5 = 0x35545844;
constexpr size_t HEADER_END = 128;

// Assembles four bytes least significant first, so the result does not depend on the host's byte
// order.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Masked covers the uncompressed formats whose channels are given by bit masks; the other three
// are block-compressed.
enum class Kind { Masked, Dxt1, Dxt3, Dxt5 };

// One channel of a masked pixel format.
struct Channel {
  uint32_t mask = 0;
  // Set by channel(): the position of the mask's lowest set bit, and below it the number of set
  // bits.
  int shift = 0;
  int bits = 0;
  // A channel without a mask counts as valid. Otherwise the mask, shifted down, must be a run of
  // ones: 0xF800 gives 0x1F, and 0x1F & 0x20 is 0; a mask of 0x5 gives 5 & 6 = 4 and is refused.
  bool valid() const {
    if (!mask) return true;
    uint32_t m = mask >> shift;
    return (m & (m + 1)) == 0;   // contiguous bits
  }
  // Wider channels keep their top 8 bits; narrower ones are scaled with rounding, e.g. 5 bits,
  // value 16: (16 * 255 + 15) / 31 = 132, and 31 gives 255. `missing` is returned when the channel
  // has no mask.
  uint8_t expand(uint32_t pixel, uint8_t missing) const {
    if (!mask) return missing;
    uint32_t v = (pixel & mask) >> shift;
    if (bits == 8) return static_cast<uint8_t>(v);
    if (bits > 8) return static_cast<uint8_t>(v >> (bits - 8));
    uint32_t max = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};
Channel channel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask) {
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
  }
  return c;
}

// The edge halved `level` times but never below 1: an edge of 5 at level 3 gives 1.
int levelEdge(int edge, int level) { return edge >> level > 0 ? edge >> level : 1; }

// Computed in 64 bits so that large edges cannot overflow. Block formats round each edge up to
// whole 4 x 4 blocks: a 5 x 3 level is 2 blocks, 16 bytes in DXT1.
uint64_t levelBytes(Kind kind, int bytesPerPixel, int w, int h) {
  if (kind == Kind::Masked) return static_cast<uint64_t>(w) * h * bytesPerPixel;
  uint64_t blocks = static_cast<uint64_t>((w + 3) / 4) * ((h + 3) / 4);
  return blocks * (kind == Kind::Dxt1 ? 8 : 16);
}

// Colour part of a DXT block into 16 RGBA texels; `fourColour` forces the
// four-colour mode (DXT3 and DXT5 always use it).
void decodeColourBlock(const uint8_t* b, bool fourColour, uint8_t out[16][4]) {
  uint16_t c0 = le16(b), c1 = le16(b + 2);
  uint8_t pal[4][4];
  // Widens 5-6-5 colour to 8 bits by repeating the top bits in the low ones, so 31 becomes 255 and
  // 0 stays 0.
  auto unpack = [](uint16_t c, uint8_t* o) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, bl = c & 31;
    o[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    o[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    o[2] = static_cast<uint8_t>((bl << 3) | (bl >> 2));
    o[3] = 255;
  };
  unpack(c0, pal[0]);
  unpack(c1, pal[1]);
  // Four-colour mode adds the colours at one and two thirds between the ends; otherwise the
  // midpoint, and a fourth entry of transparent black.
  if (fourColour || c0 > c1) {
    for (int i = 0; i < 3; i++) {
      pal[2][i] = static_cast<uint8_t>((2 * pal[0][i] + pal[1][i]) / 3);
      pal[3][i] = static_cast<uint8_t>((pal[0][i] + 2 * pal[1][i]) / 3);
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int i = 0; i < 3; i++) pal[2][i] = static_cast<uint8_t>((pal[0][i] + pal[1][i]) / 2);
    pal[2][3] = 255;
    pal[3][0] = pal[3][1] = pal[3][2] = pal[3][3] = 0;
  }
  // Two index bits per texel, texel 0 in the lowest bits, row by row.
  uint32_t idx = le32(b + 4);
  for (int t = 0; t < 16; t++) std::memcpy(out[t], pal[(idx >> (2 * t)) & 3], 4);
}

// Writes only the alpha of each texel, leaving the colour decodeColourBlock gave.
void decodeDxt5Alpha(const uint8_t* b, uint8_t out[16][4]) {
  uint8_t a[8];
  a[0] = b[0];
  a[1] = b[1];
  if (a[0] > a[1]) {
    for (int i = 1; i <= 6; i++) a[1 + i] = static_cast<uint8_t>(((7 - i) * a[0] + i * a[1]) / 7);
  } else {
    for (int i = 1; i <= 4; i++) a[1 + i] = static_cast<uint8_t>(((5 - i) * a[0] + i * a[1]) / 5);
    a[6] = 0;
    a[7] = 255;
  }
  // The sixteen 3-bit indices fill the 48 bits of bytes 2 to 7.
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
  for (int t = 0; t < 16; t++) out[t][3] = a[(bits >> (3 * t)) & 7];
}

void decodeBlocks(Kind kind, const uint8_t* src, int w, int h, uint8_t* dst) {
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  const int blockSize = kind == Kind::Dxt1 ? 8 : 16;
  uint8_t texels[16][4];
  for (int by = 0; by < bh; by++) {
    for (int bx = 0; bx < bw; bx++) {
      const uint8_t* b = src + (static_cast<size_t>(by) * bw + bx) * blockSize;
      if (kind == Kind::Dxt1) {
        decodeColourBlock(b, false, texels);
      } else {
        // In DXT3 and DXT5 blocks the alpha takes the first 8 bytes and the colour the last 8; the
        // colour is decoded first because the alpha then overwrites channel 3.
        decodeColourBlock(b + 8, true, texels);
        if (kind == Kind::Dxt3) {
          for (int t = 0; t < 16; t++) {
            // Two alphas per byte, the low nibble first; times 17 maps 15 to 255.
            uint8_t nib = (b[t / 2] >> ((t & 1) * 4)) & 15;
            texels[t][3] = static_cast<uint8_t>(nib * 17);
          }
        } else {
          decodeDxt5Alpha(b, texels);
        }
      }
      // Blocks past the right or bottom edge are cut off, so a 5-wide level writes only column 4
      // of its second block column.
      for (int ty = 0; ty < 4; ty++) {
        int y = by * 4 + ty;
        if (y >= h) break;
        for (int tx = 0; tx < 4; tx++) {
          int x = bx * 4 + tx;
          if (x >= w) break;
          std::memcpy(dst + (static_cast<size_t>(y) * w + x) * 4, texels[ty * 4 + tx], 4);
        }
      }
    }
  }
}
}  // namespace

bool ddsDecode(const uint8_t* data, size_t size, DdsImage* out) {
  if (!data || !out || size < HEADER_END) return false;
  // The 4-byte magic plus the 124-byte header make up HEADER_END.
  if (std::memcmp(data, "DDS ", 4) != 0 || le32(data + 4) != 124) return false;
  const uint32_t flags = le32(data + 8);
  const uint32_t height = le32(data + 12), width = le32(data + 16);
  const uint32_t depth = le32(data + 24);
  const uint32_t mipCount = le32(data + 28);
  const uint32_t pfFlags = le32(data + 80), fourCC = le32(data + 84), bitCount = le32(data + 88);
  const uint32_t caps2 = le32(data + 112);
  // Checked before anything is allocated, which bounds every later size.
  if (width == 0 || height == 0 || width > DDS_MAX_EDGE || height > DDS_MAX_EDGE) return false;
  if (caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) return false;
  if ((flags & DDSD_DEPTH) && depth > 1) return false;

  Kind kind = Kind::Masked;
  int bytesPerPixel = 0;
  Channel r, g, b, a;
  if (pfFlags & DDPF_FOURCC) {
    if (fourCC == FOURCC_DXT1) kind = Kind::Dxt1;
    else if (fourCC == FOURCC_DXT3) kind = Kind::Dxt3;
    else if (fourCC == FOURCC_DXT5) kind = Kind::Dxt5;
    else return false;
  } else if (pfFlags & DDPF_RGB) {
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
    bytesPerPixel = static_cast<int>(bitCount / 8);
    r = channel(le32(data + 92));
    g = channel(le32(data + 96));
    b = channel(le32(data + 100));
    // Without the alpha flag `a` keeps no mask and every pixel comes out opaque.
    if (pfFlags & DDPF_ALPHAPIXELS) a = channel(le32(data + 104));
    // No mask may use bits beyond the pixel's size; 32 bits is its own case because shifting 1u by
    // 32 is undefined.
    uint32_t limit = bitCount == 32 ? 0xffffffffu : (1u << bitCount) - 1;
    for (const Channel* c : {&r, &g, &b, &a})
      if (!c->valid() || (c->mask & ~limit)) return false;
  } else {
    return false;
  }

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Counts levels down to 1 x 1: 5 x 3 gives 5 x 3, 2 x 1, 1 x 1, so 3. A mip count of 0 or 1
  // means one level, and larger counts are capped at the full chain.
  int fullChain = 1;
  while ((w >> fullChain) > 0 || (h >> fullChain) > 0) fullChain++;
  int levels = mipCount > 1 ? static_cast<int>(mipCount < static_cast<uint32_t>(fullChain) ? mipCount : fullChain) : 1;

  // The levels lie one after another after the header; their total must fit in what follows it,
  // and size is at least HEADER_END here, so the subtraction cannot wrap.
  uint64_t need = 0;
  for (int i = 0; i < levels; i++) need += levelBytes(kind, bytesPerPixel, levelEdge(w, i), levelEdge(h, i));
  if (need > size - HEADER_END) return false;

  out->width = w;
  out->height = h;
  // Only reached once every check passed; any earlier levels in `out` are replaced.
  out->levels.assign(levels, {});
  const uint8_t* src = data + HEADER_END;
  for (int i = 0; i < levels; i++) {
    const int lw = levelEdge(w, i), lh = levelEdge(h, i);
    std::vector<uint8_t>& dst = out->levels[i];
    dst.resize(static_cast<size_t>(lw) * lh * 4);
    if (kind == Kind::Masked) {
      const uint8_t* p = src;
      for (size_t n = 0; n < static_cast<size_t>(lw) * lh; n++, p += bytesPerPixel) {
        uint32_t px = 0;
        // The pixel's bytes, least significant first.
        for (int k = 0; k < bytesPerPixel; k++) px |= static_cast<uint32_t>(p[k]) << (8 * k);
        dst[n * 4 + 0] = r.expand(px, 0);
        dst[n * 4 + 1] = g.expand(px, 0);
        dst[n * 4 + 2] = b.expand(px, 0);
        dst[n * 4 + 3] = a.expand(px, 255);
      }
    } else {
      decodeBlocks(kind, src, lw, lh, dst.data());
    }
    // Steps by the same size that was counted into `need`.
    src += levelBytes(kind, bytesPerPixel, lw, lh);
  }
  return true;
}

void ddsBuildMipLevels(DdsImage* image) {
  // Acts only on an image with exactly one level and positive edges.
  if (image->levels.size() != 1 || image->width <= 0 || image->height <= 0) return;
  int w = image->width, h = image->height;
  while (w > 1 || h > 1) {
    const std::vector<uint8_t>& src = image->levels.back();
    int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    std::vector<uint8_t> dst(static_cast<size_t>(nw) * nh * 4);
    for (int y = 0; y < nh; y++) {
      // Clamping repeats the one row or column when that edge is already 1, so a 1 x 4 image still
      // averages four values.
      const uint8_t* r0 = &src[static_cast<size_t>(2 * y < h ? 2 * y : h - 1) * w * 4];
      const uint8_t* r1 = &src[static_cast<size_t>(2 * y + 1 < h ? 2 * y + 1 : h - 1) * w * 4];
      uint8_t* out = &dst[static_cast<size_t>(y) * nw * 4];
      for (int x = 0; x < nw; x++) {
        size_t a = static_cast<size_t>(2 * x < w ? 2 * x : w - 1) * 4;
        size_t b = static_cast<size_t>(2 * x + 1 < w ? 2 * x + 1 : w - 1) * 4;
        for (int c = 0; c < 4; c++)
          out[x * 4 + c] = static_cast<uint8_t>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
      }
    }
    // The new level is appended only after it is complete, because `src` points into `levels` and
    // appending may move it.
    image->levels.push_back(std::move(dst));
    w = nw;
    h = nh;
  }
}
