// Gamepads as both backends share them (kit_gamepad_core.cpp): which of the
// game's pad buttons is held, from each pad's buttons and left stick, and
// the buttons' names. The backend (kit_gamepad.cpp with SDL's game
// controllers, web/kit_gamepad_web.cpp with the browser's Gamepad API)
// gives padCount() and the readings below, pads numbered from 0.
#pragma once

// Whether the button PAD_* of pad `pad` is down (for the four directions,
// its d-pad's button).
bool kitPadButton(int pad, int button);
// The pad's left stick on `axis` 0 (x, right positive) or 1 (y, down
// positive), from -1 to 1.
double kitPadStick(int pad, int axis);
