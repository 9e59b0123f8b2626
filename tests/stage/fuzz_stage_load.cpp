// Any bytes as a stage file, read by the loader in the layout its first magic
// names ("PMP0" a custom stage, anything else a built-in map), so the story
// maps and custom stages serve as seeds as they are. Whatever the bytes,
// reading must stay inside the bytes, cellData and the grids. Only the
// reading is fuzzed, from memory: no file and no building of the world, so
// that a minute tries tens of thousands of inputs.
#include <cstdint>
#include <cstring>
#include <memory>

#include "stage/stage.h"
#include "stage/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<World> w(new World{});
  const bool custom = size >= 4 && std::memcmp(data, "PMP0", 4) == 0;
  stageReadBytes(*w, data, size, custom ? STAGE_LAYOUT_CUSTOM : STAGE_LAYOUT_MAP);
  return 0;
}
