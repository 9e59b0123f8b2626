// Start-up and its ends, each run in a child process: the missing or
// read-only data archive, the failed asset groups in their order, a damaged
// save file, closing the window while loading, and Esc during the title
// fade-in.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/game_folder.h"
#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_testing.h"

namespace fs = std::filesystem;

namespace {

const char* const NO_ARCHIVE = "Data.bin ファイルが見つかりませんでした。\nゲームを動作させるにはData.bin のファイルが必要です。";
const char* const MODEL_FAILED = "モデルの読み込みに失敗しました。";
const char* const TEXTURE_FAILED = "テクスチャの読み込みに失敗しました。";
const char* const SOUND_FAILED = "サウンドの読み込みに失敗しました。";
const char* const SAVE_FAILED = "セーブデータの読み書きに失敗しました。";

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Runs the game in a child on the logic-only kit. The child's exit status is
// the game's exit code as the process would give it (-1 is 255), or 100 + the
// code for an orderly end (0).
int runGameInChild(const std::string& dir, std::string* err, const std::function<void()>& before = {}) {
  return runInChild(
      [&] {
        kitTestSetRunMode(KitRunMode::Logic);
        kitTestUseVirtualClock(true);
        kitTestSetProgramFolder(dir.c_str());
        if (before) before();
        const int rc = runGame();
        std::fflush(nullptr);
        _exit(rc == -1 ? 255 : 100 + rc);
      },
      err);
}

// Esc once the title has faded in (the title music's volume is set when the
// loading screen is over; its fade-in takes 32 frames).
void escOnTheTitle() {
  // The kit calls a copy of the hook: the count lives outside it.
  auto frames = std::make_shared<int>(0);
  kitTestSetFlipHook([frames](int) {
    if (kitTestSoundVolume(assets.bgmTitle) == 200 && ++*frames == 40) kitTestSetKey(KEY_ESCAPE, true);
  });
}

struct FolderGuard {
  std::string dir;
  ~FolderGuard() { removeFolder(dir); }
};

TEST(Startup, MissingArchiveIsReportedBeforeTheKitStarts) {
  FolderGuard f{makeGameFolder({.omit = {}, .dataBin = false})};
  std::string err;
  int status = runInChild(
      [&] {
        kitTestSetRunMode(KitRunMode::Logic);
        kitTestSetProgramFolder(f.dir.c_str());
        const int rc = runGame();
        _exit(kitStarted() ? 3 : (rc & 0xff));
      },
      &err);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(contains(err, NO_ARCHIVE)) << err;
}

// Installed games are read-only: a Data.bin the player may not write is used
// all the same. Root opens any file for writing, so the child gives up root
// first; Esc at the title ends the run.
TEST(Startup, ReadOnlyArchiveIsUsed) {
  FolderGuard f{makeGameFolder()};
  ASSERT_EQ(chmod(f.dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod((f.dir + "/Data.bin").c_str(), 0444), 0);
  std::string err;
  int status = runGameInChild(f.dir, &err, [&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    if (access((f.dir + "/Data.bin").c_str(), W_OK) == 0) _exit(91);
    escOnTheTitle();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100) << err;
  EXPECT_FALSE(contains(err, NO_ARCHIVE)) << err;
}

// The first failing group decides the message: models, textures, then the
// effects and the music.
TEST(Startup, FailedLoadsEndWithTheMessageOfTheFirstFailingGroup) {
  struct Case {
    std::set<std::string> omit;
    const char* message;
  };
  const Case cases[] = {
      {{"Data\\Model\\Key.mv1", "Data\\Texture\\Countblock\\Countblock32.dds", "Data\\Sound\\Fall.wav"}, MODEL_FAILED},
      {{"Data\\Model\\Tobble.mv1"}, MODEL_FAILED},
      {{"Data\\Texture\\Countblock\\Countblock32.dds", "Data\\Sound\\Fall.wav"}, TEXTURE_FAILED},
      {{"Data\\Texture\\Stagesample\\Stage25.dds"}, TEXTURE_FAILED},
      {{"Data\\Sound\\Fall.wav"}, SOUND_FAILED},
      {{"Data\\Bgm\\Staffcredit.mp3"}, SOUND_FAILED},
  };
  const char* all[] = {MODEL_FAILED, TEXTURE_FAILED, SOUND_FAILED};
  for (const Case& c : cases) {
    FolderGuard f{makeGameFolder({.omit = c.omit})};
    std::string err;
    int status = runGameInChild(f.dir, &err);
    const std::string what = *c.omit.begin();
    ASSERT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(WEXITSTATUS(status), 255) << what;
    for (const char* m : all) EXPECT_EQ(contains(err, m), m == c.message) << what << ": " << err;
  }
}

// A damaged save no longer stops the game: the file is named on standard
// error, its bytes are kept beside it, and start-up goes on to the title.
TEST(Startup, BadSaveFileIsNamedAndStartUpGoesOn) {
  FolderGuard f{makeGameFolder()};
  {
    std::FILE* out = std::fopen((f.dir + "/save2.dat").c_str(), "wb");
    std::fwrite("SAVEPMP1\x01\x01", 1, 10, out);
    std::fclose(out);
  }
  std::string err;
  int status = runGameInChild(f.dir, &err, [] {
    escOnTheTitle();
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100) << err;
  EXPECT_FALSE(contains(err, SAVE_FAILED)) << err;
  EXPECT_TRUE(contains(err, "save2.dat is damaged")) << err;
  EXPECT_TRUE(fs::exists(f.dir + "/save2.dat.bad"));
}

// A close that comes before the loading screen skips it and every load check,
// so even a missing model goes unreported; start-up completes and ends with 0.
TEST(Startup, ClosingTheWindowWhileLoadingEndsWithZero) {
  FolderGuard missing{makeGameFolder({.omit = {"Data\\Model\\Cake.mv1"}})};
  std::string err;
  int status = runGameInChild(missing.dir, &err, [] { kitTestRequestClose(); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100) << err;
  EXPECT_FALSE(contains(err, MODEL_FAILED)) << err;

  // Closed on the first loading frame: no fade or title frame follows.
  FolderGuard whole{makeGameFolder()};
  int flips = -1;
  status = runInChild(
      [&] {
        kitTestSetRunMode(KitRunMode::Logic);
        kitTestSetProgramFolder(whole.dir.c_str());
        kitTestSetFlipHook([&](int flip) {
          flips = flip;
          if (flip == 1) kitTestRequestClose();
        });
        const int rc = runGame();
        _exit(flips == 1 ? 100 + rc : 50);
      },
      &err);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100) << err;
}

TEST(Startup, EscDuringTheTitleFadeInEndsTheProgramWithZero) {
  FolderGuard f{makeGameFolder()};
  std::string err;
  int fadeFrames = 0;
  int status = runGameInChild(f.dir, &err, [&] {
    kitTestSetFlipHook([&](int) {
      // The music's volume is set right after the loading screen, before
      // the title's fade-in; Esc is held from its fifth frame.
      if (kitTestSoundVolume(assets.bgmTitle) != 200) return;
      if (++fadeFrames == 5) kitTestSetKey(KEY_ESCAPE, true);
      if (fadeFrames > 5) _exit(50);   // a frame after Esc
    });
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100) << err;
}

// The real program, started in a folder without the archive and without a
// display: it must report the archive, not a failed window.
TEST(Startup, RealProgramWithoutArchiveEndsWith255AndNoWindow) {
  FolderGuard f{makeGameFolder({.omit = {}, .dataBin = false})};
  const std::string exe = f.dir + "/pomporo";
  fs::copy_file(POMPORO_BINARY_DIR "/bin/pomporo", exe);
  const std::string cmd = "cd / && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + exe + " 2>" +
                          f.dir + "/err.txt";
  int status = std::system(cmd.c_str());
  std::string err;
  {
    std::ifstream in(f.dir + "/err.txt");
    err.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(contains(err, NO_ARCHIVE)) << err;
  EXPECT_FALSE(contains(err, "Direct3D")) << err;
}

}  // namespace
