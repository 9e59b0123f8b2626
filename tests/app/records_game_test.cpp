// Clear times, records and replays in the real game, driven through its main
// loop function with scripted keys: the replay the game records of a run
// plays back headless to the same trace, with the clear time the game shows
// equal to the frames of play proper that trace counts; a custom stage
// cleared twice keeps the faster time, says "new record" only for it, and
// the second run's ghost follows the first run's positions.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_internal.h"
#include "game/replays.h"
#include "app/game_folder.h"
#include "play_start.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/records.h"
#include "stage/game_state.h"
#include "stage/input.h"
#include "stage/requests.h"
#include "stage/stage.h"
#include "trace.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A custom stage: a floor, the start facing +z, a cake three cells ahead,
// and a drifting enemy circling out of the way (it moves by the tick).
Bytes cakeStage() {
  Bytes d(56 + 32768, 0);
  std::memcpy(d.data(), "PMP0USERMAP0", 12);
  d[12] = 90;
  for (int i = 0; i < 32 * 32; ++i) d[56 + i] = 2;
  d[56 + 1024 + 15 * 32 + 15] = 1;         // start: x 16, y 2, z 16
  d[56 + 1024 + 18 * 32 + 15] = 4;         // cake:  x 16, y 2, z 19
  d[56 + 4 * 1024 + 28 * 32 + 19] = 26;    // drifting enemy: x 20, y 5, z 29
  return d;
}

// Slot 1: "ぽむ", 3 stages, 10 cakes.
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

void startChildGame(const std::string& dir) {
  resetAllGameState();
  kitTestSetRunMode(KitRunMode::Logic);
  kitTestUseVirtualClock(true);
  kitTestSetProgramFolder(dir.c_str());
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
}

// With `on`, each turn is the main loop's work done by hand, watched: the
// step alone (which must make no call of the kit's sound, from the start-up
// frame on, nor touch a file in the folder), then the requests it left
// carried out (which must play exactly the sounds they name).
struct RequestWatch {
  bool on = false;
  std::string dir;
  int stepSounded = 0, stepWrote = 0, mismatched = 0, soundsAsked = 0, writesAsked = 0;
};
RequestWatch requestWatch;

// The folder's files with their sizes and change times.
std::string folderState(const std::string& dir) {
  std::string s;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    s += e.path().filename().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  return s;
}

bool watchedTurn(App& app) {
  RequestWatch& w = requestWatch;
  if (processMessage() != 0) return false;
  GameState& g = *app.game;
  Input in;
  gatherBoundInput(in, g.session.settings.keys, g.session.settings.gamepad);
  kitTestClearPlayedSounds();
  const std::string before = folderState(w.dir);
  kitTestWatchCalls(true);
  if (stepFrame(g, in) != STEP_FRAME) return false;
  // Any sound call counts, a volume set at start-up as much as a play; the
  // step may read files (a stage, the slots), never write one.
  for (const KitCall& c : kitTestWatchedCalls())
    if (c.kind != KitCallKind::OpenFile) ++w.stepSounded;
  kitTestWatchCalls(false);
  if (folderState(w.dir) != before) ++w.stepWrote;
  std::vector<int> asked;
  const Requests& q = g.session.requests;
  for (int i = 0; i < q.count; ++i) {
    if (q.list[i].kind == REQUEST_PLAY) asked.push_back(q.list[i].target);
    if (q.list[i].kind == REQUEST_WRITE_SAVE || q.list[i].kind == REQUEST_WRITE_RECORDS) ++w.writesAsked;
  }
  w.soundsAsked += static_cast<int>(asked.size());
  carryOutRequests(g);
  std::vector<int> played;
  for (const KitSoundEvent& e : kitTestPlayedSounds()) played.push_back(e.sound);
  if (played != asked) ++w.mismatched;
  kitTestAdvanceClock(17);
  return true;
}

