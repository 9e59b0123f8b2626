// The HUD drawn off-screen: texts compared with the same texts drawn
// directly at the places and in the colours they belong, the icons of a
// fixture icon sheet found at their coordinates, the stage name sliding in
// and fading. Each case also leaves its picture as PNG in the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_game_state.h"
#include "assets/catalogue.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/world.h"
#include "game/game.h"
#include "view/view.h"
#include "view/view_support.h"

namespace {

using Image = std::vector<uint8_t>;
using viewtest::Rgb;

struct Box { int x0, y0, x1, y1; };   // x1, y1 exclusive

// Each test starts from reset state, off-screen, with three sizes of one font, the fixture icon
// sheet and a story stage in play with 100 seconds and 5 cakes; HUD pictures are compared with
// references drawn by plain drawString calls.
class HudRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::resetAllState();
    kitTestSetRunMode(KitRunMode::Offscreen);
    ASSERT_EQ(kitInit(), 0);
    assets.fontLarge = createFont("ＭＳ ゴシック", 48, 9, FONT_TYPE_EDGE_AA, 2);
    assets.fontMedium = createFont("ＭＳ ゴシック", 36, 9, FONT_TYPE_EDGE_AA, 2);
    assets.fontSmall = createFont("ＭＳ ゴシック", 24, 9, FONT_TYPE_EDGE_AA, 2);
    ASSERT_NE(assets.fontLarge, -1);
    ASSERT_NE(assets.fontMedium, -1);
    ASSERT_NE(assets.fontSmall, -1);
    const auto dir = viewtest::freshDir("hud-render");
    assets.texIcon = loadGraph(viewtest::writeIconSheet(dir).string().c_str());
    ASSERT_NE(assets.texIcon, -1);
    S.scene = SCENE_PLAY;
    W.started = 1;
    W.timeLeft = 100;
    W.cakeTable.count = 5;
    W.playSource = SOURCE_STORY;
  }
  void TearDown() override { kitEnd(); }

  // Clears, runs draw, flips and reads the pixels back; with a shot name the picture is also saved
  // as PNG under the shot directory.
  static Image render(const std::function<void()>& draw, const char* shot = nullptr) {
    clearDrawScreen();
    draw();
    screenFlip();
    Image img;
    EXPECT_TRUE(kitTestReadPixels(img));
    if (shot) kitTestSaveScreenshot((viewtest::shotDir() / (std::string(shot) + ".png")).string().c_str());
    return img;
  }
  // The play status step of one frame, then its HUD.
  static Image hudFrame(const char* shot = nullptr) {
    return render([] {
      Input in;
      gatherInput(in);
      PlayPicture& pic = testGame().picture.play;
      // The status step runs before drawing and may change the world: in the stage-name test one
      // call lowers titleAlpha from 130 to 125.
      updatePlayStatus(W, S, in, pic);
      drawHud(W, S, pic);
    }, shot);
  }

  static Rgb at(const Image& img, int x, int y) {
    // Pixels are 4 bytes each, rows SCREEN_W wide; the fourth byte is ignored.
    const uint8_t* p = &img[(static_cast<size_t>(y) * SCREEN_W + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // Counts pixels in the box whose RGB differ between the pictures; 0 means the box matches
  // exactly.
  static int differing(const Image& a, const Image& b, Box r) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        const Rgb p = at(a, x, y), q = at(b, x, y);
        n += p.r != q.r || p.g != q.g || p.b != q.b;
      }
    return n;
  }
  static int count(const Image& img, Box r, Rgb c) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        const Rgb p = at(img, x, y);
        n += p.r == c.r && p.g == c.g && p.b == c.b;
      }
    return n;
  }
  // Draws white text centred on x 400, where the overlay and pause lines stand.
  static void centred(int y, const char* text, int font = assets.fontLarge) {
    drawString(400 - getStringWidth(text, font) / 2, y, text, getColor(255, 255, 255), font);
  }
};

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb RED{255, 63, 63};

