// The key table and the gathering of a frame's actions from the keyboard.
#include "stage/input.h"

#include <cstring>

#include "platform/kit.h"

// One key may appear on several lines (Up both walks and moves up menus, Tab pauses and goes
// back), and one action may have several keys (Enter or Z for ACTION_FASTER). Every line whose key
// is held is set, and each screen reads only its own actions.
const ActionKey ACTION_KEYS[] = {
    {ACTION_QUIT, KEY_ESCAPE},
    {ACTION_READOUT, KEY_F},
    {ACTION_WALK_FORWARD, KEY_UP},
    {ACTION_WALK_BACK, KEY_DOWN},
    {ACTION_TURN_LEFT, KEY_LEFT},
    {ACTION_TURN_RIGHT, KEY_RIGHT},
    {ACTION_JUMP, KEY_Z},
    {ACTION_TILT, KEY_X},
    {ACTION_PAUSE, KEY_TAB},
    {ACTION_MENU_UP, KEY_UP},
    {ACTION_MENU_DOWN, KEY_DOWN},
    {ACTION_MENU_LEFT, KEY_LEFT},
    {ACTION_MENU_RIGHT, KEY_RIGHT},
    {ACTION_CONFIRM, KEY_ENTER},
    {ACTION_BACK, KEY_TAB},
    {ACTION_RETRY, KEY_R},
    {ACTION_NEXT, KEY_N},
    {ACTION_SELECT, KEY_S},
    {ACTION_TITLE, KEY_T},
    {ACTION_FASTER, KEY_ENTER},
    {ACTION_FASTER, KEY_Z},
    {ACTION_WATCH, KEY_W},
    {ACTION_GHOST, KEY_G},
};
// Counted from the array, so a line added above needs no other change.
const int ACTION_KEY_COUNT = static_cast<int>(sizeof ACTION_KEYS / sizeof ACTION_KEYS[0]);

void gatherInput(Input& in) {
  // Cleared first because the loop only ever sets: an action is held when any of its keys is held.
  // Actions with no line here, such as ACTION_OPTIONS, stay 0.
  std::memset(in.held, 0, sizeof in.held);
  for (int i = 0; i < ACTION_KEY_COUNT; ++i)
    if (keyHeld(ACTION_KEYS[i].scanCode)) in.held[ACTION_KEYS[i].action] = 1;
}

// Raw scan codes, named in the trailing comments. Z and X are shared with play's jump and tilt,
// which works because these are read on the editor screen alone.
const EditKey EDIT_KEYS[] = {
    {EDIT_PLACE, 0x2C},       {EDIT_PLACE, 0x39},       // Z, Space
    {EDIT_ERASE, 0x2D},       {EDIT_ERASE, 0xD3},       // X, Delete
    {EDIT_LAYER_UP, 0xC9},    {EDIT_LAYER_UP, 0x12},    // PageUp, E
    {EDIT_LAYER_DOWN, 0xD1},  {EDIT_LAYER_DOWN, 0x10},  // PageDown, Q
    {EDIT_PREV_KIND, 0x1E},   {EDIT_NEXT_KIND, 0x20},   // A, D
    {EDIT_VIEW, 0x0F},                                  // Tab
    {EDIT_ORBIT_LEFT, 0xC7},  {EDIT_ORBIT_RIGHT, 0xCF}, // Home, End
    {EDIT_MARK, 0x30},                                  // B
    {EDIT_FILL, 0x22},                                  // G
    {EDIT_COPY, 0x2E},        {EDIT_PASTE, 0x2F},       // C, V
    {EDIT_UNDO, 0x16},        {EDIT_REDO, 0x15},        // U, Y
    {EDIT_SETTINGS, 0x14},                              // T
    {EDIT_SAVE, 0x3C},        {EDIT_OPEN, 0x3D},        // F2, F3
    {EDIT_EXPORT, 0x3E},                                // F4
    {EDIT_PLAY_START, 0x19},  {EDIT_PLAY_CURSOR, 0x26}, // P, L
    {EDIT_CHECK, 0x25},                                 // K
    {EDIT_LEAVE, KEY_ESCAPE},
};
const int EDIT_KEY_COUNT = static_cast<int>(sizeof EDIT_KEYS / sizeof EDIT_KEYS[0]);

namespace {
struct EditPad {
  EditAction action;
  int button;
};
const EditPad EDIT_PAD[] = {
    {EDIT_PLACE, PAD_A},          {EDIT_ERASE, PAD_B},           {EDIT_NEXT_KIND, PAD_Y},
    {EDIT_PREV_KIND, PAD_X},      {EDIT_LAYER_UP, PAD_RIGHT_SHOULDER}, {EDIT_LAYER_DOWN, PAD_LEFT_SHOULDER},
    {EDIT_VIEW, PAD_BACK},        {EDIT_PLAY_START, PAD_START},
};
}  // namespace

void gatherEditInput(Input& in, int32_t gamepad) {
  std::memset(in.edit, 0, sizeof in.edit);
  for (int i = 0; i < EDIT_KEY_COUNT; ++i)
    if (keyHeld(EDIT_KEYS[i].scanCode)) in.edit[EDIT_KEYS[i].action] = 1;
  // The pad only adds to the keys, never clears them. It is read only when the gamepad setting is
  // 1 and at least one pad is present.
  if (gamepad == 1 && padCount() > 0)
    for (const EditPad& p : EDIT_PAD)
      if (padHeld(p.button)) in.edit[p.action] = 1;
  getMousePoint(&in.pointer.x, &in.pointer.y);
  // The button mask becomes the 0 or 1 flags. The wheel is taken each call, so each gathering
  // gives the notches turned since the one before.
  const int buttons = mouseButtons();
  in.pointer.left = (buttons & MOUSE_LEFT) ? 1 : 0;
  in.pointer.right = (buttons & MOUSE_RIGHT) ? 1 : 0;
  in.pointer.wheel = takeMouseWheel();
}
