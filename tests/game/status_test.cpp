// The HUD's logic: the intro timeline, the stage clock and time-up, the pause
// keys and the result screens with their keys, sounds and next scenes. Runs
// the kit logic-only, as the headless runner does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "assets/catalogue.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "view/view.h"
#include "view/view_support.h"

namespace {

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::resetAllState();
    kitTestSetRunMode(KitRunMode::Logic);
    ASSERT_EQ(kitInit(), 0);
    dir_ = viewtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string wav = viewtest::writeSilentWav(dir_).string();
    for (int32_t* h : {&sndSelect2, &sndTimeout, &bgmGamemain}) {
      *h = loadSound(wav.c_str(), 3);
      ASSERT_NE(*h, -1);
    }
    kitTestReleaseAllKeys();
    kitTestClearPlayedSounds();
    scene = SCENE_PLAY;
    started = 1;
    timeLeft = 100;
    cakeTable.count = 3;
  }
  void TearDown() override {
    kitTestReleaseAllKeys();
    kitEnd();
  }

  static int played(int32_t sound) {
    int n = 0;
    for (const KitSoundEvent& e : kitTestPlayedSounds()) n += e.sound == sound;
    return n;
  }
  static void hold(std::initializer_list<int> keys) {
    kitTestReleaseAllKeys();
    for (int k : keys) kitTestSetKey(k, true);
  }

  std::filesystem::path dir_;
};

// ---------------------------------------------------------------- intro

TEST_F(HudTest, IntroTakesThreeHundredFramesThenTheNameFadesOverFiftyOne) {
  started = 0;
  introCamDist = 500.0f;
  introCamYaw = 3.1415927f;
  timeLeft = 90;
  int startFrame = 0;
  std::vector<int> fadeOpacities;
  for (int frame = 1; frame <= 400; ++frame) {
    const int slideBefore = introFrames;
    const int startedBefore = started, alphaBefore = titleAlpha;
    placePlayerModel();
    updateCamera();
    drawHud();
    // The name of frame n stands at x = (200 - introFrames) * 4 as the frame began.
    if (frame <= 201) {
      EXPECT_EQ((200 - slideBefore) * 4, 800 - 4 * (frame - 1)) << frame;
    }
    if (startFrame == 0 && started == 1) startFrame = frame;
    if (started == 1 && (startedBefore == 0 || alphaBefore > 0))
      fadeOpacities.push_back(startedBefore == 0 ? 255 : alphaBefore);
  }
  EXPECT_EQ(startFrame, 300);
  EXPECT_EQ(introFrames, 200);
  ASSERT_EQ(fadeOpacities.size(), 51u);
  for (size_t i = 0; i < fadeOpacities.size(); ++i) EXPECT_EQ(fadeOpacities[i], 255 - 5 * static_cast<int>(i));
  EXPECT_EQ(titleAlpha, 0);
  // The clock waits for the intro; it counts from the frame that starts play
  // (frames 300 to 400: 101 frames).
  EXPECT_EQ(timeLeft, 89);
  EXPECT_EQ(timeSubFrames, 41);
}

TEST_F(HudTest, IntroCameraDistanceAndTurnFollowTheTimeline) {
  started = 0;
  introCamDist = 500.0f;
  introCamYaw = 3.1415927f;
  for (int frame = 1; frame <= 299; ++frame) drawHud();
  EXPECT_EQ(started, 0);
  EXPECT_FLOAT_EQ(introCamDist, -2.5f);   // stopped once below zero
  EXPECT_GT(introCamYaw, 0.0f);
  EXPECT_LT(introCamYaw, 0.032f);
  drawHud();
  EXPECT_EQ(started, 1);
  EXPECT_LT(introCamYaw, 0.0f);
}

// ---------------------------------------------------------------- clock

