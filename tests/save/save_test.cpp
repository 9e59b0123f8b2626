// The save files: the record's layout, the three modes, the header checks,
// short files, names without a terminator, files that cannot be opened for
// update, and writes that never leave a slot half written.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "save/save.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const char* path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void setName(int slot, const char16_t* name) {
  std::memset(slotName[slot], 0, sizeof slotName[slot]);
  for (int i = 0; name[i] != 0 && i < SLOT_NAME_UNITS; ++i) slotName[slot][i] = name[i];
}

// A record as the game writes it, built by hand from the layout.
Bytes record(uint16_t version, const char16_t* name, int8_t progress, int32_t cakes) {
  Bytes b = {'S', 'A', 'V', 'E', 'P', 'M', 'P', '0', uint8_t(version), uint8_t(version >> 8)};
  bool ended = false;
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) {
    char16_t u = ended ? 0 : name[i];
    ended = ended || name[i] == 0;
    b.push_back(uint8_t(u));
    b.push_back(uint8_t(u >> 8));
  }
  b.push_back(uint8_t(progress));
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(cakes) >> (8 * i)));
  return b;
}

// Every test runs in a folder of its own, since the files are relative paths.
class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pomporo-save-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    resetSaveState();
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

TEST_F(SaveFile, WriteProducesThe39ByteRecordAndReadsBack) {
  setName(0, u"ぽむ太郎");
  slotProgress[0] = 7;
  slotCakes[0] = 0x01020304;
  saveSlotFile(SAVE_WRITE, 0);

  Bytes b = readFile("save1.dat");
  ASSERT_EQ(b.size(), 39u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10),
            (Bytes{0x53, 0x41, 0x56, 0x45, 0x50, 0x4D, 0x50, 0x30, 0x01, 0x01}));
  EXPECT_EQ(b, record(0x0101, u"ぽむ太郎", 7, 0x01020304));
  EXPECT_FALSE(fs::exists("save1.dat.tmp"));

  resetSaveState();
  saveSlotFile(SAVE_READ, 0);
  EXPECT_EQ(std::u16string(slotName[0]), u"ぽむ太郎");
  EXPECT_EQ(slotProgress[0], 7);
  EXPECT_EQ(slotCakes[0], 0x01020304);
}

TEST_F(SaveFile, EachSlotHasItsOwnFile) {
  const char* names[3] = {"save1.dat", "save2.dat", "save3.dat"};
  for (int k = 0; k < 3; ++k) {
    slotCakes[k] = 100 + k;
    saveSlotFile(SAVE_WRITE, k);
    EXPECT_EQ(readFile(names[k]), record(0x0101, u"", 0, 100 + k)) << names[k];
  }
}

TEST_F(SaveFile, CreateWritesZeroProgressAndCakesAndNeverOverwrites) {
  setName(1, u"ABC");
  slotProgress[1] = 12;
  slotCakes[1] = 99;
  saveSlotFile(SAVE_CREATE, 1);
  EXPECT_EQ(readFile("save2.dat"), record(0x0101, u"ABC", 0, 0));

  // An existing file is left alone.
  setName(1, u"XYZ");
  saveSlotFile(SAVE_CREATE, 1);
  EXPECT_EQ(readFile("save2.dat"), record(0x0101, u"ABC", 0, 0));
}

TEST_F(SaveFile, AcceptedVersionsAreRead) {
  for (uint16_t version : {uint16_t(0x0100), uint16_t(0x0101)}) {
    writeFile("save3.dat", record(version, u"v", 3, 42));
    resetSaveState();
    saveSlotFile(SAVE_READ, 2);
    EXPECT_EQ(slotProgress[2], 3) << std::hex << version;
    EXPECT_EQ(slotCakes[2], 42) << std::hex << version;
  }
}

