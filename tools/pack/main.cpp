// pomporo-pack: builds the game's data archive from a folder, lists one, or
// extracts one.
//   pomporo-pack FOLDER -o ARCHIVE [--key K | --no-key | --unscrambled] [--store]
//                [--format-version N] [--code-page N] [--checksums]
//   pomporo-pack --list ARCHIVE [--key K | --no-key]
//   pomporo-pack --extract DIR ARCHIVE [--key K | --no-key]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pack.h"

// Prints the three forms of the command to stderr. Its return value of 2 becomes main's exit
// status for any malformed command line, which keeps it apart from 1, the status for an operation
// that failed.
static int usage() {
  std::fprintf(stderr,
               "usage: pomporo-pack FOLDER -o ARCHIVE [--key K | --no-key | --unscrambled] [--store]\n"
               "                    [--format-version 0..6] [--code-page N] [--checksums]\n"
               "       pomporo-pack --list ARCHIVE [--key K | --no-key]\n"
               "       pomporo-pack --extract DIR ARCHIVE [--key K | --no-key]\n");
  return 2;
}

// Accepts only a whole base-10 number. "12" gives 12 and true. "12x" stops at 'x' and gives false,
// and an empty string leaves end at s, which also gives false.
static bool parseInt(const char* s, long* v) {
  char* end = nullptr;
  *v = std::strtol(s, &end, 10);
  return end && *end == '\0' && end != s;
}

int main(int argc, char** argv) {
  PackOptions options;
  std::string folder, output, listPath, extractDir, extractArchive;
  bool list = false, extract = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // next takes the following argument by advancing i, so an option's value is never read again
    // as an option or as the folder. At the end of argv it returns nullptr, and the caller then
    // prints usage.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "-o") {
      const char* v = next();
      if (!v) return usage();
      output = v;
    } else if (a == "--key") {
      const char* v = next();
      if (!v) return usage();
      options.key = v;
    } else if (a == "--no-key") {
      // Each of --key and --no-key only sets options.key, so whichever comes last on the command
      // line wins.
      options.key = nullptr;
    } else if (a == "--unscrambled") {
      options.unscrambled = true;
    } else if (a == "--store") {
      options.compress = false;
    } else if (a == "--checksums") {
      options.checksums = true;
    } else if (a == "--format-version" || a == "--code-page") {
      const char* v = next();
      long n;
      // Negative numbers are refused here, but the upper bound of the format version is checked
      // only inside packFolder.
      if (!v || !parseInt(v, &n) || n < 0) return usage();
      if (a == "--code-page") options.codePage = static_cast<uint32_t>(n);
      else options.version = static_cast<int>(n);
    } else if (a == "--list") {
      const char* v = next();
      if (!v) return usage();
      list = true;
      listPath = v;
    } else if (a == "--extract") {
      const char* d = next();
      const char* v = next();
      if (!d || !v) return usage();
      extract = true;
      extractDir = d;
      extractArchive = v;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (folder.empty()) {
      folder = a;
    } else {
      return usage();
    }
  }

  std::string error;
  // Exactly one mode must be chosen. The two bools and the folder test each add 0 or 1, so "--list
  // A FOLDER" sums to 2 and a bare command sums to 0, and both print usage.
  if (list + extract + !folder.empty() != 1) return usage();
  if (list) {
    if (!packList(listPath, options.key, stdout, &error)) {
      std::fprintf(stderr, "pomporo-pack: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (extract) {
    if (!packExtract(extractArchive, options.key, extractDir, &error)) {
      std::fprintf(stderr, "pomporo-pack: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  // -o is required only when packing. Listing and extracting ignore it, and they also ignore
  // --store, --checksums and the other packing-only options.
  if (output.empty()) return usage();
  PackStats stats;
  if (!packFolder(folder, output, options, &error, &stats)) {
    std::fprintf(stderr, "pomporo-pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("pomporo-pack: %s: %lld files in %lld folders, %lld compressed, %lld -> %lld bytes\n",
              output.c_str(), static_cast<long long>(stats.files), static_cast<long long>(stats.folders),
              static_cast<long long>(stats.compressedFiles), static_cast<long long>(stats.inputBytes),
              static_cast<long long>(stats.archiveBytes));
  return 0;
}
