// The stage editor's editing model: the operations as tables of cases, undo
// and redo over many steps, and a stage built by editing that saves to the
// same bytes as the same stage compiled from its text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "stage/cells.h"
#include "stage/stage_text.h"
#include "stage_edit.h"

namespace {

// Files of this run in a folder of its own, removed when the tests end.
struct Scratch {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("pomporo_edit_" + std::to_string(::getpid()));
  Scratch() { std::filesystem::create_directories(dir); }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

std::string tempPath(const std::string& name) {
  static const Scratch scratch;
  return (scratch.dir / name).string();
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int countCode(const StageEdit& e, uint8_t code) {
  int n = 0;
  for (uint8_t c : e.stage.cells) n += c == code;
  return n;
}

}  // namespace

// Each operation on a stage with one block at (5, 1, 5): what it changes,
// whether it counts as a step, and that undo gives the stage back exactly.
TEST(StageEdit, OperationsAndTheirUndo) {
  struct Case {
    const char* name;
    bool (*op)(StageEdit&);
    bool changes;
    int blocks;   // blocks after the operation
  };
  const Case cases[] = {
      {"place", [](StageEdit& e) { return editPlace(e, 1, 1, 1, CELL_BLOCK); }, true, 2},
      {"place the same again", [](StageEdit& e) { return editPlace(e, 5, 1, 5, CELL_BLOCK); }, false, 1},
      {"place outside", [](StageEdit& e) { return editPlace(e, 33, 1, 1, CELL_BLOCK); }, false, 1},
      {"erase", [](StageEdit& e) { return editErase(e, 5, 1, 5); }, true, 0},
      {"erase empty", [](StageEdit& e) { return editErase(e, 6, 1, 5); }, false, 1},
      {"fill, corners reversed", [](StageEdit& e) { return editFill(e, {4, 2, 4, 1, 1, 1}, CELL_BLOCK); }, true, 33},
      {"fill past the edge is clipped", [](StageEdit& e) { return editFill(e, {31, 32, 31, 40, 40, 40}, CELL_BLOCK); }, true, 5},
      {"fill with empty", [](StageEdit& e) { return editFill(e, {1, 1, 1, 32, 32, 32}, CELL_EMPTY); }, true, 0},
      {"copy and paste", [](StageEdit& e) { return editPaste(e, editCopy(e, {4, 1, 4, 5, 1, 5}), 10, 3, 10); }, true, 2},
      {"paste over the edge is cut",
       [](StageEdit& e) { return editPaste(e, editCopy(e, {5, 1, 5, 6, 1, 6}), 32, 32, 32); }, true, 2},
      {"paste what is already there", [](StageEdit& e) { return editPaste(e, editCopy(e, {5, 1, 5, 6, 1, 6}), 5, 1, 5); }, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageEdit e;
    editNew(e);
    ASSERT_TRUE(editPlace(e, 5, 1, 5, CELL_BLOCK));
    const std::vector<uint8_t> before = e.stage.cells;
    const std::size_t steps = e.undo.size();
    EXPECT_EQ(c.op(e), c.changes);
    EXPECT_EQ(countCode(e, CELL_BLOCK), c.blocks);
    EXPECT_EQ(e.undo.size(), steps + (c.changes ? 1 : 0));
    if (c.changes) {
      const std::vector<uint8_t> after = e.stage.cells;
      ASSERT_TRUE(editUndo(e));
      EXPECT_EQ(e.stage.cells, before);
      ASSERT_TRUE(editRedo(e));
      EXPECT_EQ(e.stage.cells, after);
    }
  }
}

// The start cell is one of a kind; settings are undone like cells; a new
// step after an undo drops the redo list.
TEST(StageEdit, StartSettingsAndRedoList) {
  StageEdit e;
  editNew(e);
  editPlace(e, 1, 1, 1, CELL_START);
  editPlace(e, 2, 1, 1, CELL_START);
  ASSERT_TRUE(editSetStart(e, 3, 2, 1));
  EXPECT_EQ(countCode(e, CELL_START), 1);
  EXPECT_EQ(editCell(e, 3, 2, 1), CELL_START);
  ASSERT_TRUE(editUndo(e));
  EXPECT_EQ(countCode(e, CELL_START), 2);

  EditSettings s{90, 3, u"ながいながいステージのなまえをつけてみたよ"};
  ASSERT_TRUE(editSetSettings(e, s));
  EXPECT_EQ(e.stage.timeLimit, 90);
  EXPECT_EQ(e.stage.startFacing, 3);
  EXPECT_EQ(e.stage.title.size(), 20u);   // the title holds 20 units
  EXPECT_FALSE(editSetSettings(e, editSettings(e)));
  ASSERT_TRUE(editUndo(e));
  EXPECT_EQ(editSettings(e), (EditSettings{60, 0, u""}));
  EXPECT_EQ(e.redo.size(), 1u);
  editPlace(e, 9, 9, 9, CELL_CAKE);
  EXPECT_TRUE(e.redo.empty());
  EXPECT_FALSE(editRedo(e));
}

// Far more steps than are kept: the newest are all undone in order, the
// oldest are dropped, and redo walks forward again to the same stage.
TEST(StageEdit, UndoRedoManySteps) {
  StageEdit e;
  editNew(e);
  const int n = EDIT_UNDO_STEPS + 50;
  for (int i = 0; i < n; ++i) ASSERT_TRUE(editPlace(e, 1 + i % 32, 1 + i / 32 % 32, 1, CELL_BLOCK));
  const std::vector<uint8_t> full = e.stage.cells;
  int undone = 0;
  while (editUndo(e)) ++undone;
  EXPECT_EQ(undone, EDIT_UNDO_STEPS);
  EXPECT_EQ(countCode(e, CELL_BLOCK), n - EDIT_UNDO_STEPS);
  while (editRedo(e)) {
  }
  EXPECT_EQ(e.stage.cells, full);
}

// A stage built through editing operations saves to the same bytes as the
// same stage written as text and compiled; the text export reads back to the
// same stage; the checks name what is missing.
TEST(StageEdit, SavesTheBytesOfTheCompiledText) {
  StageEdit e;
  editNew(e);
  const std::vector<std::string> emptyChecks = editChecks(e);
  ASSERT_FALSE(emptyChecks.empty());
  editFill(e, {1, 1, 1, 8, 1, 8}, CELL_BLOCK);
  editSetStart(e, 2, 2, 2);
  editPlace(e, 7, 2, 7, CELL_CAKE);
  editPlace(e, 4, 2, 6, CELL_ENEMY_X);
  editPlace(e, 5, 2, 5, 48 + 9);   // a ten-second timer zone
  editSetSettings(e, {75, 2, u"にわのケーキ"});
  EXPECT_TRUE(editChecks(e).empty());

  // The same stage as text: the top row is z = 32, the left column x = 32.
  auto layer = [](int y, const std::vector<std::tuple<int, int, std::string>>& marks, bool floor) {
    std::vector<std::vector<std::string>> rows(32, std::vector<std::string>(32, "."));
    for (int z = 1; z <= 8 && floor; ++z)
      for (int x = 1; x <= 8; ++x) rows[32 - z][32 - x] = "#";
    for (const auto& [x, z, ch] : marks) rows[32 - z][32 - x] = ch;
    std::string t = "layer " + std::to_string(y) + "\n";
    for (const auto& r : rows) {
      for (const auto& c : r) t += c;
      t += "\n";
    }
    return t;
  };
  std::string text = "size 32 32 32\ntime 75\nfacing -x\ntitle \"にわのケーキ\"\n" + layer(1, {}, true) +
                     layer(2, {{2, 2, "S"}, {7, 7, "*"}, {4, 6, "e"}, {5, 5, "⑩"}}, false);
  StageImage compiled;
  std::string error;
  ASSERT_TRUE(parseStageSource(text, "t.txt", compiled, error)) << error;
  std::vector<uint8_t> want;
  ASSERT_TRUE(encodeStage(compiled, true, want, error)) << error;

  const std::string pomst = tempPath("built.pomst"), txt = tempPath("built.txt");
  ASSERT_TRUE(editSave(e, pomst, error)) << error;
  EXPECT_EQ(readAll(pomst), want);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(pomst).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find("built.pomst.tmp"), std::string::npos) << entry.path();
  EXPECT_FALSE(e.dirty);

  ASSERT_TRUE(editExportText(e, txt, error)) << error;
  for (const std::string& path : {txt, pomst}) {
    StageEdit back;
    std::string cut;
    ASSERT_TRUE(editOpen(back, path, cut, error)) << error;
    EXPECT_TRUE(cut.empty());
    EXPECT_EQ(editPomstBytes(back), want) << path;
  }
}

// A save that cannot be written leaves the old file whole; a built-in map
// larger than a custom stage keeps its low corner and says what was cut.
TEST(StageEdit, FailedSaveAndLargeMap) {
  StageEdit e;
  editNew(e);
  std::string error;
  EXPECT_FALSE(editSave(e, tempPath("no/such/folder/x.pomst"), error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos);
  EXPECT_TRUE(e.dirty == false);

  StageImage big;
  big.sizeX = 40, big.sizeY = 2, big.sizeZ = 3;
  big.timeLimit = 30;
  big.cells.assign(40 * 2 * 3, 0);
  big.cells[stageCellOffset(big, 1, 1, 1)] = CELL_BLOCK;
  big.cells[stageCellOffset(big, 33, 1, 1)] = CELL_CAKE;
  big.cells[stageCellOffset(big, 40, 2, 3)] = CELL_BLOCK;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encodeStage(big, false, bytes, error));
  const std::string map = tempPath("big.map");
  ASSERT_TRUE(editWriteFile(map, bytes, error));
  std::string cut;
  ASSERT_TRUE(editOpen(e, map, cut, error)) << error;
  EXPECT_NE(cut.find("cut 2 cells"), std::string::npos) << cut;
  EXPECT_EQ(editCell(e, 1, 1, 1), CELL_BLOCK);
  EXPECT_EQ(e.stage.timeLimit, 30);
  EXPECT_EQ(countCode(e, CELL_BLOCK), 1);
}
