// The guarded reader of the files a user names: what it reads and what it
// refuses, from the size alone and without waiting; and the atomic writer's
// companions: where a write through a link lands and which stray temporary
// files go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/user_file.h"
#include "hostile_files.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder made by mkdtemp, and TearDown removes it with everything in it.
class UserFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pomporo-userfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Creates or truncates dir_/name and fills it with `size` 'x' bytes, returning the full path.
  std::string file(const std::string& name, size_t size) {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    return p;
  }
  std::string dir_;
};

TEST_F(UserFile, ReadsRegularFilesUpToTheCapAndRefusesTheRest) {
  constexpr size_t CAP = 1000;
  struct Case {
    std::string name, path;
    UserFileStatus status;
    size_t bytes;
  };
  std::vector<Case> cases = {
      {"empty", file("empty", 0), UserFileStatus::Read, 0},
      {"small", file("small", 10), UserFileStatus::Read, 10},
      {"at the cap", file("cap", CAP), UserFileStatus::Read, CAP},
      {"one past the cap", file("over", CAP + 1), UserFileStatus::TooLarge, 0},
      {"missing", dir_ + "/none", UserFileStatus::Absent, 0},
      {"under a file", dir_ + "/small/x", UserFileStatus::Absent, 0},
  };
  fs::create_symlink(dir_ + "/small", dir_ + "/link");
  cases.push_back({"link to a file", dir_ + "/link", UserFileStatus::Read, 10});
  // Each hostile file is refused: the 1 GB sparse one for its size, all others as not regular.
  for (const hostile::File& f : hostile::makeFiles(dir_))
    cases.push_back({f.name, f.path, f.name == "1 GB sparse file" ? UserFileStatus::TooLarge : UserFileStatus::NotRegular, 0});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer starts with five bytes, so its final size shows that each call replaces it;
    // refused reads leave it empty.
    std::vector<uint8_t> bytes(5, 1);
    const auto t0 = std::chrono::steady_clock::now();
    const UserFileResult r = readUserFile(c.path, CAP, bytes);
    // A half-second bound on every case shows that refusals are decided without reading or
    // blocking.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.5);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(bytes.size(), c.bytes);
    EXPECT_EQ(r.ok(), c.status == UserFileStatus::Read);
    // Even when refused, the result reports the size it found: 1 << 30 = 1073741824 bytes.
    if (c.name == "1 GB sparse file") EXPECT_EQ(r.size, uint64_t{1} << 30);
    // The string overload must give the same status and also replace the old text.
    std::string text = "old";
    EXPECT_EQ(readUserFile(c.path, CAP, text).status, c.status);
    EXPECT_EQ(text.size(), c.bytes);
  }
}

TEST_F(UserFile, MessagesNameTheFileAndTheReason) {
  std::vector<uint8_t> bytes;
  const std::string big = file("big", 100);
  // A 100-byte file against a cap of 99 is one byte over, and the message names the cap.
  EXPECT_EQ(userFileMessage(big, readUserFile(big, 99, bytes), 99), big + ": larger than 99 bytes");
  EXPECT_EQ(userFileMessage(dir_, readUserFile(dir_, 99, bytes), 99), dir_ + ": not a regular file");
  EXPECT_EQ(userFileMessage(dir_ + "/none", readUserFile(dir_ + "/none", 99, bytes), 99),
            dir_ + "/none: No such file or directory");
  const std::string locked = file("locked", 3);
  ::chmod(locked.c_str(), 0);
  // Root ignores the cleared mode bits, so the permission message is checked only for other users.
  if (::geteuid() != 0)
    EXPECT_EQ(userFileMessage(locked, readUserFile(locked, 99, bytes), 99), locked + ": Permission denied");
  // With O_NOFOLLOW, a link is not followed.
  fs::create_symlink(big, dir_ + "/link");
  EXPECT_EQ(readUserFile(dir_ + "/link", 1000, bytes, O_NOFOLLOW).status, UserFileStatus::Unreadable);
  // A successful read has an empty problem text.
  EXPECT_EQ(userFileProblem(readUserFile(big, 1000, bytes), 1000), "");
}

