// The options screen, the how-to-play page and the stage map drawn with the
// game's Data.bin and written as PNGs (build/tests/shots) to be looked at;
// the map's columns are checked against the cells of a few story stages and
// its glass against its walls, the pages' panels are opaque, a page on the
// pause screen is the page of the main menu, and the how-to-play page's
// columns keep apart.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_internal.h"
#include "assets/catalogue.h"
#include "assets/lang.h"
#include "game/game.h"
#include "menu/menu.h"
#include "stage/cells.h"
#include "stage/clouds.h"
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
  // Pixels that differ between two pictures inside a page's panel.
  static int differingIn(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const PageRect& r) {
    int n = 0;
    for (int y = r.y1; y < r.y2; ++y)
      for (int x = r.x1; x < r.x2; ++x) {
        const size_t at = (static_cast<size_t>(y) * SCREEN_W + x) * 4;
        if (a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2]) ++n;
      }
    return n;
  }
  // Pixels in the box that are not the pages' panel colour.
  static int notPanel(const std::vector<uint8_t>& rgba, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) {
        int r, g, b;
        pixel(rgba, x, y, &r, &g, &b);
        if (r != 14 || g != 18 || b != 36) ++n;
      }
    return n;
  }
  // Each of the nine things of the how-to-play page has a picture: its
  // square in the pictures' column is far from the bare panel.
  static void expectEveryThingsPicture(const std::vector<uint8_t>& rgba) {
    const HowToPlayLayout l = howToPlayLayout(S);
    for (int row = 0; row < HowToPlayLayout::ROWS; ++row) {
      const int y = HowToPlayLayout::ROW_TOP + HowToPlayLayout::ROW_STEP * row;
      EXPECT_GT(notPanel(rgba, l.pictureX - 20, y - 4, l.pictureX + 20, y + 34), 200) << "row " << row;
    }
  }
  // A story stage played through its intro, paused, and the page opened
  // with its key, as the game steps it; the whole frame drawn as the game
  // draws it.
  std::vector<uint8_t> pageOnThePauseScreen(int stage, Action key, int32_t overlay, const char* name) {
    GameState& g = testGame();
    W.started = W.paused = W.missState = W.stageCleared = W.timeUp = 0;
    W.introFrames = W.titleAlpha = W.cakesEaten = 0;
    EXPECT_EQ(loadStoryStage(W, stage, SOURCE_STORY), STAGE_READ_OK);
    seedRand(5u);
    scatterClouds(W);
    S.scene = SCENE_PLAY;
    S.options = OptionsState{};
    kitTestSetDrawingEnabled(false);
    Input none{};
    for (int i = 0; i < 400; ++i) stepPlayWithOverlays(g, none);
    EXPECT_EQ(W.started, 1);
    EXPECT_EQ(W.missState, MISS_NONE);
    for (Action a : {ACTION_PAUSE, key}) {
      Input held{};
      held.held[a] = 1;
      stepPlayWithOverlays(g, held);
      stepPlayWithOverlays(g, none);
    }
    kitTestSetDrawingEnabled(true);
    clearRequests(S.requests);
    EXPECT_EQ(W.paused, 1);
    EXPECT_EQ(S.options.overlay, overlay);
    g.picture.kind = PICTURE_PLAY;
    drawFrame(g, 0.0f);
    return shot(name);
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
  const int cakeX = howToPlayLayout(S).pictureX;
  for (int y = HowToPlayLayout::ROW_TOP; y < HowToPlayLayout::ROW_TOP + 38; ++y)
    for (int x = cakeX - 20; x < cakeX + 20; ++x) {
      pixel(help, x, y, &r, &g, &b);
      if (r > 120) ++lit;
    }
  EXPECT_GT(lit, 20);
}

