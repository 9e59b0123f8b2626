// The play status step: the intro timeline, the stage clock and time-up, the
// pause keys and the result screens with their keys, sounds and next scenes.
// Runs the kit logic-only, as the headless runner does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "test_game_state.h"
#include "assets/catalogue.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "game/game.h"
#include "view/view_support.h"

namespace {

// The fixture's SetUp leaves every test in play proper: the intro already over (started 1), 100
// seconds on the clock and three cakes in the table, with no keys held and no sounds recorded. A
// test therefore sets only the fields that make its case differ.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::resetAllState();
    kitTestSetRunMode(KitRunMode::Logic);
    // A fatal assertion in SetUp stops the test before its body runs, so a failed init or a failed
    // sound load cannot show up later as a wrong scene or a wrong count.
    ASSERT_EQ(kitInit(), 0);
    // Each test gets a directory named after itself. The save tests make it the current directory,
    // so the save files written during play land there.
    dir_ = viewtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string wav = viewtest::writeSilentWav(dir_).string();
    // These are the three handles the status step is checked through. sndSelect2 counts key
    // acknowledgements, sndTimeout counts the time-out, and bgmGamemain is the music whose volume
    // and playing state the pause and result tests read. All three share the one silent file.
    for (int32_t* h : {&assets.sndSelect2, &assets.sndTimeout, &assets.bgmGamemain}) {
      *h = loadSound(wav.c_str(), 3);
      ASSERT_NE(*h, -1);
    }
    // Keys are released and the sound record cleared after the loads, so played() counts only what
    // the test's own frames trigger.
    kitTestReleaseAllKeys();
    kitTestClearPlayedSounds();
    S.scene = SCENE_PLAY;
    W.started = 1;
    W.timeLeft = 100;
    W.cakeTable.count = 3;
  }
  void TearDown() override {
    kitTestReleaseAllKeys();
    kitEnd();
  }

  // Counts the events of one handle in the kit's record since the last clear. Each comparison adds
  // 0 or 1.
  static int played(int32_t sound) {
    int n = 0;
    for (const KitSoundEvent& e : kitTestPlayedSounds()) n += e.sound == sound;
    return n;
  }
  // Replaces the whole held set rather than adding to it, so hold({}) releases every key before
  // the next frame.
  static void hold(std::initializer_list<int> keys) {
    kitTestReleaseAllKeys();
    for (int k : keys) kitTestSetKey(k, true);
  }
  // The status step of one frame, with the keys held now.
  static void status() {
    // One frame as play runs it: input is gathered from the held keys, the status step runs with
    // the play picture, and the requests it queued are carried out right after.
    Input in;
    gatherInput(in);
    updatePlayStatus(W, S, in, testGame().picture.play);
    carryOutStepRequests();
  }

  std::filesystem::path dir_;
};

// ---------------------------------------------------------------- intro

TEST_F(StatusTest, IntroTakesThreeHundredFramesThenTheNameFadesOverFiftyOne) {
  // Starts from the very beginning of the intro: not started, camera at 500 and about pi, and 90
  // seconds left.
  W.started = 0;
  W.introCamDist = 500.0f;
  W.introCamYaw = 3.1415927f;
  W.timeLeft = 90;
  int startFrame = 0;
  std::vector<int> fadeOpacities;
  for (int frame = 1; frame <= 400; ++frame) {
    // Captured before the frame, because the checks below compare what each frame began with
    // against what it left.
    const int slideBefore = W.introFrames;
    const int startedBefore = W.started, alphaBefore = W.titleAlpha;
    placePlayerModel(W, testGame().picture.play);
    updateCamera(W);
    status();
    // The name of frame n stands at x = (200 - introFrames) * 4 as the frame began.
    if (frame <= 201) {
      // Frame 1 begins with introFrames 0, so the name stands at x 800. Frame 201 begins with 200,
      // so it stands at x 0, and the slide goes no further.
      EXPECT_EQ((200 - slideBefore) * 4, 800 - 4 * (frame - 1)) << frame;
    }
    if (startFrame == 0 && W.started == 1) startFrame = frame;
    // Logs 255 for the frame that starts play, then each later frame's opening alpha while it is
    // still above 0.
    if (W.started == 1 && (startedBefore == 0 || alphaBefore > 0))
      fadeOpacities.push_back(startedBefore == 0 ? 255 : alphaBefore);
  }
  EXPECT_EQ(startFrame, 300);
  EXPECT_EQ(W.introFrames, 200);
  ASSERT_EQ(fadeOpacities.size(), 51u);
  // The fade drops 5 a frame: 255, 250, and so on down to 5 at i = 50. That makes 51 frames before
  // alpha reaches 0.
  for (size_t i = 0; i < fadeOpacities.size(); ++i) EXPECT_EQ(fadeOpacities[i], 255 - 5 * static_cast<int>(i));
  EXPECT_EQ(W.titleAlpha, 0);
  // The clock waits for the intro; it counts from the frame that starts play
  // (frames 300 to 400: 101 frames).
  EXPECT_EQ(W.timeLeft, 89);
  // At 60 sub-frames a second, the 101 frames split into 60 + 41, so the clock shows 89 seconds
  // and 41 sub-frames.
  EXPECT_EQ(W.timeSubFrames, 41);
}