TEST_F(HudTest, ClockCountsOnlyInPlayProper) {
  struct Case { const char* what; int32_t* flag; int32_t value; bool runs; };
  const Case cases[] = {
      {"play", &missState, 0, true},      {"intro", &started, 0, false},
      {"caught", &missState, 1, false},   {"fallen", &missState, 2, false},
      {"cleared", &stageCleared, 1, false}, {"paused", &paused, 1, false},
  };
  for (const Case& c : cases) {
    started = 1; missState = 0; stageCleared = 0; timeUp = 0; paused = 0;
    timeLeft = 20; timeSubFrames = 0;
    introCamDist = 500.0f; introCamYaw = 3.1415927f;   // a whole intro ahead
    *c.flag = c.value;
    for (int i = 0; i < 60; ++i) drawHud();
    if (c.runs) {
      EXPECT_EQ(timeLeft, 19) << c.what;
      EXPECT_EQ(timeSubFrames, 0) << c.what;
    } else {
      EXPECT_EQ(timeLeft, 20) << c.what;
      EXPECT_EQ(timeSubFrames, 0) << c.what;
    }
  }
}

TEST_F(HudTest, TimeRunsOutWithOneSoundAndTheFlagAtZero) {
  timeLeft = 1;
  timeSubFrames = 58;
  drawHud();   // 01 left, sub-frame 58 -> 59
  EXPECT_EQ(played(sndTimeout), 0);
  drawHud();   // the last frame before 00:00 sounds, then the clock reaches 0
  EXPECT_EQ(played(sndTimeout), 1);
  EXPECT_EQ(timeUp, 0);
  EXPECT_EQ(timeLeft, 0);
  drawHud();
  EXPECT_EQ(timeUp, 1);
  EXPECT_EQ(timeLeft, 0);
  EXPECT_EQ(played(sndTimeout), 1);
}

TEST_F(HudTest, ClockHeldOnItsLastFrameSoundsTheTimeOutOnce) {
  timeLeft = 1;
  timeSubFrames = 59;
  paused = 1;
  for (int i = 0; i < 30; ++i) drawHud();
  EXPECT_EQ(played(sndTimeout), 1);
  EXPECT_EQ(timeLeft, 1);
  EXPECT_EQ(timeUp, 0);
}

TEST_F(HudTest, NegativeTimeRaisesTimeUp) {
  timeLeft = -3;
  drawHud();
  EXPECT_EQ(timeUp, 1);
}

// ---------------------------------------------------------------- pause

TEST_F(HudTest, PauseLowersTheMusicAndTabResumes) {
  paused = 1;
  pauseLatch = 1;   // Tab still held from the press that paused
  hold({KEY_TAB});
  drawHud();
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(kitTestSoundVolume(bgmGamemain), 50);
  hold({});
  drawHud();
  EXPECT_EQ(pauseLatch, 0);
  hold({KEY_TAB});
  drawHud();
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(scene, SCENE_PLAY);
  EXPECT_EQ(kitTestSoundVolume(bgmGamemain), 200);
  EXPECT_EQ(played(sndSelect2), 1);
  EXPECT_EQ(pauseLatch, 1);
}

TEST_F(HudTest, TOnThePauseScreenLeavesForTheTitle) {
  paused = 1;
  ASSERT_EQ(playSound(bgmGamemain, PLAY_LOOP), 0);
  ASSERT_EQ(isSoundPlaying(bgmGamemain), 1);
  kitTestClearPlayedSounds();
  hold({KEY_T});
  drawHud();
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(scene, SCENE_PLAY_TO_TITLE);
  EXPECT_EQ(isSoundPlaying(bgmGamemain), 0);
  EXPECT_EQ(kitTestSoundVolume(bgmGamemain), 200);
  EXPECT_EQ(played(sndSelect2), 1);
  EXPECT_EQ(quitLatch, 1);
}

// ---------------------------------------------------------------- result screens

enum Outcome { CAUGHT, FELL, TIME_UP, CLEARED };

struct ResultCase {
  const char* what;
  Outcome outcome;
  int32_t source;
  int progress;                   // slotProgress while the screen shows
  std::initializer_list<int> keys;
  int32_t scene;
  bool sound;
  int32_t pauseLatch, quitLatch;  // after the frame
};

