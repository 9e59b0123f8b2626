// The options screen driven as a player would (a key rebound, a key refused,
// a volume turned down, the file written on leaving), the how-to-play page's
// way back, the pause screen's overlays, and the stage map's columns
// against the cells they come from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app_internal.h"
#include "menu/menu.h"
#include "menu/menu_fixture.h"
#include "stage/cells.h"
#include "stage/settings.h"
#include "test_game_state.h"
#include "view/stage_map.h"

namespace {

constexpr int KEY_SPACE = 0x39;
constexpr int KEY_M = 0x32;

class Options : public FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    config_ = dir_ + "/config";
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldConfig_ = old ? old : "";
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    defaultSettings(S.settings);
    S.options = OptionsState{};
  }
  void TearDown() override {
    if (oldConfig_.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    FrontEnd::TearDown();
  }
  // One front-end frame with the keys held now, through the bindings.
  void frame() {
    Input in;
    gatherBoundInput(in, S.settings.keys, 0);
    stepFrontEnd(S, in, FRONT_END_FROM_TITLE);
    carryOutStepRequests();
  }
  void press(int key) {
    kitTestReleaseAllKeys();
    frame();
    kitTestSetKey(key, true);
    frame();
    kitTestReleaseAllKeys();
    frame();
  }
  std::string config_, oldConfig_;
};

TEST_F(Options, AKeyIsReboundAConflictRefusedAndTheFileWrittenOnLeaving) {
  startKit();
  S.scene = SCENE_MAIN_MENU;
  S.menuCursor = 3;
  press(KEY_ENTER);
  ASSERT_EQ(S.scene, SCENE_OPTIONS);
  EXPECT_EQ(S.options.row, 0);

  // The music volume down a step: the music's factor follows at once.
  press(KEY_LEFT);
  EXPECT_EQ(S.settings.musicVolume, 90);
  EXPECT_EQ(kitTestMixerVolume(assets.bgmTitle), (255 * 128 * 90 + 127 * 100) / (255 * 100));

  // Down to the jump key's row, Enter, then Space.
  const int jumpRow = 7 + bindIndexOf(ACTION_JUMP);
  for (int i = 0; i < jumpRow; ++i) press(KEY_DOWN);
  ASSERT_EQ(S.options.row, jumpRow);
  kitTestSetKey(KEY_ENTER, true);
  frame();
  EXPECT_EQ(S.options.waitingKey, 1);
  frame();   // Enter still held: not taken as the new key
  EXPECT_EQ(S.options.waitingKey, 1);
  kitTestReleaseAllKeys();
  frame();
  EXPECT_EQ(S.options.waitingKey, 2);
  kitTestSetKey(KEY_SPACE, true);
  frame();
  EXPECT_EQ(S.options.waitingKey, 0);
  EXPECT_EQ(S.settings.keys.key[bindIndexOf(ACTION_JUMP)], KEY_SPACE);
  kitTestReleaseAllKeys();
  frame();

  // The camera key onto Space too: refused, the camera keeps X.
  press(KEY_DOWN);
  press(KEY_ENTER);
  EXPECT_EQ(S.options.waitingKey, 2);
  press(KEY_SPACE);
  EXPECT_EQ(S.settings.keys.key[bindIndexOf(ACTION_TILT)], KEY_X);
  EXPECT_NE(S.options.notice, 0);
  // Esc takes a wait back.
  press(KEY_ENTER);
  kitTestSetKey(KEY_ESCAPE, true);
  frame();
  EXPECT_EQ(S.options.waitingKey, 3);
  kitTestReleaseAllKeys();
  frame();
  EXPECT_EQ(S.options.waitingKey, 0);
  EXPECT_EQ(S.settings.keys.key[bindIndexOf(ACTION_TILT)], KEY_X);

  // Tab leaves for the main menu on the options row; the file holds it all.
  press(KEY_TAB);
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
  EXPECT_EQ(S.menuCursor, 3);
  Settings back;
  loadSettingsFile(config_ + "/pomporo/settings.ini", back);
  EXPECT_EQ(back.keys.key[bindIndexOf(ACTION_JUMP)], KEY_SPACE);
  EXPECT_EQ(back.musicVolume, 90);

  // The defaults row puts the keys back (and leaving writes them).
  press(KEY_ENTER);
  ASSERT_EQ(S.scene, SCENE_OPTIONS);
  for (int i = 0; i < 7 + BIND_COUNT; ++i) press(KEY_DOWN);
  press(KEY_ENTER);
  EXPECT_EQ(S.settings.keys.key[bindIndexOf(ACTION_JUMP)], KEY_Z);
  press(KEY_DOWN);
  press(KEY_ENTER);   // "戻る"
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
  loadSettingsFile(config_ + "/pomporo/settings.ini", back);
  EXPECT_EQ(back.keys.key[bindIndexOf(ACTION_JUMP)], KEY_Z);
}

