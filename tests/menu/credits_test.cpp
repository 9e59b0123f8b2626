// The staff roll: how long the text scrolls at each speed, the 200-frame
// music fade after it, and the end of the roll.
#include "menu/menu.h"
#include "menu/menu_fixture.h"
#include "stage/session.h"

namespace {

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
    scene = SCENE_CREDITS;
    creditScroll = 600.0f;
    creditVolume = 200;
    setSoundVolume(bgmStaffcredit, 200);
    playSound(bgmStaffcredit, PLAY_LOOP);
    kitTestUseVirtualClock(true);
    int fadeStart = 0, done = 0;
    for (int frame = 1; frame <= 6000 && done == 0; ++frame) {
      if (c.key >= 0) kitTestSetKey(c.key, frame <= c.heldFrames);
      runCredits();
      if (fadeStart == 0 && creditVolume < 200) fadeStart = frame;
      if (scene == SCENE_CREDITS_DONE) done = frame;
    }
    kitTestReleaseAllKeys();
    EXPECT_EQ(fadeStart, c.fadeStart) << c.key << "/" << c.heldFrames;
    EXPECT_EQ(done, c.fadeStart + 199) << c.key << "/" << c.heldFrames;   // 200 frames of fade
    EXPECT_EQ(kitTestSoundVolume(bgmStaffcredit), 0);
    EXPECT_EQ(isSoundPlaying(bgmStaffcredit), 0);
    EXPECT_EQ(kitTestTotalSleptMs(), 16);
  }
}

TEST_F(FrontEnd, StaffRollVolumeStepsDownOneAFrame) {
  startKit();
  scene = SCENE_CREDITS;
  creditScroll = -1600.0f;   // the next step crosses -1600
  creditVolume = 200;
  std::vector<int> volumes;
  for (int i = 0; i < 4; ++i) {
    runCredits();
    volumes.push_back(kitTestSoundVolume(bgmStaffcredit));
  }
  EXPECT_EQ(volumes, (std::vector<int>{200, 199, 198, 197}));
  EXPECT_EQ(scene, SCENE_CREDITS);
}

}  // namespace
