// The file layer: plain files by backslash paths, files inside the data
// archive, the fall-back to plain files, reads from several threads; and
// the random generator's scaling.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "pack.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "platform_io/io_support.h"

namespace {

std::string readAll(const char* path) {
  uint8_t* data = nullptr;
  int64_t size = 0;
  if (!readWholeFile(path, &data, &size)) return "<failed>";
  std::string s(reinterpret_cast<char*>(data), static_cast<size_t>(size));
  freeWholeFile(data);
  return s;
}

// Runs each test inside its own scratch folder, as the game runs in its own.
class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
  }
  void TearDown() override {
    kitTestResetIo();
    std::filesystem::current_path(previous);
  }
  void packData(const char* key = "Rutabel") {
    PackOptions options;
    options.key = key;
    std::string error;
    ASSERT_TRUE(packFolder(dir.file("pack/Data"), dir.file("Data.bin"), options, &error)) << error;
  }
  ScratchDir dir;
  std::filesystem::path previous;
};

TEST_F(FileTest, PlainFilesByBackslashPaths) {
  writeFile(dir.file("Data/Stage/stage1.map"), std::string("MAP0\x10\x00\x20\x00", 8));
  setArchiveExtension("bin");   // no Data.bin: plain files serve
  setArchiveKey("Rutabel");

  const int f = fileOpen("Data\\Stage\\stage1.map");
  ASSERT_GT(f, 0);
  EXPECT_EQ(fileSize(f), 8);
  char buffer[16] = {};
  EXPECT_EQ(fileRead(buffer, 4, f), 4);
  EXPECT_EQ(std::string(buffer, 4), "MAP0");
  EXPECT_EQ(fileSeek(f, 6), 0);
  EXPECT_EQ(fileRead(buffer, 16, f), 2) << "a read stops at the end";
  EXPECT_EQ(buffer[0], '\x20');
  EXPECT_EQ(fileRead(buffer, 16, f), 0);
  EXPECT_EQ(fileSeek(f, 100), 0);
  EXPECT_EQ(fileRead(buffer, 4, f), 0);
  EXPECT_EQ(fileSeek(f, -1), -1);
  fileClose(f);
  // The closed handle is dead even once its slot serves another file.
  const int g = fileOpen("Data/Stage/stage1.map");
  ASSERT_GT(g, 0);
  EXPECT_NE(g, f);
  EXPECT_EQ(fileRead(buffer, 4, f), -1);
  EXPECT_EQ(fileSize(f), -1);
  EXPECT_EQ(fileSeek(f, 0), -1);
  fileClose(g);

  for (const char* bad : {"Data\\Stage\\stage2.map", "Data\\Stage", "", "Data\\Stage\\stage1.map\\x"}) {
    EXPECT_EQ(fileOpen(bad), 0) << bad;
    EXPECT_EQ(readAll(bad), "<failed>") << bad;
  }
  EXPECT_EQ(fileOpen(dir.file("Data\\Stage\\stage1.map").c_str()) > 0, true) << "absolute paths too";
  writeFile(dir.file("empty.txt"), std::string());
  EXPECT_EQ(readAll("empty.txt"), "");
}

TEST_F(FileTest, ArchiveServesItsFolderAndOnlyItsFolder) {
  writeFile(dir.file("pack/Data/Stage/stage1.map"), std::string("MAP0 from the archive"));
  writeFile(dir.file("pack/Data/Sound/Eat.mp3"), std::string(5000, 'e'));   // compresses
  packData();
  // Plain files beside the archive that it must hide.
  writeFile(dir.file("Data/Stage/stage1.map"), std::string("plain"));
  writeFile(dir.file("Data/Stage/stage2.map"), std::string("plain only"));
  writeFile(dir.file("Other/readme.txt"), std::string("no archive here"));
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");

  EXPECT_EQ(readAll("Data\\Stage\\stage1.map"), "MAP0 from the archive");
  EXPECT_EQ(readAll("Data\\stage\\STAGE1.MAP"), "MAP0 from the archive") << "letters match in either case";
  EXPECT_EQ(readAll("Data\\Sound\\Eat.mp3"), std::string(5000, 'e'));
  EXPECT_EQ(fileOpen("Data\\Stage\\stage2.map"), 0) << "the archive holds the folder but not the file";
  EXPECT_EQ(readAll("Other\\readme.txt"), "no archive here");

  const int f = fileOpen("Data\\Stage\\stage1.map");
  ASSERT_GT(f, 0);
  char buffer[8] = {};
  EXPECT_EQ(fileSeek(f, 5), 0);
  EXPECT_EQ(fileRead(buffer, 4, f), 4);
  EXPECT_EQ(std::string(buffer, 4), "from");
  EXPECT_EQ(fileSeek(f, 19), 0);
  EXPECT_EQ(fileRead(buffer, 8, f), 2);
  fileClose(f);

  // Without the extension set the archive is not searched at all.
  kitTestResetIo();
  EXPECT_EQ(readAll("Data\\Stage\\stage1.map"), "plain");
}

