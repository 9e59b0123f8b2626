// The 2D layer of a stage in play: the stage number, the cake counter, the
// clock and the key counters with their icons; the stage name sliding in
// during the intro and fading out after it; the pause screen; the result
// screens with the keys they offer.
#include <cstdio>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "platform/kit.h"
#include "view/view.h"

namespace {

constexpr int ICON_SIZE = 50;
constexpr int ICON_STAGE = 0, ICON_CAKE = 50, ICON_CLOCK = 100, ICON_KEY1 = 150;
constexpr int LAST_STORY_STAGE = 25;

uint32_t white() { return getColor(255, 255, 255); }

void drawFullScreen(int graph) { drawExtendGraph(0, 0, SCREEN_W, SCREEN_H, graph, 1); }

void drawStageName(const World& w, int x) {
  char name[sizeof(w.stageName) / sizeof(w.stageName[0]) * 3 + 1];
  utf16ToUtf8(w.stageName, static_cast<int>(sizeof(w.stageName) / sizeof(w.stageName[0])), name,
              static_cast<int>(sizeof(name)));
  drawString(x, 282, name, white(), assets.fontMedium);
}

void drawCounters(const World& w, const Session& s, const PlayPicture& pic) {
  char text[32];
  if (w.playSource == SOURCE_STORY) {
    const int progress = s.slotProgress[s.saveSlot];
    const int number = w.stageCleared == CLEAR_NONE ? progress + 1 : progress;
    if (number >= LAST_STORY_STAGE)
      std::snprintf(text, sizeof(text), "25");
    else
      std::snprintf(text, sizeof(text), "%d", number);
    drawString(70, 10, text, white(), assets.fontLarge);
  } else if (w.playSource == SOURCE_CUSTOM) {
    drawString(70, 10, "USER", white(), assets.fontLarge);
  } else if (w.playSource == SOURCE_SELECT) {
    std::snprintf(text, sizeof(text), "%d", s.selectedStage + 1);
    drawString(70, 10, text, white(), assets.fontLarge);
  }

  std::snprintf(text, sizeof(text), "%d/%d", w.cakesEaten, w.cakeTable.count);
  drawString(360, 10, text, white(), assets.fontLarge);

  // In the last ten seconds the clock blinks: white for the first half of
  // each second, red for the second.
  const int left = pic.clockLeft;
  const uint32_t clockColour = (left < 10 && pic.clockSubFrames >= 30) ? getColor(255, 63, 63) : white();
  std::snprintf(text, sizeof(text), "%02d:%02d", left / 60, left % 60);
  drawString(650, 10, text, clockColour, assets.fontLarge);
}

void drawKeysAndIcons(const World& w) {
  char text[16];
  for (int c = 1; c <= 4; ++c) {
    if (w.keyColourInStage[c - 1] != 1) continue;
    const int dx = 130 * (c - 1);
    drawRectGraphF(static_cast<float>(10 + dx), 540.0f, ICON_KEY1 + ICON_SIZE * (c - 1), 0,
                   ICON_SIZE, ICON_SIZE, assets.texIcon, 1);
    std::snprintf(text, sizeof(text), "%d", w.keyCount[c - 1]);
    drawString(70 + dx, 540, text, white(), assets.fontLarge);
  }
  drawRectGraphF(10.0f, 10.0f, ICON_STAGE, 0, ICON_SIZE, ICON_SIZE, assets.texIcon, 1);
  drawRectGraphF(300.0f, 10.0f, ICON_CAKE, 0, ICON_SIZE, ICON_SIZE, assets.texIcon, 1);
  drawRectGraphF(590.0f, 10.0f, ICON_CLOCK, 0, ICON_SIZE, ICON_SIZE, assets.texIcon, 1);
}

// A key's words on the pause and result screens: the fixed words for the
// default key (and for a key that cannot be rebound), or the same words
// after the key the player bound.
const char* keyLineText(const Session& s, Action a, const char* fixedLine, const char* reboundLine, char* line,
                        size_t size) {
  const int index = bindIndexOf(a);
  if (index < 0) return fixedLine;
  KeyBindings defaults;
  defaultBindings(defaults);
  const int key = s.settings.keys.key[index];
  if (key == defaults.key[index]) return fixedLine;
  const char* name = keyName(key);
  std::snprintf(line, size, tr(reboundLine), name ? name : "?");
  return line;
}

// A key's line, centred.
void drawKeyLine(const Session& s, int y, Action a, const char* fixedLine, const char* reboundLine,
                 int font = assets.fontLarge) {
  char line[96];
  const char* text = keyLineText(s, a, fixedLine, reboundLine, line, sizeof line);
  drawString(400 - getStringWidth(text, font) / 2, y, text, white(), font);
}

// The pause screen's keys: going on and the title in the panel's band (the
// line between them is kept for the retry key), and under them, in one
// smaller row, the pages the pause screen opens.
void drawPauseScreen(const Session& s, bool backToEditor) {
  drawFullScreen(assets.texPause);
  drawKeyLine(s, 392, ACTION_PAUSE, "Tabキー : ポーズ解除", "%sキー : ポーズ解除", assets.fontMedium);
  drawKeyLine(s, 432, ACTION_RETRY, "Rキー : リトライ", "%sキー : リトライ", assets.fontMedium);
  if (backToEditor)
    drawKeyLine(s, 472, ACTION_TITLE, "Tキー : エディタへ戻る", "%sキー : エディタへ戻る", assets.fontMedium);
  else
    drawKeyLine(s, 472, ACTION_TITLE, "Tキー : タイトル画面へ戻る", "%sキー : タイトル画面へ戻る", assets.fontMedium);
  struct Page {
    Action action;
    const char* fixedLine;
    const char* reboundLine;
  };
  static const Page pages[] = {
      {ACTION_OPTIONS, "Oキー : オプション", "%sキー : オプション"},
      {ACTION_HELP, "Hキー : あそびかた", "%sキー : あそびかた"},
      {ACTION_MAP, "Mキー : ステージの地図", "%sキー : ステージの地図"},
  };
  constexpr int GAP = 36;
  char lines[3][96];
  const char* texts[3];
  int width = -GAP;
  for (int i = 0; i < 3; ++i) {
    texts[i] = keyLineText(s, pages[i].action, pages[i].fixedLine, pages[i].reboundLine, lines[i], sizeof lines[i]);
    width += getStringWidth(texts[i], assets.fontSmall) + GAP;
  }
  int x = 400 - width / 2;
  for (const char* text : texts) {
    drawString(x, 540, text, white(), assets.fontSmall);
    x += getStringWidth(text, assets.fontSmall) + GAP;
  }
}

void drawStageNameMoves(const World& w, const PlayPicture& pic) {
  if (pic.nameSliding) drawStageName(w, pic.nameSlideX);
  if (pic.nameFadeAlpha > 0) {
    setDrawBlendMode(BLEND_ALPHA, pic.nameFadeAlpha);
    drawStageName(w, pic.nameFadeX);
  }
  setDrawBlendMode(BLEND_NONE, 0);
}

void drawResult(const Session& s, int32_t result, bool backToEditor) {
  // In a play-test the way to the title leads back to the editor, and says so.
  const char* const toTitle = backToEditor ? "Tキー : エディタへ戻る" : "Tキー : タイトル画面へ戻る";
  const char* const toTitleRebound = backToEditor ? "%sキー : エディタへ戻る" : "%sキー : タイトル画面へ戻る";
  switch (result) {
    case RESULT_GAMEOVER:
    case RESULT_TIMEOUT:
      drawFullScreen(result == RESULT_GAMEOVER ? assets.texGameover : assets.texTimeout);
      drawKeyLine(s, 400, ACTION_RETRY, "Rキー : リトライ", "%sキー : リトライ");
      drawKeyLine(s, 460, ACTION_TITLE, toTitle, toTitleRebound);
      break;
    case RESULT_NEXT_STAGE:
      drawFullScreen(assets.texStageclear);
      drawKeyLine(s, 400, ACTION_NEXT, "Nキー : 次のステージ", "%sキー : 次のステージ");
      drawKeyLine(s, 460, ACTION_TITLE, toTitle, toTitleRebound);
      drawKeyLine(s, 520, ACTION_RETRY, "Rキー : リトライ", "%sキー : リトライ");
      break;
    case RESULT_ALL_CLEAR:
      drawFullScreen(assets.texAllstageclear);
      drawKeyLine(s, 400, ACTION_SELECT, "Sキー : スタッフロール", "%sキー : スタッフロール");
      drawKeyLine(s, 460, ACTION_RETRY, "Rキー : リトライ", "%sキー : リトライ");
      break;
    case RESULT_ANOTHER:
      drawFullScreen(assets.texStageclear);
      if (backToEditor) {
        drawKeyLine(s, 400, ACTION_SELECT, "Sキー : エディタへ戻る", "%sキー : エディタへ戻る");
      } else {
        drawKeyLine(s, 400, ACTION_SELECT, "Sキー : ステージを選択", "%sキー : ステージを選択");
        drawKeyLine(s, 460, ACTION_TITLE, toTitle, toTitleRebound);
      }
      drawKeyLine(s, 520, ACTION_RETRY, "Rキー : リトライ", "%sキー : リトライ");
      break;
    default:
      break;
  }
}

// The save that did not reach the disk: large on the clear screens, small in
// a corner the rest of the time.
void drawSaveNotice(int32_t notice) {
  const uint32_t red = getColor(255, 96, 96);
  if (notice == SAVE_NOTICE_CLEAR) {
    const char* const text = "セーブできませんでした！";
    drawString(400 - getStringWidth(text, assets.fontMedium) / 2, 340, text, red, assets.fontMedium);
  } else if (notice == SAVE_NOTICE_CORNER) {
    const char* const text = "セーブできていません";
    drawString(790 - getStringWidth(text, assets.fontSmall), 566, text, red, assets.fontSmall);
  }
}

}  // namespace

void drawHud(const World& w, const Session& s, const PlayPicture& pic) {
  drawCounters(w, s, pic);
  drawKeysAndIcons(w);
  if (pic.pauseShown) drawPauseScreen(s, pic.backToEditor == 1);
  drawStageNameMoves(w, pic);
  drawResult(s, pic.failure, pic.backToEditor == 1);
  drawResult(s, pic.cleared, pic.backToEditor == 1);
  // A save that did not reach the disk is shown for as long as the slot's
  // last write failed (the next save point tries again): the main loop has
  // carried out the frame's writes before the draw.
  drawSaveNotice(saveWriteFailed(s, s.saveSlot) == 0 ? SAVE_NOTICE_NONE
                 : w.stageCleared != CLEAR_NONE               ? SAVE_NOTICE_CLEAR
                                                     : SAVE_NOTICE_CORNER);
}
