// The keys, the pointer and the text input as both backends share them: the
// game's key numbers and the physical keys they stand for, which keys are
// held, and the editable text lines with the input method's composition.
// The backend's file (kit_input.cpp on the desktop, web/kit_input_web.cpp in
// a page) turns what its window or page reports into the calls below, in
// the order it came, and provides the two hooks at the end.
#pragma once

#include <string>

// One physical key: the game's DirectInput scan code for it, its USB HID
// usage (the numbering SDL's scancodes follow) and its KeyboardEvent.code
// name in a web page.
struct KitKeyName {
  int scanCode;
  int usb;
  const char* code;
};
extern const KitKeyName KIT_KEY_NAMES[];
extern const int KIT_KEY_NAME_COUNT;

// Scan codes run from 1 to KIT_SCAN_CODES - 1.
constexpr int KIT_SCAN_CODES = 256;

// A key the game knows went down or up. While `composing`, the key belongs
// to the input method and never edits the line.
void kitInputKey(int scanCode, bool down, bool composing);
// Text the input method committed, and the composition it has so far with
// its caret (in characters).
void kitInputCommit(const std::u16string& text);
void kitInputCompose(const std::u16string& text, int cursor);
// The window or page lost the keyboard: every key and button is let go.
void kitInputReleaseAll();
// The pointer over the game picture (-1, -1 off it), a button (MOUSE_* bit)
// going down or up, and wheel notches away from the player.
void kitInputPointer(int x, int y);
void kitInputButton(int bit, bool down);
void kitInputWheel(int notches);

// True while a text line takes typing (the backend's text input is on).
bool kitInputEditing();

// Hooks of the backend. Turns the window's or page's text input (and with
// it the input method) on or off; places the input method's candidates
// under the caret, a point of the game picture.
void kitInputTyping(bool on);
void kitInputPlaceCaret(int x, int y, int height);
// Drops what the backend has received and not yet reported (kitInputReset).
void kitInputDropQueued();
