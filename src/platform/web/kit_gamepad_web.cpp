// Gamepads in a web page: the browser's Gamepad API. Only pads the browser
// maps to its standard layout are used (the layout that names the buttons
// the same way whatever the make), so the buttons read as on the desktop.
// The browser shows a pad to the page only after one of its buttons has
// been pressed while the page is open. The pads are read once per frame,
// when the game processes its messages.
#include <emscripten/html5.h>

#include <cstring>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_core.h"
#include "platform/kit_internal.h"
#include "platform/web/kit_web.h"

namespace {

// The standard layout's button numbers.
constexpr int STD_A = 0, STD_B = 1, STD_X = 2, STD_Y = 3, STD_LB = 4, STD_RB = 5, STD_BACK = 8, STD_START = 9,
              STD_UP = 12, STD_DOWN = 13, STD_LEFT = 14, STD_RIGHT = 15;
constexpr double STICK_HALF = 0.5;

bool supported = true;   // false once the browser said it has no Gamepad API
std::vector<EmscriptenGamepadEvent> pads;

bool digital(const EmscriptenGamepadEvent& p, int b) { return b < p.numButtons && p.digitalButton[b]; }
double axis(const EmscriptenGamepadEvent& p, int a) { return a < p.numAxes ? p.axis[a] : 0.0; }

bool heldOn(const EmscriptenGamepadEvent& p, int button) {
  const double sx = axis(p, 0), sy = axis(p, 1);
  switch (button) {
    case PAD_A: return digital(p, STD_A);
    case PAD_B: return digital(p, STD_B);
    case PAD_X: return digital(p, STD_X);
    case PAD_Y: return digital(p, STD_Y);
    case PAD_BACK: return digital(p, STD_BACK);
    case PAD_START: return digital(p, STD_START);
    case PAD_LEFT_SHOULDER: return digital(p, STD_LB);
    case PAD_RIGHT_SHOULDER: return digital(p, STD_RB);
    case PAD_UP: return digital(p, STD_UP) || sy <= -STICK_HALF;
    case PAD_DOWN: return digital(p, STD_DOWN) || sy >= STICK_HALF;
    case PAD_LEFT: return digital(p, STD_LEFT) || sx <= -STICK_HALF;
    case PAD_RIGHT: return digital(p, STD_RIGHT) || sx >= STICK_HALF;
    default: return false;
  }
}

}  // namespace

void kitWebPumpGamepads() {
  pads.clear();
  if (!supported || kitLogicOnly() || !kitWebInPage()) return;
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) {
    supported = false;
    return;
  }
  const int n = emscripten_get_num_gamepads();
  for (int i = 0; i < n; ++i) {
    EmscriptenGamepadEvent p;
    if (emscripten_get_gamepad_status(i, &p) != EMSCRIPTEN_RESULT_SUCCESS) continue;
    if (!p.connected || std::strcmp(p.mapping, "standard") != 0) continue;
    pads.push_back(p);
  }
}

void kitGamepadEnd() { pads.clear(); }

int padHeld(int button) {
  for (const EmscriptenGamepadEvent& p : pads)
    if (heldOn(p, button)) return 1;
  return 0;
}

int padCount() { return static_cast<int>(pads.size()); }

const char* padButtonName(int button) {
  static const char* const NAMES[PAD_BUTTON_COUNT] = {"A",  "B",  "X",  "Y",  "Back", "Start",
                                                      "LB", "RB", "↑", "↓", "←",   "→"};
  return button >= 0 && button < PAD_BUTTON_COUNT ? NAMES[button] : "?";
}
