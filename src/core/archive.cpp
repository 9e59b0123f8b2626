// The data archive reader: opening and checking an archive, looking up and
// reading its files, and the file layer's search for the archive that holds
// a path, with the shared table of open archives.
//
// Everything read from an archive is treated as untrusted: the whole
// directory tree is checked once at open (every table offset inside the
// HeaderBlock, every folder reached once, no more entries scanned than the
// file table holds), so lookups and listings cannot leave the block, loop or
// blow up, and file data must lie inside the archive before it is read.
#include "core/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "core/archive_format.h"

struct Archive {
  std::string path;   // as given to archiveOpen, for the reports
  int fd = -1;
  uint64_t fileSize = 0;
  ArchiveLayout layout{};
  uint8_t key[ARCHIVE_KEY_SIZE] = {};
  uint64_t codePage = 0;
  uint64_t dataStart = 0;
  uint64_t headerBlockStart = 0;
  uint64_t fileTableStart = 0;
  uint64_t dirTableStart = 0;
  // The HeaderBlock, unscrambled.
  std::unique_ptr<uint8_t[]> head;
  uint64_t headSize = 0;
  // One reference for the owner (the caller of archiveOpen or the shared
  // table) and one for each open file.
  std::atomic<int> refs{1};
  // The checksum of each file by its entry's offset (archive_format.h);
  // empty for an archive without them, whose files are taken as they are.
  std::vector<std::pair<uint64_t, uint32_t>> sums;
};

struct ArchiveFile {
  Archive* archive = nullptr;
  uint64_t dataSize = 0;
  uint64_t offset = 0;          // archive offset of the contents (stored files)
  bool compressed = false;
  std::unique_ptr<uint8_t[]> buffer;  // the whole contents (compressed files)
};

namespace {

thread_local std::string lastProblem;

// Records why an archive or one of its files could not be used.
__attribute__((format(printf, 2, 3))) void problem(const std::string& where, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  lastProblem = where + ": " + text;
}

bool readAt(int fd, uint64_t offset, void* dst, uint64_t n) {
  uint8_t* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    ssize_t got = pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<uint64_t>(got);
  }
  return true;
}

void release(Archive* a) {
  if (a && a->refs.fetch_sub(1) == 1) {
    if (a->fd >= 0) close(a->fd);
    delete a;
  }
}

// [offset, offset + size) lies inside [0, total).
bool inside(uint64_t offset, uint64_t size, uint64_t total) {
  return size <= total && offset <= total - size;
}

uint64_t headGet(const Archive* a, uint64_t offset, int width) {
  return archiveGet(a->head.get() + offset, width);
}

struct DirRecord {
  uint64_t self, parent, count, first;
};

DirRecord dirRecord(const Archive* a, uint64_t dirOffset) {
  const int w = a->layout.wide ? 8 : 4;
  uint64_t at = a->dirTableStart + dirOffset;
  return DirRecord{headGet(a, at, w), headGet(a, at + w, w), headGet(a, at + 2 * w, w), headGet(a, at + 3 * w, w)};
}

uint64_t entryGet(const Archive* a, uint64_t entryOffset, EntryField f) {
  int off, width;
  archiveEntryField(a->layout, f, &off, &width);
  if (width == 0) return archiveAllOnes(a->layout);
  return headGet(a, a->fileTableStart + entryOffset + off, width);
}

bool isFolder(const Archive* a, uint64_t entryOffset) {
  return (entryGet(a, entryOffset, EntryField::Attributes) & ARCHIVE_ATTR_FOLDER) != 0;
}

