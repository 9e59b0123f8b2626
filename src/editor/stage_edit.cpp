// The editing model of the stage editor; see stage_edit.h.
#include "stage_edit.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "core/user_file.h"
#include "stage/cells.h"
#include "stage/stage_text.h"

namespace {

// Orders each pair of corners and clamps them to 1..EDIT_EXTENT. Corners x 5 and 2 give x0 = 2 and
// x1 = 5. Corners 0 and -3 give x0 = 1 and x1 = 0, an empty range, so the loops that use it run
// zero times.
void normalise(const EditBox& b, int& x0, int& y0, int& z0, int& x1, int& y1, int& z1) {
  x0 = std::max(1, std::min(b.x0, b.x1));
  x1 = std::min(EDIT_EXTENT, std::max(b.x0, b.x1));
  y0 = std::max(1, std::min(b.y0, b.y1));
  y1 = std::min(EDIT_EXTENT, std::max(b.y0, b.y1));
  z0 = std::max(1, std::min(b.z0, b.z1));
  z1 = std::min(EDIT_EXTENT, std::max(b.z0, b.z1));
}

// Collects the writes of one operation and turns them into an undo step.
struct StepBuilder {
  // Writes go straight into the live stage, so the recorded step always matches what the grid
  // already holds.
  StageEdit& e;
  EditStep step;
  // `before` and `after` both start as the current settings, so a settings change counts only when
  // a caller replaces `step.after`.
  explicit StepBuilder(StageEdit& ed) : e(ed) { step.before = step.after = editSettings(ed); }
  // Writes outside the edit cube are dropped, and a write that leaves a cell's code unchanged
  // records nothing. A fill over cells that already match therefore leaves an empty step.
  void write(int x, int y, int z, uint8_t code) {
    if (!editInside(x, y, z)) return;
    const std::size_t at = stageCellOffset(e.stage, x, y, z);
    const uint8_t old = e.stage.cells[at];
    if (old == code) return;
    e.stage.cells[at] = code;
    step.cells.push_back({static_cast<uint32_t>(at), old, code});
  }
  bool commit() {
    // An operation that changed nothing pushes no step and leaves the redo list untouched.
    if (step.cells.empty() && step.before == step.after) return false;
    e.undo.push_back(std::move(step));
    // Past EDIT_UNDO_STEPS the oldest step is dropped from the front.
    if (e.undo.size() > EDIT_UNDO_STEPS) e.undo.erase(e.undo.begin());
    // Any real new edit makes the redo history unreachable.
    e.redo.clear();
    e.dirty = true;
    return true;
  }
};

void applySettings(StageEdit& e, const EditSettings& s) {
  e.stage.timeLimit = s.timeLimit;
  e.stage.startFacing = s.startFacing;
  e.stage.title = s.title.substr(0, TITLE_UNITS);
}

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // The size cap is chosen by extension: .pomst and .map files get the stage cap, and anything
  // else gets the text cap.
  const size_t cap = path.ends_with(".pomst") || path.ends_with(".map") ? USER_FILE_STAGE_CAP : USER_FILE_TEXT_CAP;
  const UserFileResult r = readUserFile(path, cap, bytes);
  if (!r.ok()) error = userFileMessage(path, r, cap);
  return r.ok();
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool editInside(int x, int y, int z) {
  return x >= 1 && x <= EDIT_EXTENT && y >= 1 && y <= EDIT_EXTENT && z >= 1 && z <= EDIT_EXTENT;
}

void editNew(StageEdit& e) {
  // Replaces the whole edit, undo and redo history included, with a default StageEdit before
  // sizing the grid.
  e = StageEdit{};
  e.stage.sizeX = e.stage.sizeY = e.stage.sizeZ = EDIT_EXTENT;
  e.stage.custom = true;
  e.stage.timeLimit = 60;
  e.stage.startFacing = 0;
  e.stage.cells.assign(static_cast<std::size_t>(EDIT_EXTENT) * EDIT_EXTENT * EDIT_EXTENT, 0);
}

void editLoadImage(StageEdit& e, const StageImage& s, std::string& cut) {
  editNew(e);
  cut.clear();
  e.stage.timeLimit = s.timeLimit;
  e.stage.startFacing = s.startFacing;
  e.stage.title = s.title.substr(0, TITLE_UNITS);
  // Counts the non-zero source cells that fall outside the edit cube, for the `cut` message.
  long lost = 0;
  for (int y = 1; y <= s.sizeY; ++y)
    for (int z = 1; z <= s.sizeZ; ++z)
      for (int x = 1; x <= s.sizeX; ++x) {
        const uint8_t c = s.cells[stageCellOffset(s, x, y, z)];
        if (editInside(x, y, z)) e.stage.cells[stageCellOffset(e.stage, x, y, z)] = c;
        else if (c != 0) ++lost;
      }
  // `cut` is set only when an extent exceeds EDIT_EXTENT. A 40 x 10 x 10 stage keeps x 1..32 and
  // reports the non-empty cells among x 33..40.
  if (s.sizeX > EDIT_EXTENT || s.sizeY > EDIT_EXTENT || s.sizeZ > EDIT_EXTENT) {
    cut = "the stage is " + std::to_string(s.sizeX) + " x " + std::to_string(s.sizeY) + " x " + std::to_string(s.sizeZ) +
          "; kept x, y, z 1..32, cut " + std::to_string(lost) + " cells that were not empty";
  }
}

uint8_t editCell(const StageEdit& e, int x, int y, int z) {
  // A coordinate outside the cube reads as 0 rather than indexing past the grid.
  return editInside(x, y, z) ? e.stage.cells[stageCellOffset(e.stage, x, y, z)] : 0;
}

EditSettings editSettings(const StageEdit& e) { return {e.stage.timeLimit, e.stage.startFacing, e.stage.title}; }

bool editPlace(StageEdit& e, int x, int y, int z, uint8_t code) {
  StepBuilder b(e);
  b.write(x, y, z, code);
  return b.commit();
}

bool editErase(StageEdit& e, int x, int y, int z) { return editPlace(e, x, y, z, CELL_EMPTY); }

bool editFill(StageEdit& e, const EditBox& box, uint8_t code) {
  int x0, y0, z0, x1, y1, z1;
  normalise(box, x0, y0, z0, x1, y1, z1);
  StepBuilder b(e);
  for (int y = y0; y <= y1; ++y)
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) b.write(x, y, z, code);
  return b.commit();
}