TEST_F(FileTest, UnreadableArchiveFallsBackToPlainFiles) {
  writeFile(dir.file("Data/Stage/stage1.map"), std::string("plain"));
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");
  writeFile(dir.file("Data.bin"), std::string("this is no archive"));
  EXPECT_EQ(readAll("Data\\Stage\\stage1.map"), "plain");
  writeFile(dir.file("pack/Data/Stage/stage1.map"), std::string("packed"));
  // Packed with another key: it does not decode, so it is passed over.
  packData("Another");
  kitTestResetIo();
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");
  EXPECT_EQ(readAll("Data\\Stage\\stage1.map"), "plain");
}

// A damaged Data.bin fails its files as missing ones (the loaders then give
// their own messages), and one line on standard error says what is wrong and
// where, however many files are asked for.
TEST_F(FileTest, DamagedArchiveIsReportedOnceWithWhereItIsDamaged) {
  writeFile(dir.file("pack/Data/Model/Cake.mv1"), std::string(5000, 'v'));
  writeFile(dir.file("pack/Data/Model/Key.mv1"), std::string("key"));
  packData();
  std::filesystem::resize_file(dir.file("Data.bin"), std::filesystem::file_size(dir.file("Data.bin")) - 1);
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");
  const std::string err = stderrOf([] {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(readAll("Data\\Model\\Cake.mv1"), "<failed>");
      EXPECT_EQ(fileOpen("Data\\Model\\Key.mv1"), 0);
    }
  });
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(dir.file("Data.bin") + ": header block"), std::string::npos) << err;
  EXPECT_NE(err.find("offset"), std::string::npos) << err;
}

// A file inside the archive larger than its reader's bound is not opened
// (nor unpacked); a plain file is read in place whatever its size.
TEST_F(FileTest, ArchiveFilesAboveTheirReadersBoundAreNotOpened) {
  writeFile(dir.file("pack/Data/Model/Cake.mv1"), std::string(5000, 'v'));   // compresses
  packData();
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");
  uint8_t* data = nullptr;
  int64_t size = 0;
  const std::string err = stderrOf([&] {
    EXPECT_FALSE(readWholeFile("Data\\Model\\Cake.mv1", &data, &size, 4999));
    EXPECT_EQ(fileOpen("Data\\Model\\Cake.mv1", 4999), 0);
  });
  EXPECT_NE(err.find("Model/Cake.mv1: 5000 bytes, more than the 4999"), std::string::npos) << err;
  ASSERT_TRUE(readWholeFile("Data\\Model\\Cake.mv1", &data, &size, 5000));
  EXPECT_EQ(size, 5000);
  freeWholeFile(data);
  writeFile(dir.file("Plain/big.txt"), std::string(5000, 'p'));
  const int f = fileOpen("Plain\\big.txt", 10);
  EXPECT_GT(f, 0);
  fileClose(f);
  EXPECT_FALSE(readWholeFile("Plain\\big.txt", &data, &size, 4999));
}