TEST_F(SaveFile, BadHeaderEndsTheProgramWithTheSaveMessage) {
  struct Case { const char* what; Bytes file; };
  Bytes badMagic = record(0x0101, u"x", 1, 1);
  badMagic[7] = '1';
  Bytes shortBadMagic = {'S', 'A', 'V', 'E', 'X'};   // the rest of the header keeps the expected bytes
  const Case cases[] = {
      {"version 0x0102", record(0x0102, u"x", 1, 1)},
      {"version 0x00ff", record(0x00ff, u"x", 1, 1)},
      {"magic", badMagic},
      {"short magic", shortBadMagic},
  };
  for (const Case& c : cases) {
    writeFile("save1.dat", c.file);
    EXPECT_EXIT(saveSlotFile(SAVE_READ, 0), ::testing::ExitedWithCode(255),
                "セーブデータの読み書きに失敗しました。")
        << c.what;
  }
}

TEST_F(SaveFile, ShortFilesLeaveUnreachedFieldsAsTheyWere) {
  const Bytes full = record(0x0101, u"NEWNAME", 5, 0x11223344);
  struct Case {
    size_t length;
    const char16_t* name;
    int8_t progress;
    int32_t cakes;
  };
  // Memory before each read: name "old", progress 9, cakes 0x55667788.
  const Case cases[] = {
      {0, u"old", 9, 0x55667788},                      // an empty file passes the header test
      {10, u"old", 9, 0x55667788},                     // header only
      {14, u"NEd", 9, 0x55667788},                     // two units of the name
      {34, u"NEWNAME", 9, 0x55667788},                 // up to the progress byte
      {35, u"NEWNAME", 5, 0x55667788},                 // up to the cakes
      {37, u"NEWNAME", 5, 0x55663344},                 // half of the cakes
      {39, u"NEWNAME", 5, 0x11223344},
  };
  for (const Case& c : cases) {
    writeFile("save1.dat", Bytes(full.begin(), full.begin() + static_cast<long>(c.length)));
    setName(0, u"old");
    slotProgress[0] = 9;
    slotCakes[0] = 0x55667788;
    saveSlotFile(SAVE_READ, 0);
    EXPECT_EQ(std::u16string(slotName[0]), std::u16string(c.name)) << c.length;
    EXPECT_EQ(slotProgress[0], c.progress) << c.length;
    EXPECT_EQ(slotCakes[0], c.cakes) << c.length;
    EXPECT_EQ(saveFileMissing(0), -1) << c.length;
  }
}

TEST_F(SaveFile, NameWithoutTerminatorEndsInsideItsField) {
  Bytes b = record(0x0101, u"", 1, 2);
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) {
    b[10 + 2 * i] = uint8_t('A' + i);
    b[11 + 2 * i] = 0;
  }
  writeFile("save1.dat", b);
  saveSlotFile(SAVE_READ, 0);
  EXPECT_EQ(std::u16string(slotName[0]), u"ABCDEFGHIJK");
  EXPECT_EQ(slotProgress[0], 1);
  EXPECT_EQ(slotCakes[0], 2);
}

