// Reading a file that a player or a stage maker names: a stage, a stage
// text, a key file, a route, a replay, the records, the settings, a save.
// Every such read in the game and its tools goes through here, so that no
// file can make them wait or grow without bound:
//
// - the file is opened without waiting (a pipe with no writer, a device or
//   a folder is refused at once, never read from);
// - only a regular file is read, a link being followed to one;
// - a file larger than the cap of its kind is refused from its size alone,
//   before a byte of it is read, and the read stops at the cap all the same
//   should the file grow meanwhile;
// - descriptors are opened close-on-exec.
//
// The complement of the atomic writer (core/atomic_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Caps by kind of file. A stage file is at most its 96-byte header and
// 64 x 32 x 64 cells; the texts are a few megabytes at the most.
constexpr size_t USER_FILE_STAGE_CAP = 96 + 64 * 32 * 64;    // 131,168 bytes
constexpr size_t USER_FILE_TEXT_CAP = size_t{8} << 20;        // stage texts, key files, routes
constexpr size_t USER_FILE_REPLAY_CAP = size_t{16} << 20;     // replays and records files
constexpr size_t USER_FILE_SETTINGS_CAP = size_t{64} << 10;   // settings files

enum class UserFileStatus : uint8_t {
  Read,         // the whole file is in the buffer
  Absent,       // no file of that name
  NotRegular,   // a folder, a pipe, a device or a socket
  TooLarge,     // more bytes than the cap
  Unreadable,   // could not be opened or read (permissions, I/O error...)
};

struct UserFileResult {
  UserFileStatus status = UserFileStatus::Unreadable;
  uint64_t size = 0;   // the file's size when it was opened (TooLarge: the size that was refused)
  int error = 0;       // errno of a failed open or read
  bool ok() const { return status == UserFileStatus::Read; }
};

// Reads the whole regular file at `path` into `out` (emptied first; left
// empty on failure). `openFlags` are added to the open's own (O_NOFOLLOW,
// say). Never throws and never waits on anything but the disk.
UserFileResult readUserFile(const std::string& path, size_t cap, std::vector<uint8_t>& out, int openFlags = 0);
UserFileResult readUserFile(const std::string& path, size_t cap, std::string& out, int openFlags = 0);

// Why a read failed, in a few words ("not a regular file", "larger than
// 65536 bytes", "Permission denied"); "" for a read that worked.
std::string userFileProblem(const UserFileResult& r, size_t cap);
// The same, naming the file: "PATH: not a regular file".
std::string userFileMessage(const std::string& path, const UserFileResult& r, size_t cap);
