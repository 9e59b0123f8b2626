// What the frame step reads in place of keys: the player's actions, held or
// not in a frame, and the one table that maps the keyboard's keys to them.
#pragma once

#include <cstdint>

enum Action : uint8_t {
  ACTION_QUIT,            // ends the program
  ACTION_READOUT,         // shows or hides the frame-rate readout
  // Play.
  ACTION_WALK_FORWARD,
  ACTION_WALK_BACK,
  ACTION_TURN_LEFT,
  ACTION_TURN_RIGHT,
  ACTION_JUMP,
  ACTION_TILT,            // steps the camera's tilt
  ACTION_PAUSE,           // pauses, and goes on from the pause screen
  // Menus.
  ACTION_MENU_UP,
  ACTION_MENU_DOWN,
  ACTION_MENU_LEFT,
  ACTION_MENU_RIGHT,
  ACTION_CONFIRM,
  ACTION_BACK,            // stage select back to the title
  // Result screens (and the pause screen's way to the title).
  ACTION_RETRY,
  ACTION_NEXT,
  ACTION_SELECT,          // the staff roll, or another stage
  ACTION_TITLE,
  // The staff roll.
  ACTION_FASTER,
  ACTION_COUNT
};

// The actions held in one frame.
struct Input {
  uint8_t held[ACTION_COUNT];
  bool operator[](Action a) const { return held[a] != 0; }
};

// One line of the key table: a key (by the game's scan-code number) that
// holds an action. An action may have several keys, and a key may hold
// actions of different screens.
struct ActionKey {
  Action action;
  int scanCode;
};
extern const ActionKey ACTION_KEYS[];
extern const int ACTION_KEY_COUNT;

// The actions held now, from the keyboard through the key table.
void gatherInput(Input& in);
