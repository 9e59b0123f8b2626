// Gamepads in a web page (the shared part is kit_gamepad_core.cpp): the
// browser's Gamepad API. Only pads the browser
// maps to its standard layout are used (the layout that names the buttons
// the same way whatever the make), so the buttons read as on the desktop.
// The browser shows a pad to the page only after one of its buttons has
// been pressed while the page is open. The pads are read once per frame,
// when the game processes its messages.
#include <emscripten/html5.h>

#include <cstring>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_gamepad_core.h"
#include "platform/kit_internal.h"
#include "platform/web/kit_web.h"

namespace {

// The standard layout's button number for each of the game's (PAD_* order).
constexpr int BUTTONS[PAD_BUTTON_COUNT] = {0, 1, 2, 3, 8, 9, 4, 5, 12, 13, 14, 15};

bool supported = true;   // false once the browser said it has no Gamepad API
std::vector<EmscriptenGamepadEvent> pads;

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

int padCount() { return static_cast<int>(pads.size()); }

bool kitPadButton(int pad, int button) {
  const EmscriptenGamepadEvent& p = pads[pad];
  return BUTTONS[button] < p.numButtons && p.digitalButton[BUTTONS[button]];
}

double kitPadStick(int pad, int axis) {
  const EmscriptenGamepadEvent& p = pads[pad];
  return axis < p.numAxes ? p.axis[axis] : 0.0;
}
