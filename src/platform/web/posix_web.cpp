// renameat2 and fsync for the browser build. renameat2, for paths from the
// working directory: a move that with RENAME_NOREPLACE leaves an existing
// target alone and fails with EEXIST. A page runs one thread, so nothing can
// come between the look and the move.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/web/kit_web.h"
#include "platform/web/posix_web.h"

extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath, unsigned int flags) {
  if (oldDir != AT_FDCWD || newDir != AT_FDCWD || (flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) != 0) {
    errno = EINVAL;
    return -1;
  }
  struct stat st;
  if ((flags & RENAME_NOREPLACE) && ::lstat(newPath, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(oldPath, newPath);
}

// The file's bytes are in the page's memory already; the save folder reaches
// the browser's database when the kit stores it after the frame.
extern "C" int kitWebFsync(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  kitWebNoteSaveWrite();
  return 0;
}
