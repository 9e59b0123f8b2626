// The front end's step: input blocks in their fixed order (phase 0) and the
// drawing of the current screen (phase 1); the title background with its
// falling letters and the footer; the title and the save-slot screens.
#include <cstdio>
#include <cstring>

#include "assets/catalogue.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/session.h"

TitleLetter titleLetter[10];
int32_t menuCursor = 0;
int32_t noticeTimer = 0;
int32_t slotUnnamed[3] = {0, 0, 0};
int32_t nameInputHandle = -1;

const char* const FOOTER_CREDIT = "©2026 ポムポロ開発チーム";

namespace {

// Where each letter sits in texTitlemoji, and where it lands on the screen.
constexpr int LETTER_X[10] = {0, 90, 165, 245, 325, 400, 480, 555, 635, 710};
constexpr int LETTER_W[10] = {90, 75, 80, 80, 75, 80, 75, 80, 75, 90};
constexpr int LETTER_H = 100;

bool isStageSelectScene(int32_t s) {
  return s == SCENE_STAGE_SELECT || s == SCENE_START_SELECTED || s == SCENE_SELECT_TO_TITLE;
}

void titleInput() {
  if (scene != SCENE_TITLE) return;
  int enter = keyHeld(KEY_ENTER);
  if (keyEdge(KEY_ENTER, pauseLatch)) {
    scene = SCENE_SLOT_SELECT;
    menuCursor = 0;
    playSound(sndSelect2, PLAY_BACK);
    for (int k = 0; k < 3; ++k) {
      saveSlotFile(SAVE_READ, k);
      if (saveSlotStatus(k) == SLOT_IN_USE && slotName[k][0] == 0) slotUnnamed[k] = 1;
    }
  }
  pauseLatch = enter;
}

void slotSelectInput() {
  if (scene != SCENE_SLOT_SELECT) return;
  int up = keyHeld(KEY_UP);
  if (keyEdge(KEY_UP, slotUpLatch)) {
    saveSlot -= 1;
    playSound(sndSelect1, PLAY_BACK);
  }
  slotUpLatch = up;
  int down = keyHeld(KEY_DOWN);
  if (keyEdge(KEY_DOWN, slotDownLatch)) {
    saveSlot += 1;
    playSound(sndSelect1, PLAY_BACK);
  }
  slotDownLatch = down;
  if (saveSlot < 0) saveSlot = 0;
  if (saveSlot > 2) saveSlot = 2;

  int enter = keyHeld(KEY_ENTER);
  if (keyEdge(KEY_ENTER, pauseLatch)) {
    playSound(sndSelect2, PLAY_BACK);
    int32_t missing = saveFileMissing(saveSlot);
    if (missing == 1) {
      nameInputHandle = makeKeyInput(10, 0, 0, 0, 0);
      setActiveKeyInput(nameInputHandle);
      setKeyInputCursorBlink(1);
      scene = SCENE_NAME_ENTRY;
      menuCursor = 0;
    } else if (missing == -1) {
      scene = SCENE_MAIN_MENU;
      menuCursor = 0;
    }
  }
  pauseLatch = enter;
}

uint32_t warning() { return getColor(255, 96, 96); }

// A slot whose file could not be used says so in place of its figures.
bool drawSlotTrouble(int k, int r) {
  char line[96];
  const int32_t status = saveSlotStatus(k);
  if (status == SLOT_DAMAGED) {
    drawString(320, r, "データが壊れています", warning(), fontSmall);
    if (const char* kept = saveBackupName(k))
      std::snprintf(line, sizeof line, "%s に控えました。Enterキーで作り直せます", kept);
    else
      std::snprintf(line, sizeof line, "%s は控えを作れないので、そのままにしてあります", saveFileName(k));
  } else if (status == SLOT_UNREADABLE) {
    drawString(320, r, "読み込めません", warning(), fontSmall);
    std::snprintf(line, sizeof line, "%s を開けないので、このデータは使えません", saveFileName(k));
  } else {
    return false;
  }
  drawString(30, r + 30, line, white(), fontSmall);
  return true;
}

void drawTitleScreen() { drawCentred(480, "Enterキーでスタート!!", fontMedium, white()); }

void drawSlotSelect() {
  drawCentred(100, "セーブデータ選択", fontLarge, white());
  if (saveFolderTaken()) {
    // A dark band keeps the notice readable over the title lettering.
    setDrawBlendMode(BLEND_ALPHA, 224);
    drawBox(0, 62, SCREEN_W, 96, getColor(0, 0, 0), 1);
    setDrawBlendMode(BLEND_NONE, 0);
    drawCentred(66, "ほかのポムポロが動いているので、セーブはしません", fontSmall, warning());
  }
  drawCentred(450, "カーソル上下キーで項目選択", fontSmall, white());
  drawCentred(480, "Enterキーで決定", fontSmall, white());
  drawCentred(510, "Escキーで終了", fontSmall, white());
  for (int k = 0; k < 3; ++k) {
    int top = 160 + 100 * k;
    if (k == saveSlot) {
      setDrawBlendMode(BLEND_ADD, 80);
      drawBox(20, top, 780, top + 80, getColor(0, 255, 0), 1);
    } else {
      setDrawBlendMode(BLEND_ALPHA, 224);
      drawBox(20, top, 780, top + 80, getColor(0, 0, 0), 1);
    }
  }
  setDrawBlendMode(BLEND_NONE, 0);
  static const char* const slotLabel[3] = {"セーブデータ 1", "セーブデータ 2", "セーブデータ 3"};
  for (int k = 0; k < 3; ++k) {
    int r = 170 + 100 * k;
    drawString(30, r, slotLabel[k], white(), fontSmall);
    if (drawSlotTrouble(k, r)) continue;
    float rate = static_cast<float>(slotProgress[k]) / 25.0f * 100.0f;
    drawFormatString(30, r + 30, white(), fontSmall, "クリア率 %0.2f%%", static_cast<double>(rate));
    if (slotUnnamed[k] == 1) drawString(320, r, "名無しさん", white(), fontSmall);
    if (slotName[k][0] != 0) {
      char name[SLOT_NAME_UNITS * 3 + 1];
      utf16ToUtf8(slotName[k], SLOT_NAME_UNITS, name, sizeof name);
      drawString(320, r, name, white(), fontSmall);
    }
    drawFormatString(320, r + 30, white(), fontSmall, "ケーキを食べた数 : %d", slotCakes[k]);
  }
}

}  // namespace

