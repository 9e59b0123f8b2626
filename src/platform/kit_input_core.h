// Keys, the pointer and text input as both backends share them: which keys
// are held and which were tapped since the last pump, the pointer's buttons
// and wheel, and the editable text lines with the input method's
// composition. The backend (kit_input.cpp on the desktop,
// web/kit_input_web.cpp in a page) turns what its window or page reports
// into the calls below, in the order it came, each key already by the
// game's scan-code number, and provides the hooks at the end.
//
// A frame's keys: kitInputBeginPump starts the pump, then the pump's events
// arrive. A key reads held while it is down, and also for the rest of the
// pump in which it went down, so a tap shorter than a frame is still seen
// once, and only once: the next pump forgets it.
#pragma once

#include <string>

// Scan codes run from 1 to KIT_SCAN_CODES - 1.
constexpr int KIT_SCAN_CODES = 256;

// A key the game knows went down or up. While `composing`, the key belongs
// to the input method and never edits the line being typed.
void kitInputKey(int scanCode, bool down, bool composing);
// Text the input method committed, and the composition it has so far with
// its caret (in characters).
void kitInputCommit(const std::u16string& text);
void kitInputCompose(const std::u16string& text, int cursor);
// The window or page lost the keyboard: every key and button is let go.
void kitInputReleaseAll();
// The pointer on the game picture (-1, -1 off it), a MOUSE_* button going
// down or up, and wheel notches away from the player.
void kitInputPointer(int x, int y);
void kitInputButton(int bit, bool down);
void kitInputWheel(int notches);
// True while a text line takes typing.
bool kitInputEditing();

// ---------------------------------------------------------------- hooks of the backend

// Turns the window's or page's text input (and with it the input method)
// on or off.
void kitInputTyping(bool on);
// Places the input method's candidates under the caret, a point of the
// game picture.
void kitInputPlaceCaret(int x, int y, int height);
// kitInputReset's part in the backend: what it received and has not yet
// reported is dropped; `wasTyping` when a line had taken typing.
void kitInputBackendReset(bool wasTyping);