bool validateTree(const Archive* a) {
  const uint64_t H = a->headSize;
  const uint64_t E = static_cast<uint64_t>(a->layout.entrySize);
  const uint64_t D = static_cast<uint64_t>(a->layout.dirSize);
  if (a->fileTableStart > H || a->dirTableStart > H || H - a->dirTableStart < D) {
    problem(a->path, "file table (%" PRIu64 ") or directory table (%" PRIu64 ") outside the %" PRIu64
            "-byte header block at offset %" PRIu64,
            a->fileTableStart, a->dirTableStart, H, a->headerBlockStart);
    return false;
  }
  const uint64_t fileTable = H - a->fileTableStart;
  const uint64_t dirTable = H - a->dirTableStart;
  // Offsets in the reports are where the bytes lie in the archive file.
  const uint64_t dirBase = a->headerBlockStart + a->dirTableStart;
  const uint64_t fileBase = a->headerBlockStart + a->fileTableStart;
  // In a tree every entry belongs to one folder, so the entries scanned can
  // never add up to more than the file table holds.
  uint64_t budget = fileTable / E;
  std::unordered_set<uint64_t> seen{0};
  std::vector<std::pair<uint64_t, uint64_t>> todo{{0, archiveAllOnes(a->layout)}};
  while (!todo.empty()) {
    auto [dir, parent] = todo.back();
    todo.pop_back();
    DirRecord r = dirRecord(a, dir);
    if (r.parent != parent || !inside(r.self, E, fileTable) || r.count > budget ||
        !inside(r.first, r.count * E, fileTable)) {
      problem(a->path, "directory record at offset %" PRIu64 " does not fit the tables", dirBase + dir);
      return false;
    }
    budget -= r.count;
    for (uint64_t i = 0; i < r.count; ++i) {
      uint64_t entry = r.first + i * E;
      uint64_t name = entryGet(a, entry, EntryField::NameAddress);
      uint64_t words = inside(name, 4, H) ? headGet(a, name, 2) : 0;
      if (!inside(name, 4, H) || !inside(name, 4 + 8 * words, H)) {
        problem(a->path, "entry at offset %" PRIu64 " names bytes outside the header block", fileBase + entry);
        return false;
      }
      if (isFolder(a, entry)) {
        uint64_t child = entryGet(a, entry, EntryField::DataAddress);
        // A folder outside the table, or reached twice (a loop).
        if (!inside(child, D, dirTable) || !seen.insert(child).second) {
          problem(a->path, "folder entry at offset %" PRIu64 " points to a bad directory record", fileBase + entry);
          return false;
        }
        todo.push_back({child, dir});
      }
    }
  }
  return true;
}

// The entry of `name` (UTF-8) directly in the folder `dir`, as a file or as
// a folder; false when there is none.
bool findEntry(const Archive* a, uint64_t dir, const std::string& name, bool folder, uint64_t* entryOut) {
  std::string encoded;
  ArchiveNameKey key;
  if (!archiveEncodeName(name, a->codePage, &encoded) || !archiveNameKey(encoded, a->codePage, &key))
    return false;
  DirRecord r = dirRecord(a, dir);
  const uint64_t E = static_cast<uint64_t>(a->layout.entrySize);
  for (uint64_t i = 0; i < r.count; ++i) {
    uint64_t entry = r.first + i * E;
    if (isFolder(a, entry) != folder) continue;
    uint64_t rec = entryGet(a, entry, EntryField::NameAddress);
    if (headGet(a, rec, 2) != key.length || headGet(a, rec + 2, 2) != key.parity) continue;
    if (std::memcmp(a->head.get() + rec + 4, key.upper.data(), key.upper.size()) != 0) continue;
    *entryOut = entry;
    return true;
  }
  return false;
}

// The stored name of an entry, without its zero padding.
std::string entryName(const Archive* a, uint64_t entry) {
  uint64_t rec = entryGet(a, entry, EntryField::NameAddress);
  uint64_t words = headGet(a, rec, 2);
  const char* p = reinterpret_cast<const char*>(a->head.get() + rec + 4 + 4 * words);
  size_t n = 0, max = static_cast<size_t>(4 * words);
  ArchiveCharset cs = archiveCharset(a->codePage);
  if (cs == ArchiveCharset::Utf16LE || cs == ArchiveCharset::Utf16BE) {
    while (n + 1 < max && (p[n] != 0 || p[n + 1] != 0)) n += 2;
  } else {
    while (n < max && p[n] != 0) ++n;
  }
  return std::string(p, n);
}

// Opens a file entry; `label` names it in reports (its path, or its place in
// the file table).
bool checksumHolds(const Archive* a, uint64_t entry, const ArchiveFile* f, const std::string& where);