TEST_F(UserFile, WritesThroughLinksLandOnTheFileTheyName) {
  file("real", 1);
  fs::create_directory(dir_ + "/sub");
  // The relative link is resolved from sub/, so "../real" names dir_/real; chain reaches it
  // through two links.
  fs::create_symlink("../real", dir_ + "/sub/relative");
  fs::create_symlink(dir_ + "/sub/relative", dir_ + "/chain");
  fs::create_symlink("loop-b", dir_ + "/loop-a");
  fs::create_symlink("loop-a", dir_ + "/loop-b");
  EXPECT_EQ(atomicWriteTarget(dir_ + "/real"), dir_ + "/real");
  EXPECT_EQ(atomicWriteTarget(dir_ + "/new"), dir_ + "/new");
  // The target may keep "sub/.." in it, so it is compared after weakly_canonical.
  EXPECT_EQ(fs::weakly_canonical(atomicWriteTarget(dir_ + "/chain")), fs::path(dir_ + "/real"));
  // Two links naming each other give an empty target.
  EXPECT_EQ(atomicWriteTarget(dir_ + "/loop-a"), "");
  // A write through the chain keeps both links.
  const std::string text = "new";
  const std::string target = atomicWriteTarget(dir_ + "/chain");
  // Writing to the resolved target replaces the real file's contents and leaves both links in
  // place.
  ASSERT_TRUE(writeFileAtomically(target, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/chain"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/sub/relative"));
  EXPECT_EQ(hostile::slurp(dir_ + "/real"), "new");
}

TEST_F(UserFile, OnlyTheWritersOwnStrayTemporariesGo) {
  const struct {
    const char* name;
    bool ours;
  } names[] = {
      {"save1.dat.tmp-a0b1c2", true},   {"settings.ini.tmp-zzzzzz", true}, {"x.tmp-000000", true},
      {".tmp-abcdef", false},           {"save1.dat.tmp-ABCDEF", false},   {"save1.dat.tmp-abcde", false},
      {"save1.dat.tmp-abcdefg", false}, {"save1.dat.tmp_abcdef", false},   {"save1.dat", false},
      {"notes.tmp-ab-def", false},
  };
  // By these cases, a name counts only with a non-empty stem, then ".tmp-", then exactly six
  // lowercase letters or digits.
  for (const auto& n : names) EXPECT_EQ(isAtomicTemporaryName(n.name), n.ours) << n.name;

  // Old enough: every one of ours goes; a young one stays, as does anything
  // that is not a regular file, and what a link names.
  for (const auto& n : names) file(n.name, 3);
  file("young.tmp-abcdef", 3);
  fs::create_directory(dir_ + "/folder.tmp-abcdef");
  file("elsewhere", 3);
  fs::create_symlink(dir_ + "/elsewhere", dir_ + "/link.tmp-abcdef");
  // lutimes back-dates the link itself, not the file it names, so "elsewhere" stays young.
  const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const auto& n : names) ::lutimes((dir_ + "/" + n.name).c_str(), old);
  ::lutimes((dir_ + "/folder.tmp-abcdef").c_str(), old);
  ::lutimes((dir_ + "/link.tmp-abcdef").c_str(), old);
  // Only the three names of ours are removed: the young file is under 60 seconds old, and the
  // folder and the link are not regular files.
  EXPECT_EQ(removeStrayTemporaries(dir_, 60), 3);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.insert(e.path().filename().string());
  for (const auto& n : names) EXPECT_EQ(left.count(n.name), n.ours ? 0u : 1u) << n.name;
  EXPECT_EQ(left.count("young.tmp-abcdef"), 1u);
  EXPECT_EQ(left.count("folder.tmp-abcdef"), 1u);
  EXPECT_EQ(left.count("link.tmp-abcdef"), 1u);
  EXPECT_EQ(left.count("elsewhere"), 1u);
  // With no age asked for, the young one goes too.
  EXPECT_EQ(removeStrayTemporaries(dir_, 0), 1);
  // A folder that does not exist removes nothing and returns 0.
  EXPECT_EQ(removeStrayTemporaries(dir_ + "/none", 0), 0);
}

}  // namespace
