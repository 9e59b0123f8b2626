// The frame loop in process, on the headless kit with a virtual clock: the
// pacing with its bounded catch-up, the readout, the fades and their veil,
// the transitions of the scene order with their fall-through, the name
// entry's ends, the fatal path, and the real program driven through its
// main-loop function.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_game_state.h"
#include "app/app.h"
#include "app/app_internal.h"
#include "app/game_folder.h"
#include "assets/catalogue.h"
#include "core/archive_key.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/clouds.h"
#include "stage/stage.h"

namespace fs = std::filesystem;

namespace {

struct Px { int r, g, b; };

Px pixelAt(const std::vector<uint8_t>& rgba, int x, int y) {
  const uint8_t* p = &rgba[size_t(4 * (y * SCREEN_W + x))];
  return {p[0], p[1], p[2]};
}

std::vector<uint8_t> region(const std::vector<uint8_t>& rgba, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) out.push_back(rgba[size_t(4 * (y * SCREEN_W + x) + c)]);
  return out;
}

int brightPixels(const std::vector<uint8_t>& rgb) {
  int n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (rgb[i] > 150 && rgb[i + 1] > 150 && rgb[i + 2] > 150) ++n;
  return n;
}

Input held() {
  Input in;
  gatherInput(in);
  return in;
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAllGameState();
    dir_ = makeGameFolder();
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    kitTestSetFlipHook(nullptr);
    kitEnd();
    fs::current_path(old_);
    removeFolder(dir_);
  }
  // The kit as start-up leaves it, the catalogue loaded at once, and the
  // test's game state at the top of a pass of the scene order.
  void startKit(KitRunMode mode) {
    ASSERT_TRUE(startGameKit(dir_, mode));
    ASSERT_NE(assets.texTitle, -1);
    ASSERT_NE(assets.bgmTitle, -1);
  }
  // One frame: a step, and its picture drawn and flipped.
  int32_t frame(float fps = 0.0f) {
    const int32_t r = stepFrame(testGame(), held());
    carryOutRequests(testGame());
    if (r == STEP_FRAME) {
      drawFrame(testGame(), fps);
      screenFlip();
    }
    return r;
  }
  std::string dir_;
  fs::path old_;
};

// ---------------------------------------------------------------- pacing

// The schedule: step n is due n * 1000 / 60 ms after the start; a turn runs
// what is due, at most four; when still behind, the schedule starts again.
TEST(Pacing, StepsDueFollowTheScheduleAndCatchUpAtMostFour) {
  struct Case { int32_t now; int32_t due; };
  const Case cases[] = {
      {1000, 1},                       // the first turn: step 0 at once
      {1010, 0}, {1016, 1},            // step 1 at 16 ms
      {1050, 2},                       // steps 2 (33) and 3 (50)
      {1200, 4},                       // 9 due: four, then the schedule slips: the last as if due now
      {1200, 0}, {1215, 0}, {1216, 1},
      {2200, 4}, {2201, 0},
  };
  FramePacer p{};
  for (const Case& c : cases) EXPECT_EQ(pacerStepsDue(p, c.now), c.due) << c.now;
  EXPECT_EQ(pacerWait(p, 2201), 15);
}

// Turns of the main loop until the loading screen is over (its length
// depends on the loader's threads, not on the virtual clock).
void passLoading(App& app) {
  while (app.game->session.flow.stage == FLOW_LOADING) {
    ASSERT_TRUE(runFrame(app));
    kitTestAdvanceClock(pacerWait(app.pacer, getNowCount()));
  }
}

