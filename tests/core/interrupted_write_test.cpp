// A writer killed in the middle of writing one of the game's files leaves
// the old file or the new one whole at its name, for each kind of file the
// game writes (a save slot, a records file, the settings, an editor's stage),
// each written through the game's own call: killed after each step of the
// atomic writer in turn, and at moments that fall where they may while it
// writes over and over. Whatever else is left beside the file is a
// temporary file by its name, which nothing of the game reads, and the next
// write goes through. The next time the game opens the save folder or reads
// the settings, those temporary files go.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "save/records.h"
#include "save/save.h"
#include "stage/cells.h"
#include "stage/settings.h"
#include "stage_edit.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// How many versions of each file the tests tell apart; version 0 is the file
// on the disk before the writer starts.
constexpr int VERSIONS = 4;

// The save slots of this process (a forked writer gets a copy).
SaveSlots slots{};

bool writeSave(int v) {
  std::memset(slots.slotName[0], 0, sizeof slots.slotName[0]);
  for (int u = 0; u < 10; ++u) slots.slotName[0][u] = static_cast<char16_t>(u'a' + (v * 3 + u) % 26);
  slots.slotProgress[0] = static_cast<int8_t>(v * 5 % 26);
  slots.slotCakes[0] = 1000 * v + 7;
  saveSlotFile(slots, SAVE_WRITE, 0);
  return saveWriteFailed(slots, 0) == 0;
}

bool writeRecordsFile(int v) {
  Records rec;
  for (uint8_t stage = 0; stage < 3; ++stage) {
    // Replays of a few kilobytes, so that a write takes a while.
    Bytes replay(3000 + 100 * static_cast<size_t>(v) + stage, static_cast<uint8_t>(v * 16 + stage));
    offerRecord(rec, RECORD_STORY, stage, 0x1234 + stage, 600 + 10 * static_cast<uint32_t>(v), replay);
  }
  return writeRecords(0, rec);
}

bool writeSettings(int v) {
  Settings s;
  defaultSettings(s);
  s.musicVolume = 10 * v;
  s.effectsVolume = 100 - 10 * v;
  s.ghost = v % 2;
  return saveSettingsFile("settings.ini", s);
}

bool writeStage(int v) {
  StageEdit e;
  editNew(e);
  for (int x = 1; x <= 8 + v; ++x) editPlace(e, x, 1, 1 + v, CELL_BLOCK);
  editPlace(e, 2, 2, 1 + v, CELL_START);
  editPlace(e, 4 + v, 2, 1 + v, CELL_CAKE);
  std::string error;
  return editSave(e, "stage.pomst", error);
}

struct FileKind {
  const char* file;           // its name in the folder
  bool (*write)(int version);
};
const FileKind kinds[] = {
    {"save1.dat", writeSave},
    {"save1.rec", writeRecordsFile},
    {"settings.ini", writeSettings},
    {"stage.pomst", writeStage},
};

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

AtomicWriteStep killAt;
void killHere(AtomicWriteStep step) {
  if (step == killAt) raise(SIGKILL);
}

class InterruptedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pomporo-interrupted-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  // A fresh folder, made the working directory, with every version of the
  // kind's file written once through the game's own call to learn its bytes;
  // version 0 is left on the disk.
  void startKind(const FileKind& kind) {
    const fs::path folder = dir_ / kind.file;
    fs::create_directory(folder);
    fs::current_path(folder);
    slots = SaveSlots{};
    releaseSaveFolderLock();
    versions_.assign(VERSIONS, Bytes());
    for (int v = VERSIONS - 1; v >= 0; --v) {
      ASSERT_TRUE(kind.write(v)) << kind.file << " version " << v;
      versions_[v] = readFile(kind.file);
      ASSERT_FALSE(versions_[v].empty());
    }
    for (int v = 1; v < VERSIONS; ++v) ASSERT_NE(versions_[v], versions_[0]) << kind.file;
    // The writers about to be forked take the save folder's lock themselves.
    releaseSaveFolderLock();
  }

  // The version the file on the disk is whole as (-1 for none), and whether
  // everything else in the folder is a temporary file of it.
  int versionOnDisk(const FileKind& kind) {
    const Bytes now = readFile(kind.file);
    for (int v = 0; v < VERSIONS; ++v)
      if (now == versions_[v]) return v;
    return -1;
  }
  void expectOnlyTemporariesBeside(const FileKind& kind, size_t maxTemporaries) {
    const std::string prefix = std::string(kind.file) + ".tmp-";
    size_t temporaries = 0;
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      if (name == kind.file) continue;
      EXPECT_EQ(name.rfind(prefix, 0), 0u) << "left beside " << kind.file << ": " << name;
      ++temporaries;
    }
    EXPECT_LE(temporaries, maxTemporaries) << kind.file;
  }
  // The next write through the game's call after a kill succeeds.
  void expectNextWriteGoesThrough(const FileKind& kind, int v) {
    releaseSaveFolderLock();
    EXPECT_TRUE(kind.write(v)) << kind.file;
    EXPECT_EQ(versionOnDisk(kind), v) << kind.file;
    releaseSaveFolderLock();
  }

  fs::path dir_, old_;
  std::vector<Bytes> versions_;
};

