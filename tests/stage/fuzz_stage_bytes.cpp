// Any bytes as a stage file as the editor and pomporo-stage find it on the
// disk, in every layout: the binary decoder takes what it can, and what it
// takes must be a stage within the limits that encodes and decodes back to
// itself; the same bytes read as a stage text must be accepted or refused
// without reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stage/stage_file.h"
#include "stage/stage_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  StageImage stage;
  std::string error;
  if (decodeStage(bytes, stage, error)) {
    if (stage.sizeX < 1 || stage.sizeX > 64 || stage.sizeY < 1 || stage.sizeY > 32 || stage.sizeZ < 1 ||
        stage.sizeZ > 64 || stage.cells.size() != static_cast<size_t>(stage.sizeX) * stage.sizeY * stage.sizeZ)
      std::abort();
    std::vector<std::string> warnings;
    describeStage(stage, warnings);
    std::vector<uint8_t> again;
    if (encodeStage(stage, stage.custom, again, error)) {
      StageImage back;
      if (!decodeStage(again, back, error) || back.cells != stage.cells || back.sizeX != stage.sizeX ||
          back.sizeY != stage.sizeY || back.sizeZ != stage.sizeZ || back.timeLimit != stage.timeLimit)
        std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  StageImage text;
  if (!parseStageSource(std::string(bytes.begin(), bytes.end()), "fuzz.txt", text, error) && error.empty())
    std::abort();
  return 0;
}