ArchiveFile* openEntry(Archive* a, uint64_t entry, uint64_t maxSize, const std::string& label) {
  const uint64_t allOnes = archiveAllOnes(a->layout);
  uint64_t dataAddress = entryGet(a, entry, EntryField::DataAddress);
  uint64_t dataSize = entryGet(a, entry, EntryField::DataSize);
  uint64_t compressedSize = entryGet(a, entry, EntryField::CompressedSize);
  const std::string where = a->path + ": " + label;
  if (dataSize > maxSize) {
    problem(where, "%" PRIu64 " bytes, more than the %" PRIu64 " such a file may have", dataSize, maxSize);
    return nullptr;
  }
  if (dataAddress > a->fileSize || a->dataStart > a->fileSize - dataAddress) {
    problem(where, "data at offset %" PRIu64 " + %" PRIu64 " lies outside the archive", a->dataStart, dataAddress);
    return nullptr;
  }
  uint64_t start = a->dataStart + dataAddress;
  ArchiveFile* f = new (std::nothrow) ArchiveFile;
  if (!f) return nullptr;
  f->dataSize = dataSize;
  f->offset = start;
  f->compressed = a->layout.hasCompression && compressedSize != allOnes;
  if (f->compressed) {
    if (compressedSize < ARCHIVE_BLOCK_HEADER || !inside(start, compressedSize, a->fileSize) ||
        dataSize > archiveMaxOutput(compressedSize - ARCHIVE_BLOCK_HEADER)) {
      problem(where, "compressed block of %" PRIu64 " bytes at offset %" PRIu64
              " does not fit the archive or cannot give %" PRIu64 " bytes",
              compressedSize, start, dataSize);
      delete f;
      return nullptr;
    }
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[compressedSize]);
    f->buffer.reset(new (std::nothrow) uint8_t[dataSize]);
    bool ok = block && f->buffer;
    if (!ok) problem(where, "no memory for %" PRIu64 " bytes", dataSize);
    if (ok && !readAt(a->fd, start, block.get(), compressedSize)) {
      problem(where, "cannot read %" PRIu64 " bytes at offset %" PRIu64, compressedSize, start);
      ok = false;
    }
    if (ok) {
      archiveScramble(block.get(), compressedSize, a->key, a->layout.offsetPhase ? start : dataSize);
      ok = archiveDecompressBlock(block.get(), compressedSize, f->buffer.get(), dataSize);
      if (!ok) problem(where, "compressed block at offset %" PRIu64 " does not decode", start);
    }
    if (!ok) {
      delete f;
      return nullptr;
    }
  } else if (!inside(start, dataSize, a->fileSize)) {
    problem(where, "%" PRIu64 " bytes at offset %" PRIu64 " run past the end of the archive", dataSize, start);
    delete f;
    return nullptr;
  }
  if (!checksumHolds(a, entry, f, where)) {
    delete f;
    return nullptr;
  }
  a->refs.fetch_add(1);
  f->archive = a;
  return f;
}

// The file's contents against the checksum the packer kept for its entry:
// a compressed file's decoded buffer, a stored file read through once.
bool checksumHolds(const Archive* a, uint64_t entry, const ArchiveFile* f, const std::string& where) {
  const auto it = std::lower_bound(a->sums.begin(), a->sums.end(), std::make_pair(entry, uint32_t{0}));
  if (it == a->sums.end() || it->first != entry) return true;
  uint32_t crc = 0;
  if (f->compressed) {
    crc = archiveChecksum(f->buffer.get(), f->dataSize);
  } else {
    uint8_t chunk[16384];
    for (uint64_t p = 0; p < f->dataSize;) {
      const uint64_t k = std::min<uint64_t>(sizeof chunk, f->dataSize - p);
      if (!readAt(a->fd, f->offset + p, chunk, k)) {
        problem(where, "cannot read %" PRIu64 " bytes at offset %" PRIu64, k, f->offset + p);
        return false;
      }
      archiveScramble(chunk, k, a->key, a->layout.offsetPhase ? f->offset + p : f->dataSize + p);
      crc = archiveChecksum(chunk, k, crc);
      p += k;
    }
  }
  if (crc == it->second) return true;
  problem(where, "damaged: its contents do not match their checksum (%08" PRIx32 " instead of %08" PRIx32 ")", crc,
          it->second);
  return false;
}

