// The editor's open on any file: the first byte chooses the name it is
// opened under (.txt, .map, .pomst or no extension), the rest is the file.
// The open must take the file or refuse it with a message, and whatever it
// takes must give a custom stage's bytes that read back as the same cells.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stage/stage_file.h"
#include "stage_edit.h"

namespace {
std::string base;
void removeFiles() {
  for (const char* ext : {".txt", ".map", ".pomst", ""}) std::remove((base + ext).c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base = "/tmp/pomporo-fuzz-editor-" + std::to_string(getpid());
  std::atexit(removeFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const extensions[] = {".txt", ".map", ".pomst", ""};
  const std::string path = base + extensions[data[0] % 4];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  StageEdit e;
  editNew(e);
  std::string cut, error;
  if (!editOpen(e, path, cut, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  // What was opened is a custom stage's bytes that read back as the same cells.
  const std::vector<uint8_t> saved = editPomstBytes(e);
  StageImage back;
  if (!decodeStage(saved, back, error) || back.cells != e.stage.cells) std::abort();
  return 0;
}
