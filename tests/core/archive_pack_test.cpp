// pomporo-pack and the reader together: random trees round-trip through the
// library and through the program.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "archive_test_util.h"

namespace {

struct Tree {
  std::map<std::string, std::string> files;   // '/' path -> contents
  std::set<std::string> folders;
};

std::string randomContents(std::mt19937& rng) {
  size_t size;
  switch (rng() % 6) {
    case 0: size = 0; break;
    case 1: size = rng() % 8; break;
    case 2: size = 300000 + rng() % 1000; break;
    default: size = rng() % 40000; break;
  }
  std::string s(size, '\0');
  switch (rng() % 3) {
    case 0:
      for (char& c : s) c = static_cast<char>(rng());
      break;
    case 1: {
      const char* words[] = {"cake", "Block", "enemy", " ", "\n", "ケーキ", "0123"};
      size_t i = 0;
      while (i < size)
        for (const char* w = words[rng() % 7]; *w && i < size; ++w) s[i++] = *w;
      break;
    }
    default:
      for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i % 251 < 40 ? i % 7 : 0);
  }
  return s;
}

// Names are unique per folder ignoring ASCII case, so every file can be
// looked up by path.
void grow(const fs::path& dir, const std::string& prefix, int depth, std::mt19937& rng, Tree* tree) {
  const char* stems[] = {"Model", "stage", "ケーキ", "Texture", "a", "bgm mix", "x.y.z", "ステージ", "Q", "long_name_for_a_file_0123456789"};
  std::set<std::string> used;
  auto name = [&]() {
    for (;;) {
      std::string n = std::string(stems[rng() % 10]) + std::to_string(rng() % 20);
      if (rng() % 2) n += ".dat";
      std::string folded = n;
      for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (used.insert(folded).second) return n;
    }
  };
  int files = static_cast<int>(rng() % 5);
  for (int i = 0; i < files; ++i) {
    std::string n = name();
    std::string contents = randomContents(rng);
    writeFile(dir / n, contents);
    tree->files[prefix + n] = contents;
  }
  int folders = depth < 4 ? static_cast<int>(rng() % 4) : 0;
  for (int i = 0; i < folders; ++i) {
    std::string n = name();
    fs::create_directories(dir / n);
    tree->folders.insert(prefix + n);
    grow(dir / n, prefix + n + "/", depth + 1, rng, tree);
  }
}

Tree readTree(const fs::path& root) {
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).generic_string();
    if (e.is_directory()) t.folders.insert(rel);
    else t.files[rel] = readFile(e.path());
  }
  return t;
}

// The path as a player of the game might write it: backslashes and ASCII
// letters in another case.
std::string gamePath(const std::string& path, std::mt19937& rng) {
  std::string s = path;
  for (char& c : s) {
    if (c == '/') c = '\\';
    else if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z' && rng() % 2) c = static_cast<char>(c + 32);
  }
  return s;
}

