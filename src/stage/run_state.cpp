// The stage's digest and the clear time's text; see run_state.h.
#include "stage/run_state.h"

#include <cstdio>

uint64_t stageHashOf(const World& w) {
  uint64_t h = STAGE_HASH_START;
  const int16_t head[5] = {w.sizeX, w.sizeY, w.sizeZ, w.timeLimit, w.startFacing};
  h = hashBytes(h, head, sizeof head);
  h = hashBytes(h, w.stageName, sizeof w.stageName);
  const int32_t size = w.cellDataSize < 0 ? 0 : w.cellDataSize > GRID_CELLS ? GRID_CELLS : w.cellDataSize;
  h = hashBytes(h, &size, sizeof size);
  return hashBytes(h, w.cellData, static_cast<size_t>(size));
}

void formatClearTime(int32_t frames, char* out, int outSize) {
  // Hundredths of a second, rounded down: 60 frames a second.
  const int64_t hundredths = static_cast<int64_t>(frames) * 100 / 60;
  std::snprintf(out, static_cast<size_t>(outSize), "%lld.%02lld", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
}
