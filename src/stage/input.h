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
  // Best runs: watch one (stage select, clear screens), the ghost on or off in play.
  ACTION_WATCH,
  ACTION_GHOST,
  // The pause screen's ways to the options, how to play and the stage map.
  ACTION_OPTIONS,
  ACTION_HELP,
  ACTION_MAP,
  ACTION_COUNT
};

// The stage editor's own actions, read on its screen alone (so they may
// share keys with the actions of play and the menus). Replays keep none.
enum EditAction : uint8_t {
  EDIT_PLACE,
  EDIT_ERASE,
  EDIT_LAYER_UP,
  EDIT_LAYER_DOWN,
  EDIT_PREV_KIND,
  EDIT_NEXT_KIND,
  EDIT_VIEW,              // the layer from above or the 3D view
  EDIT_ORBIT_LEFT,
  EDIT_ORBIT_RIGHT,
  EDIT_MARK,              // a corner of the box to fill or copy
  EDIT_FILL,
  EDIT_COPY,
  EDIT_PASTE,
  EDIT_UNDO,
  EDIT_REDO,
  EDIT_SETTINGS,
  EDIT_SAVE,
  EDIT_OPEN,
  EDIT_EXPORT,
  EDIT_PLAY_START,        // play-test from the start cell
  EDIT_PLAY_CURSOR,       // play-test from the cursor
  EDIT_CHECK,             // can the stage be cleared?
  EDIT_LEAVE,
  EDIT_ACTION_COUNT
};

// The pointer over the picture: -1, -1 when it is off the picture.
struct Pointer {
  int32_t x = -1, y = -1;
  uint8_t left = 0, right = 0;
  int32_t wheel = 0;      // notches turned up since the last frame gathered
};

// The actions held in one frame.
struct Input {
  uint8_t held[ACTION_COUNT];
  uint8_t edit[EDIT_ACTION_COUNT] = {};
  Pointer pointer;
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

// The editor's actions and the pointer, from the keyboard, the gamepad (when
// `gamepad` is 1) and the mouse.
struct EditKey {
  EditAction action;
  int scanCode;
};
extern const EditKey EDIT_KEYS[];
extern const int EDIT_KEY_COUNT;
void gatherEditInput(Input& in, int32_t gamepad);
