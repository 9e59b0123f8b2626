// The front end's step: the input of every screen in its fixed order, what
// drawing a screen does to the state (the falling title letters), and the drawing of the current screen: the title picture
// with its letters and footer, the title and the save-slot screens.
#include <cstdio>
#include <cstring>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "save/save.h"

const char* const FOOTER_CREDIT = "©2026 ポムポロ開発チーム";

namespace {

// Where each letter sits in texTitlemoji, and where it lands on the screen.
constexpr int LETTER_X[10] = {0, 90, 165, 245, 325, 400, 480, 555, 635, 710};
constexpr int LETTER_W[10] = {90, 75, 80, 80, 75, 80, 75, 80, 75, 90};
constexpr int LETTER_H = 100;

bool isStageSelectScene(int32_t scene) {
  return scene == SCENE_STAGE_SELECT || scene == SCENE_START_SELECTED || scene == SCENE_SELECT_TO_TITLE;
}

// Enter reads the slots again; a good slot read with an empty name is shown
// as unnamed from then on.
void titleInput(Session& s, const Input& in) {
  if (s.scene != SCENE_TITLE) return;
  const int enter = in[ACTION_CONFIRM] ? 1 : 0;
  if (actionEdge(in, ACTION_CONFIRM, s.pauseLatch)) {
    s.scene = SCENE_SLOT_SELECT;
    s.menuCursor = 0;
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    for (int k = 0; k < 3; ++k) {
      saveSlotFile(s, SAVE_READ, k);
      if (saveSlotStatus(s, k) == SLOT_IN_USE && s.slotName[k][0] == 0) s.slotUnnamed[k] = 1;
    }
  }
  s.pauseLatch = enter;
}

void slotSelectInput(Session& s, const Input& in) {
  if (s.scene != SCENE_SLOT_SELECT) return;
  const int up = in[ACTION_MENU_UP] ? 1 : 0;
  if (actionEdge(in, ACTION_MENU_UP, s.slotUpLatch)) {
    s.saveSlot -= 1;
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  s.slotUpLatch = up;
  const int down = in[ACTION_MENU_DOWN] ? 1 : 0;
  if (actionEdge(in, ACTION_MENU_DOWN, s.slotDownLatch)) {
    s.saveSlot += 1;
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  s.slotDownLatch = down;
  if (s.saveSlot < 0) s.saveSlot = 0;
  if (s.saveSlot > 2) s.saveSlot = 2;

  const int enter = in[ACTION_CONFIRM] ? 1 : 0;
  if (actionEdge(in, ACTION_CONFIRM, s.pauseLatch)) {
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    const int32_t missing = saveFileMissing(s, s.saveSlot);
    if (missing == 1) {
      s.nameInputHandle = makeKeyInput(10, 0, 0, 0, 0);
      setActiveKeyInput(s.nameInputHandle);
      setKeyInputCursorBlink(1);
      s.scene = SCENE_NAME_ENTRY;
      s.menuCursor = 0;
    } else if (missing == -1) {
      s.scene = SCENE_MAIN_MENU;
      s.menuCursor = 0;
    }
  }
  s.pauseLatch = enter;
}

uint32_t warning() { return getColor(255, 96, 96); }

// A slot whose file could not be used says so in place of its figures (the
// lines with a file's name are filled in after they are translated).
bool drawSlotTrouble(const Session& s, int k, int r) {
  char line[96];
  const int32_t status = saveSlotStatus(s, k);
  if (status == SLOT_DAMAGED) {
    drawString(320, r, "データが壊れています", warning(), assets.fontSmall);
    if (const char* kept = saveBackupName(s, k))
      std::snprintf(line, sizeof line, tr("%s に控えました。Enterキーで作り直せます"), kept);
    else
      std::snprintf(line, sizeof line, tr("%s は控えを作れないので、そのままにしてあります"), saveFileName(k));
  } else if (status == SLOT_UNREADABLE) {
    drawString(320, r, "読み込めません", warning(), assets.fontSmall);
    std::snprintf(line, sizeof line, tr("%s を開けないので、このデータは使えません"), saveFileName(k));
  } else {
    return false;
  }
  drawString(30, r + 30, line, white(), assets.fontSmall);
  return true;
}

void drawTitleScreen() { drawCentred(480, "Enterキーでスタート!!", assets.fontMedium, white()); }

void drawSlotSelect(const Session& s) {
  drawCentred(100, "セーブデータ選択", assets.fontLarge, white());
  if (saveFolderTaken(s)) {
    // A dark band keeps the notice readable over the title lettering.
    setDrawBlendMode(BLEND_ALPHA, 224);
    drawBox(0, 62, SCREEN_W, 96, getColor(0, 0, 0), 1);
    setDrawBlendMode(BLEND_NONE, 0);
    drawCentred(66, "ほかのポムポロが動いているので、セーブはしません", assets.fontSmall, warning());
  }
  drawCentred(450, "カーソル上下キーで項目選択", assets.fontSmall, white());
  drawCentred(480, "Enterキーで決定", assets.fontSmall, white());
  drawCentred(510, "Escキーで終了", assets.fontSmall, white());
  for (int k = 0; k < 3; ++k) {
    int top = 160 + 100 * k;
    if (k == s.saveSlot) {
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
    drawString(30, r, slotLabel[k], white(), assets.fontSmall);
    if (drawSlotTrouble(s, k, r)) continue;
    // A slot without a file, and without a game begun in it this run (whose
    // file may not have been written), has nothing to show but that it is free.
    if (saveSlotStatus(s, k) == SLOT_EMPTY && s.slotName[k][0] == 0 && s.slotUnnamed[k] == 0 &&
        s.slotProgress[k] == 0 && s.slotCakes[k] == 0) {
      drawString(30, r + 30, "データなし", white(), assets.fontSmall);
      continue;
    }
    float rate = static_cast<float>(s.slotProgress[k]) / 25.0f * 100.0f;
    drawFormatString(30, r + 30, white(), assets.fontSmall, "クリア率 %0.2f%%", static_cast<double>(rate));
    if (s.slotUnnamed[k] == 1) drawString(320, r, "名無しさん", white(), assets.fontSmall);
    if (s.slotName[k][0] != 0) {
      char name[SLOT_NAME_UNITS * 3 + 1];
      utf16ToUtf8(s.slotName[k], SLOT_NAME_UNITS, name, sizeof name);
      drawString(320, r, name, white(), assets.fontSmall);
    }
    drawFormatString(320, r + 30, white(), assets.fontSmall, "ケーキを食べた数 : %d", s.slotCakes[k]);
  }
}

}  // namespace

uint32_t white() { return getColor(255, 255, 255); }
uint32_t highlight() { return getColor(63, 191, 255); }

void drawCentred(int y, const char* text, int font, uint32_t color) {
  drawString(400 - getStringWidth(text, font) / 2, y, text, color, font);
}

void drawPagePanel(const PageRect& r) {
  setDrawBlendMode(BLEND_NONE, 0);
  drawBox(r.x1, r.y1, r.x2, r.y2, getColor(96, 112, 168), 1);
  drawBox(r.x1 + 2, r.y1 + 2, r.x2 - 2, r.y2 - 2, getColor(14, 18, 36), 1);
}

void drawTitleBackground(const Session& s, bool letters) {
  drawExtendGraph(0, 0, SCREEN_W, SCREEN_H, assets.texTitle, 0);
  if (!letters) return;
  for (int i = 0; i < TITLE_LETTERS; ++i) {
    const TitleLetter& l = s.titleLetter[i];
    drawRectGraphF(l.x, l.y, LETTER_X[i], 0, LETTER_W[i], LETTER_H, assets.texTitlemoji, 1);
  }
}

void drawFooterAt(int creditY, bool version) {
  drawCentred(creditY, FOOTER_CREDIT, assets.fontLarge, white());
  if (version) drawString(656, 96, "ver.1.01", white(), assets.fontSmall);
}

void seedTitleLetters(Session& s) {
  for (int k = 0; k < TITLE_LETTERS; ++k)
    s.titleLetter[k] = TitleLetter{static_cast<float>(LETTER_X[k]), 20.0f * k - 200.0f, 0.0f, 0.0f, 0.8f};
}

int32_t stepFrontEnd(Session& s, const Input& in, int32_t from) {
  if (from <= FRONT_END_FROM_TITLE) {
    titleInput(s, in);
    slotSelectInput(s, in);
    // The name entry takes over until its name is confirmed.
    if (s.scene == SCENE_NAME_ENTRY) return FRONT_END_NAME_ENTRY;
  }
  mainMenuInput(s, in);
  storyMenuInput(s, in);
  selectLockedInput(s, in);
  restartConfirmInput(s, in);
  stageSelectInput(s, in);
  optionsInput(s, in);
  howToPlayInput(s, in);
  return FRONT_END_DONE;
}

int32_t stepFrontEndScreen(Session& s) {
  const int32_t screen = s.scene;
  if (!isStageSelectScene(screen)) {
    // The letters fall from above the screen and bounce, keeping 90% of
    // their speed, until they rest with their tops at y 0.
    for (TitleLetter& l : s.titleLetter) {
      l.vy += l.gravity;
      l.x += l.vx;
      l.y += l.vy;
      if (l.y > 0) {
        l.y = 0;
        l.vy = static_cast<float>(l.vy * -1 * 0.9);
      }
    }
  }
  return screen;
}

void drawFrontEnd(const Session& s, int32_t screen) {
  const bool stageSelect = isStageSelectScene(screen);
  if (!stageSelect) drawTitleBackground(s, true);
  switch (screen) {
    case SCENE_TITLE: drawTitleScreen(); break;
    case SCENE_SLOT_SELECT: drawSlotSelect(s); break;
    case SCENE_MAIN_MENU: drawMainMenu(s); break;
    case SCENE_STORY_MENU: drawStoryMenu(s); break;
    case SCENE_RESTART_CONFIRM: drawRestartConfirm(s); break;
    case SCENE_SELECT_LOCKED: drawSelectLocked(); break;
    case SCENE_OPTIONS: drawOptions(s); break;
    case SCENE_HOW_TO_PLAY: drawHowToPlay(s); break;
    case SCENE_STAGE_SELECT: case SCENE_START_SELECTED: case SCENE_SELECT_TO_TITLE:
      drawStageSelect(s);
      break;
    default: break;
  }
  // The version would stand on a page's panel.
  const bool page = screen == SCENE_OPTIONS || screen == SCENE_HOW_TO_PLAY;
  if (!stageSelect) drawFooterAt(544, !page);
}
