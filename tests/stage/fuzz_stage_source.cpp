// The stage compiler's source reader on any text: it must accept or refuse
// without reading out of bounds, and what it accepts must be a stage within
// the limits that decompiles and compiles back to itself, in both layouts
// where the extent allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stage/stage_text.h"

namespace {
bool sameStage(const StageImage& a, const StageImage& b) {
  return a.sizeX == b.sizeX && a.sizeY == b.sizeY && a.sizeZ == b.sizeZ && a.timeLimit == b.timeLimit &&
         a.startFacing == b.startFacing && a.title == b.title && a.cells == b.cells;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  StageImage stage;
  std::string error;
  if (!parseStageSource(text, "fuzz.txt", stage, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (stage.sizeX < 1 || stage.sizeX > 64 || stage.sizeY < 1 || stage.sizeY > 32 || stage.sizeZ < 1 ||
      stage.sizeZ > 64 || stage.title.size() > 20 ||
      stage.cells.size() != static_cast<size_t>(stage.sizeX) * stage.sizeY * stage.sizeZ)
    std::abort();
  std::vector<std::string> warnings;
  describeStage(stage, warnings);

  StageImage again;
  if (!parseStageSource(writeStageSource(stage), "again.txt", again, error) || !sameStage(stage, again)) std::abort();
  const bool customSize = stage.sizeX == 32 && stage.sizeY == 32 && stage.sizeZ == 32;
  for (bool custom : {false, true}) {
    std::vector<uint8_t> bytes;
    if (!encodeStage(stage, custom, bytes, error)) {
      if (!custom || customSize) std::abort();
      continue;
    }
    StageImage decoded;
    if (!decodeStage(bytes, decoded, error) || !sameStage(stage, decoded)) std::abort();
  }
  return 0;
}