TEST_F(HudRenderTest, ClockShowsMinutesAndSecondsAndBlinksInTheLastTenSeconds) {
  struct Case { int left; int sub; const char* text; Rgb colour; };
  // Red shows only from sub-frame 30 with 9 seconds or fewer left: 00:09 is white at 29 and red at
  // 30, 00:10 stays white at 45, and 75 seconds reads 01:15.
  const Case cases[] = {
      {75, 0, "01:15", WHITE}, {600, 45, "10:00", WHITE}, {10, 45, "00:10", WHITE},
      {9, 0, "00:09", WHITE},  {9, 29, "00:09", WHITE},   {9, 30, "00:09", RED},
      {9, 59, "00:09", RED},   {1, 0, "00:01", WHITE},    {1, 31, "00:01", RED},
  };
  const Box clock{640, 0, SCREEN_W, 70};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "s, sub-frame " + std::to_string(c.sub));
    W.timeLeft = static_cast<int16_t>(c.left);
    W.timeSubFrames = static_cast<uint8_t>(c.sub);
    W.paused = 1;   // hold the clock where the case puts it
    const Image hud = hudFrame(c.left == 9 && c.sub == 30 ? "hud-clock-red" : nullptr);
    const Image ref = render([&] { drawString(650, 10, c.text, getColor(c.colour.r, c.colour.g, c.colour.b), assets.fontLarge); });
    EXPECT_GT(count(ref, clock, c.colour), 100);   // the lettering is there, in its colour
    // Matching the reference pixel for pixel checks the text, its place and its colour together.
    EXPECT_EQ(differing(hud, ref, clock), 0);
  }
}

TEST_F(HudRenderTest, StageNumberByWhereTheStageCameFrom) {
  struct Case { int32_t source; int progress; int32_t cleared; int selected; const char* text; };
  // In story play the number is progress + 1 until cleared, then progress itself, never above 25:
  // progress 3 gives 4, progress 24 gives 25 uncleared and 24 cleared. Custom stages read USER;
  // selected stages show selected + 1.
  const Case cases[] = {
      {SOURCE_STORY, 3, 0, 0, "4"},     {SOURCE_STORY, 24, 1, 0, "24"},
      {SOURCE_STORY, 24, 0, 0, "25"},   {SOURCE_STORY, 25, 2, 0, "25"},
      {SOURCE_STORY, 25, 0, 0, "25"},   {SOURCE_CUSTOM, 7, 0, 0, "USER"},
      {SOURCE_SELECT, 0, 0, 6, "7"},    {SOURCE_SELECT, 25, 1, 24, "25"},
  };
  const Box number{62, 0, 296, 70};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    W.playSource = c.source;
    S.slotProgress[0] = static_cast<int8_t>(c.progress);
    W.stageCleared = c.cleared;
    S.selectedStage = static_cast<int8_t>(c.selected);
    const Image hud = hudFrame(c.source == SOURCE_CUSTOM ? "hud-user" : nullptr);
    const Image ref = render([&] { drawString(70, 10, c.text, getColor(255, 255, 255), assets.fontLarge); });
    EXPECT_GT(count(ref, number, WHITE), 30);
    EXPECT_EQ(differing(hud, ref, number), 0);
  }
}