EditClip editCopy(const StageEdit& e, const EditBox& box) {
  int x0, y0, z0, x1, y1, z1;
  normalise(box, x0, y0, z0, x1, y1, z1);
  EditClip c;
  // A box lying wholly outside the cube normalises to an empty range and gives an empty clip with
  // zero sizes.
  if (x0 > x1 || y0 > y1 || z0 > z1) return c;
  // Cells are stored y, then z, then x with x fastest, the same order editPaste reads them back
  // in.
  c.sx = x1 - x0 + 1, c.sy = y1 - y0 + 1, c.sz = z1 - z0 + 1;
  for (int y = y0; y <= y1; ++y)
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) c.cells.push_back(editCell(e, x, y, z));
  return c;
}

bool editPaste(StageEdit& e, const EditClip& clip, int x, int y, int z) {
  StepBuilder b(e);
  std::size_t i = 0;
  for (int dy = 0; dy < clip.sy; ++dy)
    for (int dz = 0; dz < clip.sz; ++dz)
      for (int dx = 0; dx < clip.sx; ++dx) b.write(x + dx, y + dy, z + dz, clip.cells[i++]);
  return b.commit();
}

bool editSetStart(StageEdit& e, int x, int y, int z) {
  // A start outside the cube is refused before any step is built.
  if (!editInside(x, y, z)) return false;
  StepBuilder b(e);
  for (int cy = 1; cy <= EDIT_EXTENT; ++cy)
    for (int cz = 1; cz <= EDIT_EXTENT; ++cz)
      for (int cx = 1; cx <= EDIT_EXTENT; ++cx)
        if (editCell(e, cx, cy, cz) == CELL_START && (cx != x || cy != y || cz != z)) b.write(cx, cy, cz, CELL_EMPTY);
  b.write(x, y, z, CELL_START);
  return b.commit();
}

