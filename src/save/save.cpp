// The three save slots in memory and their 39-byte files, in the kit's save
// folder (made on the first write) or the working directory.
//
// Reading takes a file only when it is one whole record with every field in
// its range; anything else marks the slot damaged, keeps the file's bytes in
// "saveN.dat.bad" and uses none of them. Writing goes through the atomic
// file writer (core/atomic_file.h): a crash, a full disk or a second writer
// never leaves a slot half written. The first copy of the game that touches
// the save folder locks it; a second copy using the same folder writes
// nothing.
#include "save/save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/user_file.h"
#include "platform/kit.h"

namespace {

constexpr int RECORD_SIZE = 39;
constexpr char SAVE_MAGIC[8] = {'S', 'A', 'V', 'E', 'P', 'M', 'P', '0'};
constexpr uint16_t SAVE_VERSION = 0x0101;
constexpr int STORY_STAGES = 25;
// Copies of damaged files: "save1.dat.bad", then "save1.dat.bad2" .. "bad9"
// when an older, different copy is already there.
constexpr int BACKUP_NAMES = 9;
// A damaged file is kept whole or not at all; one larger than this is no
// save file of ours, and is left where it is for the player to look at.
constexpr size_t BACKUP_LIMIT = size_t{1} << 20;

const char* const slotFileName[3] = {"save1.dat", "save2.dat", "save3.dat"};


// A file of the save folder by its name.
std::string savePath(const std::string& name) {
  const char* folder = gameSaveFolder();
  return *folder ? std::string(folder) + "/" + name : name;
}
std::string slotPath(int32_t slot) { return savePath(slotFileName[slot]); }

// The save folder the slots' file facts were found in, as a digest (0 for
// none yet): when the kit names another one, nothing is known of its files.
uint64_t folderDigest() {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = gameSaveFolder(); *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 1099511628211ull;
  return h | 1;
}

void followSaveFolder(SaveSlots& slots) {
  const uint64_t now = folderDigest();
  if (now == slots.filesFolder) return;
  slots.filesFolder = now;
  for (int32_t k = 0; k < 3; ++k) {
    slots.fileStatus[k] = SLOT_EMPTY;
    slots.fileBackup[k][0] = 0;
    slots.writeFailed[k] = 0;
  }
}

void setBackup(SaveSlots& slots, int32_t slot, const std::string& name) {
  const size_t n = std::min(name.size(), sizeof slots.fileBackup[slot] - 1);
  std::memcpy(slots.fileBackup[slot], name.data(), n);
  slots.fileBackup[slot][n] = 0;
}

// ------------------------------------------------------------------ the folder lock

// An exclusive flock on the save folder itself, so no lock file is left
// behind. It belongs to the process that took it (like an open file, it is
// the process's, not the game state's) and to the folder it was taken in: a
// forked child or a change of folder looks again.
struct FolderLock {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  pid_t pid = 0;
  int fd = -1;
  bool taken = false;   // another copy holds it
};
FolderLock folderLock;

void releaseFolderLock() {
  // In a forked child this closes only the child's copy; the parent keeps its lock.
  if (folderLock.fd >= 0) ::close(folderLock.fd);
  folderLock = FolderLock{};
}

void checkFolderLock() {
  const char* folder = gameSaveFolder();
  if (!*folder) folder = ".";
  struct stat st;
  // A save folder not made yet is locked once the first write has made it.
  if (::stat(folder, &st) != 0) return;
  if (folderLock.known && folderLock.dev == st.st_dev && folderLock.ino == st.st_ino &&
      folderLock.pid == ::getpid())
    return;
  releaseFolderLock();
  folderLock.known = true;
  folderLock.dev = st.st_dev;
  folderLock.ino = st.st_ino;
  folderLock.pid = ::getpid();
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or locked is used unlocked: the saves
  // still work, only a second copy of the game goes unnoticed.
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    folderLock.fd = fd;
    // The folder is this copy's alone now: what an earlier copy's crash or
    // kill left half written goes (the files themselves are whole).
    removeStrayTemporaries(folder, 0);
    return;
  }
  const int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) {
    folderLock.taken = true;
    std::fprintf(stderr,
                 "pomporo: another copy of the game is using the save files in %s; "
                 "this one will not save\n",
                 folder);
  }
}

