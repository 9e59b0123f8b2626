// The archive reader: lookups in each code page and format version, the file
// layer's search for an archive, sharing and threads, and damaged archives.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "archive_test_util.h"

namespace {

// Each test gets its own TempDir, and TearDown calls archiveCloseAll because archives opened by
// archiveFind stay shared until closed (see OpenArchivesAreSharedUntilClosedAll); without it one
// test's open archives would carry over into the next.
struct ReaderTest : ::testing::Test {
  TempDir tmp;
  void TearDown() override { archiveCloseAll(); }
};

// ------------------------------------------------------------------ lookups

TEST_F(ReaderTest, LookupFoldsAsciiLettersOnlyInEveryCodePage) {
  // The names mix ASCII, kana, full-width Latin letters and two names whose second Shift-JIS bytes
  // match ASCII letter codes, so ヂ.txt and ア.txt differ only where a blind byte-wise ASCII fold
  // would make them equal.
  fs::path data = tmp.path / "Data";
  writeFile(data / "Stage" / "stage1.map", "map one");
  writeFile(data / "ステージ" / "ケーキ.mv1", "cake model");
  writeFile(data / "ｃａｋｅ.txt", "full-width letters");
  writeFile(data / "ヂ.txt", "dji");   // Shift-JIS 0x83 0x61: a trail byte like 'a'
  writeFile(data / "ア.txt", "a");     // Shift-JIS 0x83 0x41: the same with 'A'
  // Each case pairs a format version with a code page: version 6 is packed in four code pages, and
  // versions 5 and 3 in one each.
  struct Case {
    int version;
    uint32_t codePage;
  } cases[] = {{6, 65001}, {6, 932}, {6, 1200}, {6, 1201}, {5, 65001}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " code page " + std::to_string(c.codePage));
    // Every case packs over the same Data.bin, so the lookups below are checked against the
    // archive written for this case.
    fs::path bin = tmp.path / "Data.bin";
    PackOptions o;
    o.version = c.version;
    o.codePage = c.codePage;
    pack(data, bin, o);
    struct Lookup {
      const char* path;
      const char* contents;
    } lookups[] = {
        {"Stage\\stage1.map", "map one"},
        {"STAGE/STAGE1.MAP", "map one"},
        {"stage\\Stage1.Map", "map one"},
        {"ステージ\\ケーキ.MV1", "cake model"},
        {"ｽﾃｰｼﾞ\\ケーキ.mv1", "<none>"},
        {"ｃａｋｅ.TXT", "full-width letters"},
        {"ＣＡＫＥ.txt", "<none>"},   // letters outside ASCII keep their case
        {"ヂ.txt", "dji"},
        {"ア.TXT", "a"},
        {"Stage", "<none>"},             // a folder is not a file
        {"stage1.map", "<none>"},        // only in its folder
        {"Stage\\stage1.map\\", "<none>"},
        {".", "<none>"},
        {"..", "<none>"},
        {"/Stage//stage1.map", "map one"},
    };
    // The paths mix backslashes and slashes. A leading or doubled separator is accepted, but a
    // trailing one, "." or ".." names no file.
    for (const Lookup& l : lookups) EXPECT_EQ(archivedContents(bin, "Rutabel", l.path), l.contents) << l.path;
  }
}

TEST_F(ReaderTest, WrongKeyFailsAndAnUnscrambledArchiveOpensWithAnyKey) {
  writeFile(tmp.path / "Data" / "a.txt", "alpha");
  PackOptions other;
  other.key = "Other";
  pack(tmp.path / "Data", tmp.path / "other.bin", other);
  // A key mismatch is caught by archiveOpen itself, before any lookup, while the right key opens
  // the same file.
  EXPECT_EQ(archiveOpen((tmp.path / "other.bin").c_str(), "Rutabel"), nullptr);
  EXPECT_EQ(archivedContents(tmp.path / "other.bin", "Other", "a.txt"), "alpha");

  // An archive packed with no key opens with a null key and with an empty one alike.
  PackOptions noKey;
  noKey.key = nullptr;
  pack(tmp.path / "Data", tmp.path / "nokey.bin", noKey);
  EXPECT_EQ(archivedContents(tmp.path / "nokey.bin", nullptr, "a.txt"), "alpha");
  EXPECT_EQ(archivedContents(tmp.path / "nokey.bin", "", "a.txt"), "alpha");

  // With scrambling off, the header starts with the plain magic bytes checked on the next line,
  // and the archive still opens when a key is given.
  PackOptions plain;
  plain.unscrambled = true;
  pack(tmp.path / "Data", tmp.path / "plain.bin", plain);
  EXPECT_EQ(readFile(tmp.path / "plain.bin").substr(0, 2), "DX");
  EXPECT_EQ(archivedContents(tmp.path / "plain.bin", "Rutabel", "a.txt"), "alpha");
}

