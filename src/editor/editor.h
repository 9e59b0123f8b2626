// The stage editor's screen: a custom stage edited in the game's own look.
// A layer seen from above (with a ghost of the layer below) or a 3D view
// orbiting the cursor, a palette of every cell kind, the editing commands of
// the model (stage_edit.h), the stage's settings, the live checks, files
// through the game's file chooser, and play-testing with a way back. The
// step reads the frame's actions and changes the editor's state, drawing
// nothing; the draw reads the state and changes nothing. The state is the
// game state's `editor` (stage/editor_state.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/cells.h"
#include "stage/editor_state.h"
#include "stage/game_state.h"
#include "stage/input.h"
#include "stage_edit.h"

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

// The window is asked to close (its close button, or SIGTERM). With unsaved
// changes in the editor or its play-test, writes the recovery copy at once,
// makes the editor ask, and returns true: the window stays open. False when
// the program may end.
bool editorHoldsWindowClose(GameState& g);
// The editor's question was answered by ending the program.
bool editorQuits(const GameState& g);

// The clear check's "not proven: ..." line of the solver in the player's
// language: why, how many cakes were left and where the first few are.
std::string solverWords(const std::string& line);

// The editor's picture.
void drawEditor(const GameState& g);

// The checks shown live, in words: no start, several starts, no cake, too
// many objects of a kind.
std::vector<std::string> editorChecks(const StageEdit& e);

// Builds `w` from the edited cells as loading a custom stage does, with the
// start at (sx, sy, sz) in place of the stage's own when sx > 0.
void buildWorldFromEdit(World& w, const StageEdit& e, int sx, int sy, int sz);