// ------------------------------------------------------------------ writing files

// A replacing write, or one that leaves an existing file alone.
AtomicWriteOptions writeOptions(bool replace) {
  AtomicWriteOptions o;
  o.replace = replace;
  return o;
}

// ------------------------------------------------------------------ reading

enum class Found { Absent, Unreadable, Bytes };

// Reads a regular file of at most `cap` bytes into `bytes` (the guarded
// reader of core/user_file.h: no pipe or device is waited on). A larger
// file is not read: `cap` zero bytes stand for it, which no record is.
Found readFileBytes(const char* path, int extraFlags, size_t cap, std::vector<uint8_t>* bytes, std::string* why) {
  const UserFileResult r = readUserFile(path, cap, *bytes, extraFlags);
  switch (r.status) {
    case UserFileStatus::Read: return Found::Bytes;
    case UserFileStatus::Absent: return Found::Absent;
    case UserFileStatus::TooLarge:
      // Never kept (larger than any copy may be); only its size is told.
      bytes->assign(cap, 0);
      return Found::Bytes;
    default:
      *why = userFileProblem(r, cap);
      return Found::Unreadable;
  }
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Why the bytes are not a save record the game could have written; "" when
// they are one.
std::string recordFault(const uint8_t* b, size_t n) {
  char why[80];
  if (n != RECORD_SIZE) {
    std::snprintf(why, sizeof why, "%zu%s bytes instead of %d", n, n > BACKUP_LIMIT ? " or more" : "",
                  RECORD_SIZE);
    return why;
  }
  if (std::memcmp(b, SAVE_MAGIC, 8) != 0) return "not a save file";
  const uint16_t version = le16(b + 8);
  if (static_cast<uint16_t>(version - 0x0100) > 1) {
    std::snprintf(why, sizeof why, "unknown version 0x%04x", version);
    return why;
  }
  const int progress = static_cast<int8_t>(b[34]);
  if (progress < 0 || progress > STORY_STAGES) {
    std::snprintf(why, sizeof why, "stages cleared %d outside 0..%d", progress, STORY_STAGES);
    return why;
  }
  const int32_t cakes = static_cast<int32_t>(static_cast<uint32_t>(b[35]) | (static_cast<uint32_t>(b[36]) << 8) |
                                             (static_cast<uint32_t>(b[37]) << 16) |
                                             (static_cast<uint32_t>(b[38]) << 24));
  if (cakes < 0) {
    std::snprintf(why, sizeof why, "cake count %d below 0", cakes);
    return why;
  }
  return "";
}

void clearSlotMemory(SaveSlots& slots, int32_t slot) {
  std::memset(slots.slotName[slot], 0, sizeof slots.slotName[slot]);
  slots.slotProgress[slot] = 0;
  slots.slotCakes[slot] = 0;
}

void takeRecord(SaveSlots& slots, int32_t slot, const uint8_t* b) {
  char16_t* name = slots.slotName[slot];
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) name[i] = static_cast<char16_t>(le16(b + 10 + 2 * i));
  // Names are drawn and copied as text, so they must end inside the field.
  bool terminated = false;
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) terminated = terminated || name[i] == 0;
  if (!terminated) name[SLOT_NAME_UNITS - 1] = 0;
  slots.slotProgress[slot] = static_cast<int8_t>(b[34]);
  slots.slotCakes[slot] = static_cast<int32_t>(static_cast<uint32_t>(b[35]) | (static_cast<uint32_t>(b[36]) << 8) |
                                         (static_cast<uint32_t>(b[37]) << 16) |
                                         (static_cast<uint32_t>(b[38]) << 24));
}

// Keeps a damaged file's bytes beside it. An existing copy with the same
// bytes serves; one with other bytes is never replaced. "" when no copy
// could be made.
std::string keepDamagedCopy(const std::string& fileName, const std::vector<uint8_t>& bytes, size_t limit) {
  if (bytes.size() > limit) return "";
  for (int k = 1; k <= BACKUP_NAMES; ++k) {
    const std::string name = fileName + ".bad" + (k > 1 ? std::to_string(k) : "");
    const std::string path = savePath(name);
    const char* step = nullptr;
    if (writeFileAtomically(path, bytes.data(), bytes.size(), writeOptions(false), &step)) return name;
    if (errno != EEXIST) return "";
    std::vector<uint8_t> other;
    if (readUserFile(path, limit, other, O_NOFOLLOW).ok() && other == bytes) return name;
  }
  return "";
}