// The checksum entry at the root, when the packer wrote one.
void loadChecksums(Archive* a) {
  uint64_t entry = 0;
  if (!findEntry(a, 0, ARCHIVE_CHECKSUMS_NAME, false, &entry)) return;
  // A table of every file of the largest archive the format allows is far
  // below this; a larger claim is no table of ours.
  constexpr uint64_t SUMS_LIMIT = uint64_t{64} << 20;
  ArchiveFile* f = openEntry(a, entry, SUMS_LIMIT, ARCHIVE_CHECKSUMS_NAME);
  if (!f) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(f->dataSize));
  const bool read = archiveFileRead(f, 0, bytes.data(), static_cast<int64_t>(bytes.size())) ==
                    static_cast<int64_t>(bytes.size());
  archiveCloseFile(f);
  if (!read || !archiveParseChecksums(bytes.data(), bytes.size(), &a->sums))
    problem(a->path + ": " + ARCHIVE_CHECKSUMS_NAME, "not a checksum table; the files are not checked");
}

}  // namespace

// ------------------------------------------------------------------ one archive

Archive* archiveOpen(const char* archivePath, const char* keyString) {
  lastProblem.clear();
  if (!archivePath) return nullptr;
  // Only a regular file is an archive: opened without waiting, a pipe or a
  // device of that name is passed over instead of blocking the game.
  int fd = open(archivePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) problem(archivePath, "cannot open (%s)", std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  const bool statted = fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode) || st.st_size < 4) {
    if (!statted) problem(archivePath, "cannot read (%s)", std::strerror(errno));
    else if (S_ISREG(st.st_mode)) problem(archivePath, "%lld bytes, too short for an archive", static_cast<long long>(st.st_size));
    else problem(archivePath, "not a regular file");
    close(fd);
    return nullptr;
  }
  Archive* a = new (std::nothrow) Archive;
  if (!a) {
    close(fd);
    return nullptr;
  }
  a->path = archivePath;
  a->fd = fd;
  a->fileSize = static_cast<uint64_t>(st.st_size);

  uint8_t raw[48], hdr[48];
  bool ok = readAt(fd, 0, raw, 4);
  if (ok) {
    archiveDeriveKey(keyString, a->key);
    std::memcpy(hdr, raw, 4);
    archiveScramble(hdr, 4, a->key, 0);
    if (archiveGet(hdr, 2) != ARCHIVE_MAGIC) {
      archiveAltKey(a->key);
      std::memcpy(hdr, raw, 4);
      archiveScramble(hdr, 4, a->key, 0);
      ok = archiveGet(hdr, 2) == ARCHIVE_MAGIC;
    }
  }
  if (!ok) problem(archivePath, "not an archive (no \"DX\" at offset 0 with either key)");
  uint64_t version = ok ? archiveGet(hdr + 2, 2) : 0;
  if (ok && version > ARCHIVE_MAX_VERSION) {
    problem(archivePath, "format version %" PRIu64 " at offset 2 is above %d", version, ARCHIVE_MAX_VERSION);
    ok = false;
  }
  if (ok) {
    a->layout = archiveLayout(static_cast<int>(version));
    uint64_t n = static_cast<uint64_t>(a->layout.headerSize);
    ok = a->fileSize >= n && readAt(fd, 0, hdr, n);
    if (ok) archiveScramble(hdr, n, a->key, 0);
    else problem(archivePath, "header of %" PRIu64 " bytes runs past the end of the file", n);
  }
  if (ok) {
    const int w = a->layout.wide ? 8 : 4;
    uint64_t headSize = archiveGet(hdr + 4, 4);
    a->dataStart = archiveGet(hdr + 8, w);
    a->headerBlockStart = archiveGet(hdr + 8 + w, w);
    a->fileTableStart = archiveGet(hdr + 8 + 2 * w, w);
    a->dirTableStart = archiveGet(hdr + 8 + 3 * w, w);
    a->codePage = a->layout.hasCodePage ? archiveGet(hdr + 8 + 4 * w, w) : 0;
    ok = a->dataStart <= a->fileSize && inside(a->headerBlockStart, headSize, a->fileSize);
    if (!ok)
      problem(archivePath, "header block (%" PRIu64 " bytes at offset %" PRIu64 ") or data area (offset %" PRIu64
              ") outside the %" PRIu64 "-byte file",
              headSize, a->headerBlockStart, a->dataStart, a->fileSize);
    if (ok) {
      // Out of memory for the block: the archive is not used.
      a->head.reset(new (std::nothrow) uint8_t[headSize]);
      a->headSize = headSize;
      ok = a->head && readAt(fd, a->headerBlockStart, a->head.get(), headSize);
      if (!ok) problem(archivePath, "cannot read the header block (%" PRIu64 " bytes at offset %" PRIu64 ")",
                       headSize, a->headerBlockStart);
    }
    if (ok) {
      archiveScramble(a->head.get(), headSize, a->key, a->layout.offsetPhase ? a->headerBlockStart : 0);
      ok = validateTree(a);
    }
    if (ok) loadChecksums(a);
  }
  if (!ok) {
    release(a);
    return nullptr;
  }
  return a;
}