// A saved 2x on a desktop with no room for it shows as the fit the window
// took, in both languages; with no desktop to fit it shows as saved.
TEST_F(OptionsRender, TheWindowSizeRowShowsTheSizeTheWindowTook) {
  auto draw = [&](int32_t scale, int roomW, int roomH, const std::string& name) {
    S.scene = SCENE_OPTIONS;
    S.options = OptionsState{};
    S.options.row = 3;
    S.options.roomW = roomW;
    S.options.roomH = roomH;
    S.settings.windowScale = scale;
    clearDrawScreen();
    drawFrontEnd(S, SCENE_OPTIONS);
    return shot(name.c_str());
  };
  for (const char* lang : {"ja", "en"}) {
    ASSERT_TRUE(setLanguage(lang));
    const std::string l = lang;
    const auto saved2x = draw(SCALE_2X, 1008, 720, "options_scale_2x_on_1024x768_" + l + ".png");
    const auto fit = draw(SCALE_FIT, 1008, 720, "options_scale_fit_on_1024x768_" + l + ".png");
    const auto anywhere = draw(SCALE_2X, 0, 0, "options_scale_2x_" + l + ".png");
    EXPECT_EQ(differingIn(saved2x, fit, OPTIONS_PANEL), 0) << lang;
    EXPECT_GT(differingIn(saved2x, anywhere, OPTIONS_PANEL), 100) << lang;
  }
  ASSERT_TRUE(setLanguage("ja"));
  S.settings.windowScale = SCALE_1X;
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
  // The pause screen's keys and the stage map, to be looked at.
  ASSERT_EQ(loadStoryStage(W, 4, SOURCE_STORY), STAGE_READ_OK);
  PlayPicture pause{};
  pause.pauseShown = 1;
  clearDrawScreen();
  drawHud(W, S, pause);
  shot("english_pause.png");
  clearDrawScreen();
  drawStageMap(W);
  shot("english_map.png");
  ASSERT_TRUE(setLanguage("ja"));
  EXPECT_EQ(getStringWidth("ゲームスタート", assets.fontMedium) == getStringWidth("Start game", assets.fontMedium),
            false);
}

TEST_F(OptionsRender, TheMapShowsTheCellsOfStoryStages) {
  for (int stage : {0, 4, 12, 24}) {
    ASSERT_EQ(loadStoryStage(W, stage, SOURCE_STORY), STAGE_READ_OK);
    W.started = 1;
    W.paused = 1;
    clearDrawScreen();
    drawStageMap(W);
    const std::string name = "map_stage" + std::to_string(stage + 1) + ".png";
    const auto rgba = shot(name.c_str());
    // Every column's corner has the colour of what the cells say it is.
    const StageMapLayout l = stageMapLayout(W);
    EXPECT_GE(l.left, STAGE_MAP_PANEL.x1);
    EXPECT_LE(l.left + l.sizeX * l.cell, STAGE_MAP_PANEL.x2);
    EXPECT_GE(l.top, STAGE_MAP_PANEL.y1 + 40);
    const StageMapPlace me = playerCell(W);
    int checked = 0, wrong = 0;
    for (int z = 1; z <= l.sizeZ; ++z)
      for (int x = 1; x <= l.sizeX; ++x) {
        // Columns under a dot or the arrow are left out: look at a corner.
        const int px = l.left + (l.sizeX - x) * l.cell, py = l.top + (l.sizeZ - z) * l.cell;
        int r, g, b;
        pixel(rgba, px, py, &r, &g, &b);
        const uint8_t k = mapColumn(W, x, z, me.y);
        const bool ok = k == MAP_FLOOR  ? (r == 120 && g == 190 && b == 110)
                        : k == MAP_WALL  ? (r == 150 && g == 120 && b == 90)
                        : k == MAP_GLASS ? (b > 200 && b > r)   // the pane or its rim
                                         : (r < 20 && g < 20 && b < 30);
        ++checked;
        if (!ok) ++wrong;
      }
    EXPECT_GT(checked, 0);
    // A dot of a neighbour's object may reach over a corner now and then.
    EXPECT_LE(wrong, checked / 50) << name;
  }
}

