// The options screen, the how-to-play page and the stage map drawn with the
// game's Data.bin and written as PNGs (build/tests/shots) to be looked at;
// the map's columns are checked against the cells of a few story stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_internal.h"
#include "assets/catalogue.h"
#include "assets/lang.h"
#include "game/game.h"
#include "menu/menu.h"
#include "stage/stage.h"
#include "test_game_state.h"
#include "view/stage_map.h"
#include "view/view.h"
#include "view/view_support.h"

namespace {

class OptionsRender : public testing::Test {
 protected:
  void SetUp() override {
    viewtest::resetAllState();
    kitTestSetRunMode(KitRunMode::Offscreen);
    ASSERT_EQ(kitInit(), 0);
    ASSERT_EQ(viewtest::loadGameAssets(), "");
    seedTitleLetters(S);
    for (int i = 0; i < 200; ++i) stepFrontEndScreen(S);   // the letters settle
  }
  void TearDown() override { kitEnd(); }
  std::vector<uint8_t> shot(const char* name) {
    screenFlip();
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(kitTestReadPixels(rgba));
    EXPECT_TRUE(kitTestSaveScreenshot((viewtest::shotDir() / name).string().c_str()));
    return rgba;
  }
  static void pixel(const std::vector<uint8_t>& rgba, int x, int y, int* r, int* g, int* b) {
    const size_t at = (static_cast<size_t>(y) * SCREEN_W + x) * 4;
    *r = rgba[at];
    *g = rgba[at + 1];
    *b = rgba[at + 2];
  }
};

TEST_F(OptionsRender, OptionsAndHowToPlayScreens) {
  S.scene = SCENE_OPTIONS;
  S.options = OptionsState{};
  S.options.row = 2;
  clearDrawScreen();
  drawFrontEnd(S, SCENE_OPTIONS);
  const auto options = shot("options.png");
  // The panel darkens the title picture behind the rows.
  int r, g, b;
  pixel(options, 60, 400, &r, &g, &b);
  EXPECT_LT(r + g + b, 200);

  S.options.top = 10;
  S.options.row = 12;
  S.options.waitingKey = 2;
  clearDrawScreen();
  drawFrontEnd(S, SCENE_OPTIONS);
  shot("options_keys.png");

  clearDrawScreen();
  drawFrontEnd(S, SCENE_HOW_TO_PLAY);
  const auto help = shot("how_to_play.png");
  // Something of the cake's model stands left of its line.
  int lit = 0;
  for (int y = 112; y < 150; ++y)
    for (int x = 380; x < 420; ++x) {
      pixel(help, x, y, &r, &g, &b);
      if (r > 120) ++lit;
    }
  EXPECT_GT(lit, 20);
}

TEST_F(OptionsRender, InEnglish) {
  ASSERT_TRUE(setLanguage("en"));
  // What is drawn and measured is the English text.
  EXPECT_EQ(getStringWidth("ゲームスタート", assets.fontMedium), getStringWidth("Start game", assets.fontMedium));
  EXPECT_EQ(getFormatStringWidth(assets.fontSmall, "ステージ : %d", 7), getStringWidth("Stage: 7", assets.fontSmall));
  S.saveSlot = 0;
  for (int32_t scene : {SCENE_MAIN_MENU, SCENE_SLOT_SELECT, SCENE_OPTIONS, SCENE_HOW_TO_PLAY}) {
    S.scene = scene;
    S.menuCursor = 3;
    S.options = OptionsState{};
    clearDrawScreen();
    drawFrontEnd(S, scene);
    shot(("english_" + std::to_string(scene) + ".png").c_str());
  }
  ASSERT_TRUE(setLanguage("ja"));
  EXPECT_EQ(getStringWidth("ゲームスタート", assets.fontMedium) == getStringWidth("Start game", assets.fontMedium),
            false);
}

TEST_F(OptionsRender, TheMapShowsTheCellsOfStoryStages) {
  const uint32_t floorColour = getColor(120, 190, 110), wallColour = getColor(150, 120, 90);
  (void)floorColour;
  (void)wallColour;
  for (int stage : {0, 4, 12, 24}) {
    ASSERT_EQ(loadStoryStage(W, stage, SOURCE_STORY), STAGE_READ_OK);
    W.started = 1;
    W.paused = 1;
    clearDrawScreen();
    drawStageMap(W);
    const std::string name = "map_stage" + std::to_string(stage + 1) + ".png";
    const auto rgba = shot(name.c_str());
    // Every column's centre has the colour of what the cells say it is.
    const int sizeX = W.sizeX, sizeZ = W.sizeZ;
    const int cell = std::max(2, 370 / std::max(sizeX, sizeZ));
    const int left = 400 - sizeX * cell / 2, top = 60 + 46 + (370 - sizeZ * cell) / 2;
    const StageMapPlace me = playerCell(W);
    int checked = 0, wrong = 0;
    for (int z = 1; z <= sizeZ; ++z)
      for (int x = 1; x <= sizeX; ++x) {
        // Columns under a dot or the arrow are left out: look at a corner.
        const int px = left + (sizeX - x) * cell, py = top + (sizeZ - z) * cell;
        int r, g, b;
        pixel(rgba, px, py, &r, &g, &b);
        const uint8_t k = mapColumn(W, x, z, me.y);
        const bool ok = k == MAP_FLOOR ? (r == 120 && g == 190 && b == 110)
                        : k == MAP_WALL ? (r == 150 && g == 120 && b == 90)
                                        : (r < 20 && g < 20 && b < 30);
        ++checked;
        if (!ok) ++wrong;
      }
    EXPECT_GT(checked, 0);
    // A dot of a neighbour's object may reach over a corner now and then.
    EXPECT_LE(wrong, checked / 50) << name;
  }
}

}  // namespace
