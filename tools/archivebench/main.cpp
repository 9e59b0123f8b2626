// pomporo-archivebench [ARCHIVE] [--key K]
// Measures, for every file of the archive (default: the built Data.bin):
//  - the decoder alone over all compressed blocks, in MB/s of output, beside
//    memcpy of the same number of bytes in the same run;
//  - opening and reading every file through the reader (reading the block,
//    unscrambling, decoding), in MB/s;
//  - the archive's size beside gzip -6 of each file and of the whole tree.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/archive_format.h"
#include "core/archive_key.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

static long long commandBytes(const std::string& command) {
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  long long n = -1;
  if (std::fscanf(p, "%lld", &n) != 1) n = -1;
  pclose(p);
  return n;
}

int main(int argc, char** argv) {
  std::string path = std::string(POMPORO_BINARY_DIR) + "/bin/Data.bin";
  const char* key = GAME_ARCHIVE_KEY;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) key = argv[++i];
    else path = argv[i];
  }
  Archive* a = archiveOpen(path.c_str(), key);
  if (!a) {
    std::fprintf(stderr, "archivebench: cannot open %s\n", path.c_str());
    return 1;
  }
  std::vector<ArchiveEntryInfo> entries;
  archiveListEntries(a, &entries);

  struct Block {
    std::vector<uint8_t> bytes;
    uint64_t size;
  };
  std::vector<Block> blocks;
  uint64_t totalOut = 0, totalIn = 0, allBytes = 0, files = 0;
  for (const ArchiveEntryInfo& e : entries) {
    if (e.folder) continue;
    ++files;
    allBytes += static_cast<uint64_t>(e.size);
    if (!e.compressed) continue;
    Block b;
    if (!archiveReadStored(a, e, &b.bytes)) {
      std::fprintf(stderr, "archivebench: cannot read %s\n", e.path.c_str());
      return 1;
    }
    b.size = static_cast<uint64_t>(e.size);
    totalOut += b.size;
    totalIn += b.bytes.size();
    blocks.push_back(std::move(b));
  }
  std::printf("%s: %llu files, %llu bytes; %zu compressed files, %llu -> %llu bytes\n", path.c_str(),
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(allBytes), blocks.size(),
              static_cast<unsigned long long>(totalIn), static_cast<unsigned long long>(totalOut));

  // The decoder and memcpy over the same bytes, alternating rounds so both
  // see the same machine load; the best round of each counts.
  std::vector<uint8_t> out(totalOut), src(totalOut, 0x5A);
  double bestDecode = 1e9, bestCopy = 1e9;
  for (int round = 0; round < 7; ++round) {
    auto t0 = Clock::now();
    size_t at = 0;
    for (const Block& b : blocks) {
      if (!archiveDecompressBlock(b.bytes.data(), b.bytes.size(), out.data() + at, b.size)) {
        std::fprintf(stderr, "archivebench: a block does not decode\n");
        return 1;
      }
      at += b.size;
    }
    auto t1 = Clock::now();
    at = 0;
    for (const Block& b : blocks) {
      std::memcpy(out.data() + at, src.data() + at, b.size);
      at += b.size;
    }
    auto t2 = Clock::now();
    bestDecode = std::min(bestDecode, seconds(t0, t1));
    bestCopy = std::min(bestCopy, seconds(t1, t2));
  }
  const double mb = static_cast<double>(totalOut) / 1e6;
  std::printf("decoder: %.1f MB/s   memcpy: %.1f MB/s   (best of 7 rounds over %.1f MB)\n", mb / bestDecode,
              mb / bestCopy, mb);

  // Through the reader, as the game loads: open (read, unscramble, decode) and read.
  double bestOpen = 1e9;
  std::vector<uint8_t> buf;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    for (const ArchiveEntryInfo& e : entries) {
      if (e.folder) continue;
      ArchiveFile* f = archiveOpenEntry(a, e);
      buf.resize(static_cast<size_t>(e.size));
      if (!f || archiveFileRead(f, 0, buf.data(), e.size) != e.size) {
        std::fprintf(stderr, "archivebench: cannot read %s\n", e.path.c_str());
        return 1;
      }
      archiveCloseFile(f);
    }
    bestOpen = std::min(bestOpen, seconds(t0, Clock::now()));
  }
  std::printf("reader, every file opened and read: %.1f MB/s (%.1f ms for %.1f MB)\n",
              static_cast<double>(allBytes) / 1e6 / bestOpen, bestOpen * 1e3, static_cast<double>(allBytes) / 1e6);

  // Sizes: the files written out, then gzip -6 of each and of the whole tree.
  std::string tmpl = (fs::temp_directory_path() / "archivebench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  fs::path dir = tmpl;
  long long gzipEach = 0;
  for (const ArchiveEntryInfo& e : entries) {
    fs::path p = dir / e.path;
    if (e.folder) {
      fs::create_directories(p);
      continue;
    }
    ArchiveFile* f = archiveOpenEntry(a, e);
    buf.resize(static_cast<size_t>(e.size));
    archiveFileRead(f, 0, buf.data(), e.size);
    archiveCloseFile(f);
    std::FILE* w = std::fopen(p.c_str(), "wb");
    if (!w) return 1;
    std::fwrite(buf.data(), 1, buf.size(), w);
    std::fclose(w);
    gzipEach += commandBytes("gzip -6 -c '" + p.string() + "' | wc -c");
  }
  long long gzipTree = commandBytes("tar -C '" + dir.string() + "' -cf - . | gzip -6 | wc -c");
  std::error_code ec;
  long long archiveSize = static_cast<long long>(fs::file_size(path, ec));
  fs::remove_all(dir, ec);
  archiveClose(a);
  std::printf("sizes: files %llu, archive %lld (%.1f%%), gzip -6 per file %lld (%.1f%%), gzip -6 of a tar %lld (%.1f%%)\n",
              static_cast<unsigned long long>(allBytes), archiveSize, 100.0 * archiveSize / allBytes, gzipEach,
              100.0 * gzipEach / allBytes, gzipTree, 100.0 * gzipTree / allBytes);
  return 0;
}
