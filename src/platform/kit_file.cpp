// The file layer: every data file the game and the loaders read goes through
// here. A path is looked up in the data archive first (core/archive.h) and
// in the plain file system only when no folder of the path has an archive.
// The asynchronous loader reads from its own thread, so the handle table is
// locked, and every archive access (search, open, read, close) is serialised
// because the files of one archive share its one stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "core/archive.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {

// A handle's index holds the slot in its low bits and a generation count in
// the high bits, so a handle kept after fileClose cannot reach the file that
// reuses its slot.
constexpr int SLOT_BITS = 12;
constexpr int MAX_FILES = 1 << SLOT_BITS;
constexpr int GEN_MASK = (1 << (24 - SLOT_BITS)) - 1;

struct OpenFile {
  bool used = false;
  int generation = 0;
  int fd = -1;                 // plain file
  ArchiveFile* inArchive = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
};

std::mutex tableLock;
std::mutex archiveReadLock;
OpenFile files[MAX_FILES];
std::string archiveExtension;   // empty: no archive search
std::string archiveKeyString;
bool archiveKeySet = false;
std::set<std::string> reportedProblems;   // under archiveReadLock

// A damaged archive fails every file of it alike; say once what is wrong.
void reportArchiveProblem() {
  const std::string& p = archiveLastProblem();
  if (p.empty() || !reportedProblems.insert(p).second) return;
  std::fprintf(stderr, "pomporo: %s\n", p.c_str());
}

OpenFile* slotOf(int handle, int* slotOut) {
  if (handleKind(handle) != HandleKind::File) return nullptr;
  const int index = handleIndex(handle);
  const int slot = index & (MAX_FILES - 1);
  const int generation = index >> SLOT_BITS;
  if (slot == 0) return nullptr;
  OpenFile& f = files[slot];
  if (!f.used || f.generation != generation) return nullptr;
  if (slotOut) *slotOut = slot;
  return &f;
}

int openPlain(const char* path, int64_t* size) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  // Without waiting: a pipe or device of that name is refused below, not waited on.
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  *size = st.st_size;
  return fd;
}

}  // namespace

void setArchiveExtension(const char* ext) {
  std::lock_guard<std::mutex> lock(tableLock);
  archiveExtension = ext ? ext : "";
}

void setArchiveKey(const char* key) {
  std::lock_guard<std::mutex> lock(tableLock);
  archiveKeySet = key != nullptr;
  archiveKeyString = key ? key : "";
}

int fileOpen(const char* path, int64_t maxSize) {
  kitTestNoteCall(KitCallKind::OpenFile, -1, 0);
  if (!path || !*path || maxSize < 0) return 0;
  std::string ext, key;
  bool keySet;
  {
    std::lock_guard<std::mutex> lock(tableLock);
    ext = archiveExtension;
    key = archiveKeyString;
    keySet = archiveKeySet;
  }

  ArchiveFile* inArchive = nullptr;
  int fd = -1;
  int64_t size = 0;
  ArchiveLookup found = ArchiveLookup::NoArchive;
  if (!ext.empty()) {
    std::lock_guard<std::mutex> readLock(archiveReadLock);
    found = archiveFind(path, ext.c_str(), keySet ? key.c_str() : nullptr, &inArchive,
                        static_cast<uint64_t>(maxSize));
    reportArchiveProblem();
  }
  if (found == ArchiveLookup::Missing) return 0;
  if (found == ArchiveLookup::Found) {
    if (!inArchive) return 0;
    size = archiveFileSize(inArchive);
  } else {
    fd = openPlain(path, &size);
    if (fd < 0) return 0;
  }

  std::lock_guard<std::mutex> lock(tableLock);
  for (int slot = 1; slot < MAX_FILES; ++slot) {
    OpenFile& f = files[slot];
    if (f.used) continue;
    f.used = true;
    f.generation = (f.generation + 1) & GEN_MASK;
    f.fd = fd;
    f.inArchive = inArchive;
    f.size = size;
    f.pos = 0;
    return makeHandle(HandleKind::File, (f.generation << SLOT_BITS) | slot);
  }
  // Every slot is taken: a caller that never closes its files.
  if (inArchive) {
    std::lock_guard<std::mutex> readLock(archiveReadLock);
    archiveCloseFile(inArchive);
  }
  if (fd >= 0) ::close(fd);
  return 0;
}

