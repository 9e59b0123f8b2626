// Writing a whole file so that a crash, a kill, a power cut or a full disk at
// any moment leaves either the old file or the new one at its name, never a
// mix of the two and never a short file. Every file the game writes (the
// save slots, the records, the settings, the editor's stages) goes through
// here.
//
// The bytes go to a new file of a fresh name beside the target
// ("NAME.tmp-XXXXXX", created exclusively, so no other file and no link is
// ever opened), which is flushed to the disk and renamed over the target;
// then the folder is flushed, so the rename itself survives a power cut. On
// any failure the target is as it was and the temporary file is removed. A
// kill leaves at most a "NAME.tmp-XXXXXX" beside the target, which nothing
// of the game reads, and which the game removes when it next opens that
// folder (removeStrayTemporaries below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AtomicWriteOptions {
  // False: an existing target is left alone and the write fails with EEXIST
  // (a file that turned up meanwhile is never written over).
  bool replace = true;
  // The permissions of a new file, before the umask. A file that replaces
  // another keeps the permissions of the one it replaces.
  unsigned mode = 0644;
};

// Writes n bytes to `target`. True when the new file is in place. On failure
// errno says why and, when `failedStep` is given, it names the step that
// failed: "create", "write", "flush" (the file's fsync), "close", "rename"
// (a replacing write) or "place" (a write that keeps an existing target).
// Never throws.
bool writeFileAtomically(const std::string& target, const uint8_t* bytes, size_t n,
                         const AtomicWriteOptions& options = {}, const char** failedStep = nullptr);

// The steps of a write in their order; the probe below is called after each.
enum class AtomicWriteStep {
  Created,        // the temporary file exists, empty
  HalfWritten,    // the first half of the bytes is in it
  Written,        // all of them
  Flushed,        // fsync of the file
  Closed,
  Placed,         // renamed over the target
  FolderFlushed,  // fsync of the folder
};

// For tests: a function called after each step of every write of this
// process (nullptr for none, as at start). A test stops a child process at a
// chosen step to see what a crash there leaves on the disk.
using AtomicWriteProbe = void (*)(AtomicWriteStep step);
void setAtomicWriteProbe(AtomicWriteProbe probe);

// Where a write meant for `path` lands: a symbolic link is followed to the
// file it names (a chain of them to the last), so that the link stays a link
// and the file it points at is the one written. `path` itself when it is no
// link; "" (errno ELOOP) for a loop of links.
std::string atomicWriteTarget(const std::string& path);

// True for a name the writer gives its temporary files: "NAME.tmp-" and six
// of 0-9 a-z.
bool isAtomicTemporaryName(const char* name);

// Removes the temporary files a crash or a kill left in `folder`: regular
// files whose name the writer could have made, last changed at least
// `minAgeSeconds` ago (a live write of another program takes a moment; a
// folder this process alone writes can use 0). Nothing else is touched and
// no link is followed. The count removed.
int removeStrayTemporaries(const std::string& folder, int minAgeSeconds);
