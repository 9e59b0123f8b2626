// The player's key bindings: which key of the keyboard holds each action
// that can be rebound, which actions may not share a key, the keys' names,
// and the gathering of a frame's actions through the bindings and the
// gamepad. With the default bindings and no gamepad the actions are exactly
// those of the fixed key table (stage/input.h).
#pragma once

#include <cstdint>

#include "stage/input.h"

// The actions a player can rebind, in the order the options screen lists them.
constexpr int BIND_COUNT = 17;
extern const Action BIND_ACTIONS[BIND_COUNT];

struct KeyBindings {
  int32_t key[BIND_COUNT];   // the game's scan-code number of each action's key
};

// The keys of the fixed key table.
void defaultBindings(KeyBindings& b);

// The binding's index of an action, or -1 when it cannot be rebound.
int bindIndexOf(Action a);

// Whether `scanCode` may be given to binding `index`: a key the game knows
// by name, not one of the keys that stay fixed (Esc quits, F shows the
// frame rate), and not the key of another action that is read on the same
// screens. On a conflict `other` is that action's binding index (else -1).
bool bindingAllowed(const KeyBindings& b, int index, int scanCode, int* other);
// True when no two actions read on the same screens share a key and every
// key is allowed.
bool bindingsValid(const KeyBindings& b);

// Esc, F and the pause screen's O, H and M keep their meaning.
bool keyFixed(int scanCode);

// The key's name ("Z", "Up", "Enter", ...), or nullptr for a key the game
// does not name; and the scan code of a name (case-insensitive), or 0.
const char* keyName(int scanCode);
int keyByName(const char* name);
// The first named key held now (the options screen waits on it), or 0.
int firstHeldKey();

// The actions held now: the keyboard through the bindings, and the
// connected gamepads (when `gamepad` is 1) through the fixed button table.
void gatherBoundInput(Input& in, const KeyBindings& b, int32_t gamepad);

// The gamepad's buttons and the actions they hold, for the screens that
// show them.
struct PadAction {
  int button;    // PAD_* (platform/kit.h)
  Action action;
};
extern const PadAction PAD_ACTIONS[];
extern const int PAD_ACTION_COUNT;
// The button name of the first button that holds `a`, or nullptr.
const char* padNameFor(Action a);
