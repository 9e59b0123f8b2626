// The stage editor's state, held in the game state like the rest of the
// session: the custom stage being edited with its undo history (the editing
// operations on it are editor/stage_edit.h), and the editor screen's cursor,
// panels, notices, key repeat, play-test and background check. The editor's
// step (editor/) changes it; its draw only reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/input.h"
#include "stage/session.h"
#include "stage/stage_file.h"

// ---------------------------------------------------------------- the stage being edited

constexpr int EDIT_EXTENT = 32;
constexpr int EDIT_UNDO_STEPS = 256;   // kept undo steps; the oldest go first

// Cells taken by a copy: sx * sy * sz bytes, x fastest, then z, then y.
struct EditClip {
  int sx = 0, sy = 0, sz = 0;
  std::vector<uint8_t> cells;
};

// One undoable change: the cells it wrote (offset, before, after) and the
// settings before and after it.
struct EditCellChange {
  uint32_t offset;
  uint8_t before, after;
};
struct EditSettings {
  int16_t timeLimit = 0;
  int16_t startFacing = 0;
  std::u16string title;
  bool operator==(const EditSettings&) const = default;
};
struct EditStep {
  std::vector<EditCellChange> cells;
  EditSettings before, after;
};

struct StageEdit {
  StageImage stage;                 // always 32 x 32 x 32, custom
  std::vector<EditStep> undo;       // newest last
  std::vector<EditStep> redo;       // newest last
  bool dirty = false;               // changed since the last save or open
};

// ---------------------------------------------------------------- the editor screen

// Where the editor's keys are: editing, the settings panel, the question
// before unsaved changes are dropped.
// The recovery copy of unsaved changes, in the save folder, and beside it
// the path of the file those changes were made to (none for a new stage).
constexpr const char* EDITOR_RECOVERY_FILE = "editor-recovery.pomst";
constexpr const char* EDITOR_RECOVERY_PATH_FILE = "editor-recovery.path";

constexpr int32_t EDITOR_EDITING = 0;
constexpr int32_t EDITOR_SETTINGS = 1;
constexpr int32_t EDITOR_ASK_LEAVE = 2;
constexpr int32_t EDITOR_TITLE_INPUT = 3;   // typing the title
constexpr int32_t EDITOR_ASK_CLOSE = 4;     // the window is closing with unsaved changes
constexpr int32_t EDITOR_ASK_RECOVER = 5;   // a recovery copy was found on opening

constexpr int32_t CHECK_NONE = 0;
constexpr int32_t CHECK_CLEARED = 1;
constexpr int32_t CHECK_NOT_PROVEN = 2;
constexpr int32_t CHECK_UNAVAILABLE = 3;   // the stage tool could not be run

constexpr int32_t EDITOR_VIEW_LAYER = 0;
constexpr int32_t EDITOR_VIEW_3D = 1;

struct EditorState {
  // False until the editor is first opened; opening it starts all of the
  // rest anew, and it stays open (and kept) through a play-test.
  bool opened = false;
  StageEdit edit;
  int32_t mode = EDITOR_EDITING;
  int32_t view = EDITOR_VIEW_LAYER;
  int32_t cx = 16, cy = 1, cz = 16;      // the cursor cell, 1..32
  int32_t kind = 1;                      // palette index
  float orbit = 0.0f;                    // the 3D view's heading, radians
  bool marked = false;                   // a box corner is set
  int32_t mx = 1, my = 1, mz = 1;
  EditClip clip;
  bool readOnly = false;                 // a story stage: only "save as" writes it
  std::string path;                      // the file saved to or opened, UTF-8 ("" for none)
  std::vector<std::string> checks;       // the live checks, as shown
  std::string notice;                    // the last command's outcome, shown for a while
  std::string noticeDetail;              // what the file layer said, if anything
  int32_t noticeFrames = 0;
  int32_t settingsRow = 0;
  int32_t storyStage = 1;                // the story stage the settings panel opens, 1..25
  int32_t askRow = 0;
  // Nothing lost: every change counts up `changes`; while changes are
  // unsaved, a recovery copy is written every minute or so (and at once when
  // the window is asked to close), and offered the next time the editor opens.
  uint32_t changes = 0;
  uint32_t recoveryChanges = 0;          // the changes the recovery copy holds
  int32_t recoveryFrames = 0;            // frames since the copy was last written
  bool closeAsked = false;               // the window asked to close; the question waits for the editor
  bool quitNow = false;                  // the answer ends the program
  int32_t titleInput = -1;               // the kit's text input while the title is typed
  int32_t hold[EDIT_ACTION_COUNT] = {};  // frames each action has been held (key repeat)
  int32_t menuHold[4] = {};              // the same for the four arrows
  uint8_t pointerLatch = 0;              // buttons held in the previous frame
  bool worldStale = true;                // the 3D view's world needs building again
  bool playTesting = false;              // a play-test runs; the editor waits
  // The slots and saving as they were before the play-test: a play-test's
  // cakes count for nothing and clearing it saves nothing.
  SaveSlots slotsBefore{};
  int32_t saveOnClearBefore = 1;
  int32_t backScene = SCENE_MAIN_MENU;   // where leaving goes
  bool escapeLatch = false;              // the Esc that left is still held: it quits nothing
  // "Can it be cleared?": the stage tool's solver runs in the background
  // on a copy of the stage while the editor goes on.
  int32_t checkHandle = -1;              // the running solver, -1 when none
  int32_t checkStartMs = 0;              // the clock when it started
  int32_t checkMs = 0;                   // how long it has run, in milliseconds
  uint32_t checkChanges = 0;             // `changes` when it started: the answer is about that stage
  int32_t checkOutcome = CHECK_NONE;
  float checkSeconds = 0.0f;             // the clear's time of play, when cleared
  std::string checkDetail;               // the solver's own words when not proven
  bool checkOld = false;                 // the answer is about the stage before later changes
};
