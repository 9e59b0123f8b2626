// Glue between the files of the kit's browser backend. Not for the game.
#pragma once

#include <emscripten.h>

#include <string>

// True when the program runs in a web page (a document with a window), false
// under Node, where pomporo-sim runs in the logic-only mode.
bool kitWebInPage();

// Window events reach the kit between two frames; processMessage hands the
// keys and text typed since the last frame to the input layer (kit_input_web).
void kitWebPumpInput();
// The caret of the active text input in page pixels, so the input method's
// candidates appear beside it (kit_window_web maps game-picture pixels).
void kitWebPlaceCaret(int pictureX, int pictureY, int height);

// Gamepads (kit_gamepad_web): read from the browser once per frame, when
// processMessage runs; forgotten when the kit ends (kitGamepadEnd).
void kitWebPumpGamepads();

// A full-screen request that the browser refused for want of a user gesture
// is retried at the player's next key press or click (kit_window_web).
void kitWebRetryFullScreen();
// The browser starts a page's sound only after a key press or click
// (kit_sound_web).
void kitWebResumeSound();

// The save folder (kit_folders_web): writes there are stored in the
// browser's database once the frame that made them is over.
void kitWebNoteSaveWrite();

// Ends a load that the browser finishes later (kit_async_web): `finish`
// steps of such loads call kitWebDeferLoad and leave the handle loading until
// kitWebSettleLoad reports how it went.
void kitWebDeferLoad(int handle);
void kitWebSettleLoad(int handle, bool ok);

// What the page's test driver reads (kit_test_web; on only with the page's
// ?test=HZ option): the frame clock, the strings drawn and the sounds played.
bool kitWebTesting();
void kitWebTestStart();                          // at kitInit
void kitWebBeginTurn();                          // at every animation frame
void kitWebNoteText(const char* text);           // a string drawn
void kitWebNoteSound(const std::string& file, bool loop);
void kitWebNoteFlip(int flip);                   // a frame shown

// The browser's frame loop (kit_frames_web): yields to the browser until its
// next animation frame, and waits without blocking the page.
void kitWebWaitFrame();
void kitWebSleep(int ms);