void archiveClose(Archive* archive) { release(archive); }

ArchiveFile* archiveOpenFile(Archive* archive, const char* innerPath, uint64_t maxSize) {
  lastProblem.clear();
  if (!archive || !innerPath) return nullptr;
  // "." and ".." as a whole path name folders (the root, or above it), never a file.
  if (std::strcmp(innerPath, ".") == 0 || std::strcmp(innerPath, "..") == 0) return nullptr;
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = innerPath;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (!cur.empty()) parts.push_back(cur);
      else if (*p == '\0') return nullptr;   // no name after the last separator
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur.push_back(*p);
    }
  }
  if (parts.empty()) return nullptr;
  uint64_t dir = 0, entry = 0;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!findEntry(archive, dir, parts[i], true, &entry)) return nullptr;
    dir = entryGet(archive, entry, EntryField::DataAddress);
  }
  if (!findEntry(archive, dir, parts.back(), false, &entry)) return nullptr;
  return openEntry(archive, entry, maxSize, innerPath);
}

int64_t archiveFileSize(const ArchiveFile* file) {
  return file ? static_cast<int64_t>(file->dataSize) : 0;
}

int64_t archiveFileRead(ArchiveFile* file, int64_t pos, void* dst, int64_t n) {
  if (!file || !dst || pos < 0 || n <= 0 || static_cast<uint64_t>(pos) >= file->dataSize) return 0;
  uint64_t p = static_cast<uint64_t>(pos);
  uint64_t k = file->dataSize - p;
  if (static_cast<uint64_t>(n) < k) k = static_cast<uint64_t>(n);
  if (file->compressed) {
    std::memcpy(dst, file->buffer.get() + p, k);
    return static_cast<int64_t>(k);
  }
  const Archive* a = file->archive;
  if (!readAt(a->fd, file->offset + p, dst, k)) return 0;
  archiveScramble(static_cast<uint8_t*>(dst), k, a->key,
                  a->layout.offsetPhase ? file->offset + p : file->dataSize + p);
  return static_cast<int64_t>(k);
}

void archiveCloseFile(ArchiveFile* file) {
  if (!file) return;
  release(file->archive);
  delete file;
}