// Drives the real program on the virtual clock with draws that take `drawMs`
// (the clock moves while a frame is drawn), sleeping between turns as the
// program does, until `steps` steps ran. Reports the clock time from the
// first step to the last and the most steps run before one draw.
struct PacedRun {
  int elapsed = 0;
  int mostBetweenDraws = 0;
  int draws = 0;
};
PacedRun pacedRun(const std::string& dir, int drawMs, int steps) {
  kitTestSetRunMode(KitRunMode::Logic);
  kitTestUseVirtualClock(true);
  kitTestSetProgramFolder(dir.c_str());
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
  App app;
  EXPECT_TRUE(startGame(app));
  passLoading(app);
  PacedRun r;
  kitTestSetFlipHook([&](int) { kitTestAdvanceClock(drawMs); });
  const int firstStep = app.steps;
  int start = -1, before = app.steps;
  while (app.steps - firstStep < steps) {
    const int turn = getNowCount();   // the turn's steps run at this time
    if (start < 0) start = turn;
    EXPECT_TRUE(runFrame(app));
    r.elapsed = turn - start;
    r.mostBetweenDraws = std::max(r.mostBetweenDraws, app.steps - before);
    ++r.draws;
    before = app.steps;
    const int32_t wait = pacerWait(app.pacer, getNowCount());
    if (wait >= 1) sleepMs(wait);
  }
  kitTestSetFlipHook(nullptr);
  endGame(app);
  return r;
}

TEST_F(Shell, FastDrawsStepOnceASixtiethOfASecond) {
  const PacedRun r = pacedRun(dir_, 0, 600);
  EXPECT_EQ(r.mostBetweenDraws, 1);
  EXPECT_EQ(r.draws, 600);
  EXPECT_NEAR(r.elapsed, 599 * 1000 / 60, 1);   // the 60 Hz schedule, in whole milliseconds
}

TEST_F(Shell, SlowDrawsAreCaughtUpWithAtMostFourStepsBeforeADraw) {
  const PacedRun r = pacedRun(dir_, 60, 600);
  EXPECT_EQ(r.mostBetweenDraws, 4);
  EXPECT_NEAR(r.elapsed, 10000, 60);   // within one drawn frame of 10 s
  EXPECT_LT(r.draws, 200);
}

TEST_F(Shell, DrawsTooSlowToCatchUpSlowTheGameDown) {
  const PacedRun r = pacedRun(dir_, 200, 600);
  EXPECT_EQ(r.mostBetweenDraws, 4);
  EXPECT_NEAR(r.draws, 150, 1);
  EXPECT_GE(r.elapsed, 149 * 200);   // 600 steps in 30 s rather than 10
}

// The readout shows drawn frames a second, measured over 60 draws.
TEST(Pacing, ReadoutCountsDrawnFrames) {
  FramePacer p{};
  for (int n = 0; n <= 60; ++n) pacerNoteDraw(p, 5000 + n * 20);
  EXPECT_FLOAT_EQ(p.fpsValue, 50.0f);
  for (int n = 1; n <= 60; ++n) pacerNoteDraw(p, 6200 + n * 10);
  EXPECT_FLOAT_EQ(p.fpsValue, 100.0f);
}

// The "%.2fFPS" text in the kit's default font at (720, 584), in front-end
// frames and frames of play, never under a front-end fade.
TEST_F(Shell, ReadoutShowsTheMeasuredRate) {
  startKit(KitRunMode::Offscreen);
  std::vector<uint8_t> rgba;
  auto readout = [&](float fps) {
    S.fpsVisible = 1;
    S.scene = SCENE_TITLE;
    S.flow.next = 0;
    EXPECT_EQ(frame(fps), STEP_FRAME);
    EXPECT_TRUE(kitTestReadPixels(rgba));
    return region(rgba, 700, 580, 800, 600);
  };
  auto expected = [&](const char* text) {
    clearDrawScreen();
    drawFrontEnd(S, SCENE_TITLE);
    drawString(720, 584, text, getColor(255, 255, 255), FONT_DEFAULT);
    screenFlip();
    EXPECT_TRUE(kitTestReadPixels(rgba));
    return region(rgba, 700, 580, 800, 600);
  };
  const auto zero = readout(0.0f);
  EXPECT_EQ(zero, expected("0.00FPS"));
  EXPECT_GT(brightPixels(zero), 20);
  const auto measured = readout(42.5532f);
  EXPECT_EQ(measured, expected("42.55FPS"));
  EXPECT_NE(measured, zero);

  S.fpsVisible = 0;
  S.flow.next = 0;
  frame();
  ASSERT_TRUE(kitTestReadPixels(rgba));
  EXPECT_EQ(brightPixels(region(rgba, 700, 580, 800, 600)), 0);
}