// One turn of the loop on the virtual clock; false once the program ends.
bool turn(App& app) {
  if (requestWatch.on) return watchedTurn(app);
  const bool on = runFrame(app);
  kitTestAdvanceClock(pacerWait(app.pacer, getNowCount()));
  return on;
}

TEST(RecordsGame, RecordedReplayPlaysTheSameTraceHeadless) {
  FolderGuard f{makeGameFolder()};
  const std::string stage = f.dir + "/cake.pomst";
  writeBytes(stage, cakeStage());
  std::string err;
  const int status = runInChild(
      [&] {
        startChildGame(f.dir);
        App app;
        if (!startGame(app, stage.c_str())) _exit(90);
        const GameState& g = *app.game;
        std::vector<std::string> gameTrace;
        int turns = 0;
        // The player waits a while after the intro (the enemy drifts on
        // meanwhile), then walks to the cake.
        int startedAt = 0;
        while (turn(app) && ++turns < 20000) {
          if (g.session.flow.stage == FLOW_LOADING) {
            usleep(1000);
            continue;
          }
          // Every frame the run records, as the trace writes it.
          if (static_cast<int>(gameTrace.size()) < g.run.log.frames) {
            std::string line;
            appendTraceLine(line, g, static_cast<int32_t>(gameTrace.size()));
            gameTrace.push_back(line);
          }
          if (g.world.started == 1 && startedAt == 0) startedAt = turns;
          kitTestSetKey(KEY_UP, startedAt != 0 && turns > startedAt + 90 && g.world.stageCleared == CLEAR_NONE);
          if (g.world.stageCleared != CLEAR_NONE && !g.run.recording) break;
        }
        if (g.world.stageCleared == CLEAR_NONE) _exit(91);
        const Replay& log = g.run.log;
        if (static_cast<int>(gameTrace.size()) != log.frames) _exit(92);
        if (log.tickBase == 0) _exit(93);   // the game's tick is not the runner's

        // Headless, as pomporo-sim --replay plays it.
        auto h = std::make_unique<GameState>();
        resetGameState(*h);
        if (!startSimStage(*h, stage.c_str(), STAGE_LAYOUT_CUSTOM)) _exit(94);
        startReplay(h->session, log);
        int32_t cursor = 0, counted = 0;
        for (int32_t fr = 0; fr < log.frames; ++fr) {
          stepReplayFrame(*h, log, fr, cursor);
          std::string line;
          appendTraceLine(line, *h, fr);
          if (line != gameTrace[static_cast<size_t>(fr)]) {
            std::fprintf(stderr, "frame %d differs:\ngame %s\nsim  %s\n", fr, gameTrace[fr].c_str(), line.c_str());
            _exit(95);
          }
          const World& w = h->world;
          if (w.started == 1 && w.missState == MISS_NONE && w.stageCleared == CLEAR_NONE && w.timeUp == 0 && w.paused == 0) ++counted;
        }
        if (h->world.stageCleared == CLEAR_NONE) _exit(96);
        if (g.run.clearShown == CLEAR_TIME_NONE || g.run.clearFrames != counted || counted < 90) {
          std::fprintf(stderr, "shown %d, counted %d\n", g.run.clearFrames, counted);
          _exit(97);
        }
        kitTestSetKey(KEY_ESCAPE, true);
        turn(app);
        endGame(app);
        _exit(0);
      },
      &err);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
}

// Clears of the custom stage from slot 1, each after waiting `waits[k]`
// frames of play; per clear: the frames shown, what was shown, the best it
// was measured against, and whether the ghost stood where the first run's
// player stood.
struct ClearSeen {
  int32_t frames, shown;
  uint32_t best;
  bool ghostFollows;
};

