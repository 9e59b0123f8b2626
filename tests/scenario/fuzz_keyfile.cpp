// The runner's key-file reader on arbitrary bytes: it must accept or refuse
// every input without reading out of bounds, and what it accepts must be in
// strictly increasing frame order with known keys only.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "stage/keyfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<KeyChange> changes;
  int line = 0;
  std::string what;
  if (parseKeyFile(std::string_view(reinterpret_cast<const char*>(data), size), changes, line, what)) {
    for (size_t n = 0; n < changes.size(); ++n) {
      if (changes[n].frame < 0 || changes[n].keys >> SIM_KEY_COUNT) std::abort();
      if (n && changes[n].frame <= changes[n - 1].frame) std::abort();
    }
  } else if (line < 1 || what.empty()) {
    std::abort();
  }
  return 0;
}