TEST(PackRoundTrip, RandomTreesThroughPackerReaderAndExtract) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir tmp;
    std::mt19937 rng(seed);
    Tree tree;
    fs::path src = tmp.path / "src";
    fs::create_directories(src);
    grow(src, "", 0, rng, &tree);
    writeFile(src / "always" / "text.txt", std::string(5000, 'k'));      // at least one compressed
    std::string noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    writeFile(src / "always" / "noise.bin", noise);                       // and one stored
    fs::create_directories(src / "always" / "empty folder");
    tree = readTree(src);

    fs::path bin = tmp.path / "Data.bin";
    PackStats stats;
    std::string error;
    ASSERT_TRUE(packFolder(src.string(), bin.string(), PackOptions(), &error, &stats)) << error;
    EXPECT_EQ(stats.files, static_cast<int64_t>(tree.files.size()));
    EXPECT_EQ(stats.folders, static_cast<int64_t>(tree.folders.size()));
    EXPECT_GT(stats.compressedFiles, 0);
    EXPECT_LT(stats.compressedFiles, stats.files);

    // Every file by path, read in pieces of random size.
    Archive* a = archiveOpen(bin.c_str(), "Rutabel");
    ASSERT_NE(a, nullptr);
    for (const auto& [path, contents] : tree.files) {
      ArchiveFile* f = archiveOpenFile(a, gamePath(path, rng).c_str());
      ASSERT_NE(f, nullptr) << path;
      ASSERT_EQ(archiveFileSize(f), static_cast<int64_t>(contents.size()));
      std::string got;
      int64_t pos = 0;
      for (;;) {
        char buf[70000];
        int64_t n = archiveFileRead(f, pos, buf, 1 + rng() % sizeof buf);
        if (n == 0) break;
        got.append(buf, static_cast<size_t>(n));
        pos += n;
      }
      EXPECT_TRUE(got == contents) << path;
      archiveCloseFile(f);
    }
    // The listing names every file and folder with its size.
    std::vector<ArchiveEntryInfo> entries;
    ASSERT_TRUE(archiveListEntries(a, &entries));
    Tree listed;
    for (const ArchiveEntryInfo& e : entries) {
      if (e.folder) listed.folders.insert(e.path);
      else listed.files[e.path] = std::string(static_cast<size_t>(e.size), '?');
    }
    archiveClose(a);
    EXPECT_EQ(listed.folders, tree.folders);
    ASSERT_EQ(listed.files.size(), tree.files.size());
    for (const auto& [path, contents] : tree.files) EXPECT_EQ(listed.files[path].size(), contents.size()) << path;

    // Through the file layer's search, as the game opens files.
    const std::string& somePath = tree.files.begin()->first;
    ArchiveFile* f = nullptr;
    EXPECT_EQ(archiveFind((tmp.path / "Data" / somePath).c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found);
    archiveCloseFile(f);
    archiveCloseAll();

    std::string extractError;
    ASSERT_TRUE(packExtract(bin.string(), "Rutabel", (tmp.path / "out").string(), &extractError)) << extractError;
    Tree back = readTree(tmp.path / "out");
    EXPECT_EQ(back.folders, tree.folders);
    EXPECT_TRUE(back.files == tree.files);

    // Packing again gives the same bytes.
    pack(src, tmp.path / "again.bin");
    EXPECT_TRUE(readFile(bin) == readFile(tmp.path / "again.bin"));
  }
}

std::string run(const std::string& command, int* status) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

TEST(PackProgram, PacksListsAndExtracts) {
  TempDir tmp;
  const std::string exe = POMPORO_PACK_EXE;
  fs::path src = tmp.path / "Data";
  writeFile(src / "Model" / "Cake.mv1", std::string(3000, 'c'));
  writeFile(src / "Model" / "cake.MV1", "other case");   // hidden from lookups, but extracted
  writeFile(src / "Sound" / "Eat.mp3", "e");
  writeFile(src / "ステージ" / "stage1.map", "");
  fs::create_directories(src / "Empty");
  const std::string q = "'";
  int status = -1;
  run(exe + " " + q + src.string() + q + " -o " + q + (tmp.path / "out" / "Data.bin").string() + q + " --key Other 2>&1",
      &status);
  ASSERT_EQ(status, 0);
  std::string listing = run(exe + " --list " + q + (tmp.path / "out" / "Data.bin").string() + q + " --key Other", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(listing,
            "Model/Cake.mv1\t3000\tcompressed\n"
            "Model/cake.MV1\t10\tstored\n"
            "Sound/Eat.mp3\t1\tstored\n"
            "ステージ/stage1.map\t0\tstored\n");
  run(exe + " --extract " + q + (tmp.path / "back").string() + q + " " + q + (tmp.path / "out" / "Data.bin").string() + q +
          " --key Other",
      &status);
  EXPECT_EQ(status, 0);
  Tree expected = readTree(src), back = readTree(tmp.path / "back");
  EXPECT_EQ(back.folders, expected.folders);
  EXPECT_TRUE(back.files == expected.files);

  run(exe + " --list " + q + (tmp.path / "out" / "Data.bin").string() + q + " 2>/dev/null", &status);
  EXPECT_EQ(status, 1);   // the default key does not open it
  run(exe + " " + q + (tmp.path / "missing").string() + q + " -o " + q + (tmp.path / "x.bin").string() + q + " 2>/dev/null",
      &status);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fs::exists(tmp.path / "x.bin"));
  run(exe + " --bogus 2>/dev/null", &status);
  EXPECT_EQ(status, 2);
}

