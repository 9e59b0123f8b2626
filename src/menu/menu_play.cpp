// The play menus (main menu, story menu, restart confirmation, the locked
// notice, which stays until a key is pressed) and the stage select. Every
// Enter shares pauseLatch, Up and Left share jumpLatch, Down and Right share
// cameraLatch, so a key held across a change of screen acts only once.
#include <cstdio>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/session.h"

namespace {

struct MenuScreen {
  int32_t sceneId;
  int rows;
  const char* const* texts;
  const char* cursorFrame;
};

const char* const mainRows[] = {"ゲームスタート", "自作ステージ読み込み", "タイトルへ戻る", "オプション", "あそびかた",
                                "ステージエディタ"};
const char* const storyRows[] = {"最初から", "続きから", "ステージセレクト", "戻る"};
const char* const confirmRows[] = {"いいえ", "はい"};

const MenuScreen mainMenu{SCENE_MAIN_MENU, 6, mainRows, ">　　　　　　　　　　　　<"};
const MenuScreen storyMenu{SCENE_STORY_MENU, 4, storyRows, ">　　　　　　　　　　<"};
const MenuScreen confirmMenu{SCENE_RESTART_CONFIRM, 2, confirmRows, ">　　　　　　　　<"};

int rowY(int row) { return (5 * row + 30) * 8; }

// Cursor moves and Enter; returns the row chosen with Enter, or -1.
int menuInput(Session& s, const Input& in, const MenuScreen& m) {
  const int up = in[ACTION_MENU_UP] ? 1 : 0;
  if (actionEdge(in, ACTION_MENU_UP, s.jumpLatch)) {
    s.menuCursor -= 1;
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  s.jumpLatch = up;
  const int down = in[ACTION_MENU_DOWN] ? 1 : 0;
  if (actionEdge(in, ACTION_MENU_DOWN, s.cameraLatch)) {
    s.menuCursor += 1;
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  s.cameraLatch = down;
  if (s.menuCursor < 0) s.menuCursor = 0;
  if (s.menuCursor > m.rows - 1) s.menuCursor = m.rows - 1;
  int chosen = -1;
  if (actionEdge(in, ACTION_CONFIRM, s.pauseLatch)) {
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    chosen = s.menuCursor;
  }
  return chosen;
}

// `cursorRow` is the highlighted row; the cursor frame is drawn when asked.
void drawMenuRows(const MenuScreen& m, int cursorRow, bool frame) {
  if (frame) drawCentred(rowY(cursorRow), m.cursorFrame, assets.fontMedium, highlight());
  for (int r = 0; r < m.rows; ++r)
    drawCentred(rowY(r), m.texts[r], assets.fontMedium, r == cursorRow ? highlight() : white());
}

}  // namespace

void mainMenuInput(Session& s, const Input& in) {
  if (s.scene != SCENE_MAIN_MENU) return;
  const int enter = in[ACTION_CONFIRM] ? 1 : 0;
  switch (menuInput(s, in, mainMenu)) {
    case 0:
      s.scene = SCENE_STORY_MENU;
      // Once the slot has progress, the story menu opens on "続きから".
      s.menuCursor = s.slotProgress[s.saveSlot] > 0 ? 1 : 0;
      break;
    case 1: s.scene = SCENE_OPEN_CUSTOM; break;
    case 2: s.scene = SCENE_TITLE; break;
    case 3:
      s.scene = SCENE_OPTIONS;
      openOptions(s, in);
      break;
    case 4: s.scene = SCENE_HOW_TO_PLAY; break;
    case 5: s.scene = SCENE_OPEN_EDITOR; break;
    default: break;
  }
  s.pauseLatch = enter;
}

void storyMenuInput(Session& s, const Input& in) {
  if (s.scene != SCENE_STORY_MENU) return;
  const int enter = in[ACTION_CONFIRM] ? 1 : 0;
  switch (menuInput(s, in, storyMenu)) {
    case 0:
      // Starting over asks first when there is progress to lose; "いいえ" is preselected.
      s.scene = s.slotProgress[s.saveSlot] < 1 ? SCENE_START_STORY : SCENE_RESTART_CONFIRM;
      break;
    case 1: s.scene = SCENE_START_STORY; break;
    case 2:
      if (s.slotProgress[s.saveSlot] < 1) {
        s.scene = SCENE_SELECT_LOCKED;
        s.noticeWait = 1;   // the Enter that chose it does not close it
        s.menuCursor = 2;
      } else {
        s.scene = SCENE_TO_STAGE_SELECT;
      }
      break;
    case 3:
      s.scene = SCENE_MAIN_MENU;
      s.menuCursor = 0;
      break;
    default: break;
  }
  s.pauseLatch = enter;
}

void restartConfirmInput(Session& s, const Input& in) {
  if (s.scene != SCENE_RESTART_CONFIRM) return;
  const int enter = in[ACTION_CONFIRM] ? 1 : 0;
  switch (menuInput(s, in, confirmMenu)) {
    case 0:
      s.scene = SCENE_STORY_MENU;
      s.menuCursor = 0;
      break;
    case 1:
      // Only the story progress goes; the name and the cake count stay.
      s.slotProgress[s.saveSlot] = 0;
      request(s.requests, REQUEST_WRITE_SAVE, s.saveSlot, SAVE_WRITE);
      s.scene = SCENE_START_STORY;
      s.menuCursor = 0;
      break;
    default: break;
  }
  s.pauseLatch = enter;
}

int lastSelectableStage(const Session& s) {
  const int cleared = s.slotProgress[s.saveSlot];
  return cleared < 1 ? 0 : cleared > 25 ? 24 : cleared - 1;
}

void stageSelectInput(Session& s, const Input& in) {
  if (s.scene != SCENE_STAGE_SELECT && s.scene != SCENE_START_SELECTED) return;
  const int left = in[ACTION_MENU_LEFT] ? 1 : 0;
  if (actionEdge(in, ACTION_MENU_LEFT, s.jumpLatch)) {
    s.selectedStage = static_cast<int8_t>(s.selectedStage - 1);
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  s.jumpLatch = left;
  const int right = in[ACTION_MENU_RIGHT] ? 1 : 0;
  if (actionEdge(in, ACTION_MENU_RIGHT, s.cameraLatch)) {
    s.selectedStage = static_cast<int8_t>(s.selectedStage + 1);
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  s.cameraLatch = right;
  if (s.selectedStage < 0) s.selectedStage = 0;
  if (s.selectedStage > lastSelectableStage(s)) s.selectedStage = static_cast<int8_t>(lastSelectableStage(s));

  const int enter = in[ACTION_CONFIRM] ? 1 : 0;
  if (actionEdge(in, ACTION_CONFIRM, s.pauseLatch) && s.scene == SCENE_STAGE_SELECT) {
    s.scene = SCENE_START_SELECTED;
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
  }
  s.pauseLatch = enter;
  const int tab = in[ACTION_BACK] ? 1 : 0;
  if (actionEdge(in, ACTION_BACK, s.quitLatch) && s.scene == SCENE_STAGE_SELECT) {
    s.scene = SCENE_SELECT_TO_TITLE;
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
  }
  s.quitLatch = tab;
}

void drawMainMenu(const Session& s) { drawMenuRows(mainMenu, s.menuCursor, true); }
void drawStoryMenu(const Session& s) { drawMenuRows(storyMenu, s.menuCursor, true); }

void drawRestartConfirm(const Session& s) {
  drawCentred(170, "セーブデータが残っています。", assets.fontSmall, white());
  drawCentred(200, "消去してよろしいですか？？", assets.fontSmall, white());
  drawMenuRows(confirmMenu, s.menuCursor, true);
}

void selectLockedInput(Session& s, const Input& in) {
  if (s.scene != SCENE_SELECT_LOCKED) return;
  // Any key of the game but Esc (which quits) and F (the readout).
  bool held = false;
  for (int a = 0; a < ACTION_COUNT; ++a)
    if (a != ACTION_QUIT && a != ACTION_READOUT && in[static_cast<Action>(a)]) held = true;
  if (!held) {
    s.noticeWait = 0;
    return;
  }
  if (s.noticeWait != 0) return;
  // Closed by a key press, with the cursor's click; the story menu takes
  // that key as already held.
  s.scene = SCENE_STORY_MENU;
  requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  s.pauseLatch = in[ACTION_CONFIRM] ? 1 : 0;
  s.jumpLatch = in[ACTION_MENU_UP] ? 1 : 0;
  s.cameraLatch = in[ACTION_MENU_DOWN] ? 1 : 0;
}

void drawSelectLocked() {
  drawCentred(200, "ステージをクリアしたら使用できます。", assets.fontSmall, getColor(255, 63, 200));
  drawMenuRows(storyMenu, 2, false);
}

void drawStageSelect(const Session& s) {
  // Always one of the 25 stages, whatever the byte holds.
  int stage = s.selectedStage < 0 ? 0 : (s.selectedStage > 24 ? 24 : s.selectedStage);
  drawCentred(20, "ステージを選んでください。", assets.fontMedium, white());
  drawGraph(160, 80, assets.texStagesample[stage], 0);
  int w = getFormatStringWidth(assets.fontSmall, "ステージ : %d", stage + 1);
  drawFormatString(400 - w / 2, 450, white(), assets.fontSmall, "ステージ : %d", stage + 1);
  drawCentred(480, stageTitle[stage], assets.fontSmall, white());
  // Before the story is complete, the stages cleared so far.
  const int last = lastSelectableStage(s);
  if (last < 24) {
    char text[128];
    std::snprintf(text, sizeof text, tr("クリアしたステージ 1〜%d から選べます。"), last + 1);
    drawCentred(505, text, assets.fontSmall, getColor(255, 230, 120));
  }
  drawCentred(530, "カーソル左右キーでステージ選択。", assets.fontSmall, white());
  drawCentred(560, "Enterキーで決定。Tabキーで戻る。", assets.fontSmall, white());
}