TEST_F(HudRenderTest, CountersAndIconsStandAtTheirPlaces) {
  // Two of seven cakes eaten; key colours 1 and 3 are in the stage, with 3 keys and 1 key.
  W.cakesEaten = 2;
  W.cakeTable.count = 7;
  W.keyColourInStage[0] = 1;
  W.keyColourInStage[2] = 1;
  W.keyCount[0] = 3;
  W.keyCount[1] = 8;   // colour 2 is not in the stage: no counter
  W.keyCount[2] = 1;
  const Image hud = hudFrame("hud-counters");
  const Image ref = render([] {
    drawString(360, 10, "2/7", getColor(255, 255, 255), assets.fontLarge);
    drawString(70, 540, "3", getColor(255, 255, 255), assets.fontLarge);
    drawString(330, 540, "1", getColor(255, 255, 255), assets.fontLarge);
  });
  EXPECT_EQ(differing(hud, ref, Box{352, 0, 585, 70}), 0);
  EXPECT_EQ(differing(hud, ref, Box{62, 530, 140, 600}), 0);
  // Around the icon of colour 3 (x 270): only colours 1 and 3 have counters.
  EXPECT_EQ(differing(hud, ref, Box{190, 530, 268, 600}), 0);
  // From x 322 to the right edge the only lettering is colour 3's count; colour 4 gets none.
  EXPECT_EQ(differing(hud, ref, Box{322, 530, 800, 600}), 0);

  struct Icon { int x, y, sheetIndex; bool shown; };
  // Indices 0 to 2 sit along the top; 3 to 6 are key colours 1 to 4 along the bottom, shown only
  // where keyColourInStage is set, here 3 and 5.
  const Icon icons[] = {
      {10, 10, 0, true}, {300, 10, 1, true}, {590, 10, 2, true},
      {10, 540, 3, true}, {140, 540, 4, false}, {270, 540, 5, true}, {400, 540, 6, false},
  };
  for (const Icon& i : icons) {
    SCOPED_TRACE(i.sheetIndex);
    const Rgb c = viewtest::ICON_COLOURS[i.sheetIndex];
    // The body inset by 2 pixels is 36 x 46, and a shown icon fills all 1656 pixels with its
    // fixture colour.
    const Box body{i.x + 2, i.y + 2, i.x + 38, i.y + 48};
    if (i.shown) {
      EXPECT_EQ(count(hud, body, c), 36 * 46);
      // The icon's transparent corner shows what lies beneath (here, black).
      EXPECT_EQ(count(hud, Box{i.x + 42, i.y + 42, i.x + 48, i.y + 48}, Rgb{0, 0, 0}), 36);
    } else {
      EXPECT_EQ(count(hud, body, c), 0);
    }
  }
}

TEST_F(HudRenderTest, StageNameSlidesInThenFades) {
  // The copy includes the u-string's terminating zero.
  const char16_t name[] = u"ケーキ５個食べよう";
  std::copy(std::begin(name), std::end(name), W.stageName);
  const Box band{0, 272, SCREEN_W, 330};
  auto nameAt = [](int x) {
    return [x] { drawString(x, 282, "ケーキ５個食べよう", getColor(255, 255, 255), assets.fontMedium); };
  };

  // Before the start, at intro frame 100, the name stands at x 400 in the medium font.
  W.started = 0;
  W.introCamDist = 500.0f;
  W.introCamYaw = 3.1415927f;
  W.introFrames = 100;
  Image hud = hudFrame("hud-name-sliding");
  Image ref = render(nameAt(400));
  EXPECT_GT(count(ref, band, WHITE), 100);
  EXPECT_EQ(differing(hud, ref, band), 0);

  W.introFrames = 0;   // the first intro frame: just beyond the right edge
  hud = hudFrame();
  EXPECT_EQ(count(hud, band, WHITE), 0);

  // After the start the name stands at x 0, blended at titleAlpha 130: no full white remains, and
  // grey near 130 is counted, with 129 and 131 allowed for rounding.
  W.started = 1;
  W.introFrames = 200;
  W.titleAlpha = 130;
  hud = hudFrame("hud-name-fading");
  ref = render([&] {
    setDrawBlendMode(BLEND_ALPHA, 130);
    nameAt(0)();
    setDrawBlendMode(BLEND_NONE, 0);
  });
  EXPECT_EQ(count(hud, band, WHITE), 0);
  EXPECT_GT(count(hud, band, Rgb{130, 130, 130}) + count(hud, band, Rgb{129, 129, 129}) +
                count(hud, band, Rgb{131, 131, 131}), 100);
  EXPECT_EQ(differing(hud, ref, band), 0);
  // The status step inside hudFrame lowered titleAlpha by 5.
  EXPECT_EQ(W.titleAlpha, 125);
}