// A 1024 x 768 desktop: 2x has no room. A saved 2x stays saved until the
// player changes the size; the row steps over 2x either way.
TEST_F(Options, TheWindowSizeRowOffersOnlySizesThatFitTheDesktop) {
  startKit();
  kitTestSetWindowRoom(1008, 720);
  S.settings.windowScale = SCALE_2X;
  const std::string file = config_ + "/pomporo/settings.ini";
  S.scene = SCENE_MAIN_MENU;
  S.menuCursor = 3;
  press(KEY_ENTER);
  ASSERT_EQ(S.scene, SCENE_OPTIONS);
  EXPECT_EQ(S.options.roomW, 1008);
  EXPECT_EQ(S.options.roomH, 720);
  for (int i = 0; i < 3; ++i) press(KEY_DOWN);
  press(KEY_TAB);
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
  EXPECT_EQ(S.settings.windowScale, SCALE_2X);
  EXPECT_FALSE(std::filesystem::exists(file));   // nothing changed, nothing written

  press(KEY_ENTER);
  for (int i = 0; i < 3; ++i) press(KEY_DOWN);
  int32_t seen[4];
  for (int32_t& v : seen) {
    press(KEY_RIGHT);
    v = S.settings.windowScale;
  }
  EXPECT_EQ(seen[0], SCALE_1X);   // from the fit the window took
  EXPECT_EQ(seen[1], SCALE_FIT);
  EXPECT_EQ(seen[2], SCALE_1X);
  EXPECT_EQ(seen[3], SCALE_FIT);
  press(KEY_LEFT);
  EXPECT_EQ(S.settings.windowScale, SCALE_1X);
  press(KEY_LEFT);
  EXPECT_EQ(S.settings.windowScale, SCALE_FIT);
  press(KEY_TAB);
  Settings back;
  loadSettingsFile(file, back);
  EXPECT_EQ(back.windowScale, SCALE_FIT);
}

TEST_F(Options, HowToPlayGoesBackToItsRow) {
  startKit();
  S.scene = SCENE_MAIN_MENU;
  S.menuCursor = 4;
  press(KEY_ENTER);
  ASSERT_EQ(S.scene, SCENE_HOW_TO_PLAY);
  press(KEY_DOWN);
  EXPECT_EQ(S.scene, SCENE_HOW_TO_PLAY);
  press(KEY_ENTER);
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
  EXPECT_EQ(S.menuCursor, 4);
}