TEST_F(StatusTest, IntroCameraDistanceAndTurnFollowTheTimeline) {
  W.started = 0;
  W.introCamDist = 500.0f;
  W.introCamYaw = 3.1415927f;
  for (int frame = 1; frame <= 299; ++frame) status();
  EXPECT_EQ(W.started, 0);
  // The distance stops at the first value below zero rather than running on for the rest of the
  // 299 frames.
  EXPECT_FLOAT_EQ(W.introCamDist, -2.5f);   // stopped once below zero
  EXPECT_GT(W.introCamYaw, 0.0f);
  EXPECT_LT(W.introCamYaw, 0.032f);
  // The 300th frame is the one that starts play, and the turn carries on past zero in that same
  // frame.
  status();
  EXPECT_EQ(W.started, 1);
  EXPECT_LT(W.introCamYaw, 0.0f);
}

// ---------------------------------------------------------------- clock

TEST_F(StatusTest, ClockCountsOnlyInPlayProper) {
  struct Case { const char* what; int32_t* flag; int32_t value; bool runs; };
  const Case cases[] = {
      {"play", &W.missState, 0, true},      {"intro", &W.started, 0, false},
      {"caught", &W.missState, 1, false},   {"fallen", &W.missState, 2, false},
      {"cleared", &W.stageCleared, 1, false}, {"paused", &W.paused, 1, false},
  };
  for (const Case& c : cases) {
    // All state flags are reset for each case, so only the one flag the case points at differs
    // from play proper.
    W.started = 1; W.missState = MISS_NONE; W.stageCleared = CLEAR_NONE; W.timeUp = 0; W.paused = 0;
    W.timeLeft = 20; W.timeSubFrames = 0;
    // Resets the intro so that the "intro" case has a whole 300-frame intro ahead and cannot start
    // play within its 60 frames.
    W.introCamDist = 500.0f; W.introCamYaw = 3.1415927f;   // a whole intro ahead
    *c.flag = c.value;
    // 60 frames are one second: a running clock goes from 20 with 0 sub-frames to 19 with 0
    // sub-frames.
    for (int i = 0; i < 60; ++i) status();
    if (c.runs) {
      EXPECT_EQ(W.timeLeft, 19) << c.what;
      EXPECT_EQ(W.timeSubFrames, 0) << c.what;
    } else {
      EXPECT_EQ(W.timeLeft, 20) << c.what;
      EXPECT_EQ(W.timeSubFrames, 0) << c.what;
    }
  }
}

TEST_F(StatusTest, TimeRunsOutWithOneSoundAndTheFlagAtZero) {
  W.timeLeft = 1;
  W.timeSubFrames = 58;
  status();   // 01 left, sub-frame 58 -> 59
  EXPECT_EQ(played(assets.sndTimeout), 0);
  status();   // the last frame before 00:00 sounds, then the clock reaches 0
  EXPECT_EQ(played(assets.sndTimeout), 1);
  EXPECT_EQ(W.timeUp, 0);
  EXPECT_EQ(W.timeLeft, 0);
  // The time-up flag is raised one frame after the clock reaches 0. That frame plays no second
  // time-out sound.
  status();
  EXPECT_EQ(W.timeUp, 1);
  EXPECT_EQ(W.timeLeft, 0);
  EXPECT_EQ(played(assets.sndTimeout), 1);
}

