// The name entry of a new save slot: a modal loop on the kit's text input
// that draws and flips by itself until the name is confirmed, then creates
// the slot's file. Esc or a closed window ends the program with no file.
#include <cstdlib>

#include "assets/catalogue.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/session.h"

void nameEntryInput() {
  if (scene != SCENE_NAME_ENTRY) return;
  setDrawBlendMode(BLEND_NONE, 0);
  while (processMessage() == 0) {
    if (keyHeld(KEY_ESCAPE)) break;
    if (checkKeyInput(nameInputHandle) != 0) break;
    clearDrawScreen();
    drawTitleBackground(false);
    drawCentred(130, "セーブデータの名前を入力", fontLarge, white());
    drawCentred(200, "自分の名前、ハンドルネーム", fontSmall, white());
    drawCentred(230, "自分が分かればいいです。10文字まで。", fontSmall, white());
    drawBox(310, 268, 490, 288, getColor(255, 0, 0), 1);
    drawBox(312, 270, 488, 286, getColor(0, 0, 0), 1);
    drawKeyInputString(312, 270, nameInputHandle);
    drawFooterAt(540);
    screenFlip();
    reportScene();   // the entry is a loop of its own
  }
  if (!keyHeld(KEY_ESCAPE)) getKeyInputString(slotName[saveSlot], SLOT_NAME_UNITS, nameInputHandle);
  if (keyHeld(KEY_ESCAPE) || processMessage() == -1) {
    kitEnd();
    std::exit(0);
  }
  deleteKeyInput(nameInputHandle);
  nameInputHandle = -1;
  saveSlotFile(SAVE_CREATE, saveSlot);
  scene = SCENE_MAIN_MENU;
  // The main menu's input block follows in the same call; pauseLatch still
  // holds the Enter that picked the slot, so the confirming Enter does not act.
}
