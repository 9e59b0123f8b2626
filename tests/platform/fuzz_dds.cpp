// Fuzz target: the DDS decoder must refuse or decode any bytes without
// reading outside them, and a decoded image must have the sizes it claims,
// also once its mip chain is completed as the loader does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DdsImage image;
  if (!ddsDecode(data, size, &image)) return 0;
  if (image.width <= 0 || image.height <= 0 || image.levels.empty()) std::abort();
  ddsBuildMipLevels(&image);
  for (size_t i = 0; i < image.levels.size(); i++) {
    size_t w = image.width >> i > 0 ? image.width >> i : 1;
    size_t h = image.height >> i > 0 ? image.height >> i : 1;
    if (image.levels[i].size() != w * h * 4) std::abort();
  }
  return 0;
}
