// A stage file named on the command line: the game goes straight into it,
// clearing it saves nothing, and the save slots come back untouched at the
// title; a file it cannot use ends the game with the stage message. And the
// real program's own options.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/game_folder.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/game_state.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A custom stage: a floor, the start facing +z and one cake just ahead.
Bytes cakeAheadStage() {
  Bytes d(56 + 32768, 0);
  std::memcpy(d.data(), "PMP0USERMAP0", 12);
  d[12] = 90;
  const char16_t title[] = u"ひとくち";
  for (int i = 0; title[i]; ++i) {
    d[16 + 2 * i] = uint8_t(title[i]);
    d[17 + 2 * i] = uint8_t(title[i] >> 8);
  }
  for (int i = 0; i < 32 * 32; ++i) d[56 + i] = 2;
  d[56 + 1024 + 15 * 32 + 15] = 1;   // start: x 16, y 2, z 16
  d[56 + 1024 + 16 * 32 + 15] = 4;   // cake:  x 16, y 2, z 17
  return d;
}

// Slot 1's file as the game writes it: "ぽむ", 3 stages, 10 cakes.
Bytes slotOneRecord() {
  Bytes b = {'S', 'A', 'V', 'E', 'P', 'M', 'P', '0', 0x01, 0x01};
  const char16_t name[12] = u"ぽむ";
  for (char16_t u : name) b.insert(b.end(), {uint8_t(u), uint8_t(u >> 8)});
  b.push_back(3);
  b.insert(b.end(), {10, 0, 0, 0});
  return b;
}

struct FolderGuard {
  std::string dir;
  ~FolderGuard() { removeFolder(dir); }
};

// What the child saw, as bits of its exit code (0 = all as expected).
enum : int {
  TITLE_BEFORE_PLAY = 1,
  NOT_THE_STAGE = 2,
  NOT_CLEARED = 4,
  CAKE_NOT_COUNTED = 8,
  SLOTS_NOT_RESTORED = 16,
  WRONG_END = 32,
};

// The player walks into the cake; on the clear screen `key` leads on: T to
// the title, or S to another stage, whose dialog the player cancels.
int playStageFile(const std::string& dir, const std::string& stage, int key, std::string* err) {
  return runInChild(
      [&] {
        resetAllGameState();   // as at program start, whatever earlier tests left
        kitTestSetRunMode(KitRunMode::Logic);
        kitTestUseVirtualClock(true);
        kitTestSetProgramFolder(dir.c_str());
        kitTestQueueMessageBoxAnswer(MSGBOX_NO);
        kitTestQueueFileDialogAnswer(nullptr);
        App app;
        if (!startGame(app, stage.c_str())) _exit(WRONG_END);
        const World& w = app.game->world;
        const Session& s = app.game->session;
        int seen = 0, clearedAt = 0, titleAt = 0, turn = 0;
        bool played = false;
        const auto began = std::chrono::steady_clock::now();
        while (runFrame(app)) {
          // A backstop for a run gone wrong (the loading screen, on a busy
          // machine, takes as long as the loader's thread takes).
          if (std::chrono::steady_clock::now() - began > std::chrono::minutes(2)) kitTestSetKey(KEY_ESCAPE, true);
          kitTestAdvanceClock(pacerWait(app.pacer, getNowCount()));
          // The assets load in the background behind the loading screen.
          if (s.flow.stage == FLOW_LOADING) {
            usleep(1000);
            continue;
          }
          ++turn;
          if (s.scene == SCENE_PLAY && !played) {
            played = true;
            char title[64];
            utf16ToUtf8(w.stageName, 20, title, sizeof title);
            if (std::strcmp(title, "ひとくち") != 0 || w.playSource != SOURCE_CUSTOM) seen |= NOT_THE_STAGE;
          }
          if (!played && s.scene == SCENE_TITLE && s.titleLetter[0].gravity != 0.0f) seen |= TITLE_BEFORE_PLAY;
          if (w.started == 1 && w.stageCleared == CLEAR_NONE) kitTestSetKey(KEY_UP, true);
          if (w.stageCleared == CLEAR_DONE && clearedAt == 0) {
            clearedAt = turn;
            kitTestSetKey(KEY_UP, false);
            if (s.slotCakes[0] != 11) seen |= CAKE_NOT_COUNTED;
          }
          if (clearedAt && turn == clearedAt + 5) kitTestSetKey(key, true);
          if (clearedAt && s.scene == SCENE_TITLE && titleAt == 0) titleAt = turn;
          if (titleAt && turn == titleAt + 40) {
            if (s.slotCakes[0] != 10 || s.slotProgress[0] != 3 || s.saveOnClear != 1 || s.guestRun != 0)
              seen |= SLOTS_NOT_RESTORED;
            if (key == KEY_S && kitTestFileDialogCount() != 1) seen |= WRONG_END;
            kitTestSetKey(KEY_ESCAPE, true);
          }
          if (turn > 6000) kitTestSetKey(KEY_ESCAPE, true);
        }
        const int rc = endGame(app);
        if (clearedAt == 0) seen |= NOT_CLEARED;
        if (titleAt == 0 || rc != 0) seen |= WRONG_END;
        _exit(seen);
      },
      err);
}