std::string keepDamagedBytes(int32_t slot, const std::vector<uint8_t>& bytes) {
  return keepDamagedCopy(slotFileName[slot], bytes, BACKUP_LIMIT);
}

void readSlot(SaveSlots& slots, int32_t slot) {
  int32_t& status = slots.fileStatus[slot];
  const int32_t before = status;
  // A byte more than a copy may hold, so that a file too large to keep shows.
  std::vector<uint8_t> bytes;
  std::string why;
  const std::string path = slotPath(slot);
  switch (readFileBytes(path.c_str(), 0, BACKUP_LIMIT + 1, &bytes, &why)) {
    case Found::Absent:
      // Nothing to read: the slot keeps what memory holds.
      status = SLOT_EMPTY;
      slots.fileBackup[slot][0] = 0;
      return;
    case Found::Unreadable:
      status = SLOT_UNREADABLE;
      slots.fileBackup[slot][0] = 0;
      clearSlotMemory(slots, slot);
      if (before != SLOT_UNREADABLE)
        std::fprintf(stderr, "pomporo: cannot read %s (%s); the slot is left as it is\n", path.c_str(),
                     why.c_str());
      return;
    case Found::Bytes:
      break;
  }
  why = recordFault(bytes.data(), bytes.size());
  if (why.empty()) {
    takeRecord(slots, slot, bytes.data());
    status = SLOT_IN_USE;
    slots.fileBackup[slot][0] = 0;
    return;
  }
  clearSlotMemory(slots, slot);
  const std::string previousBackup = slots.fileBackup[slot];
  status = SLOT_DAMAGED;
  const std::string backup = keepDamagedBytes(slot, bytes);
  setBackup(slots, slot, backup);
  if (before == SLOT_DAMAGED && backup == previousBackup) return;
  if (!backup.empty())
    std::fprintf(stderr, "pomporo: %s is damaged (%s); its bytes are kept in %s\n", path.c_str(), why.c_str(),
                 savePath(backup).c_str());
  else
    std::fprintf(stderr, "pomporo: %s is damaged (%s) and no copy of it could be made; the slot is left as it is\n",
                 path.c_str(), why.c_str());
}

// ------------------------------------------------------------------ writing slots

void putLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void buildRecord(uint8_t* rec, const SaveSlots& slots, int32_t slot, int8_t progress, int32_t cakes) {
  std::memcpy(rec, SAVE_MAGIC, 8);
  putLe16(rec + 8, SAVE_VERSION);
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) putLe16(rec + 10 + 2 * i, slots.slotName[slot][i]);
  rec[34] = static_cast<uint8_t>(progress);
  for (int i = 0; i < 4; ++i) rec[35 + i] = static_cast<uint8_t>(static_cast<uint32_t>(cakes) >> (8 * i));
}

void writeFailure(SaveSlots& slots, int32_t slot, const char* step, const char* why) {
  slots.writeFailed[slot] = 1;
  std::fprintf(stderr, "pomporo: could not save %s (%s: %s)\n", slotPath(slot).c_str(), step, why);
}