bool editSetSettings(StageEdit& e, const EditSettings& s) {
  StepBuilder b(e);
  b.step.after = s;
  // The title is trimmed here so that `after` equals what applySettings stores, which keeps
  // commit's comparison and redo consistent.
  b.step.after.title = s.title.substr(0, TITLE_UNITS);
  applySettings(e, b.step.after);
  return b.commit();
}

bool editUndo(StageEdit& e) {
  if (e.undo.empty()) return false;
  EditStep s = std::move(e.undo.back());
  e.undo.pop_back();
  // Changes are replayed newest first, so a cell written twice in one step ends at its earliest
  // `before` value.
  for (auto it = s.cells.rbegin(); it != s.cells.rend(); ++it) e.stage.cells[it->offset] = it->before;
  applySettings(e, s.before);
  e.redo.push_back(std::move(s));
  // Undo also marks the stage changed, even when it returns to the saved state.
  e.dirty = true;
  return true;
}

bool editRedo(StageEdit& e) {
  if (e.redo.empty()) return false;
  EditStep s = std::move(e.redo.back());
  e.redo.pop_back();
  for (const EditCellChange& c : s.cells) e.stage.cells[c.offset] = c.after;
  applySettings(e, s.after);
  e.undo.push_back(std::move(s));
  e.dirty = true;
  return true;
}

std::vector<std::string> editChecks(const StageEdit& e) { return stageWarnings(e.stage); }

std::vector<uint8_t> editPomstBytes(const StageEdit& e) {
  std::vector<uint8_t> bytes;
  std::string error;
  encodeStage(e.stage, true, bytes, error);   // the stage is always 32 x 32 x 32
  return bytes;
}

std::string editText(const StageEdit& e) { return writeStageSource(e.stage); }

bool editWriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // New stage files may be read and written by whoever the player's umask allows.
  AtomicWriteOptions options;
  // The mode given is 0666, which the process umask then narrows.
  options.mode = 0666;
  if (writeFileAtomically(path, bytes.data(), bytes.size(), options)) return true;
  error = path + ": cannot be written";
  return false;
}

bool editSave(StageEdit& e, const std::string& path, std::string& error) {
  if (!editWriteFile(path, editPomstBytes(e), error)) return false;
  // `dirty` is cleared only after a successful write. Exporting text never clears it.
  e.dirty = false;
  return true;
}

bool editExportText(const StageEdit& e, const std::string& path, std::string& error) {
  const std::string text = editText(e);
  return editWriteFile(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

bool editOpen(StageEdit& e, const std::string& path, std::string& cut, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readBytes(path, bytes, error)) return false;
  StageImage s;
  // The magic in the first four bytes, or the extension, sends the file to the binary decoder.
  // Anything else is parsed as text.
  const bool binary = bytes.size() >= 4 && (std::equal(bytes.begin(), bytes.begin() + 4, "PMP0") ||
                                            std::equal(bytes.begin(), bytes.begin() + 4, "MAP0"));
  if (binary || endsWith(path, ".pomst") || endsWith(path, ".map")) {
    if (!decodeStage(bytes, s, error)) {
      error = path + ": " + error;
      return false;
    }
  } else if (!parseStageSource(std::string(bytes.begin(), bytes.end()), path, s, error)) {
    return false;
  }
  editLoadImage(e, s, cut);
  return true;
}