TEST_F(HudTest, ResultScreensKeysScenesAndSounds) {
  const ResultCase cases[] = {
      {"caught story R", CAUGHT, SOURCE_STORY, 4, {KEY_R}, SCENE_RELOAD_STORY, true, 1, 0},
      {"caught custom R", CAUGHT, SOURCE_CUSTOM, 4, {KEY_R}, SCENE_RETRY_CUSTOM, true, 1, 0},
      {"caught select R", CAUGHT, SOURCE_SELECT, 25, {KEY_R}, SCENE_RETRY_SELECTED, true, 1, 0},
      {"fell story R", FELL, SOURCE_STORY, 0, {KEY_R}, SCENE_RELOAD_STORY, true, 1, 0},
      {"time up custom R", TIME_UP, SOURCE_CUSTOM, 0, {KEY_R}, SCENE_RETRY_CUSTOM, true, 1, 0},
      {"caught story T", CAUGHT, SOURCE_STORY, 4, {KEY_T}, SCENE_PLAY_TO_TITLE, true, 0, 1},
      {"time up select T", TIME_UP, SOURCE_SELECT, 25, {KEY_T}, SCENE_PLAY_TO_TITLE, true, 0, 1},
      {"caught R and T", CAUGHT, SOURCE_STORY, 4, {KEY_R, KEY_T}, SCENE_PLAY_TO_TITLE, true, 1, 1},
      {"caught N does nothing", CAUGHT, SOURCE_STORY, 4, {KEY_N}, SCENE_PLAY, false, 0, 0},
      {"cleared story N", CLEARED, SOURCE_STORY, 5, {KEY_N}, SCENE_RELOAD_STORY, true, 1, 0},
      {"cleared story T", CLEARED, SOURCE_STORY, 5, {KEY_T}, SCENE_PLAY_TO_TITLE, true, 0, 1},
      {"cleared story R does nothing", CLEARED, SOURCE_STORY, 5, {KEY_R}, SCENE_PLAY, false, 0, 0},
      {"cleared story 24 N", CLEARED, SOURCE_STORY, 24, {KEY_N}, SCENE_RELOAD_STORY, true, 1, 0},
      {"all cleared S", CLEARED, SOURCE_STORY, 25, {KEY_S}, SCENE_START_CREDITS, true, 1, 0},
      {"all cleared T has no way back", CLEARED, SOURCE_STORY, 25, {KEY_T}, SCENE_PLAY, false, 0, 0},
      {"cleared custom S", CLEARED, SOURCE_CUSTOM, 3, {KEY_S}, SCENE_OPEN_NEXT_CUSTOM, true, 1, 0},
      {"cleared custom T", CLEARED, SOURCE_CUSTOM, 3, {KEY_T}, SCENE_PLAY_TO_TITLE, true, 0, 1},
      {"cleared select S", CLEARED, SOURCE_SELECT, 25, {KEY_S}, SCENE_BACK_TO_SELECT, true, 1, 0},
      {"cleared select N does nothing", CLEARED, SOURCE_SELECT, 25, {KEY_N}, SCENE_PLAY, false, 0, 0},
  };
  std::filesystem::current_path(dir_);   // the all-stages screen writes its save file here
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.what);
    started = 1; missState = 0; stageCleared = 0; timeUp = 0; paused = 0;
    timeLeft = 50; timeSubFrames = 0;
    pauseLatch = 0; quitLatch = 0;
    scene = SCENE_PLAY;
    playSource = c.source;
    saveSlot = 0;
    slotProgress[0] = static_cast<int8_t>(c.progress);
    switch (c.outcome) {
      case CAUGHT: missState = 1; break;
      case FELL: missState = 2; player.velY = -18.0f; break;
      case TIME_UP: timeLeft = 0; break;
      case CLEARED: stageCleared = 1; break;
    }
    kitTestClearPlayedSounds();
    hold(c.keys);
    drawHud();
    EXPECT_EQ(scene, c.scene);
    EXPECT_EQ(played(sndSelect2), c.sound ? 1 : 0);
    EXPECT_EQ(pauseLatch, c.pauseLatch);
    EXPECT_EQ(quitLatch, c.quitLatch);
    // The fade that follows redraws the screen with the key still held:
    // no second request, no second sound.
    drawHud();
    drawHud();
    EXPECT_EQ(scene, c.scene);
    EXPECT_EQ(played(sndSelect2), c.sound ? 1 : 0);
  }
}

