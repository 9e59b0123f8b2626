// Helpers for the archive tests: temporary folders, files, packing, and an
// in-memory copy of an archive with its tables unscrambled, for building
// damaged archives field by field.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/archive_format.h"
#include "pack.h"

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "pomporo-archive-XXXXXX").string();
    path = mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

inline void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole contents of an open archived file, read in one call.
inline std::string readAll(ArchiveFile* f) {
  std::string s(static_cast<size_t>(archiveFileSize(f)), '\0');
  int64_t got = archiveFileRead(f, 0, s.data(), static_cast<int64_t>(s.size()));
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return s;
}

// Opens innerPath in the archive file and returns its contents; "<none>"
// when the archive or the file does not open.
inline std::string archivedContents(const fs::path& archivePath, const char* key, const std::string& innerPath) {
  Archive* a = archiveOpen(archivePath.c_str(), key);
  if (!a) return "<no archive>";
  ArchiveFile* f = archiveOpenFile(a, innerPath.c_str());
  std::string s = f ? readAll(f) : "<none>";
  archiveCloseFile(f);
  archiveClose(a);
  return s;
}

inline void pack(const fs::path& folder, const fs::path& archive, const PackOptions& options = PackOptions()) {
  std::string error;
  ASSERT_TRUE(packFolder(folder.string(), archive.string(), options, &error)) << error;
}

// An archive in memory with its header and HeaderBlock unscrambled (versions
// 5 and 6). save() scrambles the same regions again and writes the file, so
// tests can change fields of the plain tables in between.
struct PlainArchive {
  std::vector<uint8_t> bytes;
  uint8_t key[ARCHIVE_KEY_SIZE];
  ArchiveLayout layout;
  uint64_t headSize = 0, headerBlockStart = 0, fileTableStart = 0, dirTableStart = 0, dataStart = 0;

  bool load(const fs::path& p, const char* keyString) {
    std::string s = readFile(p);
    bytes.assign(s.begin(), s.end());
    archiveDeriveKey(keyString, key);
    archiveScramble(bytes.data(), 4, key, 0);
    layout = archiveLayout(archiveGet(bytes.data() + 2, 2));
    archiveScramble(bytes.data() + 4, layout.headerSize - 4, key, 4);
    const int w = layout.wide ? 8 : 4;
    headSize = archiveGet(bytes.data() + 4, 4);
    dataStart = archiveGet(bytes.data() + 8, w);
    headerBlockStart = archiveGet(bytes.data() + 8 + w, w);
    fileTableStart = archiveGet(bytes.data() + 8 + 2 * w, w);
    dirTableStart = archiveGet(bytes.data() + 8 + 3 * w, w);
    archiveScramble(bytes.data() + headerBlockStart, headSize, key, 0);
    return true;
  }
  int width() const { return layout.wide ? 8 : 4; }
  uint8_t* head() { return bytes.data() + headerBlockStart; }
  uint8_t* entry(uint64_t entryOffset) { return head() + fileTableStart + entryOffset; }
  uint8_t* dir(uint64_t dirOffset) { return head() + dirTableStart + dirOffset; }
  void setEntry(uint64_t entryOffset, EntryField f, uint64_t v) {
    int off, w;
    archiveEntryField(layout, f, &off, &w);
    archivePut(entry(entryOffset) + off, w, v);
  }
  uint64_t getEntry(uint64_t entryOffset, EntryField f) {
    int off, w;
    archiveEntryField(layout, f, &off, &w);
    return archiveGet(entry(entryOffset) + off, w);
  }
  // Header field i of the address fields: 0 dataStart, 1 headerBlockStart,
  // 2 fileTableStart, 3 directoryTableStart, 4 codePage.
  void setHeaderField(int i, uint64_t v) { archivePut(bytes.data() + 8 + i * width(), width(), v); }
  void setHeadSize(uint64_t v) { archivePut(bytes.data() + 4, 4, v); }
  // Unscrambles (or scrambles again) a file's stored bytes in place.
  void toggleData(uint64_t entryOffset) {
    uint64_t start = dataStart + getEntry(entryOffset, EntryField::DataAddress);
    uint64_t size = getEntry(entryOffset, EntryField::CompressedSize);
    uint64_t dataSize = getEntry(entryOffset, EntryField::DataSize);
    if (size == archiveAllOnes(layout)) size = dataSize;
    archiveScramble(bytes.data() + start, size, key, dataSize);
  }
  void save(const fs::path& p) const {
    std::vector<uint8_t> out = bytes;
    // Tests may cut the archive short; only what is left is scrambled.
    uint64_t n = headerBlockStart >= out.size() ? 0 : std::min<uint64_t>(headSize, out.size() - headerBlockStart);
    archiveScramble(out.data() + headerBlockStart, n, key, 0);
    archiveScramble(out.data(), layout.headerSize, key, 0);
    writeFile(p, std::string(out.begin(), out.end()));
  }
};

// The listing of an archive file, for finding entries by path.
inline std::vector<ArchiveEntryInfo> listArchive(const fs::path& p, const char* key) {
  std::vector<ArchiveEntryInfo> entries;
  Archive* a = archiveOpen(p.c_str(), key);
  if (a) archiveListEntries(a, &entries);
  archiveClose(a);
  return entries;
}

inline const ArchiveEntryInfo* findListed(const std::vector<ArchiveEntryInfo>& entries, const std::string& path) {
  for (const ArchiveEntryInfo& e : entries)
    if (e.path == path) return &e;
  return nullptr;
}
