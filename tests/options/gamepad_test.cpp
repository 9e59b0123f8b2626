// Gamepads through SDL's virtual joystick: plugged in and out while the kit
// runs, their buttons and stick reaching the same actions as the keys.
#include <algorithm>
#include <vector>
#include <SDL.h>
#include <stdlib.h>
#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/bindings.h"

namespace {

class Gamepad : public testing::Test {
 protected:
  void SetUp() override {
    // The off-screen window never has the focus, and SDL drops a pad's
    // presses for a program in the background unless told otherwise.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    kitTestSetRunMode(KitRunMode::Offscreen);
    ASSERT_EQ(kitInit(), 0);
    defaultBindings(keys);
  }
  void TearDown() override {
    if (joy) SDL_JoystickClose(joy);
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    kitEnd();
    kitTestResetIo();
    unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
  }
  void plugIn() {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "test pad";
    device = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(device, 0) << SDL_GetError();
    joy = SDL_JoystickOpen(device);
    ASSERT_NE(joy, nullptr) << SDL_GetError();
    // The pad arrives with the window's events.
    for (int i = 0; i < 100 && padCount() == 0; ++i) processMessage();
    ASSERT_EQ(padCount(), 1);
    // Its first state (all released) is read on the pumps after it arrives.
    for (int i = 0; i < 3; ++i) processMessage();
  }
  // The actions of the next frame.
  Input frame(int32_t gamepadOn = 1) {
    // A state set on the virtual pad reaches the game on the next pump.
    processMessage();
    processMessage();
    Input in;
    gatherBoundInput(in, keys, gamepadOn);
    return in;
  }
  void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0); }
  KeyBindings keys;
  int device = -1;
  SDL_Joystick* joy = nullptr;
};

TEST_F(Gamepad, ComesAndGoesWhileTheGameRuns) {
  EXPECT_EQ(padCount(), 0);
  plugIn();
  EXPECT_EQ(padCount(), 1);
  SDL_JoystickClose(joy);
  joy = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  device = -1;
  processMessage();
  EXPECT_EQ(padCount(), 0);
  Input in = frame();
  for (int a = 0; a < ACTION_COUNT; ++a) EXPECT_EQ(in.held[a], 0) << a;
}

TEST_F(Gamepad, ButtonsAndStickHoldTheirActions) {
  plugIn();
  struct Case {
    SDL_GameControllerButton button;   // or SDL_CONTROLLER_BUTTON_INVALID for the stick
    SDL_GameControllerAxis axis;
    Sint16 value;
    std::vector<Action> actions;
  };
  const std::vector<Case> cases = {
      {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_BACK}},
      {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_TILT}},
      {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_PAUSE}},
      {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_TITLE}},
      {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_OPTIONS}},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_MENU_LEFT, ACTION_MAP}},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_MENU_RIGHT, ACTION_HELP}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_WALK_FORWARD, ACTION_MENU_UP}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_AXIS_INVALID, 0, {ACTION_TURN_LEFT, ACTION_MENU_LEFT}},
      // The stick past half its travel is the d-pad: no slower walking on a
      // stick half pushed, and nothing below half.
      {SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTY, -32768, {ACTION_WALK_FORWARD, ACTION_MENU_UP}},
      {SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTY, 20000, {ACTION_WALK_BACK, ACTION_MENU_DOWN}},
      {SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTX, 32767, {ACTION_TURN_RIGHT, ACTION_MENU_RIGHT}},
      {SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTX, -12000, {}},
      {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_AXIS_INVALID, 0,
       {ACTION_JUMP, ACTION_CONFIRM, ACTION_RETRY, ACTION_NEXT, ACTION_SELECT, ACTION_FASTER}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.button) + "/" + std::to_string(c.axis) + "/" + std::to_string(c.value);
    if (c.button != SDL_CONTROLLER_BUTTON_INVALID) button(c.button, true);
    else SDL_JoystickSetVirtualAxis(joy, c.axis, c.value);
    const Input in = frame();
    for (int a = 0; a < ACTION_COUNT; ++a) {
      const bool expected = std::find(c.actions.begin(), c.actions.end(), a) != c.actions.end();
      EXPECT_EQ(in.held[a] != 0, expected) << what << " action " << a;
    }
    // Switched off in the options, the pad plays no part.
    const Input off = frame(0);
    for (int a = 0; a < ACTION_COUNT; ++a) EXPECT_EQ(off.held[a], 0) << what << " action " << a;
    if (c.button != SDL_CONTROLLER_BUTTON_INVALID) button(c.button, false);
    else SDL_JoystickSetVirtualAxis(joy, c.axis, 0);
  }
  EXPECT_STREQ(padNameFor(ACTION_JUMP), "A");
  EXPECT_STREQ(padNameFor(ACTION_PAUSE), "Start");
}

}  // namespace