// ---------------------------------------------------------------- fades

// A fade-out takes 32 frames, 9 .. 257 (the last fully black), a fade-in 32,
// 247 .. -1 (the last fully clear); the uniform title picture at a spot where
// nothing else is drawn shows the veil.
TEST_F(Shell, FadesTake32FramesWithTheirOpacitySequences) {
  startKit(KitRunMode::Offscreen);
  S.scene = SCENE_TO_STAGE_SELECT;
  std::vector<int> veil, green;
  for (int n = 0; n < 64; ++n) {
    ASSERT_EQ(frame(), STEP_FRAME);
    ASSERT_TRUE(testGame().picture.veiled) << n;
    veil.push_back(testGame().picture.veil);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(kitTestReadPixels(rgba));
    green.push_back(pixelAt(rgba, 10, 300).g);
  }
  for (int n = 0; n < 32; ++n) {
    EXPECT_EQ(veil[size_t(n)], 9 + 8 * n) << n;
    EXPECT_EQ(veil[size_t(32 + n)], 247 - 8 * n) << n;
  }
  EXPECT_NEAR(green.front(), TITLE_G * (255 - 9) / 255.0, 1.5);
  EXPECT_EQ(green[31], 0);
  EXPECT_EQ(S.scene, SCENE_STAGE_SELECT);
  // The fade-in shows the stage select: no title picture at that spot.
  EXPECT_EQ(green.back(), 0);
  frame();
  EXPECT_FALSE(testGame().picture.veiled);
}

// A fade shows the scene under its veil: the title picture, the stage
// select's preview, a frame of play, or nothing for the staff roll.
TEST_F(Shell, FadeInShowsTheSceneEntered) {
  startKit(KitRunMode::Offscreen);
  struct Case { int32_t from; int32_t kind; int x, y; Px colour; };
  const Case cases[] = {
      {SCENE_SELECT_TO_TITLE, PICTURE_FRONT_END, 10, 300, {TITLE_R, TITLE_G, TITLE_B}},
      {SCENE_BACK_TO_SELECT, PICTURE_FRONT_END, 161, 81, {250, 200, 40}},   // the 4 x 4 preview at (160, 80)
      {SCENE_START_CREDITS, PICTURE_BLACK, 10, 300, {0, 0, 0}},
  };
  ASSERT_EQ(loadStage(W, S, LOAD_STORY), STAGE_LOADED);
  for (const Case& c : cases) {
    S.scene = c.from;
    S.flow.next = 0;
    for (int n = 0; n < 64; ++n) ASSERT_EQ(frame(), STEP_FRAME);
    EXPECT_EQ(testGame().picture.kind, c.kind) << c.from;
    EXPECT_EQ(testGame().picture.veil, -1) << c.from;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(kitTestReadPixels(rgba));
    const Px p = pixelAt(rgba, c.x, c.y);
    EXPECT_EQ(p.r, c.colour.r) << c.from;
    EXPECT_EQ(p.g, c.colour.g) << c.from;
    EXPECT_EQ(p.b, c.colour.b) << c.from;
    while (testGame().picture.veiled || S.flow.stage != FLOW_SCENES) frame();
  }
}