TEST_F(Options, ThePauseScreensOverlaysOpenAndCloseWithoutEndingThePause) {
  startKit();
  GameState& g = testGame();
  W.started = 1;
  W.paused = 1;
  S.scene = SCENE_PLAY;
  auto step = [&]() {
    Input in;
    gatherBoundInput(in, S.settings.keys, 0);
    stepPlayWithOverlays(g, in);
  };
  auto tap = [&](int key) {
    kitTestReleaseAllKeys();
    step();
    kitTestSetKey(key, true);
    step();
    kitTestReleaseAllKeys();
    step();
  };
  tap(KEY_M);
  EXPECT_EQ(S.options.overlay, OVERLAY_MAP);
  EXPECT_EQ(W.paused, 1);
  tap(KEY_TAB);   // closes the map, not the pause
  EXPECT_EQ(S.options.overlay, OVERLAY_NONE);
  EXPECT_EQ(W.paused, 1);
  tap(0x23);      // H: how to play, closed by H again
  EXPECT_EQ(S.options.overlay, OVERLAY_HOW_TO_PLAY);
  tap(0x23);
  EXPECT_EQ(S.options.overlay, OVERLAY_NONE);
  EXPECT_EQ(W.paused, 1);
  tap(0x23);      // and by the back key
  tap(KEY_TAB);
  EXPECT_EQ(S.options.overlay, OVERLAY_NONE);
  EXPECT_EQ(W.paused, 1);
  tap(0x18);      // O: the options
  EXPECT_EQ(S.options.overlay, OVERLAY_OPTIONS);
  tap(KEY_T);     // the title key does nothing under the options
  EXPECT_EQ(S.scene, SCENE_PLAY);
  tap(KEY_TAB);
  EXPECT_EQ(S.options.overlay, OVERLAY_NONE);
  EXPECT_EQ(W.paused, 1);
  tap(KEY_TAB);   // and now the pause ends, as ever
  EXPECT_EQ(W.paused, 0);
  W.started = 0;
}

TEST(StageMap, ColumnsFollowTheCellsOfThePlayersLayerAndTheOneBelow) {
  World& w = W;
  std::memset(w.solidGrid, 0, sizeof w.solidGrid);
  std::memset(w.cellGrid, CELL_EMPTY, sizeof w.cellGrid);
  w.sizeX = 4;
  w.sizeY = 3;
  w.sizeZ = 3;
  for (int x = 1; x <= 4; ++x)
    for (int z = 1; z <= 3; ++z) w.solidGrid[cellIndex(x, 1, z)] = 1;   // a floor in layer 1
  w.solidGrid[cellIndex(2, 1, 2)] = 0;                                  // a hole in it
  w.solidGrid[cellIndex(3, 2, 3)] = 1;                                  // a wall on it
  w.solidGrid[cellIndex(4, 3, 1)] = 1;                                  // a cube higher up
  w.solidGrid[cellIndex(1, 2, 3)] = 1;                                  // a glass cube on it
  w.cellGrid[cellIndex(1, 2, 3)] = CELL_GLASS;
  // Standing on the floor at cell (1, 2, 1): the centre of the cell, a
  // little above the floor's top.
  w.player.posX = -200.0f;
  w.player.posY = 200.0f * 2 - 100.0f + 30.0f;
  w.player.posZ = 200.0f;
  const StageMapPlace me = playerCell(w);
  EXPECT_EQ(me.x, 1);
  EXPECT_EQ(me.y, 2);
  EXPECT_EQ(me.z, 1);
  for (int z = 1; z <= 3; ++z)
    for (int x = 1; x <= 4; ++x) {
      uint8_t expected = MAP_FLOOR;
      if (x == 2 && z == 2) expected = MAP_DROP;
      if (x == 3 && z == 3) expected = MAP_WALL;
      if (x == 1 && z == 3) expected = MAP_GLASS;
      EXPECT_EQ(mapColumn(w, x, z, me.y), expected) << x << "," << z;
    }
  // One layer up, the cube above is a wall and the old walls are floors.
  EXPECT_EQ(mapColumn(w, 4, 1, 3), MAP_WALL);
  EXPECT_EQ(mapColumn(w, 3, 3, 3), MAP_FLOOR);
  EXPECT_EQ(mapColumn(w, 1, 3, 3), MAP_FLOOR);   // glass below is a floor too
  EXPECT_EQ(mapColumn(w, 1, 1, 3), MAP_DROP);
}

}  // namespace
