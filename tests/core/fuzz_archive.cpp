// Fuzz target: arbitrary bytes as Data.bin. Opening, listing, looking up
// (directly and through the file layer's search) and reading every file must
// stay inside the input and the memory the reader allocates, and end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/archive.h"

namespace {

std::string folder;

void removeFolder() {
  unlink((folder + "/Data.bin").c_str());
  rmdir(folder.c_str());
}

void readWhole(ArchiveFile* f) {
  if (!f) return;
  int64_t size = archiveFileSize(f);
  std::vector<uint8_t> buf(4099);
  // Odd-sized pieces from the start, then one read across the end.
  for (int64_t pos = 0; pos < size;) {
    int64_t n = archiveFileRead(f, pos, buf.data(), static_cast<int64_t>(buf.size()));
    if (n <= 0) break;
    pos += n;
  }
  if (size > 3) archiveFileRead(f, size - 3, buf.data(), 16);
  archiveFileRead(f, size + 1, buf.data(), 16);
  archiveCloseFile(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (folder.empty()) {
    char tmpl[] = "/tmp/pomporo-fuzz-archive-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    folder = tmpl;
    std::atexit(removeFolder);
  }
  const std::string archivePath = folder + "/Data.bin";
  int fd = open(archivePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);

  Archive* a = archiveOpen(archivePath.c_str(), "Rutabel");
  if (!a) return 0;
  std::vector<ArchiveEntryInfo> entries;
  archiveListEntries(a, &entries);
  size_t tried = 0;
  for (const ArchiveEntryInfo& e : entries) {
    if (e.folder) continue;
    if (++tried > 32) break;
    readWhole(archiveOpenEntry(a, e));
    std::vector<uint8_t> stored;
    archiveReadStored(a, e, &stored);
    // The same file by its path, and through the search the kit uses.
    readWhole(archiveOpenFile(a, e.path.c_str()));
    ArchiveFile* f = nullptr;
    archiveFind((folder + "/Data/" + e.path).c_str(), "bin", "Rutabel", &f);
    readWhole(f);
  }
  for (const char* p : {"Model\\Cake.mv1", "Stage/stage1.map", ".", "..", "", "\\", "a\\", "//x"})
    readWhole(archiveOpenFile(a, p));
  archiveClose(a);
  // The search keeps archives open; the next input must be read afresh.
  archiveCloseAll();
  return 0;
}
