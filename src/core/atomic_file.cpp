// The one atomic file writer; see atomic_file.h.
#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <new>

namespace {

AtomicWriteProbe probe = nullptr;

void reached(AtomicWriteStep step) {
  if (probe) probe(step);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A new file beside `target` with a name no one else uses, created
// exclusively (an existing name, a link among them, is never opened).
int createTemp(const std::string& target, unsigned mode, std::string* tmpPath) {
  static uint64_t counter = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = mix((static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                     (static_cast<uint64_t>(ts.tv_sec) << 20) ^ ++counter);
    char suffix[7];
    for (int i = 0; i < 6; ++i, x /= 36) suffix[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[x % 36];
    suffix[6] = 0;
    *tmpPath = target + ".tmp-" + suffix;
    const int fd = ::open(tmpPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes all n bytes; false (errno set, ENOSPC for a write that stopped
// short without one) when they did not all go.
bool writeAll(int fd, const uint8_t* bytes, size_t n) {
  size_t done = 0;
  errno = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, bytes + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (errno == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

// Moves the finished temporary file to `target`; without `replace` an
// existing target is left alone and the move fails with EEXIST.
bool placeFile(const std::string& tmp, const std::string& target, bool replace) {
  if (replace) return std::rename(tmp.c_str(), target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without no-replace renames: a hard link is just as exclusive.
  if (::link(tmp.c_str(), target.c_str()) != 0) return false;
  ::unlink(tmp.c_str());
  return true;
}

bool writeThrough(const std::string& target, const uint8_t* bytes, size_t n, const AtomicWriteOptions& options,
                  const char** step) {
  // Every string is made before anything is on the disk.
  const std::string folder = folderOf(target);
  std::string tmp;
  const int fd = createTemp(target, options.mode, &tmp);
  if (fd < 0) {
    *step = "create";
    return false;
  }
  reached(AtomicWriteStep::Created);
  // A file put in place keeps the permissions of the one it replaces.
  struct stat old;
  if (options.replace && ::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  *step = nullptr;
  const size_t half = n / 2;
  if (!writeAll(fd, bytes, half)) {
    *step = "write";
  } else {
    reached(AtomicWriteStep::HalfWritten);
    if (!writeAll(fd, bytes + half, n - half)) *step = "write";
  }
  if (*step == nullptr) {
    reached(AtomicWriteStep::Written);
    if (::fsync(fd) != 0) *step = "flush";
    else reached(AtomicWriteStep::Flushed);
  }
  int err = errno;
  if (::close(fd) != 0 && *step == nullptr) {
    *step = "close";
    err = errno;
  }
  if (*step == nullptr) {
    reached(AtomicWriteStep::Closed);
    if (!placeFile(tmp, target, options.replace)) {
      *step = options.replace ? "rename" : "place";
      err = errno;
    }
  }
  if (*step != nullptr) {
    ::unlink(tmp.c_str());
    errno = err;
    return false;
  }
  reached(AtomicWriteStep::Placed);
  // The rename itself reaches the disk only with the folder's entry. The new
  // file is in place by now, so a folder that cannot be flushed fails nothing.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  reached(AtomicWriteStep::FolderFlushed);
  return true;
}

}  // namespace

bool writeFileAtomically(const std::string& target, const uint8_t* bytes, size_t n,
                         const AtomicWriteOptions& options, const char** failedStep) {
  const char* step = nullptr;
  bool ok = false;
  try {
    ok = writeThrough(target, bytes, n, options, &step);
  } catch (const std::bad_alloc&) {
    // Only the paths' strings allocate, before anything is on the disk.
    step = "create";
    errno = ENOMEM;
  }
  if (failedStep) *failedStep = ok ? nullptr : step;
  return ok;
}

void setAtomicWriteProbe(AtomicWriteProbe p) { probe = p; }

std::string atomicWriteTarget(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[4096];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string target(buf, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    p = target;
  }
  errno = ELOOP;
  return "";
}

bool isAtomicTemporaryName(const char* name) {
  const size_t n = std::strlen(name);
  constexpr size_t TAIL = 5 + 6;   // ".tmp-" and the suffix
  if (n <= TAIL || std::memcmp(name + n - TAIL, ".tmp-", 5) != 0) return false;
  for (size_t i = n - 6; i < n; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

int removeStrayTemporaries(const std::string& folder, int minAgeSeconds) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (dfd < 0) return 0;
  DIR* dir = ::fdopendir(dfd);
  if (!dir) {
    ::close(dfd);
    return 0;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (!isAtomicTemporaryName(e->d_name)) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now.tv_sec - st.st_mtim.tv_sec < minAgeSeconds) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}