TEST_F(HudTest, ResultKeyHeldFromTheScreenBeforeDoesNotAct) {
  missState = 1;
  playSource = SOURCE_STORY;
  pauseLatch = 1;   // Tab held since it paused the game, now R shares its latch
  hold({KEY_R});
  drawHud();
  EXPECT_EQ(scene, SCENE_PLAY);
  EXPECT_EQ(played(sndSelect2), 0);
  hold({});
  drawHud();
  hold({KEY_R});
  drawHud();
  EXPECT_EQ(scene, SCENE_RELOAD_STORY);
}

TEST_F(HudTest, KeyPressedAgainDuringTheFadeIsSilent) {
  missState = 1;
  playSource = SOURCE_CUSTOM;
  hold({KEY_R});
  drawHud();
  ASSERT_EQ(scene, SCENE_RETRY_CUSTOM);
  hold({});
  drawHud();
  hold({KEY_T});   // a new press while the loop fades out
  drawHud();
  EXPECT_EQ(scene, SCENE_PLAY_TO_TITLE);
  EXPECT_EQ(played(sndSelect2), 1);
}

TEST_F(HudTest, ResultScreensStopThePlayMusic) {
  for (int outcome = CAUGHT; outcome <= CLEARED; ++outcome) {
    missState = 0; timeUp = 0; stageCleared = 0; timeLeft = 50;
    playSource = SOURCE_CUSTOM;
    if (outcome == CAUGHT) missState = 1;
    if (outcome == FELL) missState = 2;
    if (outcome == TIME_UP) timeLeft = 0;
    if (outcome == CLEARED) stageCleared = 1;
    ASSERT_EQ(playSound(bgmGamemain, PLAY_LOOP), 0);
    ASSERT_EQ(isSoundPlaying(bgmGamemain), 1);
    drawHud();
    EXPECT_EQ(isSoundPlaying(bgmGamemain), 0) << "outcome " << outcome;
  }
}

TEST_F(HudTest, FallenCharacterSpinsAndStopsFarBelow) {
  missState = 2;
  player.posY = -7980.0f;
  player.velY = -18.0f;
  player.yaw = 1.0f;
  drawHud();
  EXPECT_FLOAT_EQ(player.posY, -7998.0f);
  EXPECT_FLOAT_EQ(player.yaw, 1.075f);
  drawHud();
  EXPECT_FLOAT_EQ(player.posY, -8000.0f);
  drawHud();
  EXPECT_FLOAT_EQ(player.posY, -8000.0f);
  EXPECT_FLOAT_EQ(player.velY, -18.0f);
  // Caught is not fallen: no spin.
  missState = 1;
  drawHud();
  EXPECT_FLOAT_EQ(player.yaw, 1.0f + 3 * 0.075f);
}

TEST_F(HudTest, AllStagesClearSavesOnceAndRaisesTheFlag) {
  std::filesystem::current_path(dir_);
  playSource = SOURCE_STORY;
  saveSlot = 1;
  slotProgress[1] = 25;   // the clear of stage 25 raised it
  slotCakes[1] = 321;
  stageCleared = 1;
  drawHud();
  EXPECT_EQ(stageCleared, 2);
  EXPECT_EQ(slotProgress[1], 25);
  std::ifstream in(dir_ / "save2.dat", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 39u);
  EXPECT_EQ(bytes[34], 25);
  in.close();
  std::filesystem::remove(dir_ / "save2.dat");
  drawHud();   // the screen stays; the file is not written again
  EXPECT_FALSE(std::filesystem::exists(dir_ / "save2.dat"));
  EXPECT_EQ(stageCleared, 2);
}

}  // namespace