TEST(StageFile, OpensStraightIntoTheStageAndLeavesTheSavesAlone) {
  for (int key : {KEY_T, KEY_S}) {
    FolderGuard f{makeGameFolder()};
    writeBytes(f.dir + "/save1.dat", slotOneRecord());
    const std::string stage = f.dir + "/mine.pomst";
    writeBytes(stage, cakeAheadStage());
    std::string err;
    const int status = playStageFile(f.dir, stage, key, &err);
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "key " << key << ": " << err;
    EXPECT_EQ(readBytes(f.dir + "/save1.dat"), slotOneRecord());
    EXPECT_FALSE(fs::exists(f.dir + "/save2.dat"));
    EXPECT_FALSE(fs::exists(f.dir + "/save3.dat"));
  }
}

TEST(StageFile, AFileTheGameCannotUseEndsWithTheStageMessage) {
  FolderGuard f{makeGameFolder()};
  Bytes wrong = cakeAheadStage();
  std::memcpy(wrong.data() + 4, "MINE", 4);
  writeBytes(f.dir + "/wrong.pomst", wrong);
  for (const std::string& stage : {f.dir + "/wrong.pomst", f.dir + "/absent.pomst"}) {
    std::string err;
    const int status = runInChild(
        [&] {
          resetAllGameState();
          kitTestSetRunMode(KitRunMode::Logic);
          kitTestUseVirtualClock(true);
          kitTestSetProgramFolder(f.dir.c_str());
          // The program's exit code, reached by returning, not by ending the process.
          const int rc = runGame(stage.c_str());
          _exit(rc == -1 ? 100 : 101);
        },
        &err);
    ASSERT_TRUE(WIFEXITED(status)) << stage;
    EXPECT_EQ(WEXITSTATUS(status), 100) << stage << ": " << err;
    EXPECT_NE(err.find("ステージの読み込みに失敗しました。"), std::string::npos) << stage << ": " << err;
  }
}

std::string run(const std::string& cmd, int* code) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The options are read before anything starts: no window, no display needed.
TEST(StageFile, RealProgramOptions) {
  const std::string game = POMPORO_BINARY_DIR "/bin/pomporo";
  int code = 0;
  EXPECT_EQ(run(game + " --version", &code), "pomporo 1.01\n");
  EXPECT_EQ(code, 0);
  EXPECT_NE(run(game + " --help", &code).find("--save-dir DIR"), std::string::npos);
  EXPECT_EQ(code, 0);
  for (const char* bad : {" --frobnicate", " --data-dir", " a.pomst b.pomst", " --save-dir ''"}) {
    const std::string out = run(game + bad, &code);
    EXPECT_EQ(code, 2) << bad;
    EXPECT_NE(out.find("usage: pomporo"), std::string::npos) << bad << ": " << out;
  }
}

}  // namespace
