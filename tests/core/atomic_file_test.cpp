// The atomic file writer on its own: what ends up at the target and beside
// it for each kind of write and each kind of failure, the permissions, and
// the order of the steps the probe sees.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/atomic_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writePlain(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pomporo-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Each way a write goes, from the same start: what the call says, and what
// the folder holds afterwards (the target's bytes, nothing else beside it).
TEST_F(AtomicFile, OutcomesAndWhatTheFolderHoldsAfterwards) {
  const Bytes oldBytes = {'o', 'l', 'd', '\n'};
  Bytes newBytes;
  for (int i = 0; i < 5000; ++i) newBytes.push_back(static_cast<uint8_t>(i * 7));
  enum class Before { Nothing, File, Folder };
  struct Case {
    const char* what;
    Before before;
    const char* target;   // in the scratch folder
    bool replace;
    bool ok;
    const char* step;     // nullptr on success
    int error;
  } cases[] = {
      {"a new file", Before::Nothing, "f.dat", true, true, nullptr, 0},
      {"over an old file", Before::File, "f.dat", true, true, nullptr, 0},
      {"a new file that keeps an existing one", Before::Nothing, "f.dat", false, true, nullptr, 0},
      {"an existing file kept", Before::File, "f.dat", false, false, "place", EEXIST},
      {"into a missing folder", Before::Nothing, "missing/f.dat", true, false, "create", ENOENT},
      {"over a folder", Before::Folder, "f.dat", true, false, "rename", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / "case";
    fs::create_directory(folder);
    const fs::path target = folder / c.target;
    if (c.before == Before::File) writePlain(target, oldBytes);
    if (c.before == Before::Folder) fs::create_directory(target);

    AtomicWriteOptions options;
    options.replace = c.replace;
    const char* step = "untouched";
    errno = 0;
    const bool ok = writeFileAtomically(target.string(), newBytes.data(), newBytes.size(), options, &step);
    const int error = errno;
    EXPECT_EQ(ok, c.ok);
    if (c.step == nullptr) {
      EXPECT_EQ(step, nullptr);
    } else {
      ASSERT_NE(step, nullptr);
      EXPECT_STREQ(step, c.step);
      EXPECT_EQ(error, c.error);
    }

    const bool targetInFolder = fs::path(c.target).parent_path().empty();
    EXPECT_EQ(entries(folder), (targetInFolder && (ok || c.before != Before::Nothing)
                                    ? std::set<std::string>{c.target}
                                    : std::set<std::string>{}));
    if (ok) {
      EXPECT_EQ(readFile(target), newBytes);
    } else if (c.before == Before::File) {
      EXPECT_EQ(readFile(target), oldBytes);
    } else if (c.before == Before::Folder) {
      EXPECT_TRUE(fs::is_directory(target));
    }
    fs::remove_all(folder);
  }
}

TEST_F(AtomicFile, EmptyFileIsWritten) {
  const fs::path target = dir_ / "empty";
  writePlain(target, {'x'});
  EXPECT_TRUE(writeFileAtomically(target.string(), nullptr, 0));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(entries(dir_), std::set<std::string>{"empty"});
}

// A new file gets the mode asked for, less the umask; a replaced one keeps
// its own, so a save the player made private stays private.
TEST_F(AtomicFile, PermissionsOfNewAndReplacedFiles) {
  const mode_t mask = umask(022);
  const Bytes b = {1, 2, 3};
  struct Case {
    const char* name;
    int existingMode;   // -1: no file before
    unsigned askedMode;
    int expectedMode;
  } cases[] = {
      {"new-default", -1, 0644, 0644},
      {"new-shared", -1, 0666, 0644},
      {"private-kept", 0600, 0644, 0600},
      {"open-kept", 0664, 0644, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / c.name;
    if (c.existingMode >= 0) {
      writePlain(target, {9});
      ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.existingMode)), 0);
    }
    AtomicWriteOptions options;
    options.mode = c.askedMode;
    ASSERT_TRUE(writeFileAtomically(target.string(), b.data(), b.size(), options));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.expectedMode);
    EXPECT_EQ(readFile(target), b);
  }
  umask(mask);
}

