// Gamepads, whatever reads them: a direction is held by the d-pad or by the
// left stick pushed more than half way; the other buttons by themselves.
// Buttons are named as on the pads the game knows, whatever their make.
#include "platform/kit_gamepad_core.h"

#include "platform/kit.h"

namespace {

constexpr double STICK_HALF = 0.5;

bool heldOn(int pad, int button) {
  switch (button) {
    case PAD_UP: return kitPadButton(pad, button) || kitPadStick(pad, 1) <= -STICK_HALF;
    case PAD_DOWN: return kitPadButton(pad, button) || kitPadStick(pad, 1) >= STICK_HALF;
    case PAD_LEFT: return kitPadButton(pad, button) || kitPadStick(pad, 0) <= -STICK_HALF;
    case PAD_RIGHT: return kitPadButton(pad, button) || kitPadStick(pad, 0) >= STICK_HALF;
    default: return kitPadButton(pad, button);
  }
}

}  // namespace

int padHeld(int button) {
  if (button < 0 || button >= PAD_BUTTON_COUNT) return 0;
  const int pads = padCount();
  for (int p = 0; p < pads; ++p)
    if (heldOn(p, button)) return 1;
  return 0;
}

const char* padButtonName(int button) {
  static const char* const NAMES[PAD_BUTTON_COUNT] = {"A",  "B",  "X",  "Y",  "Back", "Start",
                                                      "LB", "RB", "↑", "↓", "←",   "→"};
  return button >= 0 && button < PAD_BUTTON_COUNT ? NAMES[button] : "?";
}
