// Any bytes as a settings file and as a compiled text catalogue: both are
// read from outside the game and must never crash it. The first byte picks
// the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/lang.h"
#include "stage/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    loadCatalogue(data + 1, static_cast<int64_t>(size - 1));
    hasTranslation("ゲームスタート");
  } else {
    Settings s;
    parseSettings(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), s, nullptr, nullptr);
    formatSettings(s);
  }
  return 0;
}