// A paused clock held at 1 second and sub-frame 59 sounds the time-out only once over 30 frames.
// It never reaches 0 and never raises the flag.
TEST_F(StatusTest, ClockHeldOnItsLastFrameSoundsTheTimeOutOnce) {
  W.timeLeft = 1;
  W.timeSubFrames = 59;
  W.paused = 1;
  for (int i = 0; i < 30; ++i) status();
  EXPECT_EQ(played(assets.sndTimeout), 1);
  EXPECT_EQ(W.timeLeft, 1);
  EXPECT_EQ(W.timeUp, 0);
}

// A clock below zero raises time-up just as 0 does.
TEST_F(StatusTest, NegativeTimeRaisesTimeUp) {
  W.timeLeft = -3;
  status();
  EXPECT_EQ(W.timeUp, 1);
}

// ---------------------------------------------------------------- pause

TEST_F(StatusTest, PauseLowersTheMusicAndTabResumes) {
  W.paused = 1;
  // With the latch set, the held Tab does not resume. Releasing every key clears the latch, and
  // only the next press unpauses. That press sets the latch again and restores the volume from 50
  // to 200.
  S.pauseLatch = 1;   // Tab still held from the press that paused
  hold({KEY_TAB});
  status();
  EXPECT_EQ(W.paused, 1);
  EXPECT_EQ(kitTestSoundVolume(assets.bgmGamemain), 50);
  hold({});
  status();
  EXPECT_EQ(S.pauseLatch, 0);
  hold({KEY_TAB});
  status();
  EXPECT_EQ(W.paused, 0);
  EXPECT_EQ(S.scene, SCENE_PLAY);
  EXPECT_EQ(kitTestSoundVolume(assets.bgmGamemain), 200);
  EXPECT_EQ(played(assets.sndSelect2), 1);
  EXPECT_EQ(S.pauseLatch, 1);
}

TEST_F(StatusTest, TOnThePauseScreenLeavesForTheTitle) {
  W.paused = 1;
  // The music is started by hand, and the record is cleared after, so played() sees only the
  // acknowledgement of T.
  ASSERT_EQ(playSound(assets.bgmGamemain, PLAY_LOOP), 0);
  ASSERT_EQ(isSoundPlaying(assets.bgmGamemain), 1);
  kitTestClearPlayedSounds();
  hold({KEY_T});
  status();
  EXPECT_EQ(W.paused, 0);
  EXPECT_EQ(S.scene, SCENE_PLAY_TO_TITLE);
  EXPECT_EQ(isSoundPlaying(assets.bgmGamemain), 0);
  EXPECT_EQ(kitTestSoundVolume(assets.bgmGamemain), 200);
  EXPECT_EQ(played(assets.sndSelect2), 1);
  EXPECT_EQ(S.quitLatch, 1);
}

// ---------------------------------------------------------------- result screens

enum Outcome { CAUGHT, FELL, TIME_UP, CLEARED, PAUSED };

struct ResultCase {
  const char* what;
  Outcome outcome;
  int32_t source;
  int progress;                   // slotProgress while the screen shows
  std::initializer_list<int> keys;
  int32_t scene;
  bool sound;
  int32_t pauseLatch, quitLatch;  // after the frame
  // A value of -1 skips the check. Cases that set it show the clear screen's R choosing stage
  // progress - 1: 5 gives 4, 1 gives 0 and 25 gives 24.
  int selected = -1;              // the stage select's choice after the frame (-1: not looked at)
};

