// The frame loop in process, on the headless kit with a virtual clock: the
// pacing wait, the readout, the fades and their veil, the dispatch chain's
// transitions and fall-through, and a whole run from start-up to Esc.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_internal.h"
#include "app/game_folder.h"
#include "assets/catalogue.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "view/view.h"
#include "assets/archive_key.h"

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

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAllGameState();
    dir_ = makeGameFolder();
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    kitEnd();
    fs::current_path(old_);
    removeFolder(dir_);
  }
  // The kit as start-up leaves it, with the catalogue loaded at once.
  void startKit(KitRunMode mode) {
    kitTestSetRunMode(mode);
    ASSERT_EQ(kitInit(), 0);
    kitTestUseVirtualClock(true);
    kitTestSetProgramFolder(dir_.c_str());
    setArchiveExtension("bin");
    setArchiveKey(GAME_ARCHIVE_KEY);
    createGameFonts();
    loadModels();
    loadTextures();
    loadMusicAndSounds();
    applyModelScalesAndVolumes();
    seedTitleLetters();
    ASSERT_NE(texTitle, -1);
    ASSERT_NE(bgmTitle, -1);
  }
  std::string dir_;
  fs::path old_;
};

// ---------------------------------------------------------------- pacing

TEST_F(Shell, SlowFrameIsFollowedByFramesWithoutSleepUntilTheScheduleIsMet) {
  kitTestUseVirtualClock(true);
  kitTestAdvanceClock(5000);
  const int sampleStart = getNowCount();
  for (int n = 1; n <= 60; ++n) {
    sampleFrame();
    const int calls = kitTestSleepCalls();
    kitTestAdvanceClock(n == 10 ? 40 : 2);   // the frame's own work
    pacingWait();
    const bool slept = kitTestSleepCalls() > calls;
    const int end = getNowCount() - sampleStart;
    if (n == 10) {
      EXPECT_FALSE(slept);
      EXPECT_EQ(end, 190);
    } else if (n == 11) {
      EXPECT_FALSE(slept);   // still behind: 192 > 183
      EXPECT_EQ(end, 192);
    } else {
      EXPECT_TRUE(slept) << "frame " << n;
      EXPECT_EQ(end, n * 1000 / 60) << "frame " << n;
    }
    EXPECT_EQ(frameCount, n);
  }
  EXPECT_EQ(fpsValue, 0.0f);

  // The 61st frame measures the sample and starts the next from the actual time.
  sampleFrame();
  EXPECT_EQ(frameCount, 1);
  EXPECT_EQ(frameBaseTime, sampleStart + 1000);
  EXPECT_FLOAT_EQ(fpsValue, 60.0f);

  // A sample that ends late measures fewer frames per second; the lateness
  // does not carry into the next sample.
  for (int n = 2; n <= 60; ++n) {
    kitTestAdvanceClock(n == 55 ? 500 : 2);
    pacingWait();
    sampleFrame();
  }
  kitTestAdvanceClock(2);
  pacingWait();
  const int lateEnd = getNowCount();
  sampleFrame();
  const int elapsed = lateEnd - (sampleStart + 1000);
  EXPECT_GT(elapsed, 1000);
  EXPECT_FLOAT_EQ(fpsValue, 1000.0f / (float(elapsed) / 60.0f));
  EXPECT_EQ(frameBaseTime, lateEnd);
  kitTestAdvanceClock(2);
  pacingWait();
  EXPECT_EQ(getNowCount() - lateEnd, 16);
}

