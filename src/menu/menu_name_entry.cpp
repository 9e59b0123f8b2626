// The name entry of a new save slot, on the kit's text input: a frame of it
// at a time until the name is confirmed, then the slot's file is made.
#include "assets/catalogue.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "save/save.h"

int32_t stepNameEntry(Session& s) {
  if (checkKeyInput(s.nameInputHandle) == 0) return 1;
  getKeyInputString(s.slotName[s.saveSlot], SLOT_NAME_UNITS, s.nameInputHandle);
  deleteKeyInput(s.nameInputHandle);
  s.nameInputHandle = -1;
  request(s.requests, REQUEST_WRITE_SAVE, s.saveSlot, SAVE_CREATE);
  // The main menu's input follows in the same frame; pauseLatch still holds
  // the Enter that picked the slot, so the confirming Enter does not act.
  s.scene = SCENE_MAIN_MENU;
  return 0;
}

void drawNameEntry(const Session& s) {
  setDrawBlendMode(BLEND_NONE, 0);
  drawTitleBackground(s, false);
  drawCentred(130, "セーブデータの名前を入力", assets.fontLarge, white());
  drawCentred(200, "自分の名前、ハンドルネーム", assets.fontSmall, white());
  drawCentred(230, "自分が分かればいいです。10文字まで。", assets.fontSmall, white());
  drawBox(310, 268, 490, 288, getColor(255, 0, 0), 1);
  drawBox(312, 270, 488, 286, getColor(0, 0, 0), 1);
  drawKeyInputString(312, 270, s.nameInputHandle);
  drawFooterAt(540);
}