// With `pauseFirst`, the first run pauses for a while on its way.
std::vector<ClearSeen> clearTwice(const std::string& dir, const std::string& stage, std::string* err,
                                  bool pauseFirst = false) {
  std::vector<ClearSeen> seen;
  const std::string out = dir + "/seen.bin";
  const int status = runInChild(
      [&] {
        startChildGame(dir);
        kitTestQueueFileDialogAnswer(stage.c_str());
        kitTestQueueFileDialogAnswer(stage.c_str());
        kitTestQueueFileDialogAnswer(nullptr);
        App app;
        if (!startGame(app)) _exit(90);
        const GameState& g = *app.game;
        const int waits[2] = {0, 60};
        std::vector<ClearSeen> got;
        std::vector<float> firstZ;   // the first run's player by frame of play proper
        int turns = 0, startedAt = 0, clears = 0, clearedAt = 0;
        int lastScene = 0, sceneTurns = 0;
        while (turn(app) && ++turns < 30000) {
          if (g.session.flow.stage == FLOW_LOADING) {
            usleep(1000);
            continue;
          }
          const int32_t scene = g.session.scene;
          sceneTurns = scene == lastScene ? sceneTurns + 1 : 0;
          lastScene = scene;
          // The menus: Enter on the title and the slot screen, then "自作ステージ" (one down).
          const bool pulse = sceneTurns % 10 == 5;
          kitTestSetKey(KEY_ENTER, pulse && (scene == SCENE_TITLE || scene == SCENE_SLOT_SELECT ||
                                             (scene == SCENE_MAIN_MENU && g.session.menuCursor == 1)));
          kitTestSetKey(KEY_DOWN, pulse && scene == SCENE_MAIN_MENU && g.session.menuCursor == 0);
          kitTestSetKey(KEY_S, false);
          if (scene != SCENE_PLAY) continue;
          const World& w = g.world;
          if (w.stageCleared == CLEAR_NONE) {
            if (w.started == 1 && startedAt == 0) startedAt = turns;
            if (clears == 0 && w.started == 1 && g.run.clockFrames > static_cast<int>(firstZ.size()))
              firstZ.push_back(w.player.posZ);
            if (clears == 1 && w.started == 1 && g.run.clockFrames > 0 && g.run.ghost.frames > 0) {
              const int n = g.run.clockFrames - 1;
              if (n < static_cast<int>(firstZ.size()) && g.run.ghost.z[n] != firstZ[static_cast<size_t>(n)])
                got.back().ghostFollows = false;
            }
            kitTestSetKey(KEY_UP, startedAt != 0 && turns > startedAt + waits[clears]);
            kitTestSetKey(KEY_TAB, pauseFirst && clears == 0 && startedAt != 0 &&
                                       (turns == startedAt + 20 || turns == startedAt + 140));
            continue;
          }
          kitTestSetKey(KEY_UP, false);
          if (clearedAt == 0) {
            clearedAt = turns;
            got.push_back({g.run.clearFrames, g.run.clearShown, g.run.clearBest, clears == 0 || g.run.ghost.frames > 0});
            ++clears;
            startedAt = 0;
          }
          // S: another stage (the same file again), then the dialog is cancelled.
          kitTestSetKey(KEY_S, turns == clearedAt + 5);
          if (turns > clearedAt + 6) clearedAt = 0;
          if (clears == 2) break;
        }
        FILE* o = std::fopen(out.c_str(), "wb");
        std::fwrite(got.data(), sizeof(ClearSeen), got.size(), o);
        std::fclose(o);
        const RequestWatch& rw = requestWatch;
        if (rw.on) {
          std::fprintf(stderr, "step sounded %d, step wrote %d, mismatched %d, sounds asked %d, writes asked %d\n",
                       rw.stepSounded, rw.stepWrote, rw.mismatched, rw.soundsAsked, rw.writesAsked);
          if (rw.stepSounded || rw.stepWrote || rw.mismatched || rw.soundsAsked == 0 || rw.writesAsked == 0) _exit(92);
        }
        kitTestSetKey(KEY_ESCAPE, true);
        turn(app);
        endGame(app);
        _exit(clears == 2 ? 0 : 91);
      },
      err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *err += "\nchild status " + std::to_string(status);
    return seen;
  }
  const Bytes b = readBytes(out);
  seen.resize(b.size() / sizeof(ClearSeen));
  std::memcpy(seen.data(), b.data(), seen.size() * sizeof(ClearSeen));
  return seen;
}

