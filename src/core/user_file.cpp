// The one reader of files a user names; see user_file.h.
#include "core/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Serves both readUserFile overloads: it opens without blocking, refuses anything but a regular
// file, checks the size against the cap before reading, then reads until end of file. Every early
// return closes the descriptor and leaves `out` empty.
template <typename Buffer>
UserFileResult readInto(const std::string& path, size_t cap, Buffer& out, int openFlags) {
  UserFileResult r;
  out.clear();
  // Without waiting: a pipe with no writer would otherwise hold the open.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | openFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    r.error = errno;
    // A missing file or a missing folder on the way counts as Absent. Any other open error, such
    // as EACCES or ELOOP under an added O_NOFOLLOW, counts as Unreadable.
    r.status = errno == ENOENT || errno == ENOTDIR ? UserFileStatus::Absent : UserFileStatus::Unreadable;
    return r;
  }
  struct stat st;
  // A failed fstat returns with the default status, Unreadable, and its errno.
  if (::fstat(fd, &st) != 0) {
    r.error = errno;
    ::close(fd);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.status = UserFileStatus::NotRegular;
    ::close(fd);
    return r;
  }
  r.size = static_cast<uint64_t>(st.st_size);
  // Refused from the size alone, so a huge file costs no allocation or read.
  if (r.size > cap) {
    r.status = UserFileStatus::TooLarge;
    ::close(fd);
    return r;
  }
  try {
    out.resize(static_cast<size_t>(r.size));
    size_t have = 0;
    for (;;) {
      // A file that grew since fstat: read on, one byte past the cap at most.
      if (have == out.size()) {
        // Having more than cap bytes proves the file grew past the cap, so reading stops there.
        if (have > cap) break;
        // Grows in steps of at most 4096 bytes, never past cap + 1. With cap 65536 and 100 bytes
        // at fstat, the buffer becomes 4196 bytes.
        out.resize(std::min(cap + 1, have + 4096));
      }
      const ssize_t n = ::read(fd, &out[have], out.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.error = errno;
        out.clear();
        ::close(fd);
        return r;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    out.resize(have);
  } catch (const std::bad_alloc&) {
    out.clear();
    ::close(fd);
    r.error = ENOMEM;
    return r;
  }
  ::close(fd);
  // Only a file that grew while being read gets here; its reported size is what was read, at most
  // cap + 1.
  if (out.size() > cap) {
    r.size = out.size();
    out.clear();
    r.status = UserFileStatus::TooLarge;
    return r;
  }
  r.size = out.size();
  r.status = UserFileStatus::Read;
  return r;
}

}  // namespace

UserFileResult readUserFile(const std::string& path, size_t cap, std::vector<uint8_t>& out, int openFlags) {
  return readInto(path, cap, out, openFlags);
}

UserFileResult readUserFile(const std::string& path, size_t cap, std::string& out, int openFlags) {
  return readInto(path, cap, out, openFlags);
}

std::string userFileProblem(const UserFileResult& r, size_t cap) {
  switch (r.status) {
    case UserFileStatus::Read: return "";
    // An Absent result without an errno still reads as ENOENT's text.
    case UserFileStatus::Absent: return std::strerror(r.error ? r.error : ENOENT);
    case UserFileStatus::NotRegular: return "not a regular file";
    case UserFileStatus::TooLarge: return "larger than " + std::to_string(cap) + " bytes";
    case UserFileStatus::Unreadable: break;
  }
  return r.error ? std::strerror(r.error) : "cannot be read";
}

std::string userFileMessage(const std::string& path, const UserFileResult& r, size_t cap) {
  return path + ": " + userFileProblem(r, cap);
}
