// The staff roll: how long the text scrolls at each speed, the 200-frame
// music fade after it, and the end of the roll.
#include <algorithm>

#include "test_game_state.h"
#include "menu/menu.h"
#include "menu/menu_fixture.h"
#include "stage/session.h"

namespace {

// One frame of the staff roll with the keys held now; the y of its first line.
float rollFrame() {
  Input in;
  gatherInput(in);
  const float y = stepCredits(S, in);
  carryOutStepRequests();
  return y;
}

TEST_F(FrontEnd, StaffRollScrollsThenFadesTheMusic) {
  startKit();
  struct Case {
    int key;          // held from the start, -1 for none
    int heldFrames;   // how long it is held
    int fadeStart;    // the frame whose step first lowers the volume
  };
  const Case cases[] = {
      {-1, 0, 4401},
      {KEY_ENTER, 100000, 1101},
      {KEY_Z, 100000, 1101},
      {KEY_ENTER, 100, 4101},   // 2 px a frame for 100 frames, then 0.5 at once
  };
  for (const Case& c : cases) {
    S.scene = SCENE_CREDITS;
    S.creditScroll = 600.0f;
    S.creditVolume = 200;
    setSoundVolume(assets.bgmStaffcredit, 200);
    playSound(assets.bgmStaffcredit, PLAY_LOOP);
    kitTestUseVirtualClock(true);
    int fadeStart = 0, done = 0;
    for (int frame = 1; frame <= 6000 && done == 0; ++frame) {
      if (c.key >= 0) kitTestSetKey(c.key, frame <= c.heldFrames);
      rollFrame();
      if (fadeStart == 0 && S.creditVolume < 200) fadeStart = frame;
      if (S.scene == SCENE_CREDITS_DONE) done = frame;
    }
    kitTestReleaseAllKeys();
    EXPECT_EQ(fadeStart, c.fadeStart) << c.key << "/" << c.heldFrames;
    EXPECT_EQ(done, c.fadeStart + 199) << c.key << "/" << c.heldFrames;   // 200 frames of fade
    EXPECT_EQ(kitTestSoundVolume(assets.bgmStaffcredit), 0);
    EXPECT_EQ(isSoundPlaying(assets.bgmStaffcredit), 0);
    EXPECT_EQ(kitTestTotalSleptMs(), 0);   // the roll never waits inside a frame
  }
}

TEST_F(FrontEnd, StaffRollVolumeStepsDownOneAFrame) {
  startKit();
  S.scene = SCENE_CREDITS;
  S.creditScroll = -1600.0f;   // the next step crosses -1600
  S.creditVolume = 200;
  std::vector<int> volumes;
  for (int i = 0; i < 4; ++i) {
    rollFrame();
    volumes.push_back(kitTestSoundVolume(assets.bgmStaffcredit));
  }
  EXPECT_EQ(volumes, (std::vector<int>{200, 199, 198, 197}));
  EXPECT_EQ(S.scene, SCENE_CREDITS);
}

}  // namespace

namespace {

// Horizontal extent of the white ink in rows y0..y1 of the last frame.
std::pair<int, int> inkSpan(int y0, int y1) {
  std::vector<uint8_t> rgba;
  EXPECT_TRUE(kitTestReadPixels(rgba));
  int left = SCREEN_W, right = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < SCREEN_W; ++x) {
      const uint8_t* p = &rgba[size_t(4 * (y * SCREEN_W + x))];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  return {left, right};
}

// Lines are centred by their width, the signature's leading spaces included,
// so its visible text stands right of the centre; the first line starts at
// the bottom edge.
TEST_F(FrontEnd, StaffRollLinesAreCentredAtTheirRows) {
  startKit(KitRunMode::Offscreen);
  S.scene = SCENE_CREDITS;
  S.creditVolume = 200;
  S.creditScroll = 100.0f;   // line 0 at y 100, line 1 at 180
  clearDrawScreen();
  drawCredits(rollFrame());
  screenFlip();
  for (int y : {100, 180}) {
    auto [left, right] = inkSpan(y, y + 26);
    ASSERT_LT(left, right) << y;
    EXPECT_NEAR((left + right) / 2.0, 400.0, 3.0) << y;
  }
  S.creditScroll = 100.0f - 1520.0f;   // the signature at y 100
  clearDrawScreen();
  drawCredits(rollFrame());
  screenFlip();
  auto [left, right] = inkSpan(100, 126);
  ASSERT_LT(left, right);
  EXPECT_GT(left, 400);
  S.creditScroll = 600.0f;
  clearDrawScreen();
  drawCredits(rollFrame());
  screenFlip();
  EXPECT_EQ(inkSpan(0, SCREEN_H).second, -1);   // nothing on screen yet
  EXPECT_EQ(S.creditScroll, 599.5f);
}

}  // namespace