// A disk that takes only part of the bytes: the write fails at "write", the
// old file stays whole and the temporary file is gone. (The file size limit
// stands in for a full disk; it is set in a child, which reports by its exit
// code.)
TEST_F(AtomicFile, ShortWriteFailsAndLeavesTheOldFile) {
  const fs::path target = dir_ / "f.dat";
  const Bytes oldBytes = {'o', 'l', 'd'};
  writePlain(target, oldBytes);
  const Bytes newBytes(4096, 'n');
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    const char* step = nullptr;
    const bool ok = writeFileAtomically(target.string(), newBytes.data(), newBytes.size(), {}, &step);
    if (ok) _exit(1);
    if (step == nullptr || std::string(step) != "write") _exit(2);
    if (errno != EFBIG) _exit(3);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(target), oldBytes);
  EXPECT_EQ(entries(dir_), std::set<std::string>{"f.dat"});
}

std::vector<AtomicWriteStep> seenSteps;
void noteStep(AtomicWriteStep s) { seenSteps.push_back(s); }

// The probe sees every step of a write that succeeds, in order, and none of
// those after a step that failed.
TEST_F(AtomicFile, ProbeSeesTheStepsInOrder) {
  const Bytes b(64, 'b');
  struct Case {
    const char* what;
    std::string target;
    std::vector<AtomicWriteStep> steps;
  } cases[] = {
      {"a write that succeeds", (dir_ / "f").string(),
       {AtomicWriteStep::Created, AtomicWriteStep::HalfWritten, AtomicWriteStep::Written, AtomicWriteStep::Flushed,
        AtomicWriteStep::Closed, AtomicWriteStep::Placed, AtomicWriteStep::FolderFlushed}},
      {"a write that cannot start", (dir_ / "missing/f").string(), {}},
      {"a rename that fails", dir_.string(),   // the folder itself: the rename over it fails
       {AtomicWriteStep::Created, AtomicWriteStep::HalfWritten, AtomicWriteStep::Written, AtomicWriteStep::Flushed,
        AtomicWriteStep::Closed}},
  };
  setAtomicWriteProbe(noteStep);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seenSteps.clear();
    writeFileAtomically(c.target, b.data(), b.size());
    EXPECT_EQ(seenSteps, c.steps);
  }
  setAtomicWriteProbe(nullptr);
  seenSteps.clear();
  writeFileAtomically((dir_ / "g").string(), b.data(), b.size());
  EXPECT_TRUE(seenSteps.empty());
}

fs::path probedFolder;
std::vector<std::string> temporaryNames;
void noteTemporary(AtomicWriteStep s) {
  if (s != AtomicWriteStep::Created) return;
  for (const auto& e : fs::directory_iterator(probedFolder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("f.dat.tmp-", 0) == 0 && name != "f.dat.tmp-stale0" && name != "f.dat.tmp-link00")
      temporaryNames.push_back(name);
  }
}

// Each write makes a temporary file of a fresh name beside the target
// ("f.dat.tmp-" and six letters or digits), never one a killed writer left
// there or a link someone planted, and leaves none of its own.
TEST_F(AtomicFile, TemporaryNamesAreFreshEachTime) {
  const fs::path target = dir_ / "f.dat";
  const Bytes stale = {'s', 't', 'a', 'l', 'e'};
  writePlain(dir_ / "f.dat.tmp-stale0", stale);
  writePlain(dir_ / "outside", stale);
  fs::create_symlink(dir_ / "outside", dir_ / "f.dat.tmp-link00");
  probedFolder = dir_;
  temporaryNames.clear();
  setAtomicWriteProbe(noteTemporary);
  constexpr int WRITES = 50;
  for (int i = 0; i < WRITES; ++i) {
    const Bytes b(static_cast<size_t>(i + 1), static_cast<uint8_t>(i));
    ASSERT_TRUE(writeFileAtomically(target.string(), b.data(), b.size()));
    EXPECT_EQ(readFile(target), b);
  }
  setAtomicWriteProbe(nullptr);
  ASSERT_EQ(temporaryNames.size(), static_cast<size_t>(WRITES));
  EXPECT_EQ(std::set<std::string>(temporaryNames.begin(), temporaryNames.end()).size(), temporaryNames.size());
  for (const std::string& name : temporaryNames) {
    ASSERT_EQ(name.size(), std::string("f.dat.tmp-").size() + 6) << name;
    for (char c : name.substr(10)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << name;
  }
  EXPECT_EQ(entries(dir_), (std::set<std::string>{"f.dat", "f.dat.tmp-stale0", "f.dat.tmp-link00", "outside"}));
  EXPECT_EQ(readFile(dir_ / "f.dat.tmp-stale0"), stale);
  EXPECT_EQ(readFile(dir_ / "outside"), stale);
}

}  // namespace