bool archiveListEntries(const Archive* archive, std::vector<ArchiveEntryInfo>* entries) {
  if (!archive || !entries) return false;
  entries->clear();
  const uint64_t E = static_cast<uint64_t>(archive->layout.entrySize);
  const uint64_t allOnes = archiveAllOnes(archive->layout);
  // One path grows and shrinks with the walk, so each entry costs the length
  // of its own path and no more.
  struct Pending {
    uint64_t dir, next;
    int64_t index;        // of the folder's own entry, -1 for the root
    size_t pathLength;    // of the folder's path with its '/'
  };
  std::vector<Pending> stack{{0, 0, -1, 0}};
  std::string path;
  while (!stack.empty()) {
    Pending& top = stack.back();
    DirRecord r = dirRecord(archive, top.dir);
    if (top.next == r.count) {
      stack.pop_back();
      continue;
    }
    uint64_t entry = r.first + top.next * E;
    ++top.next;
    path.resize(top.pathLength);
    const std::string stored = entryName(archive, entry);
    // A name takes at least half its stored bytes in UTF-8: one too long for
    // the path is refused before it is converted.
    if (stored.size() / 2 > ARCHIVE_MAX_LISTED_PATH - path.size()) return false;
    ArchiveEntryInfo info;
    if (!archiveDecodeName(stored, archive->codePage, &info.name)) return false;
    if (info.name.size() > ARCHIVE_MAX_LISTED_PATH - path.size()) return false;
    path += info.name;
    info.path = path;
    info.parent = top.index;
    info.depth = static_cast<int>(stack.size()) - 1;
    info.folder = isFolder(archive, entry);
    info.entryOffset = entry;
    if (!info.folder) {
      uint64_t compressedSize = entryGet(archive, entry, EntryField::CompressedSize);
      info.size = static_cast<int64_t>(entryGet(archive, entry, EntryField::DataSize));
      info.compressed = archive->layout.hasCompression && compressedSize != allOnes;
      info.storedSize = info.compressed ? static_cast<int64_t>(compressedSize) : info.size;
    }
    const bool folder = info.folder;
    entries->push_back(std::move(info));
    if (folder)
      stack.push_back(Pending{entryGet(archive, entry, EntryField::DataAddress), 0,
                              static_cast<int64_t>(entries->size()) - 1, path.size() + 1});
    path += '/';
  }
  return true;
}

// The entry must be one that archiveListEntries gave for this archive: a
// file entry inside the file table.
static bool listedFile(const Archive* a, const ArchiveEntryInfo& e) {
  uint64_t E = static_cast<uint64_t>(a->layout.entrySize);
  return a->fileTableStart <= a->headSize && inside(e.entryOffset, E, a->headSize - a->fileTableStart) &&
         !isFolder(a, e.entryOffset);
}

ArchiveFile* archiveOpenEntry(Archive* archive, const ArchiveEntryInfo& entry, uint64_t maxSize) {
  lastProblem.clear();
  if (!archive || !listedFile(archive, entry)) return nullptr;
  return openEntry(archive, entry.entryOffset, maxSize, entry.path);
}

bool archiveReadStored(Archive* archive, const ArchiveEntryInfo& entry, std::vector<uint8_t>* bytes) {
  if (!archive || !bytes || !listedFile(archive, entry)) return false;
  uint64_t dataAddress = entryGet(archive, entry.entryOffset, EntryField::DataAddress);
  uint64_t dataSize = entryGet(archive, entry.entryOffset, EntryField::DataSize);
  uint64_t compressedSize = entryGet(archive, entry.entryOffset, EntryField::CompressedSize);
  bool compressed = archive->layout.hasCompression && compressedSize != archiveAllOnes(archive->layout);
  uint64_t size = compressed ? compressedSize : dataSize;
  if (dataAddress > archive->fileSize || archive->dataStart > archive->fileSize - dataAddress) return false;
  uint64_t start = archive->dataStart + dataAddress;
  if (!inside(start, size, archive->fileSize)) return false;
  bytes->resize(size);
  if (!readAt(archive->fd, start, bytes->data(), size)) return false;
  archiveScramble(bytes->data(), size, archive->key, archive->layout.offsetPhase ? start : dataSize);
  return true;
}

// ------------------------------------------------------------------ the file layer's search