// Extraction writes only inside its folder: a link already there, to a
// folder or to a file elsewhere, is never followed (the extraction stops and
// says so), a hard link to a file elsewhere is replaced rather than written
// through, and two entries of one name in a folder are an error.
TEST(PackExtract, NeverWritesThroughLinksAndRefusesDuplicateNames) {
  TempDir tmp;
  writeFile(tmp.path / "src" / "A" / "x.txt", "from the archive");
  writeFile(tmp.path / "src" / "b.txt", "from the archive too");
  fs::path bin = tmp.path / "Data.bin";
  pack(tmp.path / "src", bin);
  fs::path outside = tmp.path / "outside";
  writeFile(outside / "keep.txt", "keep");

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    bool extracts;
  };
  const Case cases[] = {
      {"link to a folder", [&](const fs::path& t) { fs::create_directory_symlink(outside, t / "A"); }, false},
      {"link to a file", [&](const fs::path& t) { fs::create_symlink(outside / "keep.txt", t / "b.txt"); }, false},
      {"dangling link", [&](const fs::path& t) { fs::create_symlink(outside / "new.txt", t / "b.txt"); }, false},
      {"hard link", [&](const fs::path& t) { fs::create_hard_link(outside / "keep.txt", t / "b.txt"); }, true},
      {"plain file", [&](const fs::path& t) { writeFile(t / "b.txt", "old"); }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path target = tmp.path / ("out" + std::to_string(n++));
    fs::create_directories(target);
    c.plant(target);
    std::string error;
    EXPECT_EQ(packExtract(bin.string(), "Rutabel", target.string(), &error), c.extracts) << c.what << ": " << error;
    EXPECT_EQ(readFile(outside / "keep.txt"), "keep") << c.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << c.what;
    if (c.extracts) {
      EXPECT_EQ(readFile(target / "b.txt"), "from the archive too") << c.what;
    }
  }

  // The two files given one name in the archive's tables.
  auto entries = listArchive(bin, "Rutabel");
  PlainArchive p;
  p.load(bin, "Rutabel");
  p.setEntry(findListed(entries, "b.txt")->entryOffset, EntryField::NameAddress,
             p.getEntry(findListed(entries, "A")->entryOffset, EntryField::NameAddress));
  p.save(tmp.path / "twice.bin");
  std::string error;
  EXPECT_FALSE(packExtract((tmp.path / "twice.bin").string(), "Rutabel", (tmp.path / "twice").string(), &error));
  EXPECT_NE(error.find("twice"), std::string::npos) << error;
}

// A listing shows control characters and backslashes in names as escapes, so
// a name cannot act on the terminal or pass for other lines.
TEST(PackList, EscapesControlCharactersInNames) {
  TempDir tmp;
  writeFile(tmp.path / "src" / "a\tb\x1b[31mred\x7f\xc2\x9b.txt", "x");
  fs::path bin = tmp.path / "Data.bin";
  pack(tmp.path / "src", bin);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  std::string error;
  ASSERT_TRUE(packList(bin.string(), "Rutabel", out, &error)) << error;
  std::fclose(out);
  EXPECT_EQ(std::string(text, size), "a\\x09b\\x1b[31mred\\x7f\\u009b.txt\t1\tstored\n");
  std::free(text);
}

}  // namespace