// The writer is killed right after each of its steps in turn: up to the
// rename the old file is there, from the rename on the new one.
TEST_F(InterruptedWrite, KilledAfterEachStepLeavesTheOldOrTheNewFile) {
  const struct {
    AtomicWriteStep step;
    const char* name;
    bool newInPlace;
  } steps[] = {
      {AtomicWriteStep::Created, "created", false},
      {AtomicWriteStep::HalfWritten, "half written", false},
      {AtomicWriteStep::Written, "written", false},
      {AtomicWriteStep::Flushed, "flushed", false},
      {AtomicWriteStep::Closed, "closed", false},
      {AtomicWriteStep::Placed, "renamed", true},
      {AtomicWriteStep::FolderFlushed, "folder flushed", true},
  };
  for (const FileKind& kind : kinds) {
    ASSERT_NO_FATAL_FAILURE(startKind(kind));
    int expected = 0;
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(kind.file) + ", killed when " + s.name);
      const int next = 1 + (expected % (VERSIONS - 1));
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        killAt = s.step;
        setAtomicWriteProbe(killHere);
        kind.write(next);
        _exit(0);   // the step was never reached
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not stopped";
      if (s.newInPlace) expected = next;
      EXPECT_EQ(versionOnDisk(kind), expected);
      // Every kill before the rename leaves its temporary file.
      expectOnlyTemporariesBeside(kind, 7);
    }
    const int last = 1 + (expected % (VERSIONS - 1));
    expectNextWriteGoesThrough(kind, last);
  }
}

// A writer writing the file again and again, killed at moments spread over
// its writes: each time, the file is one of the versions whole.
TEST_F(InterruptedWrite, KilledAtAnyMomentLeavesAWholeVersion) {
  constexpr int ROUNDS = 8;
  for (const FileKind& kind : kinds) {
    ASSERT_NO_FATAL_FAILURE(startKind(kind));
    for (int round = 0; round < ROUNDS; ++round) {
      SCOPED_TRACE(std::string(kind.file) + ", round " + std::to_string(round));
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(ready[0]);
        // The first write tells the parent the writer is running.
        for (int i = 0;; ++i) {
          if (!kind.write(1 + (i + round) % (VERSIONS - 1))) _exit(1);
          if (i == 0) {
            const char byte = 0;
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            close(ready[1]);
          }
        }
      }
      close(ready[1]);
      char byte;
      ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer failed before its first write";
      close(ready[0]);
      usleep(static_cast<useconds_t>(300 + 977 * (round % 5)));
      kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
      EXPECT_GE(versionOnDisk(kind), 1);
      expectOnlyTemporariesBeside(kind, ROUNDS);
    }
    expectNextWriteGoesThrough(kind, 0);
  }
}

// Writers killed with their temporary files written; an hour later the game
// starts again: reading the slots (which takes the save folder) or the
// settings removes what the kills left, and nothing else.
TEST_F(InterruptedWrite, StrayTemporariesGoWhenTheFolderIsNextOpened) {
  for (const FileKind& kind : kinds) {
    if (std::string(kind.file) == "stage.pomst") continue;   // a stage's folder is the player's own
    SCOPED_TRACE(kind.file);
    ASSERT_NO_FATAL_FAILURE(startKind(kind));
    for (int k = 0; k < 3; ++k) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        killAt = AtomicWriteStep::Written;
        setAtomicWriteProbe(killHere);
        kind.write(1 + k);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
    }
    std::ofstream("notes.tmp-later") << "the player's";
    int temporaries = 0;
    const timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      if (name.rfind(std::string(kind.file) + ".tmp-", 0) != 0) continue;
      ++temporaries;
      utimes(name.c_str(), hourAgo);
    }
    // (A writer that takes the save folder clears what the one before left.)
    EXPECT_GE(temporaries, 1);

    releaseSaveFolderLock();
    if (std::string(kind.file) == "settings.ini") {
      Settings s;
      loadSettingsFile("settings.ini", s);
    } else {
      slots = SaveSlots{};
      saveSlotFile(slots, SAVE_READ, 0);
    }
    releaseSaveFolderLock();
    EXPECT_EQ(versionOnDisk(kind), 0);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(".")) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{kind.file, "notes.tmp-later"}));
  }
}

}  // namespace
