// Gamepads on the desktop (the shared part is kit_gamepad_core.cpp): SDL's
// game-controller layer, which names the buttons of known pads the same way
// whatever their make. Pads are opened as they are plugged in and closed as
// they go; the buttons are read as the game asks.
#include <SDL.h>

#include <vector>

#include "platform/kit.h"
#include "platform/kit_gamepad_core.h"
#include "platform/kit_internal.h"

namespace {

// SDL's button for each of the game's (PAD_* order).
constexpr SDL_GameControllerButton BUTTONS[PAD_BUTTON_COUNT] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_BACK,        SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,   SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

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

int padCount() { return static_cast<int>(pads.size()); }

bool kitPadButton(int pad, int button) { return SDL_GameControllerGetButton(pads[pad], BUTTONS[button]) != 0; }

double kitPadStick(int pad, int axis) {
  const auto a = axis == 0 ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_LEFTY;
  return SDL_GameControllerGetAxis(pads[pad], a) / 32768.0;
}