TEST(RecordsGame, ACustomStageKeepsItsBestTimeAndItsGhostFollowsIt) {
  FolderGuard f{makeGameFolder()};
  writeBytes(f.dir + "/save1.dat", slotOneRecord());
  const std::string stage = f.dir + "/cake.pomst";
  writeBytes(stage, cakeStage());
  std::string err;
  const std::vector<ClearSeen> seen = clearTwice(f.dir, stage, &err);
  ASSERT_EQ(seen.size(), 2u) << err;
  EXPECT_EQ(seen[0].shown, CLEAR_TIME_RECORD);   // the first clear is a record
  EXPECT_EQ(seen[0].best, 0u);
  EXPECT_EQ(seen[1].shown, CLEAR_TIME_SHOWN);    // slower: the old best stays
  EXPECT_EQ(seen[1].best, static_cast<uint32_t>(seen[0].frames));
  EXPECT_GT(seen[1].frames, seen[0].frames + 50);
  EXPECT_TRUE(seen[1].ghostFollows);

  // The records file beside the save keeps the first time; the save file is the game's own.
  Records rec;
  const Bytes bytes = readBytes(f.dir + "/save1.rec");
  ASSERT_EQ(decodeRecords(bytes.data(), bytes.size(), rec), RECORDS_OK);
  ASSERT_EQ(rec.entries.size(), 1u);
  EXPECT_EQ(rec.entries[0].kind, RECORD_CUSTOM);
  EXPECT_EQ(rec.entries[0].bestFrames, static_cast<uint32_t>(seen[0].frames));
  EXPECT_EQ(readBytes(f.dir + "/save1.dat").size(), 39u);

  // The headless runner takes the records file and plays the stage's best run to its clear.
  const std::string cmd = std::string(POMPORO_BINARY_DIR) + "/bin/pomporo-sim '" + stage + "' --replay '" + f.dir +
                          "/save1.rec' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("\"result\": \"cleared\""), std::string::npos) << out;
}

// Two runs of a custom stage, the second with the first's ghost stepped
// alongside it, watched frame by frame: the step never sounds and never
// touches a file; the sounds the loop plays are exactly those the step
// asked for, and the records file is written by the loop, as asked.
TEST(RecordsGame, TheStepOnlyAsksTheLoopSoundsAndWrites) {
  FolderGuard f{makeGameFolder()};
  writeBytes(f.dir + "/save1.dat", slotOneRecord());
  const std::string stage = f.dir + "/cake.pomst";
  writeBytes(stage, cakeStage());
  requestWatch = RequestWatch{};
  requestWatch.on = true;
  requestWatch.dir = f.dir;
  std::string err;
  // The first run pauses on its way: the ghost still stands where it stood at each clock reading.
  const std::vector<ClearSeen> seen = clearTwice(f.dir, stage, &err, true);
  requestWatch.on = false;
  ASSERT_EQ(seen.size(), 2u) << err;
  EXPECT_TRUE(seen[1].ghostFollows);
  EXPECT_EQ(seen[0].shown, CLEAR_TIME_RECORD);
  Records rec;
  const Bytes bytes = readBytes(f.dir + "/save1.rec");
  ASSERT_EQ(decodeRecords(bytes.data(), bytes.size(), rec), RECORDS_OK);
  ASSERT_EQ(rec.entries.size(), 1u);
  EXPECT_EQ(rec.entries[0].bestFrames, static_cast<uint32_t>(seen[0].frames));
}

}  // namespace