TEST_F(HudRenderTest, OverlayTextsAreCentred) {
  // Each case's lines stand centred at y 400, 460 and 520; a null line is left out.
  struct Case { const char* what; std::function<void()> setup; const char* line400; const char* line460; const char* line520; };
  const Case cases[] = {
      {"caught", [] { W.missState = MISS_CAUGHT; }, "Rキー : リトライ", "Tキー : タイトル画面へ戻る", nullptr},
      {"time up", [] { W.timeLeft = 0; }, "Rキー : リトライ", "Tキー : タイトル画面へ戻る", nullptr},
      {"story clear", [] { W.stageCleared = CLEAR_DONE; S.slotProgress[0] = 3; }, "Nキー : 次のステージ", "Tキー : タイトル画面へ戻る", "Rキー : リトライ"},
      {"custom clear", [] { W.stageCleared = CLEAR_DONE; W.playSource = SOURCE_CUSTOM; }, "Sキー : ステージを選択", "Tキー : タイトル画面へ戻る", "Rキー : リトライ"},
      {"all clear", [] { W.stageCleared = CLEAR_ALL_STAGES; S.slotProgress[0] = 25; }, "Sキー : スタッフロール", "Rキー : リトライ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The world is shared across cases, so pause, miss, clear and time state are cleared before
    // each setup.
    W.paused = 0; W.missState = MISS_NONE; W.stageCleared = CLEAR_NONE; W.timeUp = 0; W.timeLeft = 100;
    W.playSource = SOURCE_STORY;
    c.setup();
    const Image hud = hudFrame((std::string("hud-overlay-") + c.what).c_str());
    const Image ref = render([&] {
      centred(400, c.line400);
      if (c.line460) centred(460, c.line460);
      if (c.line520) centred(520, c.line520);
    });
    // The reference must hold lettering near y 400, so the exact comparison is not between two
    // blank bands.
    EXPECT_GT(count(ref, Box{0, 395, SCREEN_W, 455}, WHITE), 100);
    EXPECT_EQ(differing(hud, ref, Box{0, 390, SCREEN_W, 560}), 0);
  }
}

// The pause screen: going on, retry and the title in the panel's band, and
// the three pages' keys in one centred row under them; a rebound key shows
// its own name.
TEST_F(HudRenderTest, PauseScreenListsItsKeysAndThePagesKeys) {
  struct Case {
    const char* what;
    int pauseKey;
    const char* pauseLine;
  };
  const Case cases[] = {
      {"default keys", KEY_TAB, "Tabキー : ポーズ解除"},
      {"pause rebound", KEY_G, "Gキー : ポーズ解除"},
  };
  W.paused = 1;
  // Bindings start from the defaults; only the pause key is rebound, and its line must show that
  // key's name.
  defaultBindings(S.settings.keys);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S.settings.keys.key[bindIndexOf(ACTION_PAUSE)] = c.pauseKey;
    const Image hud = hudFrame((std::string("hud-pause-") + c.what).c_str());
    const char* pages[] = {"Oキー : オプション", "Hキー : あそびかた", "Mキー : ステージの地図"};
    const Image ref = render([&] {
      centred(392, c.pauseLine, assets.fontMedium);
      centred(432, "Rキー : リトライ", assets.fontMedium);
      centred(472, "Tキー : タイトル画面へ戻る", assets.fontMedium);
      int width = 0;
      for (const char* p : pages) width += getStringWidth(p, assets.fontSmall);
      // The three page labels form one row: their widths plus two gaps of 36, centred on 400, each
      // drawn after the previous label and its gap.
      int x = 400 - (width + 2 * 36) / 2;
      for (const char* p : pages) {
        drawString(x, 540, p, getColor(255, 255, 255), assets.fontSmall);
        x += getStringWidth(p, assets.fontSmall) + 36;
      }
    });
    EXPECT_EQ(differing(hud, ref, Box{0, 380, SCREEN_W, SCREEN_H}), 0);
    // Each line has its own band, apart from the next.
    EXPECT_GT(count(hud, Box{0, 392, SCREEN_W, 428}, WHITE), 100);
    EXPECT_GT(count(hud, Box{0, 472, SCREEN_W, 508}, WHITE), 100);
    EXPECT_GT(count(hud, Box{0, 540, SCREEN_W, 566}, WHITE), 100);
    // The band from 510 to 538, between the title line and the page row, stays empty.
    EXPECT_EQ(count(hud, Box{0, 510, SCREEN_W, 538}, WHITE), 0);
  }
  // Back to the default bindings, so the shared session does not keep the rebound key.
  defaultBindings(S.settings.keys);
}