// The readout is "%.2fFPS" of the last sample in the kit's default font at
// (720, 584); compare it with that text drawn at that place.
TEST_F(Shell, ReadoutShowsTheLastSampleInTheFrontEnd) {
  startKit(KitRunMode::Offscreen);
  std::vector<uint8_t> rgba;
  auto readout = [&](float fps) {
    fpsVisible = 1;
    fpsValue = fps;
    scene = SCENE_TITLE;
    runDispatchChain();
    EXPECT_TRUE(kitTestReadPixels(rgba));
    return region(rgba, 700, 580, 800, 600);
  };
  auto expected = [&](const char* text) {
    clearDrawScreen();
    runFrontEnd(1);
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

  fpsVisible = 0;
  runDispatchChain();
  ASSERT_TRUE(kitTestReadPixels(rgba));
  EXPECT_EQ(brightPixels(region(rgba, 700, 580, 800, 600)), 0);
}

// ---------------------------------------------------------------- fades

// The veil over the uniform title picture at a spot where nothing else is
// drawn tells the opacity of each fade frame.
TEST_F(Shell, FadesTake32FramesWithTheirOpacitySequences) {
  startKit(KitRunMode::Offscreen);
  scene = SCENE_TITLE;
  std::vector<int> green;
  kitTestSetFlipHook([&](int) {
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(kitTestReadPixels(rgba));
    green.push_back(pixelAt(rgba, 10, 300).g);
  });
  auto veiled = [](int opacity) {
    int a = opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity);
    return TITLE_G * (255 - a) / 255.0;
  };

  fade(FADE_OUT);
  ASSERT_EQ(green.size(), 32u);
  EXPECT_NEAR(green.front(), veiled(9), 1.5);
  EXPECT_NEAR(green[1], veiled(17), 1.5);
  EXPECT_NEAR(green[30], veiled(249), 1.5);
  EXPECT_EQ(green.back(), 0);

  green.clear();
  fade(FADE_IN);
  ASSERT_EQ(green.size(), 32u);
  EXPECT_NEAR(green.front(), veiled(247), 1.5);
  EXPECT_NEAR(green[30], veiled(7), 1.5);
  EXPECT_EQ(green.back(), TITLE_G);

  // Any other direction draws nothing.
  green.clear();
  fade(2);
  EXPECT_TRUE(green.empty());
}

// The fade-in shows the scene being entered: the title picture, the stage
// select (its preview picture on black), or nothing at all for the staff roll.
TEST_F(Shell, FadeInRedrawsTheSceneBeingEntered) {
  startKit(KitRunMode::Offscreen);
  struct Case {
    int32_t scene;
    int x, y;
    Px colour;
  };
  const Case cases[] = {
      {SCENE_TITLE, 10, 300, {TITLE_R, TITLE_G, TITLE_B}},
      {SCENE_STAGE_SELECT, 161, 81, {250, 200, 40}},    // the 4 x 4 preview at (160, 80)
      {SCENE_STAGE_SELECT, 10, 300, {0, 0, 0}},         // no title background there
      {SCENE_CREDITS, 10, 300, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    scene = c.scene;
    fade(FADE_IN);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(kitTestReadPixels(rgba));
    const Px p = pixelAt(rgba, c.x, c.y);
    EXPECT_EQ(p.r, c.colour.r) << c.scene;
    EXPECT_EQ(p.g, c.colour.g) << c.scene;
    EXPECT_EQ(p.b, c.colour.b) << c.scene;
  }
}

TEST_F(Shell, FadesTakePartInFrameSamplingAndPacing) {
  startKit(KitRunMode::Logic);
  scene = SCENE_TITLE;
  const int start = getNowCount();
  fade(FADE_OUT);
  fade(FADE_IN);
  EXPECT_EQ(frameCount, 4);   // 64 frames: one sample of 60 and 4 more
  EXPECT_FLOAT_EQ(fpsValue, 60.0f);
  EXPECT_EQ(getNowCount() - start, 1000 + 4 * 1000 / 60);
}

// In-play fades redraw the play frame, readout included, under the veil;
// front-end fades draw no readout.
TEST_F(Shell, VeilCoversTheReadoutWhichOnlyInPlayFadesDraw) {
  startKit(KitRunMode::Offscreen);
  ASSERT_EQ(stageLoad(0, LOAD_STORY), 0);
  fpsVisible = 1;
  fpsValue = 60.0f;
  std::vector<int> bright;
  kitTestSetFlipHook([&](int) {
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(kitTestReadPixels(rgba));
    bright.push_back(brightPixels(region(rgba, 716, 582, 800, 600)));
  });
  auto readoutAlone = [&](int32_t s) {
    // The same first fade frame with the readout off shows what else is there.
    fpsVisible = 0;
    scene = s;
    bright.clear();
    fade(FADE_OUT);
    int without = bright.front();
    fpsVisible = 1;
    scene = s;
    bright.clear();
    fade(FADE_OUT);
    return std::pair<int, int>(bright.front() - without, bright.back());
  };
  auto [inPlay, inPlayLast] = readoutAlone(SCENE_PLAY_TO_TITLE);
  EXPECT_GT(inPlay, 20);
  EXPECT_EQ(inPlayLast, 0);
  auto [frontEnd, frontEndLast] = readoutAlone(SCENE_SELECT_TO_TITLE);
  EXPECT_EQ(frontEnd, 0);
  EXPECT_EQ(frontEndLast, 0);
}

TEST_F(Shell, EscDuringAFadeEndsTheProgramWithZero) {
  for (int direction : {FADE_OUT, FADE_IN}) {
    std::string err;
    int status = runInChild(
        [&] {
          startKit(KitRunMode::Logic);
          scene = SCENE_TITLE;
          kitTestSetFlipHook([](int flip) {
            if (flip == 5) kitTestSetKey(KEY_ESCAPE, true);
          });
          fade(direction);
          _exit(kitTestFlipCount() == 5 ? 50 : 51);   // the fade returned instead
        },
        &err);
    ASSERT_TRUE(WIFEXITED(status)) << direction;
    EXPECT_EQ(WEXITSTATUS(status), 0) << direction << err;
  }
}

// ---------------------------------------------------------------- dispatch chain

TEST_F(Shell, StartStoryChosenInTheMenuIsLoadedAndPlayedInTheSameIteration) {
  startKit(KitRunMode::Logic);
  playSound(bgmTitle, PLAY_LOOP);
  scene = SCENE_STORY_MENU;
  menuCursor = 1;   // "続きから"
  kitTestSetKey(KEY_ENTER, true);
  const int flipsBefore = kitTestFlipCount();
  runDispatchChain();
  EXPECT_EQ(scene, SCENE_PLAY);
  // One front-end frame, the fade out, the fade in, and the first play frame.
  EXPECT_EQ(kitTestFlipCount() - flipsBefore, 1 + 32 + 32 + 1);
  EXPECT_EQ(sizeX, 3);
  EXPECT_EQ(frameCount, 5);   // 65 sampled frames: the fades and the play frame
  auto played = kitTestPlayedSounds();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.back().sound, bgmGamemain);
  EXPECT_EQ(played.back().playType, PLAY_LOOP);
  EXPECT_EQ(isSoundPlaying(bgmTitle), 0);
}

