// Random bytes into the stage loader, in both layouts: the first input byte
// picks the layout, the rest is the file. Whatever the bytes, reading and
// building must stay inside cellData and the grids.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "test_game_state.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/stage.h"
#include "stage/world.h"

namespace {
std::string filePath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kitTestSetRunMode(KitRunMode::Logic);
  kitInit();
  filePath = "/tmp/pomporo-fuzz-stage-" + std::to_string(getpid()) + ".bin";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = std::fopen(filePath.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  int32_t layout = data[0] & 1 ? STAGE_LAYOUT_CUSTOM : STAGE_LAYOUT_MAP;
  if (stageReadFile(W, filePath.c_str(), layout) == STAGE_READ_OK) buildWorld(W);
  // A retry on whatever is kept must be just as safe.
  if (data[0] & 2) buildWorld(W);
  return 0;
}
