// Gamepads: SDL's game-controller layer, which names the buttons of known
// pads the same way whatever their make. Pads are opened as they are
// plugged in and closed as they go; the buttons are read as the game asks.
#include <SDL.h>

#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"

namespace {

constexpr Sint16 STICK_HALF = 16384;

bool subsystemUp = false;
std::vector<SDL_GameController*> pads;

void openPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) return;
  for (SDL_GameController* p : pads)
    if (p == pad) return;   // the same pad, reported twice
  pads.push_back(pad);
}

void closePad(SDL_JoystickID id) {
  for (size_t i = 0; i < pads.size(); ++i) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) != id) continue;
    SDL_GameControllerClose(pads[i]);
    pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

bool heldOn(SDL_GameController* pad, int button) {
  auto b = [pad](SDL_GameControllerButton x) { return SDL_GameControllerGetButton(pad, x) != 0; };
  const Sint16 sx = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  const Sint16 sy = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  switch (button) {
    case PAD_A: return b(SDL_CONTROLLER_BUTTON_A);
    case PAD_B: return b(SDL_CONTROLLER_BUTTON_B);
    case PAD_X: return b(SDL_CONTROLLER_BUTTON_X);
    case PAD_Y: return b(SDL_CONTROLLER_BUTTON_Y);
    case PAD_BACK: return b(SDL_CONTROLLER_BUTTON_BACK);
    case PAD_START: return b(SDL_CONTROLLER_BUTTON_START);
    case PAD_LEFT_SHOULDER: return b(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    case PAD_RIGHT_SHOULDER: return b(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    case PAD_UP: return b(SDL_CONTROLLER_BUTTON_DPAD_UP) || sy <= -STICK_HALF;
    case PAD_DOWN: return b(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || sy >= STICK_HALF;
    case PAD_LEFT: return b(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || sx <= -STICK_HALF;
    case PAD_RIGHT: return b(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || sx >= STICK_HALF;
    default: return false;
  }
}

}  // namespace

void kitGamepadInit() {
  if (subsystemUp) return;
  subsystemUp = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!subsystemUp) return;
  // Pads already plugged in are reported as added too; opening them now
  // makes them usable before the first pump.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) openPad(i);
}

void kitGamepadHandleEvent(const SDL_Event& e) {
  if (!subsystemUp) return;
  if (e.type == SDL_CONTROLLERDEVICEADDED) openPad(e.cdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) closePad(e.cdevice.which);
}

void kitGamepadEnd() {
  for (SDL_GameController* p : pads) SDL_GameControllerClose(p);
  pads.clear();
  if (subsystemUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  subsystemUp = false;
}

int padHeld(int button) {
  for (SDL_GameController* p : pads)
    if (heldOn(p, button)) return 1;
  return 0;
}

int padCount() { return static_cast<int>(pads.size()); }

const char* padButtonName(int button) {
  static const char* const NAMES[PAD_BUTTON_COUNT] = {"A",  "B",  "X",  "Y",  "Back", "Start",
                                                      "LB", "RB", "↑", "↓", "←",   "→"};
  return button >= 0 && button < PAD_BUTTON_COUNT ? NAMES[button] : "?";
}