// In-play fades draw the play frame, readout included, under the veil;
// front-end fades draw no readout.
TEST_F(Shell, VeilCoversTheReadoutWhichOnlyInPlayFadesDraw) {
  startKit(KitRunMode::Offscreen);
  ASSERT_EQ(loadStage(W, S, LOAD_STORY), STAGE_LOADED);
  auto firstAndLast = [&](int32_t scene, int32_t visible) {
    S.fpsVisible = visible;
    S.scene = scene;
    S.flow.stage = FLOW_SCENES;
    S.flow.next = 0;
    std::vector<int> bright;
    for (int n = 0; n < 32; ++n) {
      frame(60.0f);
      std::vector<uint8_t> rgba;
      EXPECT_TRUE(kitTestReadPixels(rgba));
      bright.push_back(brightPixels(region(rgba, 716, 582, 800, 600)));
    }
    return std::pair<int, int>(bright.front(), bright.back());
  };
  const auto playWithout = firstAndLast(SCENE_PLAY_TO_TITLE, 0);
  const auto playWith = firstAndLast(SCENE_PLAY_TO_TITLE, 1);
  EXPECT_GT(playWith.first - playWithout.first, 20);
  EXPECT_EQ(playWith.second, 0);
  const auto selectWithout = firstAndLast(SCENE_SELECT_TO_TITLE, 0);
  const auto selectWith = firstAndLast(SCENE_SELECT_TO_TITLE, 1);
  EXPECT_EQ(selectWith.first, selectWithout.first);
  EXPECT_EQ(selectWith.second, 0);
}

TEST_F(Shell, EscInAnyFadeFrameEndsTheProgram) {
  startKit(KitRunMode::Logic);
  for (int at : {3, 40}) {
    S.scene = SCENE_PLAY_TO_TITLE;
    S.flow.stage = FLOW_SCENES;
    S.flow.next = 0;
    kitTestReleaseAllKeys();
    for (int n = 0; n < at; ++n) ASSERT_EQ(frame(), STEP_FRAME);
    kitTestSetKey(KEY_ESCAPE, true);
    EXPECT_EQ(frame(), STEP_QUIT) << at;
  }
  kitTestReleaseAllKeys();
}

// ---------------------------------------------------------------- the scene order

// From the story menu, "続きから" loads and plays in the same pass: one
// front-end frame, the fade out, the fade in, the first frame of play.
TEST_F(Shell, StartStoryChosenInTheMenuIsLoadedAndPlayedInTheSamePass) {
  startKit(KitRunMode::Logic);
  playSound(assets.bgmTitle, PLAY_LOOP);
  S.scene = SCENE_STORY_MENU;
  S.menuCursor = 1;   // "続きから"
  kitTestSetKey(KEY_ENTER, true);
  int frames = 0;
  do {
    ASSERT_EQ(frame(), STEP_FRAME);
    ++frames;
  } while (testGame().picture.kind != PICTURE_PLAY || testGame().picture.veiled);
  EXPECT_EQ(frames, 1 + 32 + 32 + 1);
  EXPECT_EQ(S.scene, SCENE_PLAY);
  EXPECT_EQ(S.tickCount, 0);   // no pass ended on the way
  EXPECT_EQ(W.sizeX, 3);
  auto played = kitTestPlayedSounds();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.back().sound, assets.bgmGamemain);
  EXPECT_EQ(played.back().playType, PLAY_LOOP);
  EXPECT_EQ(isSoundPlaying(assets.bgmTitle), 0);
}