// The text repeats a short line, so it compresses well; the noise has little repetition. Each
// version must give both back byte for byte.
TEST_F(ReaderTest, EveryFormatVersionReadsBackStoredAndCompressedFiles) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "cake and clock " + std::to_string(i % 17) + "\n";
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise.push_back(static_cast<char>((i * 7919u) >> 3 ^ i));
  writeFile(tmp.path / "Data" / "Model" / "Cake.mv1", text);
  writeFile(tmp.path / "Data" / "Sound" / "Eat.mp3", noise);
  for (int version = 0; version <= 6; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    fs::path bin = tmp.path / ("v" + std::to_string(version) + ".bin");
    PackOptions o;
    o.version = version;
    pack(tmp.path / "Data", bin, o);
    // The lower-case path also checks ASCII case folding in every format version.
    EXPECT_EQ(archivedContents(bin, "Rutabel", "model\\cake.mv1"), text);
    EXPECT_EQ(archivedContents(bin, "Rutabel", "Sound\\Eat.mp3"), noise);
    const ArchiveEntryInfo* cake = nullptr;
    auto entries = listArchive(bin, "Rutabel");
    cake = findListed(entries, "Model/Cake.mv1");
    ASSERT_NE(cake, nullptr);
    // Cake.mv1 must be compressed from version 2 on and stored in versions 0 and 1.
    EXPECT_EQ(cake->compressed, version >= 2);
  }
}