uint32_t white() { return getColor(255, 255, 255); }
uint32_t highlight() { return getColor(63, 191, 255); }

void drawCentred(int y, const char* text, int font, uint32_t color) {
  drawString(400 - getStringWidth(text, font) / 2, y, text, color, font);
}

bool keyEdge(int key, int32_t latch) { return keyHeld(key) != 0 && latch == 0; }

void drawTitleBackground(bool moveLetters) {
  drawExtendGraph(0, 0, SCREEN_W, SCREEN_H, texTitle, 0);
  if (!moveLetters) return;
  for (int i = 0; i < 10; ++i) {
    TitleLetter& l = titleLetter[i];
    l.vy += l.gravity;
    l.x += l.vx;
    l.y += l.vy;
    if (l.y > 0) {
      l.y = 0;
      l.vy = static_cast<float>(l.vy * -1 * 0.9);
    }
    drawRectGraphF(l.x, l.y, LETTER_X[i], 0, LETTER_W[i], LETTER_H, texTitlemoji, 1);
  }
}

void drawFooterAt(int creditY) {
  drawCentred(creditY, FOOTER_CREDIT, fontLarge, white());
  drawString(656, 96, "ver.1.01", white(), fontSmall);
}

void seedTitleLetters() {
  for (int k = 0; k < 10; ++k)
    titleLetter[k] = TitleLetter{static_cast<float>(LETTER_X[k]), 20.0f * k - 200.0f, 0.0f, 0.0f, 0.8f};
}

void runFrontEnd(int32_t phase) {
  if (phase == 0) {
    titleInput();
    slotSelectInput();
    nameEntryInput();
    mainMenuInput();
    storyMenuInput();
    restartConfirmInput();
    stageSelectInput();
  } else if (phase == 1) {
    bool stageSelect = isStageSelectScene(scene);
    if (!stageSelect) drawTitleBackground(true);
    switch (scene) {
      case SCENE_TITLE: drawTitleScreen(); break;
      case SCENE_SLOT_SELECT: drawSlotSelect(); break;
      case SCENE_MAIN_MENU: drawMainMenu(); break;
      case SCENE_STORY_MENU: drawStoryMenu(); break;
      case SCENE_RESTART_CONFIRM: drawRestartConfirm(); break;
      case SCENE_SELECT_LOCKED: drawSelectLocked(); break;
      case SCENE_STAGE_SELECT: case SCENE_START_SELECTED: case SCENE_SELECT_TO_TITLE:
        drawStageSelect();
        break;
      default: break;
    }
    if (!stageSelect) drawFooterAt(544);
  }
}

void resetMenuState() {
  std::memset(titleLetter, 0, sizeof titleLetter);
  menuCursor = 0;
  noticeTimer = 0;
  for (int k = 0; k < 3; ++k) slotUnnamed[k] = 0;
  nameInputHandle = -1;
  creditScroll = 0.0f;
  creditVolume = 0;
}