// Every transition of the table: where it ends, how many frames it shows
// before the next scene's first frame, whether that frame comes in the same
// pass (a scene later in the order) or the next, and which music it starts.
TEST_F(Shell, TransitionsEndInTheirScenesWithTheirMusic) {
  startKit(KitRunMode::Logic);
  writeCustomStage(dir_ + "/mine.pomst");
  ASSERT_EQ(loadStage(W, S, LOAD_STORY), STAGE_LOADED);
  struct Case {
    int32_t from;
    const char* dialog;   // nullptr: cancel (only for the custom-stage scenes)
    int32_t to;
    int frames;           // to the next scene's first unveiled frame
    int passes;           // passes ended on the way
    int32_t music;        // the last sound started, -2 for none
  };
  const std::string custom = dir_ + "/mine.pomst";
  const Case cases[] = {
      {SCENE_TO_STAGE_SELECT, nullptr, SCENE_STAGE_SELECT, 65, 0, -2},
      {SCENE_START_STORY, nullptr, SCENE_PLAY, 65, 0, assets.bgmGamemain},
      {SCENE_OPEN_CUSTOM, nullptr, SCENE_MAIN_MENU, 65, 1, assets.bgmTitle},
      {SCENE_OPEN_CUSTOM, custom.c_str(), SCENE_PLAY, 65, 0, assets.bgmGamemain},
      {SCENE_OPEN_NEXT_CUSTOM, nullptr, SCENE_MAIN_MENU, 65, 1, assets.bgmTitle},
      {SCENE_OPEN_NEXT_CUSTOM, custom.c_str(), SCENE_PLAY, 65, 0, assets.bgmGamemain},
      {SCENE_RETRY_CUSTOM, nullptr, SCENE_PLAY, 65, 0, assets.bgmGamemain},
      {SCENE_START_SELECTED, nullptr, SCENE_PLAY, 65, 0, assets.bgmGamemain},
      {SCENE_SELECT_TO_TITLE, nullptr, SCENE_TITLE, 65, 1, assets.bgmTitle},
      {SCENE_PLAY_TO_TITLE, nullptr, SCENE_TITLE, 65, 1, assets.bgmTitle},
      {SCENE_RELOAD_STORY, nullptr, SCENE_PLAY, 65, 1, assets.bgmGamemain},   // play comes earlier in the order
      {SCENE_START_CREDITS, nullptr, SCENE_CREDITS, 65, 0, assets.bgmStaffcredit},
      {SCENE_RETRY_SELECTED, nullptr, SCENE_PLAY, 65, 1, assets.bgmGamemain},
      {SCENE_BACK_TO_SELECT, nullptr, SCENE_STAGE_SELECT, 65, 1, assets.bgmTitle},
      {SCENE_CREDITS_DONE, nullptr, SCENE_TITLE, 33, 1, assets.bgmTitle},
  };
  for (const Case& c : cases) {
    if (c.from == SCENE_OPEN_CUSTOM || c.from == SCENE_OPEN_NEXT_CUSTOM) kitTestQueueFileDialogAnswer(c.dialog);
    kitTestClearPlayedSounds();
    S.scene = c.from;
    S.flow.stage = FLOW_SCENES;
    S.flow.next = 0;
    const int32_t ticks = S.tickCount;
    int frames = 0;
    do {
      ASSERT_EQ(frame(), STEP_FRAME) << c.from;
      ++frames;
    } while (testGame().picture.veiled || S.flow.stage != FLOW_SCENES);
    EXPECT_EQ(S.scene, c.to) << c.from;
    EXPECT_EQ(frames, c.frames) << c.from;
    EXPECT_EQ(S.tickCount - ticks, c.passes) << c.from;
    // Exactly the one music of the scene entered (a cancelled dialog starts
    // no play music before the title's).
    auto played = kitTestPlayedSounds();
    if (c.music == -2) {
      EXPECT_TRUE(played.empty()) << c.from;
    } else {
      ASSERT_EQ(played.size(), 1u) << c.from;
      EXPECT_EQ(played.back().sound, c.music) << c.from;
      EXPECT_EQ(played.back().playType, PLAY_LOOP) << c.from;
    }
    if (c.from == SCENE_START_CREDITS) {
      EXPECT_EQ(kitTestSoundVolume(assets.bgmStaffcredit), 200);
      EXPECT_EQ(S.creditVolume, 200);
      EXPECT_EQ(S.creditScroll, 599.5f);   // its first frame came in the same pass
    }
  }
}

TEST_F(Shell, RetryKeepsTheCloudsWhileAStartFromTheMenuScattersNewOnes) {
  startKit(KitRunMode::Logic);
  seedRand(7);
  auto through = [&](int32_t scene) {
    S.scene = scene;
    S.flow.stage = FLOW_SCENES;
    S.flow.next = 0;
    for (int n = 0; n < 65; ++n) frame();
  };
  through(SCENE_START_STORY);
  const CloudTable first = W.cloudTable;
  through(SCENE_RELOAD_STORY);
  EXPECT_EQ(std::memcmp(&first, &W.cloudTable, sizeof first), 0);
  through(SCENE_START_STORY);
  EXPECT_NE(std::memcmp(&first, &W.cloudTable, sizeof first), 0);
}