// Glass in the player's layer is drawn as glass: a square that is neither a
// wall's nor a floor's, light and blue with a glint across it.
TEST_F(OptionsRender, TheMapDrawsGlassAsGlassNotAsAWall) {
  constexpr int SX = 7, SY = 3, SZ = 5;
  std::vector<uint8_t> cells(SX * SY * SZ, CELL_EMPTY);
  auto put = [&](int x, int y, int z, uint8_t code) { cells[viewtest::mapCell(x, y, z, SX, SZ)] = code; };
  for (int z = 1; z <= SZ; ++z)
    for (int x = 1; x <= SX; ++x) put(x, 1, z, CELL_BLOCK);
  put(4, 2, 1, CELL_START);
  put(2, 2, 4, CELL_BLOCK);
  put(6, 2, 4, CELL_GLASS);
  viewtest::buildStage(SX, SY, SZ, 60, 0, u"ガラス", cells);
  W.started = 1;
  W.paused = 1;
  const StageMapPlace me = playerCell(W);
  ASSERT_EQ(mapColumn(W, 2, 4, me.y), MAP_WALL);
  ASSERT_EQ(mapColumn(W, 6, 4, me.y), MAP_GLASS);
  ASSERT_EQ(mapColumn(W, 6, 3, me.y), MAP_FLOOR);
  clearDrawScreen();
  drawStageMap(W);
  const auto rgba = shot("map_glass.png");
  const StageMapLayout l = stageMapLayout(W);
  struct Square {
    int r = 0, g = 0, b = 0, n = 0;
    std::set<uint32_t> colours;
  };
  auto square = [&](int x, int z) {
    Square q;
    const int px = l.left + (l.sizeX - x) * l.cell, py = l.top + (l.sizeZ - z) * l.cell;
    for (int y = py; y < py + l.cell - 1; ++y)
      for (int xx = px; xx < px + l.cell - 1; ++xx) {
        int r, g, b;
        pixel(rgba, xx, y, &r, &g, &b);
        q.r += r;
        q.g += g;
        q.b += b;
        ++q.n;
        q.colours.insert(static_cast<uint32_t>(r << 16 | g << 8 | b));
      }
    return q;
  };
  const Square wall = square(2, 4), glass = square(6, 4), floor = square(6, 3);
  ASSERT_GT(glass.n, 100);
  int differ = 0;
  const int px = l.left + (l.sizeX - 2) * l.cell, gx = l.left + (l.sizeX - 6) * l.cell;
  const int py = l.top + (l.sizeZ - 4) * l.cell;
  for (int y = 0; y < l.cell - 1; ++y)
    for (int x = 0; x < l.cell - 1; ++x) {
      int r1, g1, b1, r2, g2, b2;
      pixel(rgba, px + x, py + y, &r1, &g1, &b1);
      pixel(rgba, gx + x, py + y, &r2, &g2, &b2);
      if (r1 != r2 || g1 != g2 || b1 != b2) ++differ;
    }
  EXPECT_EQ(differ, glass.n);   // no pixel of the glass is a wall's
  EXPECT_EQ(wall.colours.size(), 1u);
  EXPECT_EQ(floor.colours.size(), 1u);
  EXPECT_EQ(glass.colours.count(*floor.colours.begin()), 0u);
  // Light and blue, with more than one shade (the glint).
  EXPECT_GT(glass.b / glass.n, 200);
  EXPECT_GT(glass.b / glass.n, glass.r / glass.n + 60);
  EXPECT_GE(glass.colours.size(), 2u);
}

// What lies under a page never shows through its panel: drawn over black
// and over white, the panel's pixels are the same.
TEST_F(OptionsRender, ThePagesPanelsAreOpaque) {
  ASSERT_EQ(loadStoryStage(W, 1, SOURCE_STORY), STAGE_READ_OK);
  W.started = 1;
  W.paused = 1;
  struct Page {
    const char* name;
    std::function<void()> draw;
    PageRect panel;
  };
  const Page pages[] = {
      {"options", [] { drawOptions(S); }, OPTIONS_PANEL},
      {"how_to_play", [] { drawHowToPlay(S); }, HOW_TO_PLAY_PANEL},
      {"map", [] { drawStageMap(W); },
       PageRect{STAGE_MAP_PANEL.x1, STAGE_MAP_PANEL.y1, STAGE_MAP_PANEL.x2, STAGE_MAP_PANEL.y2}},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.name);
    std::vector<uint8_t> under[2];
    for (int white : {0, 1}) {
      clearDrawScreen();
      if (white) drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(255, 255, 255), 1);
      p.draw();
      under[white] = shot((std::string("panel_") + p.name + (white ? "_white.png" : "_black.png")).c_str());
    }
    EXPECT_EQ(differingIn(under[0], under[1], p.panel), 0);
  }
}

