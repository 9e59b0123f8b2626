// The stage editor in the real program on a private X server, as a player
// would use it: `--edit`, a floor filled as a box, a start and a cake put
// on it, a play-test walked to the clear and back, the stage saved through
// the desktop's file chooser, and the saved file read back.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_driver.h"
#include "stage/cells.h"
#include "stage/session.h"
#include "stage/stage_text.h"
#include "game_folder_test.h"
#include "xvfb_support.h"

namespace fs = std::filesystem;

namespace {

class EditorEndToEnd : public GameFolderTest {
 protected:
  EditorEndToEnd() : GameFolderTest("pomporo-e2e-editor") {}
};

TEST_F(EditorEndToEnd, BuildsAStagePlayTestsItToAClearAndSavesIt) {
  GameDriver g(xs_, {dir_ + "/pomporo", {"--save-dir", dir_, "--edit"}, "/", {}, dir_ + "/stderr.txt"});
  g.start();
  ASSERT_TRUE(g.answerNoAndWaitFor(SCENE_EDITOR)) << g.errors();

  // The cursor starts at (16, 1, 16) with blocks chosen. A floor: B marks a
  // corner, the arrows take the cursor to (18, 1, 19) (Left is grid x + 1),
  // G fills the box.
  // Each key is pressed once: held longer, an arrow would repeat.
  ASSERT_TRUE(g.press("b"));
  for (const char* k : {"Left", "Left", "Up", "Up", "Up"}) ASSERT_TRUE(g.press(k));
  ASSERT_TRUE(g.press("g"));
  // A layer up, back to (16, 2, 16): the start (the palette's first row),
  // then the cake (its fourth) one cell ahead.
  for (const char* k : {"e", "Right", "Right", "Down", "Down", "Down", "a", "z"}) ASSERT_TRUE(g.press(k));
  for (const char* k : {"Up", "d", "d", "d", "z"}) ASSERT_TRUE(g.press(k));

  // The play-test: walk ahead onto the cake; the clear screen's S leads
  // back to the editor (and only a clear screen takes S).
  ASSERT_TRUE(g.tap("p"));
  ASSERT_TRUE(g.waitScene(SCENE_PLAY)) << g.errors();
  ASSERT_TRUE(g.tap("Up", 600));
  ASSERT_TRUE(g.holdUntil("s", SCENE_EDITOR)) << g.errors();

  // F2 asks for a file (the stage was never saved); the chooser opens in
  // the program's folder. A loaded machine can race the chooser's
  // completion (an Enter lost to its popup): the name is typed again, in
  // place of what the field holds, until the chooser has gone.
  const fs::path saved = fs::path(dir_) / "mine.pomst";
  ASSERT_TRUE(g.pressBriefly("F2"));
  for (int attempt = 0; attempt < 5 && !fs::exists(saved); ++attempt) {
    std::vector<std::string> d;
    for (int wait = 0; wait < 100 && (d = g.dialogs()).empty(); ++wait) usleep(100000);
    if (d.empty()) {
      ASSERT_TRUE(g.pressBriefly("F2"));
      continue;
    }
    g.typeIntoDialog(d.front(), "mine");
    for (int wait = 0; wait < 50 && !g.dialogs().empty(); ++wait) usleep(100000);
  }
  if (!fs::exists(saved)) {
    onDisplay(xs_, "import -window root " + std::string(POMPORO_BINARY_DIR) + "/tests/editor_e2e_chooser.png");
    for (const auto& f : fs::directory_iterator(dir_)) std::fprintf(stderr, "in the folder: %s\n", f.path().c_str());
  }
  ASSERT_TRUE(fs::exists(saved)) << g.errors();
  // The file is written once the chooser has answered; its window goes as
  // the program's frames go on. Counted in the program's frames, not in
  // time, so that a busy machine only makes it slower.
  int frames = 0;
  while (!g.dialogs().empty() && frames < 600) {
    ASSERT_TRUE(g.waitFrames(1)) << g.errors();
    ++frames;
  }
  EXPECT_TRUE(g.dialogs().empty()) << "after " << frames << " frames";

  std::ifstream in(saved, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  StageImage stage;
  std::string error;
  ASSERT_TRUE(decodeStage(bytes, stage, error)) << error;
  EXPECT_TRUE(stage.custom);
  int blocks = 0, starts = 0, cakes = 0;
  for (uint8_t c : stage.cells) {
    blocks += c == CELL_BLOCK;
    starts += c == CELL_START;
    cakes += c == CELL_CAKE;
  }
  EXPECT_EQ(blocks, 12);   // 3 x 4
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(cakes, 1);
  EXPECT_EQ(stage.cells[stageCellOffset(stage, 16, 2, 16)], CELL_START);
  EXPECT_EQ(stage.cells[stageCellOffset(stage, 16, 2, 17)], CELL_CAKE);
  EXPECT_EQ(stage.cells[stageCellOffset(stage, 18, 1, 19)], CELL_BLOCK);

  // Saved, the editor leaves at once (to the title: --edit is a guest's);
  // the Esc that left ends nothing, a new one at the title ends the program.
  ASSERT_TRUE(g.holdUntil("Escape", SCENE_TITLE)) << g.errors();
  EXPECT_EQ(g.quitWithEsc(), 0);
}

}  // namespace