TEST_F(StatusTest, ResultScreensKeysScenesAndSounds) {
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
      // R on a clear screen plays the stage again; a story stage as a chosen one.
      {"cleared story R", CLEARED, SOURCE_STORY, 5, {KEY_R}, SCENE_RETRY_SELECTED, true, 0, 0, 4},
      {"cleared story 1 R", CLEARED, SOURCE_STORY, 1, {KEY_R}, SCENE_RETRY_SELECTED, true, 0, 0, 0},
      {"cleared story N and R", CLEARED, SOURCE_STORY, 5, {KEY_N, KEY_R}, SCENE_RELOAD_STORY, true, 1, 0},
      {"all cleared R", CLEARED, SOURCE_STORY, 25, {KEY_R}, SCENE_RETRY_SELECTED, true, 0, 0, 24},
      {"cleared custom R", CLEARED, SOURCE_CUSTOM, 3, {KEY_R}, SCENE_RETRY_CUSTOM, true, 0, 0},
      {"cleared select R", CLEARED, SOURCE_SELECT, 25, {KEY_R}, SCENE_RETRY_SELECTED, true, 0, 0},
      // R on the pause screen gives the run up and plays the stage again.
      {"paused story R", PAUSED, SOURCE_STORY, 5, {KEY_R}, SCENE_RELOAD_STORY, true, 0, 0},
      {"paused custom R", PAUSED, SOURCE_CUSTOM, 3, {KEY_R}, SCENE_RETRY_CUSTOM, true, 0, 0},
      {"paused select R", PAUSED, SOURCE_SELECT, 7, {KEY_R}, SCENE_RETRY_SELECTED, true, 0, 0},
      {"paused N does nothing", PAUSED, SOURCE_STORY, 5, {KEY_N}, SCENE_PLAY, false, 0, 0},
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
    // World and session are reset to play proper for each case, then the switch below applies the
    // single outcome.
    W.started = 1; W.missState = MISS_NONE; W.stageCleared = CLEAR_NONE; W.timeUp = 0; W.paused = 0;
    W.timeLeft = 50; W.timeSubFrames = 0;
    S.pauseLatch = 0; S.quitLatch = 0;
    S.scene = SCENE_PLAY;
    W.playSource = c.source;
    S.saveSlot = 0;
    S.slotProgress[0] = static_cast<int8_t>(c.progress);
    switch (c.outcome) {
      case CAUGHT: W.missState = MISS_CAUGHT; break;
      case FELL: W.missState = MISS_FELL; W.player.velY = -18.0f; break;
      // The time-up case sets timeLeft to 0 and leaves timeUp alone. The same status frame then
      // shows the result screen and acts on its key.
      case TIME_UP: W.timeLeft = 0; break;
      case CLEARED: W.stageCleared = CLEAR_DONE; break;
      case PAUSED: W.paused = 1; break;
    }
    S.retryLatch = 0;
    // selectedStage starts at 9, a value no case expects, so a case that looks at it proves R
    // wrote it.
    S.selectedStage = 9;
    kitTestClearPlayedSounds();
    hold(c.keys);
    status();
    EXPECT_EQ(S.scene, c.scene);
    EXPECT_EQ(played(assets.sndSelect2), c.sound ? 1 : 0);
    EXPECT_EQ(S.pauseLatch, c.pauseLatch);
    EXPECT_EQ(S.quitLatch, c.quitLatch);
    if (c.selected >= 0) EXPECT_EQ(S.selectedStage, c.selected);
    // The pause ends exactly when the key moved the scene. A key that does nothing leaves the game
    // paused.
    if (c.outcome == PAUSED) EXPECT_EQ(W.paused, c.scene == SCENE_PLAY ? 1 : 0);
    // The fade that follows redraws the screen with the key still held:
    // no second request, no second sound.
    status();
    status();
    EXPECT_EQ(S.scene, c.scene);
    EXPECT_EQ(played(assets.sndSelect2), c.sound ? 1 : 0);
  }
}

TEST_F(StatusTest, ResultKeyHeldFromTheScreenBeforeDoesNotAct) {
  W.missState = MISS_CAUGHT;
  W.playSource = SOURCE_STORY;
  S.pauseLatch = 1;   // Tab held since it paused the game, now R shares its latch
  hold({KEY_R});
  status();
  EXPECT_EQ(S.scene, SCENE_PLAY);
  EXPECT_EQ(played(assets.sndSelect2), 0);
  hold({});
  status();
  hold({KEY_R});
  status();
  EXPECT_EQ(S.scene, SCENE_RELOAD_STORY);
}

