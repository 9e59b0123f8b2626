// Test support for the kit: lets tests and tools run the kit without a
// window, hold keys, type text, step a virtual clock, answer message boxes and
// the file dialog, read back pixels and see which sounds played.
// Nothing in the game calls these; tests and tools do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class KitRunMode {
  Window,      // a real window (the game's only mode)
  Offscreen,   // SDL's off-screen driver: real rendering into memory, no window
  Logic,       // no video, no audio, no gamepads: every drawing and sound call does nothing
};

// Chosen before kitInit; kitEnd returns to Window.
void kitTestSetRunMode(KitRunMode mode);
KitRunMode kitTestRunMode();

// In Offscreen mode, drawing can be switched off for a stretch of frames
// (fast runs that only render chosen frames); Logic mode never draws.
void kitTestSetDrawingEnabled(bool on);

// Stands in for the running program's folder (default: the folder of the
// running executable): setWorkingDirectoryToProgramFolder changes to it, and
// resolveGameFolders treats it as the build folder.
void kitTestSetProgramFolder(const char* dir);

// Virtual clock: getNowCount returns the virtual time and sleepMs advances it
// instead of sleeping.
void kitTestUseVirtualClock(bool on);
void kitTestAdvanceClock(int ms);
int kitTestTotalSleptMs();        // sum of sleepMs calls since the clock was switched on
int kitTestSleepCalls();          // number of sleepMs calls with ms >= 1

// Keys by the game's scan-code numbers; a test-held key stays held until released.
void kitTestSetKey(int scanCode, bool held);
// The pointer at (x, y) of the picture with MOUSE_* buttons held, and wheel notches to come.
void kitTestSetMouse(int x, int y, int buttons);
void kitTestTurnWheel(int notches);
void kitTestReleaseAllKeys();

// Text input: characters typed into the active input, then edit keys.
void kitTestTypeText(const char* utf8);
enum class KitEditKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape };
void kitTestEditKey(KitEditKey key);

// Answers for the next message boxes / file dialogs, in order. Without a
// queued answer a box returns MSGBOX_FAILED and a dialog is cancelled.
void kitTestQueueMessageBoxAnswer(int answer);
void kitTestQueueFileDialogAnswer(const char* pathOrNullForCancel);
// A box as it was asked for: its text, caption and kind, and the labels of
// the buttons it offers, left to right (empty where the page's own dialog
// labels them).
struct KitMessageBoxRecord {
  std::string text, caption;
  bool question;
  std::vector<std::string> buttons;
};
std::vector<KitMessageBoxRecord> kitTestMessageBoxes();
int kitTestFileDialogCount();
std::string kitTestLastFileDialogInitialPath();
// The folder the last dialog was told to open in ("" = the chooser's own choice).
std::string kitTestLastFileDialogStartFolder();
// The last dialog's title and filter name, as the chooser shows them (translated).
std::string kitTestLastFileDialogTitle();
std::string kitTestLastFileDialogFilterName();

// The strings the game asks the kit to draw (drawString, drawFormatString),
// as they are drawn: translated and filled in, with where and in which font.
// Recorded in every run mode, with drawing on or off. Switching the record
// on or off empties it; taking the strings empties it too.
struct KitDrawnString {
  int x, y;
  std::string text;
  int font;
};
void kitTestRecordDrawnStrings(bool on);
std::vector<KitDrawnString> kitTestTakeDrawnStrings();

// Makes processMessage report that the window is closing.
void kitTestRequestClose();

// Stands in for the desktop's room for a window (getWindowRoom) until
// kitEnd; 0 x 0 asks the display again.
void kitTestSetWindowRoom(int w, int h);

// Called at the end of every screenFlip, with the number of flips so far
// (1 for the first). Tests use it to act on chosen frames.
void kitTestSetFlipHook(std::function<void(int flip)> hook);
int kitTestFlipCount();

// The 800 x 600 game picture of the last flip (or the frame being drawn),
// RGBA, top row first. Returns false in Logic mode.
bool kitTestReadPixels(std::vector<uint8_t>& rgba);
bool kitTestSaveScreenshot(const char* pngPath);

// The GL work between begin and end, for benchmarks: the fragments that
// passed the depth test (a samples-passed query over every draw, 2D and 3D;
// clears are not counted), the draw calls and the triangles they drew.
// Only with GL; without it everything stays 0.
struct KitDrawStats {
  uint64_t samples = 0;
  int64_t drawCalls = 0;
  int64_t triangles = 0;
};
void kitTestBeginDrawStats();
KitDrawStats kitTestEndDrawStats();

// Sounds started with playSound since the last clear, in order.
struct KitSoundEvent { int sound; int playType; };
std::vector<KitSoundEvent> kitTestPlayedSounds();
void kitTestClearPlayedSounds();
int kitTestSoundVolume(int sound);
// The mixer's volume (0..128) of the sound's sounding voice, or the one it
// would be given now when none sounds.
int kitTestMixerVolume(int sound);
int kitTestActiveVoices(int sound);

// What was asked of the kit's sound entry points (loadSound, playSound,
// stopSound, isSoundPlaying, setSoundVolume, setSoundVolumeFactor) and of
// its files (every fileOpen, readWholeFile's included), in order, while the
// watch is on: `handle` is the sound's (-1 for a file), `value` the play
// type, volume or factor (else 0). Switching the watch on forgets what it
// saw; kitTestResetIo switches it off.
enum class KitCallKind : int { LoadSound, PlaySound, StopSound, IsSoundPlaying, SetSoundVolume, SetSoundVolumeFactor, OpenFile };
struct KitCall { KitCallKind kind; int handle; int value; };
void kitTestWatchCalls(bool on);
std::vector<KitCall> kitTestWatchedCalls();

// The mixed output as the sound device receives it (only with a mixer open,
// e.g. on SDL's dummy audio driver): capture on or off (on clears what was
// kept), the 16-bit stereo samples since it was switched on, and where in
// them the voice of the last playSound began: the frames mixed before that
// call, or -1 when a mix ran during the call or nothing is captured.
void kitTestCaptureMix(bool on);
std::vector<int16_t> kitTestCapturedMix();
int64_t kitTestLastPlayMixFrame();

// A long MP3 in the mixer's format is decoded while it plays instead of
// being kept decoded: from this many decoded bytes on (default about 10 s;
// kitTestResetIo puts the default back).
// kitTestSoundStreamed tells whether a loaded sound is played that way.
void kitTestSetStreamMinBytes(size_t bytes);
size_t kitTestStreamMinBytes();
bool kitTestSoundStreamed(int sound);

// Puts the input/output half of the kit back to its program-start state:
// keys, text inputs, queued message-box and file-dialog answers and their
// records, played sounds, open files, the archive settings and the random
// generator. (kitEnd keeps the records, so a test can read them after a run.)
void kitTestResetIo();