// Every transition of the loop: where it ends, how many frames it shows in
// that iteration, and which music it starts.
TEST_F(Shell, TransitionsEndInTheirScenesWithTheirMusic) {
  startKit(KitRunMode::Logic);
  writeCustomStage(dir_ + "/mine.pomst");
  ASSERT_EQ(stageLoad(0, LOAD_STORY), 0);
  struct Case {
    int32_t from;
    const char* dialog;   // nullptr: cancel (only for the custom-stage scenes)
    int32_t to;
    int flips;
    int32_t music;        // the last sound started, -2 for none
  };
  const std::string custom = dir_ + "/mine.pomst";
  const Case cases[] = {
      {SCENE_TO_STAGE_SELECT, nullptr, SCENE_STAGE_SELECT, 65, -2},
      {SCENE_START_STORY, nullptr, SCENE_PLAY, 65, bgmGamemain},
      {SCENE_OPEN_CUSTOM, nullptr, SCENE_MAIN_MENU, 64, bgmTitle},
      {SCENE_OPEN_CUSTOM, custom.c_str(), SCENE_PLAY, 65, bgmGamemain},
      {SCENE_OPEN_NEXT_CUSTOM, nullptr, SCENE_MAIN_MENU, 64, bgmTitle},
      {SCENE_OPEN_NEXT_CUSTOM, custom.c_str(), SCENE_PLAY, 65, bgmGamemain},
      {SCENE_RETRY_CUSTOM, nullptr, SCENE_PLAY, 65, bgmGamemain},
      {SCENE_START_SELECTED, nullptr, SCENE_PLAY, 65, bgmGamemain},
      {SCENE_SELECT_TO_TITLE, nullptr, SCENE_TITLE, 64, bgmTitle},
      {SCENE_PLAY_TO_TITLE, nullptr, SCENE_TITLE, 64, bgmTitle},
      {SCENE_RELOAD_STORY, nullptr, SCENE_PLAY, 64, bgmGamemain},   // play comes earlier in the chain
      {SCENE_START_CREDITS, nullptr, SCENE_CREDITS, 65, bgmStaffcredit},
      {SCENE_RETRY_SELECTED, nullptr, SCENE_PLAY, 64, bgmGamemain},
      {SCENE_BACK_TO_SELECT, nullptr, SCENE_STAGE_SELECT, 64, bgmTitle},
      {SCENE_CREDITS_DONE, nullptr, SCENE_TITLE, 32, bgmTitle},
  };
  for (const Case& c : cases) {
    if (c.from == SCENE_OPEN_CUSTOM || c.from == SCENE_OPEN_NEXT_CUSTOM)
      kitTestQueueFileDialogAnswer(c.dialog);
    kitTestClearPlayedSounds();
    scene = c.from;
    const int flips = kitTestFlipCount();
    runDispatchChain();
    EXPECT_EQ(scene, c.to) << c.from;
    EXPECT_EQ(kitTestFlipCount() - flips, c.flips) << c.from;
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
      EXPECT_EQ(kitTestSoundVolume(bgmStaffcredit), 200);
      EXPECT_EQ(creditVolume, 200);
      EXPECT_EQ(creditScroll, 599.5f);   // its first frame ran in the same iteration
    }
  }
}

