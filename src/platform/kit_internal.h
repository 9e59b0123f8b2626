// Shared internals of the kit's source files. Not for the game.
#pragma once

#include <functional>
#include <string>

#include "platform/kit.h"

union SDL_Event;

// Handles carry their kind in the top bits, so that one load-state query
// serves models, textures and sounds alike.
enum class HandleKind : int {
  Graph = 1, Font = 2, Model = 3, Sound = 4, VertexBuffer = 5, KeyInput = 6, File = 7,
};
inline int makeHandle(HandleKind kind, int index) { return (static_cast<int>(kind) << 24) | index; }
inline HandleKind handleKind(int handle) { return static_cast<HandleKind>((handle >> 24) & 0x7f); }
inline int handleIndex(int handle) { return handle & 0xffffff; }

// Asynchronous loading (kit_async.cpp). `read` runs on the loader thread while
// asynchronous loading is on (else at once, on the caller's thread) and does
// the file reading and decoding; `finish` then runs on the main thread (GPU
// upload, mixer registration). Either returning false fails the load. With
// asynchronous loading off the whole load happens inside kitLoadStart and
// the caller sees the final state at once.
void kitLoadStart(int handle, std::function<bool()> read, std::function<bool()> finish);
bool kitAsyncEnabled();
// Runs the finish steps of loads whose reading is done (main thread).
void kitAsyncPump();
// The load states that getHandleLoadState reports (kit_async_core.cpp), kept
// by the loader of each backend: a load begun is LOAD_STATE_LOADING and
// counts as pending until it ends READY or FAILED (an end in LOADING leaves
// it pending). kitLoadStatesReset forgets them all and turns asynchronous
// loading off.
void kitLoadBegun(int handle);
void kitLoadEnded(int handle, int state);
void kitLoadStatesReset();

// The run mode chosen through kit_testing.h.
bool kitLogicOnly();   // no video, no audio, drawing does nothing
bool kitHasWindow();   // a real window (started, not off-screen, not logic)
bool kitStarted();     // between kitInit and kitEnd

// Window events are passed to the input layer (keys, text input); every
// event that processMessage pumps reaches it. kitEnd calls kitInputReset.
void kitInputHandleEvent(const SDL_Event& event);
// A point of the window (in its own units) on the 800 x 600 picture it
// shows, or -1, -1 off the picture.
void kitWindowToPicture(int wx, int wy, int* x, int* y);
// Called by processMessage before it pumps: keys tapped during the last
// frame stop counting as held.
void kitInputBeginPump();
void kitInputReset();
// The text as the game's translator gives it (kit_font.cpp), or as it is.
const char* kitTranslate(const char* text);
// Every string the game asks to draw, as it is drawn (translated, filled
// in), at (x, y) in `font`: kept for a test that asked for them
// (kitTestRecordDrawnStrings), whether or not anything is drawn.
void kitNoteDrawnString(int x, int y, const char* text, int font);

// Gamepads (kit_gamepad.cpp): started by kitInit, fed every event that
// processMessage pumps (pads come and go), ended by kitEnd.
void kitGamepadInit();
void kitGamepadHandleEvent(const SDL_Event& event);
void kitGamepadEnd();
// The sound layer's start and end, called by kitInit (in every run mode,
// after video; its result does not fail kitInit) and kitEnd (only after a
// kitInit).
bool kitSoundInit();
void kitSoundEnd();

// Folders (kit_folders.cpp). The running program's folder (or the one a test
// set), the folder setWorkingDirectoryToProgramFolder moves to, and the
// folder the file chooser opens in when it has no last path: the home folder
// when the program's folder belongs to someone else, else "" (the chooser's
// own choice). kitFoldersReset forgets resolveGameFolders.
std::string kitProgramFolder();
std::string kitWorkingFolder();
std::string kitDialogStartFolder();
void kitFoldersReset();
