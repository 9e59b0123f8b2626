// The player's settings: volumes, display, window scale, language, key
// bindings and the gamepad, kept in one small text file in the user's
// configuration folder ($XDG_CONFIG_HOME/pomporo/settings.ini). The defaults
// are: full volumes, the full-screen question at
// every start, a window of 800 x 600, Japanese, the fixed keys, the
// gamepad on (a keyboard player never notices it) and the ghost shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stage/bindings.h"

constexpr int32_t DISPLAY_ASK = 0;          // the question at every start
constexpr int32_t DISPLAY_WINDOW = 1;
constexpr int32_t DISPLAY_FULL_SCREEN = 2;

constexpr int32_t SCALE_FIT = 0;            // as large as the desktop allows
constexpr int32_t SCALE_1X = 1;
constexpr int32_t SCALE_2X = 2;

// The language: "ja" (the game's own texts), or the code of a catalogue
// (locale/<code>.po, e.g. "en"); at most 7 letters, digits and '_'.
constexpr int LANGUAGE_CODE_BYTES = 8;

struct Settings {
  int32_t musicVolume;     // 0..100 %, a factor on every music volume the game sets
  int32_t effectsVolume;   // 0..100 %, the same for the sound effects
  int32_t display;         // DISPLAY_*
  int32_t windowScale;     // SCALE_*
  char language[LANGUAGE_CODE_BYTES];
  int32_t gamepad;         // 1: the gamepads play too
  int32_t ghost;           // 1: the ghost of the best run is shown when a stage starts
  KeyBindings keys;
};

void defaultSettings(Settings& s);

// Reads settings text over the defaults. Lines that are not understood
// (unknown names, bad values, keys refused) are skipped; the result is how
// many, with `firstBad` set to the 1-based number of the first and `why`
// saying what is wrong with it. Bindings that conflict with each other fall
// back to the defaults as a whole (counted as one bad line, the last).
int parseSettings(std::string_view text, Settings& out, int* firstBad, std::string* why);
// The text of a settings file that reads back as `s`.
std::string formatSettings(const Settings& s);
// The values the game owns, section by section in the file's order.
struct SettingsEntry {
  std::string section, name, value;
};
std::vector<SettingsEntry> settingsEntries(const Settings& s);
// `old` (a settings file's text) with the game's values brought up to `s`:
// each line of a value the game owns gets the new value in place; values
// missing from the file go at the end of their section (or of the file, in
// a new section); comments, blank lines and lines the game does not know
// stay where they are. An empty `old` gives formatSettings(s).
std::string mergeSettings(std::string_view old, const Settings& s);

// The settings file's path ("" when there is no configuration folder).
std::string settingsFilePath();
// Reads the file into `out` (defaults when it is missing), through the
// guarded reader: a pipe, a device, a folder or a file past 64 KiB is
// refused at once. Anything it cannot use gives one warning line on
// standard error; never fails. Temporary files of the settings a crash
// left in the folder are removed first.
void loadSettingsFile(const std::string& path, Settings& out);
// Writes the file atomically (a temporary file beside it, flushed, renamed
// over it), making its folder when needed; a link is written through, and
// what the file holds besides the game's values is kept (mergeSettings).
// False when it could not.
bool saveSettingsFile(const std::string& path, const Settings& s);

// Where the options and how-to-play screens stand (part of the session).
constexpr int32_t OVERLAY_NONE = 0;         // the pause screen itself
constexpr int32_t OVERLAY_OPTIONS = 1;      // the options screen over the paused stage
constexpr int32_t OVERLAY_HOW_TO_PLAY = 2;
constexpr int32_t OVERLAY_MAP = 3;          // the stage map over the paused stage

struct OptionsState {
  int32_t row;              // the highlighted row
  int32_t top;              // the first row shown
  int32_t waitingKey;       // 1: for every key to be let go, 2: for the new key, 3: for Esc to be let go
  int32_t notice;           // OPTIONS_NOTICE_*, shown for noticeTimer frames
  int32_t noticeOther;      // the binding whose key it is (a refused key)
  int32_t noticeTimer;
  int32_t dirty;            // 1: changed since the file was written
  int32_t upLatch, downLatch, leftLatch, rightLatch, backLatch;
  int32_t overlay;          // OVERLAY_*: what the pause screen shows
  int32_t overlayLatch;     // the pause screen's keys for the overlays
  int32_t roomW, roomH;     // the desktop's room for the window as the screen opened (0: unknown)
};