namespace {

// Packed with checksums, an archive reads as before, file for file and
// byte for byte as stored; a byte flipped inside one file's data makes that
// file, and only it, fail to open, with its name in the report.
TEST(PackChecksums, CheckedOnLoadAndNothingElseChanges) {
  TempDir dir;
  writeFile(dir.path / "tree/Stage/stage1.map", std::string(5000, 's'));
  writeFile(dir.path / "tree/Model/Cake.mv1", "cake, and more cake");
  writeFile(dir.path / "tree/readme.txt", std::string(20000, 'r') + "end");
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "stored");
    PackOptions plain;
    plain.compress = compress;
    PackOptions summed = plain;
    summed.checksums = true;
    std::string error;
    const fs::path a = dir.path / "plain.bin", b = dir.path / "summed.bin";
    ASSERT_TRUE(packFolder((dir.path / "tree").string(), a.string(), plain, &error)) << error;
    ASSERT_TRUE(packFolder((dir.path / "tree").string(), b.string(), summed, &error)) << error;

    // Every file of the plain archive is in the summed one with the same
    // stored bytes; the summed one has the checksum entry besides.
    Archive* pa = archiveOpen(a.c_str(), GAME_ARCHIVE_KEY);
    Archive* sa = archiveOpen(b.c_str(), GAME_ARCHIVE_KEY);
    ASSERT_TRUE(pa && sa);
    std::vector<ArchiveEntryInfo> pe, se;
    ASSERT_TRUE(archiveListEntries(pa, &pe));
    ASSERT_TRUE(archiveListEntries(sa, &se));
    ASSERT_EQ(se.size(), pe.size() + 1);
    for (const ArchiveEntryInfo& p : pe) {
      if (p.folder) continue;
      const auto s = std::find_if(se.begin(), se.end(), [&](const ArchiveEntryInfo& e) { return e.path == p.path; });
      ASSERT_NE(s, se.end()) << p.path;
      std::vector<uint8_t> pb, sb;
      ASSERT_TRUE(archiveReadStored(pa, p, &pb));
      ASSERT_TRUE(archiveReadStored(sa, *s, &sb));
      EXPECT_EQ(pb, sb) << p.path;
      ArchiveFile* f = archiveOpenFile(sa, p.path.c_str());
      ASSERT_NE(f, nullptr) << p.path << ": " << archiveLastProblem();
      EXPECT_EQ(readAll(f), readFile(dir.path / "tree" / p.path));
      archiveCloseFile(f);
    }
    EXPECT_TRUE(std::any_of(se.begin(), se.end(), [](const ArchiveEntryInfo& e) { return e.path == ARCHIVE_CHECKSUMS_NAME; }));
    // The big file is the root's only file, so its data comes first, after
    // the 48-byte header (the checksum entry's comes last).
    const auto big = std::find_if(se.begin(), se.end(), [](const ArchiveEntryInfo& e) { return e.path == "readme.txt"; });
    ASSERT_NE(big, se.end());
    const size_t at = 48 + static_cast<size_t>(big->storedSize) / 2;
    archiveClose(pa);
    archiveClose(sa);

    // One byte flipped in the middle of that file's data: found by its
    // checksum (a compressed block may well decode all the same).
    std::string bytes = readFile(b);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    writeFile(b, bytes);
    Archive* damaged = archiveOpen(b.c_str(), GAME_ARCHIVE_KEY);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(archiveOpenFile(damaged, "readme.txt"), nullptr);
    EXPECT_NE(archiveLastProblem().find("readme.txt"), std::string::npos) << archiveLastProblem();
    ArchiveFile* other = archiveOpenFile(damaged, "Model/Cake.mv1");
    EXPECT_NE(other, nullptr) << archiveLastProblem();
    archiveCloseFile(other);
    archiveClose(damaged);
    // Without the checksums the same flip of a stored file goes unnoticed.
    if (!compress) {
      std::string plainBytes = readFile(a);
      plainBytes[at] = static_cast<char>(plainBytes[at] ^ 0x01);
      writeFile(a, plainBytes);
      EXPECT_NE(archivedContents(a, GAME_ARCHIVE_KEY, "readme.txt"), "<none>");
    }
  }
}

}  // namespace
