// Any bytes given to the sound decoder: a sound or a failed load, never a
// crash, a hang or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kit_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> pcm;
  // A copy of exactly `size` bytes, so a read past the end is caught.
  std::vector<uint8_t> input(data, data + size);
  const bool ok = kitDecodeSound(input.data(), static_cast<int64_t>(input.size()), true, &pcm);
  if (ok && (pcm.empty() || pcm.size() % 4 != 0)) __builtin_trap();
  if (!ok && !pcm.empty()) __builtin_trap();
  // What decodes in full also passes the check that modes without a mixer make.
  std::vector<uint8_t> none;
  const bool checked = kitDecodeSound(input.data(), static_cast<int64_t>(input.size()), false, &none);
  if ((ok && !checked) || !none.empty()) __builtin_trap();
  return 0;
}
