// Reader of the game's data archive (Data.bin): a scrambled, optionally
// compressed tree of files. A leaf module on the standard library alone, used
// by the kit's file layer and by the packer (tools/pack).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Archive;
struct ArchiveFile;

// Opens the archive file at `archivePath` (a plain file-system path) with the
// given key string (nullptr: no key set). nullptr when the file cannot be
// read or does not decode as an archive.
Archive* archiveOpen(const char* archivePath, const char* keyString);
void archiveClose(Archive* archive);

// No bound on a file's size (the packer's tools read whatever is there).
constexpr uint64_t ARCHIVE_ANY_SIZE = ~uint64_t{0};

// Opens a file inside the archive by its path relative to the archive's root
// folder ('\' or '/' separators; ASCII letters match in either case).
// nullptr when there is no such file, or when its contents are larger than
// maxSize: that is checked before anything is read or allocated, so an entry
// that claims more than its kind can be costs nothing.
ArchiveFile* archiveOpenFile(Archive* archive, const char* innerPath, uint64_t maxSize = ARCHIVE_ANY_SIZE);
int64_t archiveFileSize(const ArchiveFile* file);
// Reads up to n bytes at position pos; returns the bytes read (0 at the end).
int64_t archiveFileRead(ArchiveFile* file, int64_t pos, void* dst, int64_t n);
void archiveCloseFile(ArchiveFile* file);

// One file or folder of an archive, for listing and extracting.
struct ArchiveEntryInfo {
  std::string path;      // UTF-8, '/' between the folders, relative to the root
  std::string name;      // the last component of path
  int64_t parent = -1;   // index of its folder in the listing, -1 at the root
  int depth = 0;         // 0 at the root
  bool folder = false;
  int64_t size = 0;      // a file's contents after decompression
  bool compressed = false;
  int64_t storedSize = 0;   // bytes the contents take in the archive
  uint64_t entryOffset = 0; // where its FileEntry lies in the file table
};
// Longest path a listing gives (bytes of UTF-8): no tree a file system can
// hold comes near it, and it keeps a listing within a fixed multiple of the
// archive's size however deep or long-named its folders are.
constexpr size_t ARCHIVE_MAX_LISTED_PATH = 4096;
// Every file and folder, depth first in table order, each path built in time
// proportional to its length. False when a name does not convert to UTF-8 or
// a path is longer than ARCHIVE_MAX_LISTED_PATH.
bool archiveListEntries(const Archive* archive, std::vector<ArchiveEntryInfo>* entries);
// Opens a listed file by its entry rather than by its path (names that differ
// only in case cannot all be reached by path).
ArchiveFile* archiveOpenEntry(Archive* archive, const ArchiveEntryInfo& entry,
                              uint64_t maxSize = ARCHIVE_ANY_SIZE);
// A listed file's bytes as stored, unscrambled: its CompressedBlock when
// compressed (for measuring the decoder on its own), else its contents.
bool archiveReadStored(Archive* archive, const ArchiveEntryInfo& entry, std::vector<uint8_t>* bytes);

// The file layer's search: for a path (relative to the working directory or
// absolute), walk its folders from the outermost inward; the first folder F
// for which "F.<extension>" opens as an archive holds the file. Archives stay
// open and are shared; the search is thread-safe.
enum class ArchiveLookup {
  NoArchive,   // no folder of the path has an archive: use the plain file system
  Found,       // *file is the open file inside the archive
  Missing,     // an archive holds the path's folder but not the file
};
ArchiveLookup archiveFind(const char* path, const char* extension, const char* keyString,
                          ArchiveFile** file, uint64_t maxSize = ARCHIVE_ANY_SIZE);
// Why the last archiveOpen, archiveOpenFile, archiveOpenEntry or archiveFind
// of this thread failed, when the cause lies in an archive's bytes or its
// file: the archive's path, the entry and the offset at fault (for example
// "Data.bin: Model/Cake.mv1: compressed block at offset 4096 does not
// decode"). "" when nothing was wrong with an archive: no archive there, or
// no such file in it.
const std::string& archiveLastProblem();
// Closes every archive the search keeps open and forgets the last match: the
// search's program-start state. Files still open keep their archive alive.
void archiveCloseAll();
