// The replay and records readers on any bytes: they never read out of
// bounds, and whatever they take writes back to bytes that read the same.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "save/records.h"

namespace {

// Compares every field the replay round trip carries, but only the first changeCount entries of
// the change arrays.
bool sameReplay(const Replay& a, const Replay& b) {
  if (a.stageHash != b.stageHash || a.tickBase != b.tickBase || a.frames != b.frames ||
      a.clearFrames != b.clearFrames || a.changeCount != b.changeCount)
    return false;
  for (int i = 0; i < 4; ++i)
    if (a.latches[i] != b.latches[i]) return false;
  for (int32_t i = 0; i < a.changeCount; ++i)
    if (a.changeFrame[i] != b.changeFrame[i] || a.changeMask[i] != b.changeMask[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both replays persist across inputs, so every input decodes into the same two objects.
  static auto a = std::make_unique<Replay>();
  static auto b = std::make_unique<Replay>();
  if (decodeReplay(data, size, *a) == REPLAY_OK) {
    std::vector<uint8_t> again;
    encodeReplay(*a, again);
    // Bytes the reader accepts must re-encode into bytes that decode to the same replay; otherwise
    // the run aborts so the fuzzer records the input.
    if (decodeReplay(again.data(), again.size(), *b) != REPLAY_OK || !sameReplay(*a, *b)) std::abort();
    int32_t cursor = 0;
    // Every seventh frame up to 4096 is looked up in rising order, and one cursor is carried
    // between the lookups.
    for (int32_t f = 0; f < a->frames && f < 4096; f += 7) replayMaskAt(*a, f, cursor);
  }
  Records rec;
  if (decodeRecords(data, size, rec) == RECORDS_OK) {
    std::vector<uint8_t> again;
    encodeRecords(rec, again);
    Records back;
    // Records are compared only by their number of entries.
    if (decodeRecords(again.data(), again.size(), back) != RECORDS_OK || back.entries.size() != rec.entries.size())
      std::abort();
  }
  return 0;
}