// A save that failed is shown in play and on the result screens, as long as
// the slot's last write failed: the next save that succeeds takes it away.
TEST_F(HudRenderTest, AFailedSaveIsShownUntilASaveSucceeds) {
  const auto dir = viewtest::freshDir("hud-save");
  const auto before = std::filesystem::current_path();
  // Working in a fresh directory makes the save file land there.
  std::filesystem::current_path(dir);
  std::filesystem::create_directory("save1.dat");   // in the way of the save file
  saveSlotFile(S, SAVE_READ, 0);
  saveSlotFile(S, SAVE_WRITE, 0);
  // Reading then writing slot 0 fails because a directory bears the file's name, and the slot
  // records the failure.
  ASSERT_EQ(saveWriteFailed(S, 0), 1);
  const Rgb notice{255, 96, 96};
  const uint32_t red = getColor(notice.r, notice.g, notice.b);
  assets.fontSmall = createFont("ＭＳ ゴシック", 24, 9, FONT_TYPE_EDGE_AA, 2);
  struct Case { int cleared; Box band; std::function<void()> text; };
  // After a clear the notice is centred at y 340 in the medium font; in play it ends at x 790 near
  // the bottom in the small font.
  const Case cases[] = {
      {1, Box{0, 335, SCREEN_W, 385},
       [&] {
         const char* t = "セーブできませんでした！";
         drawString(400 - getStringWidth(t, assets.fontMedium) / 2, 340, t, red, assets.fontMedium);
       }},
      {0, Box{500, 560, SCREEN_W, SCREEN_H},
       [&] {
         const char* t = "セーブできていません";
         drawString(790 - getStringWidth(t, assets.fontSmall), 566, t, red, assets.fontSmall);
       }},
  };
  for (const Case& c : cases) {
    W.stageCleared = c.cleared;
    S.slotProgress[0] = 3;
    const Image hud = hudFrame(c.cleared ? "hud-save-failed-clear" : "hud-save-failed-play");
    const Image ref = render(c.text);
    // Over 50 pixels in the notice colour show the notice is drawn; the exact match checks its
    // place and font.
    EXPECT_GT(count(hud, c.band, notice), 50) << c.cleared;
    EXPECT_EQ(differing(hud, ref, c.band), 0) << c.cleared;
  }
  // With the directory gone the next write succeeds and clears the flag, and neither screen shows
  // the notice.
  std::filesystem::remove("save1.dat");
  saveSlotFile(S, SAVE_READ, 0);
  saveSlotFile(S, SAVE_WRITE, 0);
  EXPECT_EQ(saveWriteFailed(S, 0), 0);
  for (const Case& c : cases) {
    W.stageCleared = c.cleared;
    EXPECT_EQ(count(hudFrame(), c.band, notice), 0) << c.cleared;
  }
  // The working directory is restored for the tests that follow.
  std::filesystem::current_path(before);
}

}  // namespace
