// Keys and typed text from SDL's window events (the shared part is
// kit_input_core.cpp). SDL's scancodes follow the USB usages the key table
// names, so a key event reaches the game by its scan code; SDL's text input
// carries the desktop's input method (Japanese included) into the line
// being edited.
#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kit.h"
#include "platform/kit_input_core.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"

namespace {

// The game's scan code of each SDL scancode, 0 for keys it does not know.
const std::array<int, SDL_NUM_SCANCODES> SCAN_OF_SDL = [] {
  std::array<int, SDL_NUM_SCANCODES> map{};
  for (int i = 0; i < KIT_KEY_NAME_COUNT; ++i) map[KIT_KEY_NAMES[i].usb] = KIT_KEY_NAMES[i].scanCode;
  return map;
}();

bool videoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// With POMPORO_REPORT=1 the window's keyboard focus is reported on stderr
// ("focus in", "focus out"), beside the game's own reports: keys pressed
// before a focus change are forgotten, so a program driving the game from
// outside waits for "focus in" before it presses anything.
void reportFocus(bool in) {
  static const bool wanted = [] {
    const char* v = std::getenv("POMPORO_REPORT");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  if (wanted) std::fprintf(stderr, "focus %s\n", in ? "in" : "out");
}

}  // namespace

void kitInputTyping(bool on) {
  if (!videoRunning()) return;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void kitInputPlaceCaret(int x, int y, int height) {
  if (!kitHasWindow()) return;
  SDL_Rect rect{x, y, 1, height};
  SDL_SetTextInputRect(&rect);
}

// SDL's events are all handed on at every pump: nothing waits here.
void kitInputDropQueued() {}

void kitInputHandleEvent(const SDL_Event& event) {
  // SDL starts with text input on. Outside the name entry the desktop's
  // input method must not swallow the game's keys into a composition.
  if (!kitInputEditing() && videoRunning() && SDL_IsTextInputActive()) SDL_StopTextInput();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Scancode sc = event.key.keysym.scancode;
      if (sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES) kitInputKey(SCAN_OF_SDL[sc], event.type == SDL_KEYDOWN, false);
      break;
    }
    case SDL_MOUSEMOTION: {
      int x, y;
      kitWindowToPicture(event.motion.x, event.motion.y, &x, &y);
      kitInputPointer(x, y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int x, y;
      kitWindowToPicture(event.button.x, event.button.y, &x, &y);
      kitInputPointer(x, y);
      const int bit = event.button.button == SDL_BUTTON_LEFT ? MOUSE_LEFT : event.button.button == SDL_BUTTON_RIGHT ? MOUSE_RIGHT : 0;
      kitInputButton(bit, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL:
      kitInputWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
      break;
    case SDL_TEXTINPUT:
      kitInputCommit(kitUtf8To16(event.text.text));
      break;
    case SDL_TEXTEDITING:
      kitInputCompose(kitUtf8To16(event.edit.text), event.edit.start);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) reportFocus(true);
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        reportFocus(false);
        kitInputReleaseAll();
      }
      break;
    default: break;
  }
}
