// Any bytes as a stage file, read by the loader in the layout its first magic
// names ("PMP0" a custom stage, anything else a built-in map), so the story
// maps and custom stages serve as seeds as they are. Whatever the bytes,
// reading and building must stay inside cellData and the grids; an input of
// odd length also builds the world a second time, as a retry does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_game_state.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/stage.h"
#include "stage/world.h"

namespace {
std::string filePath;
void removeFile() { std::remove(filePath.c_str()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kitTestSetRunMode(KitRunMode::Logic);
  kitInit();
  filePath = "/tmp/pomporo-fuzz-stage-" + std::to_string(getpid()) + ".bin";
  std::atexit(removeFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(filePath.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const bool custom = size >= 4 && std::memcmp(data, "PMP0", 4) == 0;
  if (stageReadFile(W, filePath.c_str(), custom ? STAGE_LAYOUT_CUSTOM : STAGE_LAYOUT_MAP) == STAGE_READ_OK) buildWorld(W);
  // A retry on whatever is kept must be just as safe.
  if (size % 2 == 1) buildWorld(W);
  return 0;
}