TEST_F(SaveFile, MissingTestAndOutOfRangeArguments) {
  EXPECT_EQ(saveFileMissing(0), 1);
  saveSlotFile(SAVE_WRITE, 0);
  EXPECT_EQ(saveFileMissing(0), -1);
  EXPECT_EQ(saveFileMissing(1), 1);
  EXPECT_EQ(saveFileMissing(-1), 0);
  EXPECT_EQ(saveFileMissing(3), 0);

  // Unknown modes and slots do nothing at all.
  slotCakes[0] = 5;
  saveSlotFile(3, 1);
  saveSlotFile(-1, 1);
  saveSlotFile(SAVE_WRITE, 3);
  saveSlotFile(SAVE_CREATE, -1);
  saveSlotFile(SAVE_READ, 7);
  EXPECT_EQ(saveFileMissing(1), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  EXPECT_EQ(slotCakes[0], 5);
}

TEST_F(SaveFile, ReadOfAVanishedFileKeepsTheSlot) {
  slotCakes[2] = 8;
  saveSlotFile(SAVE_READ, 2);
  EXPECT_EQ(slotCakes[2], 8);
}

// A file that exists but cannot be opened for writing counts as missing, and
// neither creating nor writing the slot replaces it (writing it in place
// would fail as well). Root opens any file for writing, so the checks run in
// a child that gives up root; the folder stays writable for it.
TEST_F(SaveFile, ReadOnlyFileCountsAsMissingAndIsNotReplaced) {
  const Bytes original = record(0x0101, u"ro", 4, 4);
  writeFile("save1.dat", original);
  ASSERT_EQ(chmod("save1.dat", 0444), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    if (access("save1.dat", R_OK) != 0) _exit(91);       // still readable
    if (access("save1.dat", W_OK) == 0) _exit(92);       // but not writable
    if (saveFileMissing(0) != 1) _exit(93);
    setName(0, u"new");
    slotCakes[0] = 99;
    saveSlotFile(SAVE_CREATE, 0);
    saveSlotFile(SAVE_WRITE, 0);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile("save1.dat"), original);
  EXPECT_FALSE(fs::exists("save1.dat.tmp"));
}

TEST_F(SaveFile, FailedWriteKeepsTheOldFileAndSaysSoOnce) {
  slotCakes[0] = 1;
  saveSlotFile(SAVE_WRITE, 0);
  const Bytes before = readFile("save1.dat");
  // The temporary file's name taken by a folder: creating it fails, even for root.
  fs::create_directory("save1.dat.tmp");
  slotCakes[0] = 2;
  ::testing::internal::CaptureStderr();
  saveSlotFile(SAVE_WRITE, 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFile("save1.dat"), before);
  EXPECT_NE(err.find("save1.dat"), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Kill a process that writes the slot over and over at random moments: the
// file is always one whole record, never a truncated or mixed one.
TEST_F(SaveFile, KilledWriterLeavesAWholeFile) {
  setName(0, u"start");
  saveSlotFile(SAVE_WRITE, 0);
  for (int round = 0; round < 25; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int32_t i = 1;; ++i) {
        // Name and cakes change together, so a mixed record would show.
        char16_t name[SLOT_NAME_UNITS] = {};
        for (int u = 0; u < 10; ++u) name[u] = char16_t(u'a' + (i + u) % 26);
        setName(0, name);
        slotCakes[0] = i;
        slotProgress[0] = int8_t(i % 26);
        saveSlotFile(SAVE_WRITE, 0);
      }
    }
    usleep(2000 + 1371 * (round % 7));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    Bytes b = readFile("save1.dat");
    ASSERT_EQ(b.size(), 39u) << "round " << round;
    resetSaveState();
    saveSlotFile(SAVE_READ, 0);
    if (slotCakes[0] == 0) {
      EXPECT_EQ(std::u16string(slotName[0]), u"start");
      continue;
    }
    int32_t i = slotCakes[0];
    char16_t name[SLOT_NAME_UNITS] = {};
    for (int u = 0; u < 10; ++u) name[u] = char16_t(u'a' + (i + u) % 26);
    EXPECT_EQ(std::u16string(slotName[0]), std::u16string(name)) << "round " << round;
    EXPECT_EQ(slotProgress[0], i % 26);
  }
}

// With a save folder chosen, every operation works there: nothing is made
// by looking, the folder is made private by the first write, and the
// working directory stays untouched.
TEST_F(SaveFile, ResolvedSaveFolderIsUsedAndMadeOnTheFirstWrite) {
  const fs::path folder = dir_ / "home/.local/share/pomporo";
  resolveGameFolders(nullptr, folder.c_str());
  EXPECT_EQ(saveFileMissing(0), 1);
  saveSlotFile(SAVE_READ, 0);
  EXPECT_FALSE(fs::exists(dir_ / "home"));

  setName(0, u"ぽむ");
  saveSlotFile(SAVE_CREATE, 0);
  EXPECT_EQ(readFile((folder / "save1.dat").c_str()), record(0x0101, u"ぽむ", 0, 0));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(saveFileMissing(0), -1);
  slotCakes[0] = 5;
  saveSlotFile(SAVE_WRITE, 0);
  resetSaveState();
  saveSlotFile(SAVE_READ, 0);
  EXPECT_EQ(slotCakes[0], 5);
  EXPECT_FALSE(fs::exists(dir_ / "save1.dat"));
  EXPECT_FALSE(fs::exists(folder / "save1.dat.tmp"));
  kitEnd();   // back to the working directory
  EXPECT_EQ(saveFileMissing(0), 1);
}

}  // namespace