namespace {

constexpr size_t MAX_OPEN_ARCHIVES = 4096;

struct SharedArchive {
  std::string path;
  std::string key;   // "" for no key: both give the same archive key
  Archive* archive;
};

std::mutex searchLock;
std::vector<SharedArchive> openArchives;
// The folder whose archive matched last, and the settings it was found with.
std::string lastPrefix;
std::string lastExtension;
std::string lastKey;
Archive* lastArchive = nullptr;

// Closes the archives no file is using.
void closeUnused() {
  for (size_t i = 0; i < openArchives.size();) {
    Archive* a = openArchives[i].archive;
    if (a->refs.load() == 1) {
      if (a == lastArchive) lastArchive = nullptr;
      release(a);
      openArchives.erase(openArchives.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

Archive* sharedArchive(const std::string& path, const std::string& key) {
  for (const SharedArchive& s : openArchives)
    if (s.path == path && s.key == key) return s.archive;
  Archive* a = archiveOpen(path.c_str(), key.c_str());
  if (!a) return nullptr;
  if (openArchives.size() >= MAX_OPEN_ARCHIVES) closeUnused();
  if (openArchives.size() >= MAX_OPEN_ARCHIVES) {
    release(a);
    return nullptr;
  }
  openArchives.push_back(SharedArchive{path, key, a});
  return a;
}

// The path's components from the file-system root: relative paths are taken
// from the working directory; "." and ".." are resolved by name.
bool fullPathParts(const char* path, std::vector<std::string>* parts) {
  std::string s = path;
  if (s.empty()) return false;
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s[0] != '/') {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return false;
    s = cwd.string() + "/" + s;
  }
  parts->clear();
  size_t start = 0;
  while (start <= s.size()) {
    size_t slash = s.find('/', start);
    if (slash == std::string::npos) slash = s.size();
    std::string part = s.substr(start, slash - start);
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
    } else if (!part.empty() && part != ".") {
      parts->push_back(part);
    }
    start = slash + 1;
  }
  return !parts->empty();
}

}  // namespace

ArchiveLookup archiveFind(const char* path, const char* extension, const char* keyString,
                          ArchiveFile** file, uint64_t maxSize) {
  lastProblem.clear();
  if (file) *file = nullptr;
  std::vector<std::string> parts;
  if (!path || !file || !fullPathParts(path, &parts)) return ArchiveLookup::NoArchive;
  const std::string ext = extension ? extension : "";
  const std::string key = keyString ? keyString : "";
  std::string full;
  for (const std::string& p : parts) full += "/" + p;

  std::lock_guard<std::mutex> lock(searchLock);
  Archive* archive = nullptr;
  std::string archiveProblem;   // why a file named like an archive on the way was passed over
  size_t innerStart = 0;   // index of the first component inside the archive
  if (lastArchive && ext == lastExtension && key == lastKey && full.size() > lastPrefix.size() &&
      full.compare(0, lastPrefix.size(), lastPrefix) == 0 && full[lastPrefix.size()] == '/') {
    archive = lastArchive;
    innerStart = 0;
    for (char c : lastPrefix) innerStart += c == '/';
  } else {
    std::string folder;
    // The last component is the file's own name, never tried as a folder.
    for (size_t i = 0; i + 1 < parts.size() && !archive; ++i) {
      folder += "/" + parts[i];
      archive = sharedArchive(folder + "." + ext, key);
      if (!lastProblem.empty() && archiveProblem.empty()) archiveProblem = lastProblem;
      if (archive) {
        innerStart = i + 1;
        lastPrefix = folder;
        lastExtension = ext;
        lastKey = key;
        lastArchive = archive;
      }
    }
  }
  if (!archive) {
    lastProblem = archiveProblem;
    return ArchiveLookup::NoArchive;
  }
  std::string inner;
  for (size_t i = innerStart; i < parts.size(); ++i) inner += (i > innerStart ? "/" : "") + parts[i];
  *file = archiveOpenFile(archive, inner.c_str(), maxSize);
  if (!*file && lastProblem.empty()) lastProblem = archiveProblem;
  return *file ? ArchiveLookup::Found : ArchiveLookup::Missing;
}

const std::string& archiveLastProblem() { return lastProblem; }

void archiveCloseAll() {
  std::lock_guard<std::mutex> lock(searchLock);
  for (SharedArchive& s : openArchives) release(s.archive);
  openArchives.clear();
  lastPrefix.clear();
  lastExtension.clear();
  lastKey.clear();
  lastArchive = nullptr;
}
