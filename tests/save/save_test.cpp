// The save files: the record's layout, the three modes, damaged and
// unreadable files, names without a terminator, failed writes, two copies of
// the game, links, and writes that never leave a slot half written.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "save/save.h"
#include "test_game_state.h"

namespace fs = std::filesystem;

namespace {

// Empty slots, nothing known of the files, and the save folder's lock let go:
// as at program start.
void resetSaveState() {
  resetSlots();
  releaseSaveFolderLock();
}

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
  std::memset(S.slotName[slot], 0, sizeof S.slotName[slot]);
  for (int i = 0; name[i] != 0 && i < SLOT_NAME_UNITS; ++i) S.slotName[slot][i] = name[i];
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
  S.slotProgress[0] = 7;
  S.slotCakes[0] = 0x01020304;
  saveSlotFile(S, SAVE_WRITE, 0);

  Bytes b = readFile("save1.dat");
  ASSERT_EQ(b.size(), 39u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10),
            (Bytes{0x53, 0x41, 0x56, 0x45, 0x50, 0x4D, 0x50, 0x30, 0x01, 0x01}));
  EXPECT_EQ(b, record(0x0101, u"ぽむ太郎", 7, 0x01020304));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

  resetSaveState();
  saveSlotFile(S, SAVE_READ, 0);
  EXPECT_EQ(std::u16string(S.slotName[0]), u"ぽむ太郎");
  EXPECT_EQ(S.slotProgress[0], 7);
  EXPECT_EQ(S.slotCakes[0], 0x01020304);
}

TEST_F(SaveFile, EachSlotHasItsOwnFile) {
  const char* names[3] = {"save1.dat", "save2.dat", "save3.dat"};
  for (int k = 0; k < 3; ++k) {
    S.slotCakes[k] = 100 + k;
    saveSlotFile(S, SAVE_WRITE, k);
    EXPECT_EQ(readFile(names[k]), record(0x0101, u"", 0, 100 + k)) << names[k];
  }
}

TEST_F(SaveFile, CreateWritesZeroProgressAndCakesAndNeverOverwrites) {
  setName(1, u"ABC");
  S.slotProgress[1] = 12;
  S.slotCakes[1] = 99;
  saveSlotFile(S, SAVE_CREATE, 1);
  EXPECT_EQ(readFile("save2.dat"), record(0x0101, u"ABC", 0, 0));

  // An existing file is left alone.
  setName(1, u"XYZ");
  saveSlotFile(S, SAVE_CREATE, 1);
  EXPECT_EQ(readFile("save2.dat"), record(0x0101, u"ABC", 0, 0));
}

TEST_F(SaveFile, AcceptedVersionsAreRead) {
  for (uint16_t version : {uint16_t(0x0100), uint16_t(0x0101)}) {
    writeFile("save3.dat", record(version, u"v", 3, 42));
    resetSaveState();
    saveSlotFile(S, SAVE_READ, 2);
    EXPECT_EQ(S.slotProgress[2], 3) << std::hex << version;
    EXPECT_EQ(S.slotCakes[2], 42) << std::hex << version;
  }
}

