// The archive packer behind pomporo-pack: packs a folder tree into a data
// archive the game's reader opens, lists an archive and extracts it again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/archive_key.h"

// Deepest nesting of folders packed or extracted.
constexpr int PACK_MAX_DEPTH = 256;

struct PackOptions {
  const char* key = GAME_ARCHIVE_KEY;   // nullptr: no key string (the fixed fill)
  int version = 6;               // 0..6; versions below 2 cannot compress
  uint32_t codePage = 65001;     // of the names (ignored below version 4)
  bool compress = true;          // false: every file stored as it is
  bool unscrambled = false;      // use the reader's alternative key (all zero) instead
  // Adds the entry ARCHIVE_CHECKSUMS_NAME at the root: the checksum of every
  // other file, which the game's reader checks as it loads one. Readers that
  // do not know it never look it up; no other entry's bytes change.
  bool checksums = false;
};

struct PackStats {
  int64_t files = 0;
  int64_t folders = 0;
  int64_t compressedFiles = 0;
  int64_t inputBytes = 0;
  int64_t archiveBytes = 0;
};

// Packs the tree under `folder` (its contents become the archive root) into
// `archivePath`, replacing it atomically. Names are sorted and timestamps
// fixed, so equal trees give byte-identical archives. False with a message
// in *error when the tree cannot be read or packed.
bool packFolder(const std::string& folder, const std::string& archivePath, const PackOptions& options,
                std::string* error, PackStats* stats = nullptr);

// The key code for a block: the least frequent byte value (the lowest of equals).
uint8_t packChooseKeyCode(const uint8_t* data, size_t n);
// A whole CompressedBlock (9-byte header and code stream) for data[n].
std::vector<uint8_t> packCompress(const uint8_t* data, size_t n);

// Prints every file as "path<TAB>size<TAB>compressed|stored" ('/' separators;
// control characters and '\\' in names written as \xNN, \uNNNN and \\).
bool packList(const std::string& archivePath, const char* key, std::FILE* out, std::string* error);
// Writes the archive's tree back under `dir` (created when missing). Files are
// created relative to their folder without following links; a link already
// in the way, two entries of one name in a folder, or an unsafe name is an
// error.
bool packExtract(const std::string& archivePath, const char* key, const std::string& dir,
                 std::string* error);
