// The play menus (main menu, story menu, restart confirmation, the locked
// notice) and the stage select. Every Enter shares pauseLatch, Up and Left
// share jumpLatch, Down and Right share cameraLatch, so a key held across a
// change of screen acts only once.
#include "assets/catalogue.h"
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

const char* const mainRows[] = {"ゲームスタート", "自作ステージ読み込み", "タイトルへ戻る"};
const char* const storyRows[] = {"最初から", "続きから", "ステージセレクト", "戻る"};
const char* const confirmRows[] = {"いいえ", "はい"};

const MenuScreen mainMenu{SCENE_MAIN_MENU, 3, mainRows, ">　　　　　　　　　　　　<"};
const MenuScreen storyMenu{SCENE_STORY_MENU, 4, storyRows, ">　　　　　　　　　　<"};
const MenuScreen confirmMenu{SCENE_RESTART_CONFIRM, 2, confirmRows, ">　　　　　　　　<"};

int rowY(int row) { return (5 * row + 30) * 8; }

// Cursor moves and Enter; returns the row chosen with Enter, or -1.
int menuInput(const MenuScreen& m) {
  int up = keyHeld(KEY_UP);
  if (keyEdge(KEY_UP, jumpLatch)) {
    menuCursor -= 1;
    playSound(sndSelect1, PLAY_BACK);
  }
  jumpLatch = up;
  int down = keyHeld(KEY_DOWN);
  if (keyEdge(KEY_DOWN, cameraLatch)) {
    menuCursor += 1;
    playSound(sndSelect1, PLAY_BACK);
  }
  cameraLatch = down;
  if (menuCursor < 0) menuCursor = 0;
  if (menuCursor > m.rows - 1) menuCursor = m.rows - 1;
  int chosen = -1;
  if (keyEdge(KEY_ENTER, pauseLatch)) {
    playSound(sndSelect2, PLAY_BACK);
    chosen = menuCursor;
  }
  return chosen;
}

// `cursorRow` is the highlighted row; the cursor frame is drawn when asked.
void drawMenuRows(const MenuScreen& m, int cursorRow, bool frame) {
  if (frame) drawCentred(rowY(cursorRow), m.cursorFrame, fontMedium, highlight());
  for (int r = 0; r < m.rows; ++r)
    drawCentred(rowY(r), m.texts[r], fontMedium, r == cursorRow ? highlight() : white());
}

}  // namespace

void mainMenuInput() {
  if (scene != SCENE_MAIN_MENU) return;
  int enter = keyHeld(KEY_ENTER);
  switch (menuInput(mainMenu)) {
    case 0:
      scene = SCENE_STORY_MENU;
      // Once the slot has progress, the story menu opens on "続きから".
      menuCursor = slotProgress[saveSlot] > 0 ? 1 : 0;
      break;
    case 1: scene = SCENE_OPEN_CUSTOM; break;
    case 2: scene = SCENE_TITLE; break;
    default: break;
  }
  pauseLatch = enter;
}

void storyMenuInput() {
  if (scene != SCENE_STORY_MENU) return;
  int enter = keyHeld(KEY_ENTER);
  switch (menuInput(storyMenu)) {
    case 0:
      // Starting over asks first when there is progress to lose; "いいえ" is preselected.
      scene = slotProgress[saveSlot] < 1 ? SCENE_START_STORY : SCENE_RESTART_CONFIRM;
      break;
    case 1: scene = SCENE_START_STORY; break;
    case 2:
      if (slotProgress[saveSlot] < 25) {
        scene = SCENE_SELECT_LOCKED;
        noticeTimer = 80;
        menuCursor = 2;
      } else {
        scene = SCENE_TO_STAGE_SELECT;
      }
      break;
    case 3:
      scene = SCENE_MAIN_MENU;
      menuCursor = 0;
      break;
    default: break;
  }
  pauseLatch = enter;
}

void restartConfirmInput() {
  if (scene != SCENE_RESTART_CONFIRM) return;
  int enter = keyHeld(KEY_ENTER);
  switch (menuInput(confirmMenu)) {
    case 0:
      scene = SCENE_STORY_MENU;
      menuCursor = 0;
      break;
    case 1:
      // Only the story progress goes; the name and the cake count stay.
      slotProgress[saveSlot] = 0;
      saveSlotFile(SAVE_WRITE, saveSlot);
      scene = SCENE_START_STORY;
      menuCursor = 0;
      break;
    default: break;
  }
  pauseLatch = enter;
}

void stageSelectInput() {
  if (scene != SCENE_STAGE_SELECT && scene != SCENE_START_SELECTED) return;
  int left = keyHeld(KEY_LEFT);
  if (keyEdge(KEY_LEFT, jumpLatch)) {
    selectedStage = static_cast<int8_t>(selectedStage - 1);
    playSound(sndSelect1, PLAY_BACK);
  }
  jumpLatch = left;
  int right = keyHeld(KEY_RIGHT);
  if (keyEdge(KEY_RIGHT, cameraLatch)) {
    selectedStage = static_cast<int8_t>(selectedStage + 1);
    playSound(sndSelect1, PLAY_BACK);
  }
  cameraLatch = right;
  if (selectedStage < 0) selectedStage = 0;
  if (selectedStage > 24) selectedStage = 24;

  int enter = keyHeld(KEY_ENTER);
  if (keyEdge(KEY_ENTER, pauseLatch) && scene == SCENE_STAGE_SELECT) {
    scene = SCENE_START_SELECTED;
    playSound(sndSelect2, PLAY_BACK);
  }
  pauseLatch = enter;
  int tab = keyHeld(KEY_TAB);
  if (keyEdge(KEY_TAB, quitLatch) && scene == SCENE_STAGE_SELECT) {
    scene = SCENE_SELECT_TO_TITLE;
    playSound(sndSelect2, PLAY_BACK);
  }
  quitLatch = tab;
}

void drawMainMenu() { drawMenuRows(mainMenu, menuCursor, true); }
void drawStoryMenu() { drawMenuRows(storyMenu, menuCursor, true); }

void drawRestartConfirm() {
  drawCentred(170, "セーブデータが残っています。", fontSmall, white());
  drawCentred(200, "消去してよろしいですか？？", fontSmall, white());
  drawMenuRows(confirmMenu, menuCursor, true);
}

void drawSelectLocked() {
  drawCentred(200, "ステージをすべてクリアしたら使用できます。", fontSmall, getColor(255, 63, 200));
  drawMenuRows(storyMenu, 2, false);
  noticeTimer -= 1;
  if (noticeTimer <= 0) scene = SCENE_STORY_MENU;
}

void drawStageSelect() {
  // Always one of the 25 stages, whatever the byte holds.
  int stage = selectedStage < 0 ? 0 : (selectedStage > 24 ? 24 : selectedStage);
  drawCentred(20, "ステージを選んでください。", fontMedium, white());
  drawGraph(160, 80, texStagesample[stage], 0);
  int w = getFormatStringWidth(fontSmall, "ステージ : %d", stage + 1);
  drawFormatString(400 - w / 2, 450, white(), fontSmall, "ステージ : %d", stage + 1);
  drawCentred(480, stageTitle[stage], fontSmall, white());
  drawCentred(530, "カーソル左右キーでステージ選択。", fontSmall, white());
  drawCentred(560, "Enterキーで決定。Tabキーで戻る。", fontSmall, white());
}