// ---------------------------------------------------------------- name entry

// The name entry is a frame at a time; Esc in any of its frames, or the
// window closing, ends the program with 0 and no save file.
TEST_F(Shell, EscOrClosingDuringTheNameEntryEndsTheProgramWithoutAFile) {
  for (bool close : {false, true}) {
    kitTestSetRunMode(KitRunMode::Logic);
    kitTestUseVirtualClock(true);
    kitTestSetProgramFolder(dir_.c_str());
    kitTestQueueMessageBoxAnswer(MSGBOX_NO);
    App app;
    ASSERT_TRUE(startGame(app));
    passLoading(app);
    const Session& s = app.game->session;
    bool entered = false;
    int turns = 0, entryFrames = 0;
    while (runFrame(app)) {
      kitTestAdvanceClock(pacerWait(app.pacer, getNowCount()));
      ++turns;
      if (s.flow.stage == FLOW_NAME_ENTRY) {
        entered = true;
        kitTestSetKey(KEY_ENTER, false);
        if (++entryFrames == 10) kitTestTypeText("なまえ");
        if (entryFrames == 15) {
          if (close) kitTestRequestClose();
          else kitTestSetKey(KEY_ESCAPE, true);
        }
      } else {
        kitTestSetKey(KEY_ENTER, turns % 6 < 3);   // presses for the title and the slot screen
      }
      ASSERT_LT(turns, 3000);
    }
    EXPECT_TRUE(entered) << close;
    EXPECT_EQ(app.result, STEP_QUIT) << close;
    EXPECT_EQ(endGame(app), 0) << close;
    EXPECT_FALSE(fs::exists("save1.dat")) << close;
    kitTestReleaseAllKeys();
    kitTestResetIo();
  }
}

// ---------------------------------------------------------------- the ends

// Every failure ends with its message box (the text also on standard error)
// and exit code -1; the asset failures leave full screen first.
TEST_F(Shell, FatalErrorsEndWithTheirMessage) {
  struct Case { int32_t result; const char* text; bool windowed; };
  const Case cases[] = {
      {STEP_FAILED_MODELS, "モデルの読み込みに失敗しました。", true},
      {STEP_FAILED_TEXTURES, "テクスチャの読み込みに失敗しました。", true},
      {STEP_FAILED_SOUNDS, "サウンドの読み込みに失敗しました。", true},
      {STEP_FAILED_STAGE, "ステージの読み込みに失敗しました。", false},
  };
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  for (const Case& c : cases) {
    kitTestResetIo();
    changeWindowMode(0);
    EXPECT_TRUE(reportFailure(c.result)) << c.text;
    const auto boxes = kitTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "ポムポロ ver.1.01");
    EXPECT_FALSE(boxes[0].question);
    EXPECT_EQ(isWindowed(), c.windowed ? 1 : 0) << c.text;
  }
  changeWindowMode(1);
  // The end gives -1 after a failure, 0 after a quit (with no box).
  kitTestResetIo();
  App failed;
  failed.result = STEP_FAILED_STAGE;
  failed.exitCode = 0;
  EXPECT_EQ(endGame(failed), -1);
  kitTestResetIo();
  App quit;
  quit.result = STEP_QUIT;
  quit.exitCode = 0;
  EXPECT_EQ(endGame(quit), 0);
  EXPECT_TRUE(kitTestMessageBoxes().empty());
}

// ---------------------------------------------------------------- the whole program

