// A custom stage being edited: the editing operations on the cells and
// settings of one 32 x 32 x 32 stage (place, erase, fill a box, copy and
// paste a box, stage settings), each undoable, and the files it is saved to
// and opened from. The stage and its undo history (StageEdit) are data of
// the editor's state, stage/editor_state.h. Pure code over memory and files;
// the editor screen and the scripted tests drive it alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/editor_state.h"
#include "stage/stage_file.h"

// A box of cells, corners counted from 1, inclusive; the corners may be given
// in any order.
struct EditBox {
  int x0, y0, z0, x1, y1, z1;
};

// An empty stage: no cell, a time limit of 60 s, facing +z, no title.
void editNew(StageEdit& e);
// Starts editing `stage` (a custom stage as it is). A larger stage keeps the
// part that fits 32 x 32 x 32 from its low corner; `cut` then says what was
// left out (empty when nothing was).
void editLoadImage(StageEdit& e, const StageImage& stage, std::string& cut);

bool editInside(int x, int y, int z);
uint8_t editCell(const StageEdit& e, int x, int y, int z);

// Each operation is one undo step and returns whether anything changed
// (an operation that changes nothing leaves no step and keeps the redo list).
bool editPlace(StageEdit& e, int x, int y, int z, uint8_t code);
bool editErase(StageEdit& e, int x, int y, int z);
bool editFill(StageEdit& e, const EditBox& box, uint8_t code);
EditClip editCopy(const StageEdit& e, const EditBox& box);
// Pastes with the clip's low corner at (x, y, z); what falls outside is cut.
bool editPaste(StageEdit& e, const EditClip& clip, int x, int y, int z);
// The stage has one start: every other start cell is cleared.
bool editSetStart(StageEdit& e, int x, int y, int z);
bool editSetSettings(StageEdit& e, const EditSettings& settings);
EditSettings editSettings(const StageEdit& e);

bool editUndo(StageEdit& e);
bool editRedo(StageEdit& e);

// The checks of `pomporo-stage info` (no start, no cake, too many objects ...).
std::vector<std::string> editChecks(const StageEdit& e);

// The bytes of the .pomst file, the same as `pomporo-stage compile` makes of
// the stage's text.
std::vector<uint8_t> editPomstBytes(const StageEdit& e);
// The stage text, as `pomporo-stage` reads it.
std::string editText(const StageEdit& e);

// Files. Saving goes through the atomic file writer (core/atomic_file.h), so
// a failed or interrupted save leaves the old file whole. Opening takes a .pomst or .map file or a
// stage text (.txt); `cut` as for editLoadImage. False with `error` set.
bool editSave(StageEdit& e, const std::string& path, std::string& error);
bool editExportText(const StageEdit& e, const std::string& path, std::string& error);
bool editOpen(StageEdit& e, const std::string& path, std::string& cut, std::string& error);

// Writes `bytes` to `path` through the atomic file writer; false with
// `error` set when it failed.
bool editWriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