// Anything but one whole record with every field in its range: the slot is
// marked damaged, nothing of the file is used, its bytes are kept whole in
// save1.dat.bad, the file itself stays until the player starts the slot anew,
// and one line on standard error names the file.
TEST_F(SaveFile, DamagedSavesAreReportedKeptAndNeverUsed) {
  const Bytes good = record(0x0101, u"NEWNAME", 5, 0x11223344);
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  Bytes longer = good;
  longer.push_back(0);
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 10)},
      {"no cake count", Bytes(good.begin(), good.begin() + 35)},
      {"half a cake count", Bytes(good.begin(), good.begin() + 37)},
      {"a byte too many", longer},
      {"magic", with(7, '1')},
      {"short magic", {'S', 'A', 'V', 'E', 'X'}},
      {"version 0x0102", record(0x0102, u"x", 1, 1)},
      {"version 0x00ff", record(0x00ff, u"x", 1, 1)},
      {"progress 26", record(0x0101, u"x", 26, 1)},
      {"progress 200", with(34, 200)},
      {"progress -1", with(34, 0xff)},
      {"cakes -1", record(0x0101, u"x", 3, -1)},
      {"cakes INT_MIN", record(0x0101, u"x", 3, INT32_MIN)},
  };
  for (const Case& c : cases) {
    fs::remove("save1.dat.bad");
    writeFile("save1.dat", c.file);
    setName(0, u"old");
    S.slotProgress[0] = 9;
    S.slotCakes[0] = 7;
    ::testing::internal::CaptureStderr();
    saveSlotFile(S, SAVE_READ, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(saveSlotStatus(S, 0), SLOT_DAMAGED) << c.what;
    EXPECT_EQ(std::u16string(S.slotName[0]), u"") << c.what;
    EXPECT_EQ(S.slotProgress[0], 0) << c.what;
    EXPECT_EQ(S.slotCakes[0], 0) << c.what;
    ASSERT_NE(saveBackupName(S, 0), nullptr) << c.what;
    EXPECT_STREQ(saveBackupName(S, 0), "save1.dat.bad");
    EXPECT_EQ(readFile("save1.dat.bad"), c.file) << c.what;
    EXPECT_EQ(readFile("save1.dat"), c.file) << c.what;
    EXPECT_NE(err.find("save1.dat is damaged"), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Its bytes kept, the slot may be started anew.
    EXPECT_EQ(saveFileMissing(S, 0), 1) << c.what;
    resetSaveState();
  }

  // Starting anew replaces the damaged file with a fresh record; the copy stays.
  fs::remove("save1.dat.bad");
  writeFile("save1.dat", with(34, 200));
  saveSlotFile(S, SAVE_READ, 0);
  setName(0, u"again");
  saveSlotFile(S, SAVE_CREATE, 0);
  EXPECT_EQ(readFile("save1.dat"), record(0x0101, u"again", 0, 0));
  EXPECT_EQ(readFile("save1.dat.bad"), with(34, 200));
  EXPECT_EQ(saveSlotStatus(S, 0), SLOT_IN_USE);
}

// The edges of the ranges are good records.
TEST_F(SaveFile, RecordsAtTheEdgesOfTheirRangesAreRead) {
  struct Case { uint16_t version; int8_t progress; int32_t cakes; };
  for (const Case& c : {Case{0x0100, 0, 0}, Case{0x0101, 25, INT32_MAX}}) {
    writeFile("save1.dat", record(c.version, u"edge", c.progress, c.cakes));
    resetSaveState();
    saveSlotFile(S, SAVE_READ, 0);
    EXPECT_EQ(saveSlotStatus(S, 0), SLOT_IN_USE);
    EXPECT_EQ(S.slotProgress[0], c.progress);
    EXPECT_EQ(S.slotCakes[0], c.cakes);
  }
  EXPECT_FALSE(fs::exists("save1.dat.bad"));
}

// An older copy with other bytes is never replaced; one with the same bytes
// serves again. A file too large to copy is left alone and cannot be
// started anew.
TEST_F(SaveFile, CopiesOfDamagedFilesNeverReplaceOneAnother) {
  writeFile("save1.dat.bad", {'o', 'l', 'd'});
  writeFile("save1.dat", {'n', 'e', 'w'});
  saveSlotFile(S, SAVE_READ, 0);
  EXPECT_STREQ(saveBackupName(S, 0), "save1.dat.bad2");
  EXPECT_EQ(readFile("save1.dat.bad"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(readFile("save1.dat.bad2"), (Bytes{'n', 'e', 'w'}));
  resetSaveState();
  saveSlotFile(S, SAVE_READ, 0);
  EXPECT_STREQ(saveBackupName(S, 0), "save1.dat.bad2");
  EXPECT_FALSE(fs::exists("save1.dat.bad3"));

  const Bytes huge((1 << 20) + 1, 'x');
  writeFile("save2.dat", huge);
  saveSlotFile(S, SAVE_READ, 1);
  EXPECT_EQ(saveSlotStatus(S, 1), SLOT_DAMAGED);
  EXPECT_EQ(saveBackupName(S, 1), nullptr);
  EXPECT_EQ(saveFileMissing(S, 1), 0);
  saveSlotFile(S, SAVE_CREATE, 1);
  saveSlotFile(S, SAVE_WRITE, 1);
  EXPECT_EQ(saveWriteFailed(S, 1), 1);
  EXPECT_EQ(fs::file_size("save2.dat"), huge.size());
}

// A save that is there but cannot be read (write-only, another user's, a
// folder, a pipe) is marked unreadable, never waited on, and never written
// over: picking it does nothing, and writes to it fail and say so. Root opens
// any file, so the checks run in a child that gives up root.
TEST_F(SaveFile, UnreadableSavesAreMarkedAndNeverWrittenOver) {
  const Bytes original = record(0x0101, u"mine", 4, 4);
  writeFile("save1.dat", original);
  ASSERT_EQ(chmod("save1.dat", 0200), 0);
  fs::create_directory("save2.dat");
  ASSERT_EQ(mkfifo("save3.dat", 0666), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(10);   // a read that waits on the pipe ends the child
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    for (int k = 0; k < 3; ++k) {
      saveSlotFile(S, SAVE_READ, k);
      if (saveSlotStatus(S, k) != SLOT_UNREADABLE) _exit(10 + k);
      if (saveFileMissing(S, k) != 0) _exit(20 + k);
      setName(k, u"new");
      saveSlotFile(S, SAVE_CREATE, k);
      saveSlotFile(S, SAVE_WRITE, k);
      if (saveWriteFailed(S, k) != 1) _exit(30 + k);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(chmod("save1.dat", 0600), 0);
  EXPECT_EQ(readFile("save1.dat"), original);
  EXPECT_TRUE(fs::is_directory("save2.dat"));
  EXPECT_TRUE(fs::is_fifo("save3.dat"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

TEST_F(SaveFile, NameWithoutTerminatorEndsInsideItsField) {
  Bytes b = record(0x0101, u"", 1, 2);
  for (int i = 0; i < SLOT_NAME_UNITS; ++i) {
    b[10 + 2 * i] = uint8_t('A' + i);
    b[11 + 2 * i] = 0;
  }
  writeFile("save1.dat", b);
  saveSlotFile(S, SAVE_READ, 0);
  EXPECT_EQ(std::u16string(S.slotName[0]), u"ABCDEFGHIJK");
  EXPECT_EQ(S.slotProgress[0], 1);
  EXPECT_EQ(S.slotCakes[0], 2);
}

TEST_F(SaveFile, MissingTestAndOutOfRangeArguments) {
  EXPECT_EQ(saveFileMissing(S, 0), 1);
  saveSlotFile(S, SAVE_WRITE, 0);
  EXPECT_EQ(saveFileMissing(S, 0), -1);
  EXPECT_EQ(saveFileMissing(S, 1), 1);
  EXPECT_EQ(saveFileMissing(S, -1), 0);
  EXPECT_EQ(saveFileMissing(S, 3), 0);

  // Unknown modes and slots do nothing at all.
  S.slotCakes[0] = 5;
  saveSlotFile(S, 3, 1);
  saveSlotFile(S, -1, 1);
  saveSlotFile(S, SAVE_WRITE, 3);
  saveSlotFile(S, SAVE_CREATE, -1);
  saveSlotFile(S, SAVE_READ, 7);
  EXPECT_EQ(saveFileMissing(S, 1), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  EXPECT_EQ(S.slotCakes[0], 5);
}

TEST_F(SaveFile, ReadOfAVanishedFileKeepsTheSlot) {
  S.slotCakes[2] = 8;
  saveSlotFile(S, SAVE_READ, 2);
  EXPECT_EQ(S.slotCakes[2], 8);
}

// A read-only save is read and played, but never replaced: writing it fails
// and says so. Root writes any file, so the checks run in a child that gives
// up root; the folder stays writable for it.
TEST_F(SaveFile, ReadOnlySaveIsReadButNeverReplaced) {
  const Bytes original = record(0x0101, u"ro", 4, 4);
  writeFile("save1.dat", original);
  ASSERT_EQ(chmod("save1.dat", 0444), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    if (access("save1.dat", W_OK) == 0) _exit(91);
    saveSlotFile(S, SAVE_READ, 0);
    if (saveSlotStatus(S, 0) != SLOT_IN_USE || S.slotProgress[0] != 4 || saveFileMissing(S, 0) != -1) _exit(92);
    S.slotCakes[0] = 99;
    saveSlotFile(S, SAVE_CREATE, 0);
    if (saveWriteFailed(S, 0) != 0) _exit(93);   // an existing save is not created again
    saveSlotFile(S, SAVE_WRITE, 0);
    _exit(saveWriteFailed(S, 0) == 1 ? 0 : 94);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile("save1.dat"), original);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Runs `body` in a child with standard error in a pipe (which no file-size
// limit cuts short); returns the child's exit code (or 200 + the signal that
// ended it) and the little it wrote there.
int inChild(const std::function<int()>& body, std::string* err) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    _exit(body());
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  err->clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) err->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// A write that cannot reach the disk (a full disk, here a small file-size
// limit; a read-only folder) keeps the old file, leaves no temporary file,
// says so once and is remembered for the screen; the next save tries again.
TEST_F(SaveFile, FailedWriteKeepsTheOldFileSaysSoAndTheNextSaveTriesAgain) {
  setName(0, u"before");
  S.slotCakes[0] = 1;
  saveSlotFile(S, SAVE_WRITE, 0);
  const Bytes before = readFile("save1.dat");
  ASSERT_EQ(chmod(".", 0777), 0);
  resetSaveState();   // the children take the folder's lock themselves

  std::string err;
  const int fullDisk = inChild(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        getrlimit(RLIMIT_FSIZE, &lim);
        const rlimit small{20, lim.rlim_max};
        saveSlotFile(S, SAVE_READ, 0);
        S.slotCakes[0] = 2;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 90;
        saveSlotFile(S, SAVE_WRITE, 0);
        if (saveWriteFailed(S, 0) != 1) return 91;
        setrlimit(RLIMIT_FSIZE, &lim);
        S.slotCakes[0] = 3;
        saveSlotFile(S, SAVE_WRITE, 0);
        return saveWriteFailed(S, 0) == 0 ? 0 : 92;
      },
      &err);
  EXPECT_EQ(fullDisk, 0) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("could not save save1.dat"), std::string::npos) << err;
  EXPECT_EQ(readFile("save1.dat"), record(0x0101, u"before", 0, 3));

  writeFile("save1.dat", before);
  ASSERT_EQ(chmod(".", 0555), 0);
  const int readOnlyFolder = inChild(
      [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 90;
        saveSlotFile(S, SAVE_READ, 0);
        S.slotCakes[0] = 2;
        saveSlotFile(S, SAVE_WRITE, 0);
        return saveWriteFailed(S, 0) == 1 ? 0 : 91;
      },
      &err);
  ASSERT_EQ(chmod(".", 0777), 0);
  EXPECT_EQ(readOnlyFolder, 0) << err;
  EXPECT_NE(err.find("could not save save1.dat"), std::string::npos) << err;
  EXPECT_EQ(readFile("save1.dat"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Two copies of the game in one folder: the first to touch the saves holds
// them, the second writes nothing and says so, and a reader never sees
// anything but a whole record.
TEST_F(SaveFile, TwoCopiesOfTheGameNeverWriteTheSameSlots) {
  setName(0, u"start");
  saveSlotFile(S, SAVE_WRITE, 0);
  resetSaveState();   // this process lets the folder go
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pids[2];
  for (int c = 0; c < 2; ++c) {
    pids[c] = fork();
    ASSERT_GE(pids[c], 0);
    if (pids[c] == 0) {
      close(go[1]);
      saveSlotFile(S, SAVE_READ, 0);
      char byte = 0;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 0) _exit(90);
      int written = 0, failed = 0;
      for (int32_t i = 1; i <= 150; ++i) {
        char16_t name[SLOT_NAME_UNITS] = {};
        for (int u = 0; u < 10; ++u) name[u] = char16_t(u'a' + (i + u + 13 * c) % 26);
        setName(0, name);
        S.slotCakes[0] = i;
        saveSlotFile(S, SAVE_WRITE, 0);
        (saveWriteFailed(S, 0) ? failed : written) += 1;
      }
      // 1: this copy held the saves; 2: it wrote nothing and knew why.
      if (written == 150) _exit(1);
      if (failed == 150 && saveFolderTaken(S)) _exit(2);
      _exit(3);
    }
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(go[1]);
  int wholeReads = 0;
  int codes[2] = {-1, -1};
  bool done[2] = {false, false};
  while (!done[0] || !done[1]) {
    Bytes b = readFile("save1.dat");
    ASSERT_EQ(b.size(), 39u);
    ++wholeReads;
    for (int c = 0; c < 2; ++c) {
      int status = 0;
      if (done[c] || waitpid(pids[c], &status, WNOHANG) != pids[c]) continue;
      done[c] = true;
      codes[c] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  EXPECT_EQ(std::min(codes[0], codes[1]), 1);
  EXPECT_EQ(std::max(codes[0], codes[1]), 2);
  EXPECT_GT(wholeReads, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// A save file that is a link is written through to its target, which stays
// in its own folder; a link where a temporary file might go is never followed.
TEST_F(SaveFile, LinksAreWrittenThroughAndNeverFollowedForTemporaryFiles) {
  fs::create_directory("elsewhere");
  writeFile("elsewhere/slot.dat", record(0x0101, u"linked", 1, 1));
  fs::create_symlink("elsewhere/slot.dat", "save1.dat");
  writeFile("outside.txt", {'k', 'e', 'e', 'p'});
  for (const char* planted : {"save1.dat.tmp", "save2.dat.tmp", "elsewhere/slot.dat.tmp"})
    fs::create_symlink(fs::absolute("outside.txt"), planted);

  saveSlotFile(S, SAVE_READ, 0);
  EXPECT_EQ(saveSlotStatus(S, 0), SLOT_IN_USE);
  S.slotCakes[0] = 5;
  saveSlotFile(S, SAVE_WRITE, 0);
  S.slotCakes[1] = 6;
  saveSlotFile(S, SAVE_WRITE, 1);
  EXPECT_EQ(saveWriteFailed(S, 0), 0);
  EXPECT_EQ(saveWriteFailed(S, 1), 0);
  EXPECT_TRUE(fs::is_symlink("save1.dat"));
  EXPECT_EQ(readFile("elsewhere/slot.dat"), record(0x0101, u"linked", 1, 5));
  EXPECT_EQ(readFile("save2.dat"), record(0x0101, u"", 0, 6));
  EXPECT_EQ(readFile("outside.txt"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(std::distance(fs::directory_iterator("elsewhere"), fs::directory_iterator()), 2);
}

// Kill a process that writes the slot over and over at random moments: the
// file is always one whole record, never a truncated or mixed one.
TEST_F(SaveFile, KilledWriterLeavesAWholeFile) {
  setName(0, u"start");
  saveSlotFile(S, SAVE_WRITE, 0);
  for (int round = 0; round < 25; ++round) {
    resetSaveState();   // the writer takes the folder's lock itself
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      saveSlotFile(S, SAVE_READ, 0);
      for (int32_t i = 1;; ++i) {
        // Name and cakes change together, so a mixed record would show.
        char16_t name[SLOT_NAME_UNITS] = {};
        for (int u = 0; u < 10; ++u) name[u] = char16_t(u'a' + (i + u) % 26);
        setName(0, name);
        S.slotCakes[0] = i;
        S.slotProgress[0] = int8_t(i % 26);
        saveSlotFile(S, SAVE_WRITE, 0);
      }
    }
    usleep(2000 + 1371 * (round % 7));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    Bytes b = readFile("save1.dat");
    ASSERT_EQ(b.size(), 39u) << "round " << round;
    resetSaveState();
    saveSlotFile(S, SAVE_READ, 0);
    if (S.slotCakes[0] == 0) {
      EXPECT_EQ(std::u16string(S.slotName[0]), u"start");
      continue;
    }
    int32_t i = S.slotCakes[0];
    char16_t name[SLOT_NAME_UNITS] = {};
    for (int u = 0; u < 10; ++u) name[u] = char16_t(u'a' + (i + u) % 26);
    EXPECT_EQ(std::u16string(S.slotName[0]), std::u16string(name)) << "round " << round;
    EXPECT_EQ(S.slotProgress[0], i % 26);
  }
}

// With a save folder chosen, every operation works there: nothing is made
// by looking, the folder is made private by the first write, and the
// working directory stays untouched.
TEST_F(SaveFile, ResolvedSaveFolderIsUsedAndMadeOnTheFirstWrite) {
  const fs::path folder = dir_ / "home/.local/share/pomporo";
  resolveGameFolders(nullptr, folder.c_str());
  EXPECT_EQ(saveFileMissing(S, 0), 1);
  saveSlotFile(S, SAVE_READ, 0);
  EXPECT_FALSE(fs::exists(dir_ / "home"));

  setName(0, u"ぽむ");
  saveSlotFile(S, SAVE_CREATE, 0);
  EXPECT_EQ(readFile((folder / "save1.dat").c_str()), record(0x0101, u"ぽむ", 0, 0));
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(saveFileMissing(S, 0), -1);
  S.slotCakes[0] = 5;
  saveSlotFile(S, SAVE_WRITE, 0);
  resetSaveState();
  saveSlotFile(S, SAVE_READ, 0);
  EXPECT_EQ(S.slotCakes[0], 5);
  EXPECT_FALSE(fs::exists(dir_ / "save1.dat"));
  EXPECT_FALSE(fs::exists(folder / "save1.dat.tmp"));
  // A damaged save there is kept there.
  writeFile((folder / "save2.dat").c_str(), {'x'});
  saveSlotFile(S, SAVE_READ, 1);
  EXPECT_EQ(saveSlotStatus(S, 1), SLOT_DAMAGED);
  EXPECT_EQ(readFile((folder / "save2.dat.bad").c_str()), (Bytes{'x'}));
  EXPECT_FALSE(fs::exists(dir_ / "save2.dat.bad"));
  kitEnd();   // back to the working directory
  EXPECT_EQ(saveFileMissing(S, 0), 1);
}

}  // namespace