TEST_F(StatusTest, KeyPressedAgainDuringTheFadeIsSilent) {
  W.missState = MISS_CAUGHT;
  W.playSource = SOURCE_CUSTOM;
  hold({KEY_R});
  status();
  ASSERT_EQ(S.scene, SCENE_RETRY_CUSTOM);
  hold({});
  status();
  hold({KEY_T});   // a new press while the loop fades out
  status();
  EXPECT_EQ(S.scene, SCENE_PLAY_TO_TITLE);
  EXPECT_EQ(played(assets.sndSelect2), 1);
}

// The loop covers the four result outcomes in enum order and stops before PAUSED. The music is
// started before each, so every outcome's first frame is shown to stop it.
TEST_F(StatusTest, ResultScreensStopThePlayMusic) {
  for (int outcome = CAUGHT; outcome <= CLEARED; ++outcome) {
    W.missState = MISS_NONE; W.timeUp = 0; W.stageCleared = CLEAR_NONE; W.timeLeft = 50;
    W.playSource = SOURCE_CUSTOM;
    if (outcome == CAUGHT) W.missState = MISS_CAUGHT;
    if (outcome == FELL) W.missState = MISS_FELL;
    if (outcome == TIME_UP) W.timeLeft = 0;
    if (outcome == CLEARED) W.stageCleared = CLEAR_DONE;
    ASSERT_EQ(playSound(assets.bgmGamemain, PLAY_LOOP), 0);
    ASSERT_EQ(isSoundPlaying(assets.bgmGamemain), 1);
    status();
    EXPECT_EQ(isSoundPlaying(assets.bgmGamemain), 0) << "outcome " << outcome;
  }
}

// A fallen player moves by velY and turns 0.075 a frame: -7980 - 18 gives -7998 and yaw 1.075. The
// next frame stops at -8000 rather than -8016, and velY keeps its -18 throughout.
TEST_F(StatusTest, FallenCharacterSpinsAndStopsFarBelow) {
  W.missState = MISS_FELL;
  W.player.posY = -7980.0f;
  W.player.velY = -18.0f;
  W.player.yaw = 1.0f;
  status();
  EXPECT_FLOAT_EQ(W.player.posY, -7998.0f);
  EXPECT_FLOAT_EQ(W.player.yaw, 1.075f);
  status();
  EXPECT_FLOAT_EQ(W.player.posY, -8000.0f);
  status();
  EXPECT_FLOAT_EQ(W.player.posY, -8000.0f);
  EXPECT_FLOAT_EQ(W.player.velY, -18.0f);
  // Caught is not fallen: no spin.
  W.missState = MISS_CAUGHT;
  status();
  // The three fallen frames turned the yaw, and the caught frame added nothing.
  EXPECT_FLOAT_EQ(W.player.yaw, 1.0f + 3 * 0.075f);
}

// Save slot 1 is written to save2.dat. The test checks the file's 39-byte size and that byte 34
// reads 25. stageCleared moves from CLEAR_DONE to 2, so the next frame neither writes again nor
// resets the flag.
TEST_F(StatusTest, AllStagesClearSavesOnceAndRaisesTheFlag) {
  std::filesystem::current_path(dir_);
  W.playSource = SOURCE_STORY;
  S.saveSlot = 1;
  S.slotProgress[1] = 25;   // the clear of stage 25 raised it
  S.slotCakes[1] = 321;
  W.stageCleared = CLEAR_DONE;
  status();
  EXPECT_EQ(W.stageCleared, 2);
  EXPECT_EQ(S.slotProgress[1], 25);
  std::ifstream in(dir_ / "save2.dat", std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 39u);
  EXPECT_EQ(bytes[34], 25);
  in.close();
  std::filesystem::remove(dir_ / "save2.dat");
  status();   // the screen stays; the file is not written again
  EXPECT_FALSE(std::filesystem::exists(dir_ / "save2.dat"));
  EXPECT_EQ(W.stageCleared, 2);
}

}  // namespace