int fileSeek(int handle, int64_t offset) {
  std::lock_guard<std::mutex> lock(tableLock);
  OpenFile* f = slotOf(handle, nullptr);
  if (!f || offset < 0) return -1;
  f->pos = offset;
  return 0;
}

int64_t fileSize(int handle) {
  std::lock_guard<std::mutex> lock(tableLock);
  OpenFile* f = slotOf(handle, nullptr);
  return f ? f->size : -1;
}

int64_t fileRead(void* buffer, int64_t size, int handle) {
  int fd;
  ArchiveFile* inArchive;
  int64_t pos, fileLength;
  {
    std::lock_guard<std::mutex> lock(tableLock);
    OpenFile* f = slotOf(handle, nullptr);
    if (!f) return -1;
    fd = f->fd;
    inArchive = f->inArchive;
    pos = f->pos;
    fileLength = f->size;
  }
  if (!buffer || size <= 0 || pos >= fileLength) return 0;
  if (size > fileLength - pos) size = fileLength - pos;

  int64_t got = 0;
  if (inArchive) {
    std::lock_guard<std::mutex> readLock(archiveReadLock);
    got = archiveFileRead(inArchive, pos, buffer, size);
    if (got < 0) got = 0;
  } else {
    auto* dst = static_cast<char*>(buffer);
    while (got < size) {
      const ssize_t n = ::pread(fd, dst + got, static_cast<size_t>(size - got), pos + got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
  }

  std::lock_guard<std::mutex> lock(tableLock);
  if (OpenFile* f = slotOf(handle, nullptr)) f->pos = pos + got;
  return got;
}

void fileClose(int handle) {
  int fd;
  ArchiveFile* inArchive;
  {
    std::lock_guard<std::mutex> lock(tableLock);
    OpenFile* f = slotOf(handle, nullptr);
    if (!f) return;
    fd = f->fd;
    inArchive = f->inArchive;
    f->used = false;
    f->fd = -1;
    f->inArchive = nullptr;
  }
  if (inArchive) {
    std::lock_guard<std::mutex> readLock(archiveReadLock);
    archiveCloseFile(inArchive);
  }
  if (fd >= 0) ::close(fd);
}

bool readWholeFile(const char* path, std::uint8_t** data, int64_t* size, int64_t maxSize) {
  if (!data || !size) return false;
  *data = nullptr;
  *size = 0;
  if (maxSize > KIT_FILE_LIMIT) maxSize = KIT_FILE_LIMIT;
  const int handle = fileOpen(path, maxSize);
  if (handle == 0) return false;
  const int64_t length = fileSize(handle);
  if (length < 0 || length > maxSize) {
    fileClose(handle);
    return false;
  }
  // One byte more than the file, so that an empty file still gets a buffer
  // and text parsers may rely on a terminating zero.
  auto* buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!buffer) {
    fileClose(handle);
    return false;
  }
  const int64_t got = fileRead(buffer, length, handle);
  fileClose(handle);
  if (got != length) {
    std::free(buffer);
    return false;
  }
  buffer[length] = 0;
  *data = buffer;
  *size = length;
  return true;
}

void freeWholeFile(std::uint8_t* data) { std::free(data); }

void kitFileEnd() {
  for (int slot = 1; slot < MAX_FILES; ++slot) {
    int handle = 0;
    {
      std::lock_guard<std::mutex> lock(tableLock);
      if (files[slot].used)
        handle = makeHandle(HandleKind::File, (files[slot].generation << SLOT_BITS) | slot);
    }
    if (handle) fileClose(handle);
  }
  std::lock_guard<std::mutex> readLock(archiveReadLock);
  archiveCloseAll();
  reportedProblems.clear();
}

void kitFileReset() {
  kitFileEnd();
  std::lock_guard<std::mutex> lock(tableLock);
  archiveExtension.clear();
  archiveKeyString.clear();
  archiveKeySet = false;
}