void writeSlot(SaveSlots& slots, int32_t slot, bool create) {
  const int32_t status = slots.fileStatus[slot];
  if (makeGameSaveFolder() != 0) {
    writeFailure(slots, slot, "folder", std::strerror(errno));
    return;
  }
  checkFolderLock();
  slots.folderTaken = folderLock.taken ? 1 : 0;
  if (folderLock.taken) {
    writeFailure(slots, slot, "lock", "another copy of the game is using the save files");
    return;
  }
  // A slot this program could not read, or whose damaged bytes it could not
  // keep, is never written over.
  if (status == SLOT_UNREADABLE || (status == SLOT_DAMAGED && slots.fileBackup[slot][0] == 0)) {
    writeFailure(slots, slot, "open", "the file there was not read");
    return;
  }
  const std::string target = atomicWriteTarget(slotPath(slot));
  if (target.empty()) {
    writeFailure(slots, slot, "open", std::strerror(errno));
    return;
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // An existing good save is not created again.
  if (create && exists && status != SLOT_DAMAGED) return;
  // A save file the player may not write (made read-only on purpose) is not
  // replaced behind their back: writing it in place would fail too.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    writeFailure(slots, slot, "open", std::strerror(errno));
    return;
  }
  uint8_t rec[RECORD_SIZE];
  if (create) buildRecord(rec, slots, slot, 0, 0);
  else buildRecord(rec, slots, slot, slots.slotProgress[slot], slots.slotCakes[slot]);
  // Only a file read as a good record, or a damaged one whose bytes are kept,
  // may be replaced; in an empty slot a file that turned up meanwhile stays.
  const bool replace = status == SLOT_IN_USE || status == SLOT_DAMAGED;
  const char* step = nullptr;
  if (!writeFileAtomically(target, rec, RECORD_SIZE, writeOptions(replace), &step)) {
    writeFailure(slots, slot, step, std::strerror(errno));
    return;
  }
  slots.fileStatus[slot] = SLOT_IN_USE;
  slots.fileBackup[slot][0] = 0;
  slots.writeFailed[slot] = 0;
}

}  // namespace

void saveSlotFile(SaveSlots& slots, int32_t mode, int32_t slot) {
  if (slot < 0 || slot > 2) return;
  followSaveFolder(slots);
  switch (mode) {
    case SAVE_CREATE:
      writeSlot(slots, slot, true);
      return;
    case SAVE_READ:
      checkFolderLock();
      slots.folderTaken = folderLock.taken ? 1 : 0;
      readSlot(slots, slot);
      return;
    case SAVE_WRITE:
      writeSlot(slots, slot, false);
      return;
    default:
      return;
  }
}

int32_t saveFileMissing(SaveSlots& slots, int32_t slot) {
  if (slot < 0 || slot > 2) return 0;
  followSaveFolder(slots);
  // A file that turned up since the slot was last read is read now.
  struct stat st;
  if (slots.fileStatus[slot] == SLOT_EMPTY && ::stat(slotPath(slot).c_str(), &st) == 0) readSlot(slots, slot);
  switch (slots.fileStatus[slot]) {
    case SLOT_EMPTY: return 1;
    case SLOT_IN_USE: return -1;
    case SLOT_DAMAGED: return slots.fileBackup[slot][0] == 0 ? 0 : 1;
    default: return 0;
  }
}

int32_t saveSlotStatus(const SaveSlots& slots, int32_t slot) {
  return slot >= 0 && slot <= 2 ? slots.fileStatus[slot] : SLOT_EMPTY;
}

const char* saveBackupName(const SaveSlots& slots, int32_t slot) {
  if (slot < 0 || slot > 2 || slots.fileBackup[slot][0] == 0) return nullptr;
  return slots.fileBackup[slot];
}

int32_t saveWriteFailed(const SaveSlots& slots, int32_t slot) {
  return slot >= 0 && slot <= 2 ? slots.writeFailed[slot] : 0;
}

bool saveFolderTaken(const SaveSlots& slots) { return slots.folderTaken != 0; }

const char* saveFileName(int32_t slot) { return slot >= 0 && slot <= 2 ? slotFileName[slot] : ""; }

void releaseSaveFolderLock() { releaseFolderLock(); }

int32_t readSaveFolderFile(const char* name, size_t cap, std::vector<uint8_t>& bytes) {
  switch (readUserFile(savePath(name), cap, bytes).status) {
    case UserFileStatus::Absent: return 0;
    case UserFileStatus::Read: return 1;
    default: return -1;
  }
}

std::string keepDamagedSaveFolderFile(const char* name, const std::vector<uint8_t>& bytes, size_t limit) {
  if (makeGameSaveFolder() != 0) return "";
  checkFolderLock();
  if (folderLock.taken) return "";
  return keepDamagedCopy(name, bytes, limit);
}

bool writeSaveFolderFile(const char* name, const uint8_t* bytes, size_t n) {
  if (makeGameSaveFolder() != 0) return false;
  checkFolderLock();
  if (folderLock.taken) return false;
  const std::string target = atomicWriteTarget(savePath(name));
  if (target.empty()) return false;
  return writeFileAtomically(target, bytes, n, writeOptions(true));
}