// A page opened on the pause screen looks, inside its panel, exactly as it
// does from the main menu (the map, which only the pause screen opens, as
// it does drawn alone): neither the paused stage's 3D (its depth above all)
// nor the pause screen's texts reach into it. On stages 1 and 2 the stage's
// depth once hid most of the how-to-play page's pictures.
TEST_F(OptionsRender, APageFromThePauseScreenLooksAsFromTheMenu) {
  struct Page {
    const char* name;
    int key;
    int32_t overlay;
    std::function<void()> drawAlone;
    PageRect panel;
  };
  const Page pages[] = {
      {"options", ACTION_OPTIONS, OVERLAY_OPTIONS, [] { drawFrontEnd(S, SCENE_OPTIONS); }, OPTIONS_PANEL},
      {"how_to_play", ACTION_HELP, OVERLAY_HOW_TO_PLAY, [] { drawFrontEnd(S, SCENE_HOW_TO_PLAY); },
       HOW_TO_PLAY_PANEL},
      {"map", ACTION_MAP, OVERLAY_MAP, [] { drawStageMap(W); },
       PageRect{STAGE_MAP_PANEL.x1, STAGE_MAP_PANEL.y1, STAGE_MAP_PANEL.x2, STAGE_MAP_PANEL.y2}},
  };
  struct Case {
    int stage;
    const char* language;
  };
  for (const Case c : {Case{0, "ja"}, Case{1, "ja"}, Case{1, "en"}})
    for (const Page& p : pages) {
      const std::string name = std::string(p.name) + "_stage" + std::to_string(c.stage + 1) + "_" + c.language;
      SCOPED_TRACE(name);
      ASSERT_TRUE(setLanguage(c.language));
      const std::vector<uint8_t> paused = pageOnThePauseScreen(c.stage, static_cast<Action>(p.key), p.overlay,
                                                                ("pause_" + name + ".png").c_str());
      clearDrawScreen();
      p.drawAlone();
      const std::vector<uint8_t> alone = shot(("alone_" + name + ".png").c_str());
      EXPECT_EQ(differingIn(paused, alone, p.panel), 0);
      if (p.overlay == OVERLAY_HOW_TO_PLAY) expectEveryThingsPicture(paused);
    }
  ASSERT_TRUE(setLanguage("ja"));
}

// The how-to-play page's columns never meet, in either language, with the
// gamepad's buttons shown: the controls end left of the pictures, the
// pictures stay in their column and the things' texts end inside the panel.
TEST_F(OptionsRender, TheHowToPlayColumnsDoNotMeet) {
  S.settings.gamepad = 1;
  for (const char* language : {"ja", "en"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(setLanguage(language));
    const HowToPlayLayout l = howToPlayLayout(S);
    EXPECT_LT(l.controlsRight, l.pictureX - HowToPlayLayout::PICTURE_HALF_WIDTH);
    EXPECT_LT(l.pictureX + HowToPlayLayout::PICTURE_HALF_WIDTH, l.textX);
    EXPECT_LE(l.textRight, HOW_TO_PLAY_PANEL.x2 - 4);
    clearDrawScreen();
    drawFrontEnd(S, SCENE_HOW_TO_PLAY);
    const auto rgba = shot((std::string("how_to_play_pad_") + language + ".png").c_str());
    // The strips between the columns, over the rows of the things, hold
    // nothing but the panel.
    const int top = HowToPlayLayout::ROW_TOP,
              bottom = HowToPlayLayout::ROW_TOP + HowToPlayLayout::ROW_STEP * HowToPlayLayout::ROWS - 4;
    const int left = l.controlsRight + 4, right = l.pictureX - HowToPlayLayout::PICTURE_HALF_WIDTH;
    EXPECT_EQ(notPanel(rgba, left, top, right, bottom), 0) << left << ".." << right;
    EXPECT_EQ(notPanel(rgba, l.pictureX + HowToPlayLayout::PICTURE_HALF_WIDTH, top, l.textX - 2, bottom), 0);
  }
  ASSERT_TRUE(setLanguage("ja"));
}

}  // namespace
