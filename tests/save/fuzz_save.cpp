// The save reader on any bytes as "save1.dat": a good record is taken with
// every field in its range and reads back the same after the game writes it;
// anything else leaves the slot empty in memory, marked damaged, with the
// file's bytes kept whole in "save1.dat.bad".
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "save/save.h"

namespace {

std::string folder;
int folderFd = -1;
int homeFd = -1;   // the fuzzer's own folder, where it keeps its corpus

void removeFolder() {
  for (const char* f : {"save1.dat", "save1.dat.bad"}) std::remove((folder + "/" + f).c_str());
  rmdir(folder.c_str());
}

std::vector<uint8_t> fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/pomporo-fuzz-save-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  folder = tmpl;
  folderFd = open(tmpl, O_RDONLY | O_DIRECTORY);
  homeFd = open(".", O_RDONLY | O_DIRECTORY);
  if (folderFd < 0 || homeFd < 0) std::abort();
  std::atexit(removeFolder);
  return 0;
}

// Empty slots, nothing known of the files, and the folder's lock let go.
static void resetSaveState(SaveSlots& slots) {
  slots = SaveSlots{};
  releaseSaveFolderLock();
}

static void checkInput(const uint8_t* data, size_t size);

// The save files are relative paths: each input is read in the scratch
// folder, and the fuzzer gets its own folder back for its corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fchdir(folderFd) != 0) std::abort();
  checkInput(data, size);
  if (fchdir(homeFd) != 0) std::abort();
  return 0;
}

static void checkInput(const uint8_t* data, size_t size) {
  std::remove("save1.dat.bad");
  FILE* f = std::fopen("save1.dat", "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  const std::vector<uint8_t> input(data, data + size);
  SaveSlots slots;

  resetSaveState(slots);
  saveSlotFile(slots, SAVE_READ, 0);
  const int32_t status = saveSlotStatus(slots, 0);
  if (status == SLOT_IN_USE) {
    if (size != 39 || slots.slotProgress[0] < 0 || slots.slotProgress[0] > 25 || slots.slotCakes[0] < 0) std::abort();
    if (std::char_traits<char16_t>::length(slots.slotName[0]) >= SLOT_NAME_UNITS) std::abort();
    char16_t name[SLOT_NAME_UNITS];
    std::memcpy(name, slots.slotName[0], sizeof name);
    const int8_t progress = slots.slotProgress[0];
    const int32_t cakes = slots.slotCakes[0];
    saveSlotFile(slots, SAVE_WRITE, 0);
    if (saveWriteFailed(slots, 0)) std::abort();
    resetSaveState(slots);
    saveSlotFile(slots, SAVE_READ, 0);
    if (saveSlotStatus(slots, 0) != SLOT_IN_USE || std::memcmp(name, slots.slotName[0], sizeof name) != 0 ||
        progress != slots.slotProgress[0] || cakes != slots.slotCakes[0])
      std::abort();
  } else if (status == SLOT_DAMAGED) {
    if (slots.slotName[0][0] != 0 || slots.slotProgress[0] != 0 || slots.slotCakes[0] != 0) std::abort();
    const char* kept = saveBackupName(slots, 0);
    if (!kept || std::strcmp(kept, "save1.dat.bad") != 0 || fileBytes(kept) != input) std::abort();
    if (fileBytes("save1.dat") != input) std::abort();
  } else {
    std::abort();
  }
}
