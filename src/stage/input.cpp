// The key table and the gathering of a frame's actions from the keyboard.
#include "stage/input.h"

#include <cstring>

#include "platform/kit.h"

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
};
const int ACTION_KEY_COUNT = static_cast<int>(sizeof ACTION_KEYS / sizeof ACTION_KEYS[0]);

void gatherInput(Input& in) {
  std::memset(in.held, 0, sizeof in.held);
  for (int i = 0; i < ACTION_KEY_COUNT; ++i)
    if (keyHeld(ACTION_KEYS[i].scanCode)) in.held[ACTION_KEYS[i].action] = 1;
}
