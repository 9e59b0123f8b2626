// Decoder of DirectDraw Surface images on bytes in memory, with no GPU and no
// file access, so that it can be fuzzed on its own. Reads uncompressed 16-,
// 24- and 32-bit images given by channel masks (A8R8G8B8, X8R8G8B8, A8B8G8R8,
// R8G8B8 and the like) and the block-compressed DXT1, DXT3 and DXT5, with
// their mip levels when the file has them. Every level is decoded to RGBA
// with 8 bits per channel, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DdsImage {
  int width = 0;
  int height = 0;
  // Level i is max(1, width >> i) x max(1, height >> i) RGBA pixels.
  std::vector<std::vector<uint8_t>> levels;
};

// Largest edge accepted; bigger images are refused rather than allocated.
constexpr int DDS_MAX_EDGE = 8192;

// The largest file whose bytes the decoder can use: a full chain of 32-bit
// levels at the largest edge after the 128-byte header. Bytes beyond it are
// never read, so a file claiming more is taken for a damaged one.
constexpr int64_t ddsLargestUsefulFile() {
  int64_t bytes = 128;
  for (int64_t edge = DDS_MAX_EDGE; edge >= 1; edge /= 2) bytes += 4 * edge * edge;
  return bytes;
}

// False for anything that is not a complete image of a supported kind
// (truncated data, bad header, cube maps, volumes, unknown formats).
bool ddsDecode(const uint8_t* data, size_t size, DdsImage* out);

// Completes the chain of an image that has level 0 only, down to 1 x 1: each
// texel is the rounded mean of the 2 x 2 texels above it (of what remains of
// them at an odd edge). Images that came with levels keep them.
void ddsBuildMipLevels(DdsImage* image);