TEST_F(Shell, RetryKeepsTheCloudsWhileAStartFromTheMenuScattersNewOnes) {
  startKit(KitRunMode::Logic);
  seedRand(7);
  scene = SCENE_START_STORY;
  runDispatchChain();
  const CloudTable first = cloudTable;
  scene = SCENE_RELOAD_STORY;
  runDispatchChain();
  EXPECT_EQ(std::memcmp(&first, &cloudTable, sizeof first), 0);
  scene = SCENE_START_STORY;
  runDispatchChain();
  EXPECT_NE(std::memcmp(&first, &cloudTable, sizeof first), 0);
}

// ---------------------------------------------------------------- a whole run

TEST_F(Shell, RunStartsAtTheTitleTogglesTheReadoutAndEndsOnEsc) {
  kitTestSetRunMode(KitRunMode::Logic);
  kitTestUseVirtualClock(true);
  kitTestSetProgramFolder(dir_.c_str());
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
  int titleFlip = 0;
  std::vector<int> visible;
  kitTestSetFlipHook([&](int flip) {
    // The title's first frame: the letters are seeded just before it.
    if (titleFlip == 0 && titleLetter[0].gravity != 0.0f) titleFlip = flip;
    if (titleFlip == 0) return;
    const int k = flip - titleFlip;   // 0 .. 31 fade-in, then one per iteration
    if (k == 40) kitTestSetKey(KEY_F, true);
    if (k == 45) kitTestSetKey(KEY_F, false);
    if (k == 50) kitTestSetKey(KEY_F, true);
    if (k == 51) kitTestSetKey(KEY_F, false);
    if (k >= 32) visible.push_back(fpsVisible);
    if (k == 60) kitTestSetKey(KEY_ESCAPE, true);
  });
  EXPECT_EQ(runGame(), 0);

  ASSERT_GT(titleFlip, 0);
  EXPECT_EQ(fullScreen, 0);
  auto boxes = kitTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].question);
  EXPECT_EQ(boxes[0].text, "フルスクリーンモードにしますか？");
  EXPECT_EQ(boxes[0].caption, "ポムポロ ver.1.01");
  EXPECT_EQ(scene, SCENE_TITLE);
  // F held for five frames toggles once; the next press toggles back.
  ASSERT_EQ(visible.size(), 29u);
  for (size_t i = 0; i < visible.size(); ++i) {
    const int k = int(i) + 32;
    EXPECT_EQ(visible[i], (k > 40 && k <= 50) ? 1 : 0) << k;
  }
  auto played = kitTestPlayedSounds();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.front().sound, bgmTitle);
  EXPECT_EQ(played.front().playType, PLAY_LOOP);
  // Nothing is written at start-up or at the end.
  for (const char* f : {"save1.dat", "save2.dat", "save3.dat"}) EXPECT_FALSE(fs::exists(f)) << f;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(slotName[k][0], 0);
    EXPECT_EQ(slotProgress[k], 0);
    EXPECT_EQ(slotCakes[k], 0);
  }
}

}  // namespace
