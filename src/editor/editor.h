// The stage editor's screen: a custom stage edited in the game's own look.
// A layer seen from above (with a ghost of the layer below) or a 3D view
// orbiting the cursor, a palette of every cell kind, the editing commands of
// the model (stage_edit.h), the stage's settings, the live checks, files
// through the game's file chooser, and play-testing with a way back. The
// step reads the frame's actions and changes the editor's state, drawing
// nothing; the draw reads the state and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/cells.h"
#include "stage/game_state.h"
#include "stage/input.h"
#include "stage_edit.h"

// Where the editor's keys are: editing, the settings panel, the question
// before unsaved changes are dropped.
constexpr int32_t EDITOR_EDITING = 0;
constexpr int32_t EDITOR_SETTINGS = 1;
constexpr int32_t EDITOR_ASK_LEAVE = 2;
constexpr int32_t EDITOR_TITLE_INPUT = 3;   // typing the title

constexpr int32_t CHECK_NONE = 0;
constexpr int32_t CHECK_CLEARED = 1;
constexpr int32_t CHECK_NOT_PROVEN = 2;
constexpr int32_t CHECK_UNAVAILABLE = 3;   // the stage tool could not be run

constexpr int32_t EDITOR_VIEW_LAYER = 0;
constexpr int32_t EDITOR_VIEW_3D = 1;

// The palette: every cell code the game gives a meaning to, in code order.
struct PaletteItem {
  uint8_t code;
  const char* name;
};
extern const PaletteItem PALETTE[];
extern const int PALETTE_COUNT;
int paletteIndexOf(uint8_t code);   // -1 when the code is not in it

// The screen's layout: the layer grid (cells of EDITOR_CELL_PX, grid x
// growing to the left and z upward, as the 3D view sees the stage when it
// looks along +z) and the palette's rows on the right.
constexpr int EDITOR_GRID_X = 16;
constexpr int EDITOR_GRID_Y = 64;
constexpr int EDITOR_CELL_PX = 15;
constexpr int EDITOR_PALETTE_X = 512;
constexpr int EDITOR_PALETTE_Y = 168;
constexpr int EDITOR_PALETTE_ROW = 22;
constexpr int EDITOR_PALETTE_ROWS = 13;
// The palette's first row shown while `kind` is chosen.
int paletteTop(int kind);

// The main menu's row of the editor, where leaving it puts the cursor.
constexpr int32_t MAIN_MENU_EDITOR_ROW = 5;

struct EditorScreen {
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
  int32_t checkFrames = 0;               // frames it has run
  int32_t checkOutcome = CHECK_NONE;
  float checkSeconds = 0.0f;             // the clear's time of play, when cleared
  std::string checkDetail;               // the solver's own words when not proven
};

// Opens the editor on a new stage, or on `path` (a .pomst, .map or .txt;
// a story stage opens read-only). The scene becomes SCENE_EDITOR.
void openEditor(GameState& g, const char* path);

// One frame of the editor (SCENE_EDITOR). Builds the 3D view's world in
// g.world when the cells changed. May set the scene to a play-test or away.
void stepEditor(GameState& g, const Input& in);

// A frame of play while a play-test runs: the ways out of play (the result
// screens' keys, the pause screen's title key, Esc) lead back to the editor.
void stepPlayTestExits(GameState& g, const Input& in);
// Back from a play-test: the editor as it was left.
void returnFromPlayTest(GameState& g);
// True while a play-test of the editor runs.
bool editorPlayTesting(const GameState& g);

// The editor's picture.
void drawEditor(const GameState& g);

// The checks shown live, in words: no start, several starts, no cake, too
// many objects of a kind.
std::vector<std::string> editorChecks(const StageEdit& e);

// Builds `w` from the edited cells as loading a custom stage does, with the
// start at (sx, sy, sz) in place of the stage's own when sx > 0.
void buildWorldFromEdit(World& w, const StageEdit& e, int sx, int sy, int sz);