// The real program driven for 600 frames after its loading screen through
// its main-loop function alone, the clock moved on by hand to each next step
// (nothing inside ever sleeps):
// start-up, the title, a new slot named, the menus, a story stage in play,
// the readout toggled once per press of F, and Esc.
TEST_F(Shell, ProgramRunsThroughItsLoopFunction) {
  kitTestSetRunMode(KitRunMode::Logic);
  kitTestUseVirtualClock(true);
  kitTestSetProgramFolder(dir_.c_str());
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
  App app;
  ASSERT_TRUE(startGame(app));
  passLoading(app);
  const Session& s = app.game->session;
  const int stepsBefore = app.steps, sleepsBefore = kitTestSleepCalls();
  int turns = 0, titleTurn = -1;
  std::vector<int32_t> scenes;
  std::vector<int> visible;
  while (turns < 600 && runFrame(app)) {
    ++turns;
    if (titleTurn < 0 && s.flow.stage == FLOW_SCENES) titleTurn = turns;
    if (titleTurn >= 0) {
      const int k = turns - titleTurn;
      // Enter on the title, Enter on slot 1 (no file): the name entry.
      kitTestSetKey(KEY_ENTER, k == 10 || k == 20);
      if (k == 40) kitTestTypeText("ぽむ");
      if (k == 45) kitTestEditKey(KitEditKey::Enter);
      // The main menu, then "ゲームスタート", then "最初から".
      if (k == 60 || k == 70 || k == 80) kitTestSetKey(KEY_ENTER, true);
      // F in play, where every frame ends a pass.
      kitTestSetKey(KEY_F, (k >= 300 && k < 305) || k == 310);
      visible.push_back(s.fpsVisible);
      if (scenes.empty() || scenes.back() != s.scene) scenes.push_back(s.scene);
    }
    kitTestAdvanceClock(pacerWait(app.pacer, getNowCount()));
  }
  EXPECT_EQ(turns, 600);
  EXPECT_EQ(app.steps - stepsBefore, 600);
  EXPECT_EQ(kitTestSleepCalls(), sleepsBefore);
  EXPECT_EQ(s.scene, SCENE_PLAY);
  const std::vector<int32_t> expected = {SCENE_TITLE,      SCENE_SLOT_SELECT, SCENE_NAME_ENTRY, SCENE_MAIN_MENU,
                                         SCENE_STORY_MENU, SCENE_START_STORY, SCENE_PLAY};
  EXPECT_EQ(scenes, expected);
  EXPECT_TRUE(fs::exists("save1.dat"));
  EXPECT_EQ(std::u16string(s.slotName[0]), u"ぽむ");
  // F held for five turns toggles once; the next press toggles back.
  ASSERT_GT(visible.size(), 320u);
  EXPECT_EQ(visible[300], 0);
  EXPECT_EQ(visible[302], 1);
  EXPECT_EQ(visible[309], 1);
  EXPECT_EQ(visible[312], 0);

  kitTestSetKey(KEY_ESCAPE, true);
  EXPECT_FALSE(runFrame(app));
  EXPECT_EQ(endGame(app), 0);
  kitTestReleaseAllKeys();
}

TEST_F(Shell, RunEndsOnEscWithoutWritingAnything) {
  kitTestSetRunMode(KitRunMode::Logic);
  kitTestUseVirtualClock(true);
  kitTestSetProgramFolder(dir_.c_str());
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
  // The music's volume is set when the loading screen is over; Esc comes
  // 100 frames later, on the title.
  int frames = 0, title = 0;
  kitTestSetFlipHook([&](int) {
    ++frames;
    if (title == 0 && kitTestSoundVolume(assets.bgmTitle) == 200) title = frames;
    if (title > 0 && frames == title + 100) kitTestSetKey(KEY_ESCAPE, true);
  });
  EXPECT_EQ(runGame(), 0);
  EXPECT_GT(title, 0);
  EXPECT_EQ(frames, title + 100);
  auto boxes = kitTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].question);
  EXPECT_EQ(boxes[0].text, "フルスクリーンモードにしますか？");
  auto played = kitTestPlayedSounds();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.front().sound, assets.bgmTitle);
  EXPECT_EQ(played.front().playType, PLAY_LOOP);
  for (const char* f : {"save1.dat", "save2.dat", "save3.dat"}) EXPECT_FALSE(fs::exists(f)) << f;
  kitTestReleaseAllKeys();
}

}  // namespace