namespace {

// Every way a best run may fail to play says why and leaves the scene alone.
TEST(RecordsGame, AReplayThatNoLongerMatchesSaysSoAndDoesNotPlay) {
  auto g = std::make_unique<GameState>();
  resetGameState(*g);
  auto r = std::make_unique<Replay>();
  const uint8_t latches[4] = {};
  replayBegin(*r, 0x1234, latches);
  replayAppend(*r, 4);
  Bytes good;
  encodeReplay(*r, good);
  Bytes newer = good;
  newer[4] = 0x7f;
  Bytes cut(good.begin(), good.end() - 1);
  struct Case {
    const char* what;
    Bytes bytes;
    uint64_t stage;
    const char* says;
  };
  const Case cases[] = {
      {"another stage", good, 0x9999, "ステージが変わった"},
      {"another version", newer, 0x1234, "形式"},
      {"damaged", cut, 0x1234, "こわれて"},
      {"no replay kept", Bytes{}, 0x1234, "リプレイがありません"},
  };
  for (const Case& c : cases) {
    g->session.scene = SCENE_STAGE_SELECT;
    const char* why = askToWatch(*g, c.bytes.data(), c.bytes.size(), c.stage, WATCH_FROM_SELECT);
    ASSERT_NE(why, nullptr) << c.what;
    EXPECT_NE(std::string(why).find(c.says), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(g->session.scene, SCENE_STAGE_SELECT) << c.what;
    EXPECT_EQ(g->run.watchPending, 0) << c.what;
  }
  EXPECT_EQ(askToWatch(*g, good.data(), good.size(), 0x1234, WATCH_FROM_SELECT), nullptr);
  EXPECT_EQ(g->session.scene, SCENE_START_SELECTED);
}

// From a clear screen, W watches the run just set: the same positions frame
// by frame, faster while Enter is held, the slot untouched, and afterwards
// the stage again. Left alone on the title, the demo starts after 30 s and a
// key ends it.
TEST(RecordsGame, WatchTheBestRunThenTheTitlesDemo) {
  FolderGuard f{makeGameFolder()};
  writeBytes(f.dir + "/save1.dat", slotOneRecord());
  const std::string stage = f.dir + "/cake.pomst";
  writeBytes(stage, cakeStage());
  fs::create_directories(f.dir + "/Data/Demo");
  std::ofstream(f.dir + "/Data/Demo/stage02.keys") << "# a demo\n300 up\n340 -\n400 s\n";
  std::string err;
  const int status = runInChild(
      [&] {
        startChildGame(f.dir);
        kitTestQueueFileDialogAnswer(stage.c_str());
        App app;
        if (!startGame(app)) _exit(90);
        const GameState& g = *app.game;
        std::vector<float> runZ;
        int turns = 0, lastScene = 0, sceneTurns = 0, step = 0, fastTurns = 0, titleIdleFrom = 0;
        int32_t cakesAtClear = -1, lastWatchFrame = 0;
        bool differs = false, wasFast = false;
        int compared = 0;
        while (turn(app) && ++turns < 20000) {
          if (g.session.flow.stage == FLOW_LOADING) {
            usleep(1000);
            continue;
          }
          const int32_t scene = g.session.scene;
          sceneTurns = scene == lastScene ? sceneTurns + 1 : 0;
          lastScene = scene;
          const bool pulse = sceneTurns % 10 == 5;
          const World& w = g.world;
          const RunState& r = g.run;
          for (int k : {KEY_ENTER, KEY_DOWN, KEY_UP, KEY_W, KEY_T}) kitTestSetKey(k, false);
          if (step == 0) {   // to the custom stage, and clear it
            kitTestSetKey(KEY_ENTER, pulse && (scene == SCENE_TITLE || scene == SCENE_SLOT_SELECT ||
                                               (scene == SCENE_MAIN_MENU && g.session.menuCursor == 1)));
            kitTestSetKey(KEY_DOWN, pulse && scene == SCENE_MAIN_MENU && g.session.menuCursor == 0);
            if (scene == SCENE_PLAY && w.stageCleared == CLEAR_NONE && w.started == 1) {
              kitTestSetKey(KEY_UP, true);
              if (r.clockFrames > static_cast<int>(runZ.size())) runZ.push_back(w.player.posZ);
            }
            if (scene == SCENE_PLAY && w.stageCleared != CLEAR_NONE && !r.recording) {
              cakesAtClear = g.session.slotCakes[0];
              step = 1;
            }
          } else if (step == 1) {   // W on the clear screen
            kitTestSetKey(KEY_W, true);
            if (scene == SCENE_PLAY && r.watching == 1) step = 2;
          } else if (step == 2) {   // the watched run, faster for a while
            if (w.started == 1 && w.stageCleared == CLEAR_NONE && r.clockFrames > 0 &&
                r.clockFrames <= static_cast<int>(runZ.size()) &&
                ++compared && w.player.posZ != runZ[static_cast<size_t>(r.clockFrames - 1)])
              differs = true;
            // Fast-forward steps several frames a step, and the turn steps on
            // undrawn: a drawn frame moves the watched run on by more than one step's frames.
            if (wasFast && r.watchFrame - lastWatchFrame > 4) ++fastTurns;
            const bool fast = r.watching == 1 && r.watchFrame > 360 && r.watchFrame < 400;
            kitTestSetKey(KEY_ENTER, fast);
            wasFast = fast;
            lastWatchFrame = r.watchFrame;
            if (r.watching == 0 && scene == SCENE_PLAY) {
              if (g.session.slotCakes[0] != cakesAtClear || g.session.saveOnClear != 1) _exit(92);
              // Back to the clear screen the watch started from, as it was.
              if (w.stageCleared == CLEAR_NONE || r.clearShown == CLEAR_TIME_NONE) _exit(97);
              step = 3;
            }
          } else if (step == 3) {   // the clear screen again: to the title
            kitTestSetKey(KEY_T, scene == SCENE_PLAY && pulse);
            if (scene == SCENE_TITLE) {
              kitTestSetKey(KEY_TAB, false);
              titleIdleFrom = turns;
              step = 4;
            }
          } else if (step == 4) {   // left alone
            if (scene == SCENE_DEMO && turns - titleIdleFrom < DEMO_IDLE_FRAMES) _exit(93);
            if (scene == SCENE_PLAY && r.watching == 1 && r.demo == 1 && w.started == 1) {
              if (g.session.selectedStage != 1) _exit(94);
              kitTestSetKey(KEY_UP, true);   // any key
              step = 5;
            }
          } else if (step == 5) {
            if (scene == SCENE_TITLE) break;
          }
        }
        kitTestSetKey(KEY_ESCAPE, true);
        turn(app);
        endGame(app);
        if (differs || compared < 50) _exit(95);
        if (fastTurns < 1) _exit(96);
        _exit(step == 5 ? 0 : 100 + step);
      },
      &err);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
}

}  // namespace

namespace {

// The options' ghost setting puts the ghost on or off when it changes; G
// toggles it in between, and a setting that stays as it was leaves G's choice.
TEST(RecordsGame, TheGhostFollowsItsSettingAndItsKey) {
  auto g = std::make_unique<GameState>();
  resetGameState(*g);
  EXPECT_EQ(g->run.ghostOn, 1);   // shown by default
  Input none{}, ghostKey{};
  ghostKey.held[ACTION_GHOST] = 1;
  g->session.settings.ghost = 0;   // read so from the settings file
  playFrame(*g, none);
  EXPECT_EQ(g->run.ghostOn, 0);
  playFrame(*g, ghostKey);
  EXPECT_EQ(g->run.ghostOn, 1);
  playFrame(*g, none);
  EXPECT_EQ(g->run.ghostOn, 1);    // the setting did not change: G's choice stays
  g->session.settings.ghost = 1;   // the options screen shows it again
  playFrame(*g, ghostKey);
  EXPECT_EQ(g->run.ghostOn, 0);    // shown by the setting, hidden by the key in the same frame
}

}  // namespace
