// The three save slots in memory and their 39-byte files, in the kit's save
// folder (made on the first write) or the working directory. Files are
// written whole into a temporary file beside the save file and renamed over
// it, so a crash or a full disk never leaves a slot half written.
#include "save/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kit.h"
#include "stage/session.h"

int32_t saveSlot = 0;
char16_t slotName[3][SLOT_NAME_UNITS];
int8_t slotProgress[3];
int32_t slotCakes[3];

namespace {

constexpr int RECORD_SIZE = 39;
constexpr char SAVE_MAGIC[8] = {'S', 'A', 'V', 'E', 'P', 'M', 'P', '0'};
constexpr uint16_t SAVE_VERSION = 0x0101;

const char* const slotFileName[3] = {"save1.dat", "save2.dat", "save3.dat"};
const char* const slotTempName[3] = {"save1.dat.tmp", "save2.dat.tmp", "save3.dat.tmp"};

constexpr size_t PATH_SIZE = 4096;

// The slot's file (or its temporary twin) in the save folder, or the bare
// name (the working directory) when the kit names no folder.
struct SlotPath {
  char text[PATH_SIZE];
  SlotPath(int32_t slot, bool temp) {
    const char* folder = gameSaveFolder();
    const char* name = temp ? slotTempName[slot] : slotFileName[slot];
    const int n = std::snprintf(text, sizeof text, "%s%s%s", folder, *folder ? "/" : "", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) text[0] = 0;   // too long: no file opens
  }
  operator const char*() const { return text; }
};

bool slotFileOpensForUpdate(int32_t slot) {
  FILE* f = std::fopen(SlotPath(slot, false), "rb+");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

void putLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void buildRecord(uint8_t* rec, int32_t slot, int8_t progress, int32_t cakes) {
  std::memcpy(rec, SAVE_MAGIC, 8);
  putLe16(rec + 8, SAVE_VERSION);
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) putLe16(rec + 10 + 2 * i, slotName[slot][i]);
  rec[34] = static_cast<uint8_t>(progress);
  putLe32(rec + 35, static_cast<uint32_t>(cakes));
}

// Writes the record to the temporary file, forces it to disk and renames it
// over the slot's file. On any failure the old file stays as it was and one
// line goes to standard error; the caller carries on.
void writeRecordAtomically(int32_t slot, const uint8_t* rec) {
  const SlotPath file(slot, false), tmp(slot, true);
  const char* failedStep = nullptr;
  int fd = -1;
  // A save file the player may not write (made read-only on purpose) is not
  // replaced behind their back: writing it in place would fail too.
  if (makeGameSaveFolder() != 0) {
    failedStep = "folder";
  } else if (::access(file, F_OK) == 0 && ::faccessat(AT_FDCWD, file, W_OK, AT_EACCESS) != 0) {
    failedStep = "open";
  } else if ((fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0) {
    failedStep = "create";
  } else {
    int64_t done = 0;
    while (done < RECORD_SIZE) {
      ssize_t n = ::write(fd, rec + done, static_cast<size_t>(RECORD_SIZE - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    if (done != RECORD_SIZE) failedStep = "write";
    else if (::fsync(fd) != 0) failedStep = "flush";
    if (::close(fd) != 0 && failedStep == nullptr) failedStep = "close";
    if (failedStep == nullptr && std::rename(tmp, file) != 0) failedStep = "rename";
  }
  if (failedStep != nullptr) {
    int err = errno;
    if (fd >= 0) std::remove(tmp);
    std::fprintf(stderr, "pomporo: could not save %s (%s: %s)\n", static_cast<const char*>(file), failedStep,
                 std::strerror(err));
    return;
  }
  // The rename itself reaches the disk only with the folder's entry.
  const char* folder = gameSaveFolder();
  int dir = ::open(*folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Reads up to `size` bytes and lays those actually read over the first bytes
// of `field`; a file that ends early leaves the rest of the field as it was.
void readOver(FILE* f, uint8_t* field, size_t size) {
  uint8_t buf[24];
  size_t got = std::fread(buf, 1, size, f);
  std::memcpy(field, buf, got);
}

[[noreturn]] void saveFailure(FILE* f) {
  showErrorBox("セーブデータの読み書きに失敗しました。", GAME_CAPTION);
  std::fclose(f);
  kitEnd();
  std::exit(-1);
}

void readSlot(int32_t slot) {
  FILE* f = std::fopen(SlotPath(slot, false), "rb+");
  // The caller's existence test passed, but the file may have gone since.
  if (f == nullptr) return;
  std::fseek(f, 0, SEEK_SET);

  uint8_t header[8];
  std::memcpy(header, SAVE_MAGIC, 8);
  readOver(f, header, 8);
  uint8_t versionBytes[2];
  putLe16(versionBytes, SAVE_VERSION);
  readOver(f, versionBytes, 2);
  uint16_t version = static_cast<uint16_t>(versionBytes[0] | (versionBytes[1] << 8));
  if (std::memcmp(header, SAVE_MAGIC, 8) != 0 || static_cast<uint16_t>(version - 0x0100) > 1)
    saveFailure(f);

  uint8_t name[24];
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) putLe16(name + 2 * i, slotName[slot][i]);
  readOver(f, name, 24);
  for (int i = 0; i < SLOT_NAME_UNITS; ++i)
    slotName[slot][i] = static_cast<char16_t>(name[2 * i] | (name[2 * i + 1] << 8));
  // Names are drawn and copied as text, so they must end inside the field.
  bool terminated = false;
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) terminated = terminated || slotName[slot][i] == 0;
  if (!terminated) slotName[slot][SLOT_NAME_UNITS - 1] = 0;

  uint8_t progress = static_cast<uint8_t>(slotProgress[slot]);
  readOver(f, &progress, 1);
  slotProgress[slot] = static_cast<int8_t>(progress);

  uint8_t cakes[4];
  putLe32(cakes, static_cast<uint32_t>(slotCakes[slot]));
  readOver(f, cakes, 4);
  slotCakes[slot] = static_cast<int32_t>(static_cast<uint32_t>(cakes[0]) | (static_cast<uint32_t>(cakes[1]) << 8) |
                                         (static_cast<uint32_t>(cakes[2]) << 16) |
                                         (static_cast<uint32_t>(cakes[3]) << 24));
  std::fclose(f);
}

}  // namespace

void saveSlotFile(int32_t mode, int32_t slot) {
  if (slot < 0 || slot > 2) return;
  uint8_t rec[RECORD_SIZE];
  switch (mode) {
    case SAVE_CREATE:
      if (slotFileOpensForUpdate(slot)) return;
      buildRecord(rec, slot, 0, 0);
      writeRecordAtomically(slot, rec);
      return;
    case SAVE_READ:
      readSlot(slot);
      return;
    case SAVE_WRITE:
      buildRecord(rec, slot, slotProgress[slot], slotCakes[slot]);
      writeRecordAtomically(slot, rec);
      return;
    default:
      return;
  }
}

int32_t saveFileMissing(int32_t slot) {
  if (slot < 0 || slot > 2) return 0;
  return slotFileOpensForUpdate(slot) ? -1 : 1;
}

void resetSaveState() {
  saveSlot = 0;
  std::memset(slotName, 0, sizeof slotName);
  std::memset(slotProgress, 0, sizeof slotProgress);
  std::memset(slotCakes, 0, sizeof slotCakes);
}