// A pipe where a data file or a custom stage is looked for is refused at once
// (opening it for reading would wait for a writer), the archive's name too.
TEST_F(FileTest, PipesAreRefusedWithoutWaiting) {
  std::filesystem::create_directories(dir.file("Data/Stage"));
  ASSERT_EQ(mkfifo(dir.file("Data/Stage/stage1.map").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("Data.bin").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("my.pomst").c_str(), 0600), 0);
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(5);
    const bool refused = fileOpen("Data\\Stage\\stage1.map") == 0 && fileOpen("my.pomst") == 0 &&
                         readAll("my.pomst") == "<failed>";
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileTest, KitEndClosesFilesAndArchivesButKeepsTheSettings) {
  writeFile(dir.file("pack/Data/Stage/stage1.map"), std::string("first build"));
  packData();
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  const int f = fileOpen("Data\\Stage\\stage1.map");
  ASSERT_GT(f, 0);
  EXPECT_EQ(readAll("Data\\Stage\\stage1.map"), "first build");
  kitEnd();
  EXPECT_EQ(fileSize(f), -1) << "the file left open is closed";

  // A new archive in its place, as a test writes between two runs of the kit.
  writeFile(dir.file("pack/Data/Stage/stage1.map"), std::string("second build, longer"));
  packData();
  ASSERT_EQ(kitInit(), 0);
  EXPECT_EQ(readAll("Data\\Stage\\stage1.map"), "second build, longer");
  kitEnd();
}

TEST_F(FileTest, ThreadsReadTheSameArchiveAtOnce) {
  std::vector<std::string> contents;
  for (int i = 0; i < 8; ++i) {
    std::string c(3000 + 700 * i, static_cast<char>('a' + i));
    for (size_t k = 0; k < c.size(); k += 7) c[k] = static_cast<char>(k);   // some entropy
    contents.push_back(c);
    writeFile(dir.file("pack/Data/f" + std::to_string(i) + ".dat"), c);
    writeFile(dir.file("Plain/f" + std::to_string(i) + ".dat"), c);
  }
  packData();
  setArchiveExtension("bin");
  setArchiveKey("Rutabel");

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        const int i = (round + t) % 8;
        const std::string name = std::to_string(i) + ".dat";
        if (readAll(("Data\\f" + name).c_str()) != contents[i]) ++wrong;
        if (readAll(("Plain\\f" + name).c_str()) != contents[i]) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
}

TEST(RandomTest, ScalesTheGeneratorsOutputIntoTheRange) {
  // The first outputs of MT19937 with its standard seed 5489 are 3499211612,
  // 581869302 and 3890346734: each scaled as (output * (n + 1)) >> 32.
  seedRand(5489);
  EXPECT_EQ(getRand(99), 81);
  EXPECT_EQ(getRand(9), 1);
  EXPECT_EQ(getRand(999), 905);
  seedRand(5489);
  EXPECT_EQ(getRand(2147483646), 1749605805);   // 3499211612 * (2^31 - 1) >> 32, without overflow
  EXPECT_EQ(getRand(0), 0);

  kitTestResetIo();
  EXPECT_EQ(getRand(99), 81) << "back to the standard seed";

  seedRand(12345);
  bool seen[7] = {};
  for (int i = 0; i < 1000; ++i) {
    const int r = getRand(6);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 6);
    seen[r] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

}  // namespace

// The game's helper programs: one started while another runs holds no end
// of the other's pipe (a pipe held open elsewhere never shows its end).
TEST(HelperProgramTest, ASecondHelperHoldsNoneOfTheFirstsPipe) {
  auto pipesOfThisProcess = [] {
    std::vector<std::string> links;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string link = std::filesystem::read_symlink(e.path(), ec).string();
      if (link.rfind("pipe:", 0) == 0) links.push_back(link);
    }
    return links;
  };
  const std::vector<std::string> before = pipesOfThisProcess();
  const char* const slow[] = {"-c", "sleep 2"};
  const int first = startHelperProgram("sh", slow, 2);
  ASSERT_GT(first, 0);
  std::string firstPipe;
  for (const std::string& p : pipesOfThisProcess())
    if (std::find(before.begin(), before.end(), p) == before.end()) firstPipe = p;
  ASSERT_FALSE(firstPipe.empty());

  const char* const list[] = {"-c", "ls -l /proc/$$/fd"};
  const int second = startHelperProgram("sh", list, 2);
  ASSERT_GT(second, 0);
  int code = -1;
  char output[4096];
  for (int i = 0; i < 500 && pollHelperProgram(second, &code, output, sizeof output) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(code, 0);
  EXPECT_NE(std::string(output).find("pipe:"), std::string::npos) << output;   // its own standard output
  EXPECT_EQ(std::string(output).find(firstPipe), std::string::npos) << output;
  stopHelperProgram(second);
  stopHelperProgram(first);
}