TEST_F(ReaderTest, ReadsAtAnyPositionAreCutAtTheEnd) {
  std::string text(5000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  std::string noise;
  for (int i = 0; i < 777; ++i) noise.push_back(static_cast<char>(i * 131 + (i >> 3)));
  writeFile(tmp.path / "Data" / "text.txt", text);
  writeFile(tmp.path / "Data" / "noise.bin", noise);
  pack(tmp.path / "Data", tmp.path / "Data.bin");
  Archive* a = archiveOpen((tmp.path / "Data.bin").c_str(), "Rutabel");
  ASSERT_NE(a, nullptr);
  // Both files are read, so reads are checked on each file however it was stored.
  for (const std::string* expected : {&text, &noise}) {
    ArchiveFile* f = archiveOpenFile(a, expected == &text ? "text.txt" : "noise.bin");
    ASSERT_NE(f, nullptr);
    const int64_t size = static_cast<int64_t>(expected->size());
    struct Read {
      int64_t pos, n, got;
    } reads[] = {{0, 1, 1}, {13, 100, 100}, {size - 5, 100, 5}, {size, 10, 0}, {size + 9, 10, 0}, {-1, 10, 0}, {7, 0, 0}};
    for (const Read& r : reads) {
      // The buffer holds exactly the bytes asked for, and only the first `got` of them are
      // compared.
      std::string buf(static_cast<size_t>(r.n), '\0');
      ASSERT_EQ(archiveFileRead(f, r.pos, buf.data(), r.n), r.got) << r.pos;
      if (r.got > 0) {
        EXPECT_EQ(buf.substr(0, static_cast<size_t>(r.got)),
                  expected->substr(static_cast<size_t>(r.pos), static_cast<size_t>(r.got)));
      }
    }
    archiveCloseFile(f);
  }
  archiveClose(a);
}

// The archive handle is closed before the file is read, so an open ArchiveFile must keep whatever
// it needs on its own.
TEST_F(ReaderTest, FilesOutliveTheirArchiveHandle) {
  writeFile(tmp.path / "Data" / "a.txt", "alpha");
  pack(tmp.path / "Data", tmp.path / "Data.bin");
  Archive* a = archiveOpen((tmp.path / "Data.bin").c_str(), "Rutabel");
  ArchiveFile* f = archiveOpenFile(a, "a.txt");
  archiveClose(a);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(readAll(f), "alpha");
  archiveCloseFile(f);
}

// ------------------------------------------------------------------ finding the archive for a path

TEST_F(ReaderTest, FindUsesTheArchiveOfTheOutermostFolderThatHasOne) {
  // The packed tree and a plain Data folder beside Data.bin hold the same name with different
  // contents, which shows which one the search uses.
  writeFile(tmp.path / "src" / "Stage" / "stage1.map", "packed map");
  pack(tmp.path / "src", tmp.path / "Data.bin");
  writeFile(tmp.path / "Data" / "Stage" / "stage1.map", "plain map");   // hidden by Data.bin
  writeFile(tmp.path / "Data" / "Stage" / "plain-only.map", "plain");
  writeFile(tmp.path / "Other" / "x.txt", "x");

  ArchiveFile* f = nullptr;
  std::string base = tmp.path.string();
  // Backslashes are appended to the real temp path, and the name is in upper case; the archive's
  // contents come back, not the plain file's.
  EXPECT_EQ(archiveFind((base + "\\Data\\Stage\\STAGE1.MAP").c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found);
  EXPECT_EQ(readAll(f), "packed map");
  archiveCloseFile(f);
  // "Model" exists nowhere, yet ".." and "." are resolved before the archive is looked up.
  EXPECT_EQ(archiveFind((base + "/Data/Model/../Stage/./stage1.map").c_str(), "bin", "Rutabel", &f),
            ArchiveLookup::Found);
  archiveCloseFile(f);
  // In the archive's folder but not in the archive: the plain file is not used.
  EXPECT_EQ(archiveFind((base + "/Data/Stage/plain-only.map").c_str(), "bin", "Rutabel", &f), ArchiveLookup::Missing);
  // On Missing, the out parameter is left null.
  EXPECT_EQ(f, nullptr);
  // No Other.bin exists on the walk, so NoArchive tells the caller to fall back to the plain file
  // system.
  EXPECT_EQ(archiveFind((base + "/Other/x.txt").c_str(), "bin", "Rutabel", &f), ArchiveLookup::NoArchive);
  // The file's own name is never taken for a folder: "Data.bin" is not "Data.bin.bin".
  EXPECT_EQ(archiveFind((base + "/Data").c_str(), "bin", "Rutabel", &f), ArchiveLookup::NoArchive);
  // Another extension finds nothing.
  EXPECT_EQ(archiveFind((base + "/Data/Stage/stage1.map").c_str(), "dat", "Rutabel", &f), ArchiveLookup::NoArchive);
}

// The working directory is restored before any check, so a failed expectation cannot leave the
// process inside the temp folder.
TEST_F(ReaderTest, FindTakesRelativePathsFromTheWorkingDirectory) {
  writeFile(tmp.path / "src" / "Model" / "Cake.mv1", "cake");
  pack(tmp.path / "src", tmp.path / "Data.bin");
  fs::path before = fs::current_path();
  fs::current_path(tmp.path);
  ArchiveFile* f = nullptr;
  ArchiveLookup r = archiveFind("Data\\Model\\Cake.mv1", "bin", "Rutabel", &f);
  // readAll is called only when the lookup gave a file.
  std::string got = f ? readAll(f) : "";
  archiveCloseFile(f);
  fs::current_path(before);
  EXPECT_EQ(r, ArchiveLookup::Found);
  EXPECT_EQ(got, "cake");
}

TEST_F(ReaderTest, CorruptArchiveIsPassedOverAndTheWalkGoesOn) {
  // A corrupt Data.bin beside a plain Data folder: the plain files are used.
  writeFile(tmp.path / "Data" / "Stage" / "stage1.map", "plain map");
  // 4096 copies of one byte carry no magic, so the file is not taken as an archive. The result is
  // NoArchive rather than Missing, so the plain file stays usable.
  writeFile(tmp.path / "Data.bin", std::string(4096, '\x5A'));
  ArchiveFile* f = nullptr;
  std::string base = tmp.path.string();
  EXPECT_EQ(archiveFind((base + "/Data/Stage/stage1.map").c_str(), "bin", "Rutabel", &f), ArchiveLookup::NoArchive);
  EXPECT_EQ(f, nullptr);

  // An archive with the magic but a version above 6, or cut short, is no
  // archive either; a usable one further in is still found.
  writeFile(tmp.path / "src" / "a.txt", "inner");
  // A good archive is packed to Data/Stage.bin. Its decoded bytes get the 2-byte field at offset 2
  // (the version) set to 7, and are saved over Data.bin. The walk must pass over Data.bin and find
  // a.txt in Stage.bin.
  pack(tmp.path / "src", tmp.path / "Data" / "Stage.bin");
  PlainArchive v7;
  v7.load(tmp.path / "Data" / "Stage.bin", "Rutabel");
  archivePut(v7.bytes.data() + 2, 2, 7);
  v7.save(tmp.path / "Data.bin");
  EXPECT_EQ(archiveFind((base + "/Data/Stage/a.txt").c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found);
  EXPECT_EQ(readAll(f), "inner");
  archiveCloseFile(f);
  // Dropping the archives the walk opened makes the next search start again from the files on
  // disk.
  archiveCloseAll();
  std::string whole = readFile(tmp.path / "Data" / "Stage.bin");
  // The good archive minus its last byte is written as Data.bin to serve as the cut-short case.
  writeFile(tmp.path / "Data.bin", whole.substr(0, whole.size() - 1));
  EXPECT_EQ(archiveFind((base + "/Data/Stage/a.txt").c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found);
  archiveCloseFile(f);
}

TEST_F(ReaderTest, OpenArchivesAreSharedUntilClosedAll) {
  writeFile(tmp.path / "v1" / "a.txt", "first");
  writeFile(tmp.path / "v2" / "a.txt", "second");
  pack(tmp.path / "v1", tmp.path / "Data.bin");
  std::string path = (tmp.path / "Data" / "a.txt").string();
  ArchiveFile* f = nullptr;
  ASSERT_EQ(archiveFind(path.c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found);
  // Closing the file does not close the shared archive it came from.
  archiveCloseFile(f);
  // The open archive keeps serving its contents though the file is replaced.
  pack(tmp.path / "v2", tmp.path / "Data.bin");
  ASSERT_EQ(archiveFind(path.c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found);
  EXPECT_EQ(readAll(f), "first");
  archiveCloseFile(f);
  // Only after archiveCloseAll does a search reopen Data.bin and see the repacked contents.
  archiveCloseAll();
  ASSERT_EQ(archiveFind(path.c_str(), "bin", "Rutabel", &f), ArchiveLookup::Found);
  EXPECT_EQ(readAll(f), "second");
  archiveCloseFile(f);
}

// Eight files of 3000 to 6500 bytes: even ones cycle through five letters, odd ones are
// noise-like, so both compressed and stored reads run in parallel.
TEST_F(ReaderTest, ThreadsFindAndReadTheSameArchiveAtOnce) {
  std::vector<std::string> contents;
  for (int i = 0; i < 8; ++i) {
    std::string s;
    for (int k = 0; k < 3000 + i * 500; ++k) s.push_back(static_cast<char>(i % 2 ? (k * 37 + i) >> 2 : 'a' + k % 5));
    contents.push_back(s);
    writeFile(tmp.path / "src" / ("f" + std::to_string(i)), s);
  }
  pack(tmp.path / "src", tmp.path / "Data.bin");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Thread t reads file (round + t) % 8, so the four threads hit different files at once. Thread
    // 0 also closes all shared archives after rounds 49, 99, 149 and 199 while the others are
    // still searching and reading.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        int i = (round + t) % 8;
        std::string path = (tmp.path / "Data" / ("f" + std::to_string(i))).string();
        ArchiveFile* f = nullptr;
        if (archiveFind(path.c_str(), "bin", "Rutabel", &f) != ArchiveLookup::Found || readAll(f) != contents[i])
          ++failures;
        archiveCloseFile(f);
        if (t == 0 && round % 50 == 49) archiveCloseAll();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// ------------------------------------------------------------------ damaged archives

// A small archive with a folder inside a folder, a compressed and a stored
// file; each case damages one field and says whether the archive must still
// open (then the named file must fail to open).
TEST_F(ReaderTest, DamagedTablesAndBlocksFailCleanly) {
  // The 1800-byte text of one repeated word compresses; the 200 noise bytes are stored. The
  // asserts at the end of this setup confirm both.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "block ";
  std::string noise;
  for (int i = 0; i < 200; ++i) noise.push_back(static_cast<char>(i * 97 + 13));
  writeFile(tmp.path / "src" / "A" / "B" / "deep.txt", text);
  writeFile(tmp.path / "src" / "A" / "text.txt", text);
  writeFile(tmp.path / "src" / "noise.bin", noise);
  fs::path good = tmp.path / "good.bin";
  pack(tmp.path / "src", good);
  auto entries = listArchive(good, "Rutabel");
  // The five entries are A, A/B and the three files; the root itself is not listed.
  ASSERT_EQ(entries.size(), 5u);
  const ArchiveEntryInfo& folderA = *findListed(entries, "A");
  const ArchiveEntryInfo& folderB = *findListed(entries, "A/B");
  const ArchiveEntryInfo& packed = *findListed(entries, "A/text.txt");
  const ArchiveEntryInfo& stored = *findListed(entries, "noise.bin");
  ASSERT_TRUE(packed.compressed);
  ASSERT_FALSE(stored.compressed);

  struct Case {
    const char* what;
    std::function<void(PlainArchive&)> damage;
    bool opens;
    const char* failingFile;
  };
  // 2^40 is far beyond any offset or size in this small archive.
  const uint64_t big = 1ull << 40;
  // Damaged tables make archiveOpen fail as a whole, with failingFile unused. Damage to one file's
  // size, address or block lets the archive open but makes only that file fail.
  std::vector<Case> cases = {
      {"HeaderBlock beyond the end", [](PlainArchive& p) { p.setHeaderField(1, p.bytes.size() - 8); }, false, ""},
      {"headSize beyond the end", [](PlainArchive& p) { p.setHeadSize(p.bytes.size()); }, false, ""},
      {"file table outside the block", [](PlainArchive& p) { p.setHeaderField(2, p.headSize + 8); }, false, ""},
      {"directory table outside the block", [](PlainArchive& p) { p.setHeaderField(3, p.headSize - 4); }, false, ""},
      {"folder record points back to the root",
       [&](PlainArchive& p) { p.setEntry(folderA.entryOffset, EntryField::DataAddress, 0); }, false, ""},
      {"folder record points back to its parent",
       [&](PlainArchive& p) {
         // Pointing B's folder record at A's table makes the folder tree loop back on itself.
         p.setEntry(folderB.entryOffset, EntryField::DataAddress, p.getEntry(folderA.entryOffset, EntryField::DataAddress));
       },
       false, ""},
      {"folder record outside the table",
       [&](PlainArchive& p) { p.setEntry(folderA.entryOffset, EntryField::DataAddress, big); }, false, ""},
      {"entry count beyond the file table", [](PlainArchive& p) { archivePut(p.dir(0) + 16, 8, 100000); }, false, ""},
      {"first entry beyond the file table", [](PlainArchive& p) { archivePut(p.dir(0) + 24, 8, big); }, false, ""},
      {"parent of the root is not all ones", [](PlainArchive& p) { archivePut(p.dir(0) + 8, 8, 0); }, false, ""},
      {"name record outside the block",
       [&](PlainArchive& p) { p.setEntry(stored.entryOffset, EntryField::NameAddress, p.headSize - 2); }, false, ""},
      {"name length beyond the block",
       [&](PlainArchive& p) {
         // 0xFFFF is written into the first two bytes of noise.bin's name record, its length.
         archivePut(p.head() + p.getEntry(stored.entryOffset, EntryField::NameAddress), 2, 0xFFFF);
       },
       false, ""},
      {"stored file beyond the end",
       [&](PlainArchive& p) { p.setEntry(stored.entryOffset, EntryField::DataSize, p.bytes.size()); }, true,
       "noise.bin"},
      {"stored file address beyond the end",
       [&](PlainArchive& p) { p.setEntry(stored.entryOffset, EntryField::DataAddress, ~0ull - 4); }, true, "noise.bin"},
      {"compressed block beyond the end",
       [&](PlainArchive& p) { p.setEntry(packed.entryOffset, EntryField::CompressedSize, p.bytes.size()); }, true,
       "A/text.txt"},
      {"compressed size below a block header",
       [&](PlainArchive& p) { p.setEntry(packed.entryOffset, EntryField::CompressedSize, 5); }, true, "A/text.txt"},
      {"huge dataSize of a compressed file",
       [&](PlainArchive& p) { p.setEntry(packed.entryOffset, EntryField::DataSize, big); }, true, "A/text.txt"},
      {"blockSize beyond compressedSize",
       [&](PlainArchive& p) {
         // toggleData is called on both sides of the edit, so the block header is changed in
         // readable form and then put back in the form the archive keeps. The 4-byte field at +4
         // is the block size.
         p.toggleData(packed.entryOffset);
         uint8_t* block = p.bytes.data() + p.dataStart + p.getEntry(packed.entryOffset, EntryField::DataAddress);
         archivePut(block + 4, 4, archiveGet(block + 4, 4) + 1);
         p.toggleData(packed.entryOffset);
       },
       true, "A/text.txt"},
      {"stream runs short",
       [&](PlainArchive& p) {
         p.toggleData(packed.entryOffset);
         uint8_t* block = p.bytes.data() + p.dataStart + p.getEntry(packed.entryOffset, EntryField::DataAddress);
         // A block size 3 below the true one makes the stream end before the expected output is
         // produced.
         archivePut(block + 4, 4, archiveGet(block + 4, 4) - 3);
         p.toggleData(packed.entryOffset);
       },
       true, "A/text.txt"},
      {"outputSize differs from dataSize",
       [&](PlainArchive& p) {
         p.toggleData(packed.entryOffset);
         uint8_t* block = p.bytes.data() + p.dataStart + p.getEntry(packed.entryOffset, EntryField::DataAddress);
         // The 4-byte field at the block's start is the output size; raising it by one makes it
         // disagree with the entry's DataSize.
         archivePut(block, 4, archiveGet(block, 4) + 1);
         p.toggleData(packed.entryOffset);
       },
       true, "A/text.txt"},
      {"archive cut short", [](PlainArchive& p) { p.bytes.resize(p.bytes.size() - 1); }, false, ""},
      {"no magic", [](PlainArchive& p) { p.bytes[0] ^= 0x55; }, false, ""},
  };
  // Each case reloads good.bin, so damage never piles up across cases; bad.bin is overwritten each
  // time.
  for (const Case& c : cases) {
    PlainArchive p;
    p.load(good, "Rutabel");
    c.damage(p);
    fs::path bad = tmp.path / "bad.bin";
    p.save(bad);
    Archive* a = archiveOpen(bad.c_str(), "Rutabel");
    EXPECT_EQ(a != nullptr, c.opens) << c.what;
    // What is wrong is told with the archive, the entry and the offset.
    if (!a) {
      // rfind(prefix, 0) == 0 tests that the message starts with the archive's path.
      EXPECT_EQ(archiveLastProblem().rfind(bad.string() + ": ", 0), 0u) << c.what << archiveLastProblem();
    }
    if (a) {
      EXPECT_EQ(archiveOpenFile(a, c.failingFile), nullptr) << c.what;
      const std::string& why = archiveLastProblem();
      EXPECT_EQ(why.rfind(bad.string() + ": " + c.failingFile + ": ", 0), 0u) << c.what << ": " << why;
      EXPECT_NE(why.find("offset"), std::string::npos) << c.what << ": " << why;
      // The rest of the archive is still readable.
      std::string other = std::string(c.failingFile) == "noise.bin" ? "A/B/deep.txt" : "noise.bin";
      ArchiveFile* f = archiveOpenFile(a, other.c_str());
      EXPECT_NE(f, nullptr) << c.what;
      archiveCloseFile(f);
      archiveClose(a);
    }
  }
}

// ------------------------------------------------------------------ hostile archives

// Runs `body` in a child that is stopped after `seconds`; returns its exit
// code (-1 when it was stopped or killed), the time it took and how much its
// peak memory grew.
struct ChildRun {
  int code;
  double seconds;
  long grewKb;
};
// The child arms alarm, so the default SIGALRM action ends it after `seconds`, and the parent then
// sees no normal exit and reports -1. The child measures ru_maxrss growth (kilobytes on Linux)
// around the body and sends it through the pipe. It ends with _exit, so the test framework's state
// copied into the child never tears down there.
ChildRun runBounded(int seconds, const std::function<int()>& body) {
  const auto start = std::chrono::steady_clock::now();
  int pipeFd[2];
  // If the pipe cannot be made, the result reports a stopped child.
  if (pipe(pipeFd) != 0) return {-1, 0, 0};
  pid_t pid = fork();
  if (pid == 0) {
    alarm(static_cast<unsigned>(seconds));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const int code = body();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    long grew = after.ru_maxrss - before.ru_maxrss;
    // A short write ends the child with code 99, which no body here returns.
    if (write(pipeFd[1], &grew, sizeof grew) != sizeof grew) _exit(99);
    _exit(code);
  }
  // The parent closes its write end, so the read below meets end of file, and grew stays -1, when
  // the child died without writing.
  close(pipeFd[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  long grew = -1;
  if (read(pipeFd[0], &grew, sizeof grew) != sizeof grew) grew = -1;
  close(pipeFd[0]);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, took, grew};
}

// Appends a name record to the HeaderBlock of `p`; returns its offset.
uint64_t appendName(PlainArchive& p, const std::string& name) {
  // The record is built for code page 65001 and inserted at the end of the HeaderBlock. headSize
  // is updated both in the struct and in the written header. The returned offset is relative to
  // the block, like every name address.
  std::vector<uint8_t> record;
  EXPECT_TRUE(archiveNameRecord(name, 65001, &record));
  const uint64_t at = p.headSize;
  p.bytes.insert(p.bytes.begin() + static_cast<long>(p.headerBlockStart + p.headSize), record.begin(), record.end());
  p.headSize += record.size();
  p.setHeadSize(p.headSize);
  return at;
}

// A 0.5 MB compressed block that expands to about 1 GB (one byte, then copies
// of 8195 bytes from one byte back) under a model's name is refused by the
// size its kind may have before anything is allocated; without a bound it is
// still the decoder's to read.
TEST_F(ReaderTest, BombEntryIsRefusedByItsSizeBeforeAnythingIsAllocated) {
  // 530000 random bytes do not compress, so Cake.mv1 is stored and leaves room to overwrite its
  // data with the bomb block.
  std::mt19937 rng(7);
  std::string placeholder;
  for (int i = 0; i < 530000; ++i) placeholder.push_back(static_cast<char>(rng()));   // stored as it is
  writeFile(tmp.path / "src" / "Model" / "Cake.mv1", placeholder);
  fs::path bin = tmp.path / "Data.bin";
  pack(tmp.path / "src", bin);
  const ArchiveEntryInfo cake = *findListed(listArchive(bin, "Rutabel"), "Model/Cake.mv1");
  ASSERT_FALSE(cake.compressed);

  // The block is a 9-byte header (4-byte output size, 4-byte block size filled in below, key
  // code), one literal and 131000 four-byte copy codes: 9 + 1 + 524000 = 524010 bytes.
  const uint64_t copies = 131000;
  const uint64_t expanded = 1 + copies * ARCHIVE_MAX_COPY;   // 1 073 545 001 bytes
  std::vector<uint8_t> block(9);
  archivePut(block.data(), 4, expanded);
  block[8] = 0xFF;   // the key code
  block.push_back('A');
  for (uint64_t i = 0; i < copies; ++i) block.insert(block.end(), {0xFF, 252, 255, 0});
  archivePut(block.data() + 4, 4, block.size());
  ASSERT_LE(block.size(), placeholder.size());
  PlainArchive p;
  p.load(bin, "Rutabel");
  // The bomb block is scrambled the way this archive keeps data, then copied over the
  // placeholder's data in place. The two size fields below make the entry describe it.
  archiveScramble(block.data(), block.size(), p.key, expanded);
  std::copy(block.begin(), block.end(), p.bytes.begin() + static_cast<long>(p.dataStart + p.getEntry(cake.entryOffset, EntryField::DataAddress)));
  p.setEntry(cake.entryOffset, EntryField::DataSize, expanded);
  p.setEntry(cake.entryOffset, EntryField::CompressedSize, block.size());
  p.save(bin);

  const std::string path = (tmp.path / "Data" / "Model" / "Cake.mv1").string();
  ChildRun run = runBounded(20, [&] {
    ArchiveFile* f = nullptr;
    // The limit is 32 MiB (33554432 bytes) against an expansion of about 1 GB, so the file must be
    // Missing. Distinct return codes show which check failed.
    if (archiveFind(path.c_str(), "bin", "Rutabel", &f, uint64_t{32} << 20) != ArchiveLookup::Missing) return 1;
    const std::string& why = archiveLastProblem();
    return why.find("Model/Cake.mv1") != std::string::npos && why.find("more than") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_LT(run.seconds, 5.0);
  // 64 * 1024 KB is 64 MB of peak growth, far below what decoding the block would need.
  EXPECT_LT(run.grewKb, 64 * 1024);
}

// A small archive whose 100 nested folders share one name of 262 139 bytes:
// listing it refuses the first path that outgrows the limit instead of
// building paths of many megabytes; the same tree with short names lists in
// full, each path built once.
TEST_F(ReaderTest, DeepFoldersListInTimeAndMemoryBoundedByTheArchive) {
  fs::path deep = tmp.path / "src";
  // Each level adds 30 characters plus a separator, so the file's path is 100 * 31 + 7 = 3107
  // bytes. Each entry's parent is the one before it.
  const std::string folderName(30, 'f');
  for (int i = 0; i < 100; ++i) deep /= folderName;
  writeFile(deep / "end.txt", "bottom");
  fs::path bin = tmp.path / "deep.bin";
  pack(tmp.path / "src", bin);

  auto entries = listArchive(bin, "Rutabel");
  ASSERT_EQ(entries.size(), 101u);
  EXPECT_EQ(entries.back().name, "end.txt");
  EXPECT_EQ(entries.back().depth, 100);
  EXPECT_EQ(entries.back().path.size(), 100 * 31 + 7);
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i].parent, static_cast<int64_t>(i) - 1);

  PlainArchive p;
  p.load(bin, "Rutabel");
  // The 262139-byte name is stored once, so the archive stays under 600 KB. A hundred folders
  // sharing it would build paths of about 26 MB, and the listing must stop at the first path over
  // 4096.
  const uint64_t shared = appendName(p, std::string(262139, 'a'));
  for (const ArchiveEntryInfo& e : entries)
    if (e.folder) p.setEntry(e.entryOffset, EntryField::NameAddress, shared);
  p.save(bin);
  ASSERT_LT(fs::file_size(bin), 600u * 1024);

  ChildRun run = runBounded(20, [&] {
    std::string error;
    // Output goes to /dev/null, since only the result and the error matter.
    std::FILE* out = std::fopen("/dev/null", "w");
    const bool listed = packList(bin.string(), "Rutabel", out, &error);
    std::fclose(out);
    return !listed && error.find("longer than 4096") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_LT(run.seconds, 5.0);
  EXPECT_LT(run.grewKb, 64 * 1024);
}

// Only a regular file is an archive: a pipe named like one is passed over at
// once (opening it for reading would wait for a writer for ever).
TEST_F(ReaderTest, PipeNamedLikeAnArchiveIsPassedOverWithoutWaiting) {
  writeFile(tmp.path / "Data" / "Stage" / "stage1.map", "plain map");
  // Pipes sit at both Data.bin and Data/Stage.bin, the two archive names the walk to stage1.map
  // would try. If either were opened for reading, the child would block until the 5-second alarm
  // and give -1.
  ASSERT_EQ(mkfifo((tmp.path / "Data.bin").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((tmp.path / "Data" / "Stage.bin").c_str(), 0600), 0);
  const std::string path = (tmp.path / "Data" / "Stage" / "stage1.map").string();
  ChildRun run = runBounded(5, [&] {
    ArchiveFile* f = nullptr;
    if (archiveFind(path.c_str(), "bin", "Rutabel", &f) != ArchiveLookup::NoArchive) return 1;
    return archiveLastProblem().find("not a regular file") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(run.code, 0);
}

}  // namespace
