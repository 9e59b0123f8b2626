// The stage editor's screen in the game's frame loop, on the headless kit:
// reached from the main menu and left again, edits by keys and mouse, the
// file chooser, a play-test to a clear and back with nothing lost, and the
// pictures of both views.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_game_state.h"
#include "app/app.h"
#include "app/game_folder.h"
#include "assets/catalogue.h"
#include "assets/lang.h"
#include "core/archive_key.h"
#include "editor/editor.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/stage_text.h"

namespace fs = std::filesystem;

namespace {

Input none() {
  Input in;
  std::memset(in.held, 0, sizeof in.held);
  return in;
}

Input editKeys(std::initializer_list<EditAction> edit, std::initializer_list<Action> held = {}) {
  Input in = none();
  for (EditAction a : edit) in.edit[a] = 1;
  for (Action a : held) in.held[a] = 1;
  return in;
}

Input click(int x, int y, bool left, bool right = false) {
  Input in = none();
  in.pointer.x = x;
  in.pointer.y = y;
  in.pointer.left = left ? 1 : 0;
  in.pointer.right = right ? 1 : 0;
  return in;
}

// The layer view's point at the middle of cell (x, z).
int pointX(int x) { return EDITOR_GRID_X + (EDIT_EXTENT - x) * EDITOR_CELL_PX + EDITOR_CELL_PX / 2; }
int pointY(int z) { return EDITOR_GRID_Y + (EDIT_EXTENT - z) * EDITOR_CELL_PX + EDITOR_CELL_PX / 2; }

class EditorScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAllGameState();
    dir_ = makeGameFolder();
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    kitEnd();
    fs::current_path(old_);
    removeFolder(dir_);
  }
  void startKit(KitRunMode mode = KitRunMode::Logic) {
    ASSERT_TRUE(startGameKit(dir_, mode));
    S.saveOnClear = 0;
  }
  // One frame with `in`, then one with nothing held (so the next press is a press).
  void press(const Input& in) {
    ASSERT_EQ(stepFrame(testGame(), in), STEP_FRAME);
    ASSERT_EQ(stepFrame(testGame(), none()), STEP_FRAME);
  }
  void frames(int n, const Input& in) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(stepFrame(testGame(), in), STEP_FRAME);
  }
  void openFromMenu() {
    S.scene = SCENE_MAIN_MENU;
    S.menuCursor = MAIN_MENU_EDITOR_ROW;
    Input enter = none();
    enter.held[ACTION_CONFIRM] = 1;
    press(enter);
    ASSERT_EQ(S.scene, SCENE_EDITOR);
    ASSERT_TRUE(testGame().editor.opened);
  }
  EditorState& ed() { return testGame().editor; }
  void choose(uint8_t code) { ed().kind = paletteIndexOf(code); }
  std::string dir_;
  fs::path old_;
};

TEST_F(EditorScreenTest, TheMainMenuRowOpensItAndEscLeavesBackToThatRow) {
  startKit();
  openFromMenu();
  EXPECT_EQ(editCell(ed().edit, 16, 1, 16), CELL_EMPTY);
  EXPECT_FALSE(ed().edit.dirty);
  // Esc leaves; held on, it does not end the program; pressed again at the menu, it does.
  frames(10, editKeys({EDIT_LEAVE}, {ACTION_QUIT}));
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
  EXPECT_EQ(S.menuCursor, MAIN_MENU_EDITOR_ROW);
  frames(1, none());
  EXPECT_EQ(stepFrame(testGame(), editKeys({EDIT_LEAVE}, {ACTION_QUIT})), STEP_QUIT);
}

TEST_F(EditorScreenTest, UnsavedChangesAskBeforeLeaving) {
  startKit();
  openFromMenu();
  press(editKeys({EDIT_PLACE}));
  ASSERT_TRUE(ed().edit.dirty);
  press(editKeys({EDIT_LEAVE}));
  EXPECT_EQ(ed().mode, EDITOR_ASK_LEAVE);
  press(editKeys({}, {ACTION_CONFIRM}));   // "いいえ" is chosen first: stay
  EXPECT_EQ(S.scene, SCENE_EDITOR);
  EXPECT_EQ(ed().mode, EDITOR_EDITING);
  press(editKeys({EDIT_LEAVE}));
  press(editKeys({}, {ACTION_MENU_DOWN}));
  press(editKeys({}, {ACTION_CONFIRM}));
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
}

// The editor's state is part of the game state: opening the editor again
// starts a new stage with the cursor in the middle, and the game state's
// reset closes it.
TEST_F(EditorScreenTest, OpeningStartsAnewAndTheGameStatesResetClosesIt) {
  startKit();
  EXPECT_FALSE(testGame().editor.opened);
  openFromMenu();
  press(editKeys({EDIT_PLACE}));
  press(editKeys({}, {ACTION_MENU_LEFT}));
  ASSERT_EQ(editCell(ed().edit, 16, 1, 16), CELL_BLOCK);
  ASSERT_EQ(ed().cx, 17);
  press(editKeys({EDIT_LEAVE}));
  press(editKeys({}, {ACTION_MENU_DOWN}));
  press(editKeys({}, {ACTION_CONFIRM}));
  ASSERT_EQ(S.scene, SCENE_MAIN_MENU);

  openFromMenu();
  EXPECT_EQ(editCell(ed().edit, 16, 1, 16), CELL_EMPTY);
  EXPECT_TRUE(ed().edit.undo.empty());
  EXPECT_FALSE(ed().edit.dirty);
  EXPECT_EQ(ed().cx, 16);
  EXPECT_EQ(ed().mode, EDITOR_EDITING);

  resetGameState(testGame());
  EXPECT_FALSE(testGame().editor.opened);
  EXPECT_FALSE(editorPlayTesting(testGame()));
  EXPECT_TRUE(ed().edit.stage.cells.empty());
  EXPECT_TRUE(ed().checks.empty());
}

// Each row: what is done in the editor, and the cells it leaves.
TEST_F(EditorScreenTest, KeysAndMouseEditTheStage) {
  startKit();
  openFromMenu();
  struct Step {
    const char* what;
    std::function<void()> act;
    int x, y, z;
    uint8_t expected;
  };
  const std::vector<Step> steps = {
      {"Z places the chosen kind at the cursor", [&] { choose(CELL_BLOCK); press(editKeys({EDIT_PLACE})); }, 16, 1, 16, CELL_BLOCK},
      {"Left moves the cursor to grid x + 1", [&] { press(editKeys({}, {ACTION_MENU_LEFT})); press(editKeys({EDIT_PLACE})); }, 17, 1, 16, CELL_BLOCK},
      {"Up moves it to z + 1, E a layer up", [&] { press(editKeys({}, {ACTION_MENU_UP})); press(editKeys({EDIT_LAYER_UP})); choose(CELL_CAKE); press(editKeys({EDIT_PLACE})); }, 17, 2, 17, CELL_CAKE},
      {"X erases", [&] { press(editKeys({EDIT_ERASE})); }, 17, 2, 17, CELL_EMPTY},
      {"U takes the erase back", [&] { press(editKeys({EDIT_UNDO})); }, 17, 2, 17, CELL_CAKE},
      {"Y does it again", [&] { press(editKeys({EDIT_REDO})); }, 17, 2, 17, CELL_EMPTY},
      {"the wheel changes the layer, a click places", [&] { Input w = none(); w.pointer.wheel = -1; press(w); choose(CELL_GLASS); press(click(pointX(3), pointY(5), true)); }, 3, 1, 5, CELL_GLASS},
      {"a right-click erases", [&] { press(click(pointX(16), pointY(16), false, true)); }, 16, 1, 16, CELL_EMPTY},
      {"B marks a corner, G fills the box", [&] {
         ed().cx = 1, ed().cy = 1, ed().cz = 1;
         press(editKeys({EDIT_MARK}));
         ed().cx = 3, ed().cz = 2;
         choose(CELL_BLOCK);
         press(editKeys({EDIT_FILL}));
       }, 2, 1, 2, CELL_BLOCK},
      {"C copies the marked box, V pastes it at the cursor", [&] {
         ed().cx = 1, ed().cy = 1, ed().cz = 1;
         press(editKeys({EDIT_MARK}));
         ed().cx = 3, ed().cz = 2;
         press(editKeys({EDIT_COPY}));
         ed().cx = 10, ed().cy = 4, ed().cz = 10;
         press(editKeys({EDIT_PASTE}));
       }, 12, 4, 11, CELL_BLOCK},
      {"placing the start moves the one start", [&] {
         choose(CELL_START);
         ed().cx = 5, ed().cy = 2, ed().cz = 5;
         press(editKeys({EDIT_PLACE}));
         ed().cx = 6;
         press(editKeys({EDIT_PLACE}));
       }, 5, 2, 5, CELL_EMPTY},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(editCell(ed().edit, s.x, s.y, s.z), s.expected) << s.what;
  }
  EXPECT_EQ(editCell(ed().edit, 6, 2, 5), CELL_START);
  EXPECT_EQ(editCell(ed().edit, 3, 1, 5), CELL_GLASS);   // the paste left other cells alone
}

TEST_F(EditorScreenTest, TheEditorsKeysComeThroughTheKeyTableAndThePointer) {
  startKit();
  const struct { int scanCode; EditAction action; } keys[] = {
      {0x2C, EDIT_PLACE}, {0x2D, EDIT_ERASE}, {0xC9, EDIT_LAYER_UP}, {0xD1, EDIT_LAYER_DOWN},
      {0x0F, EDIT_VIEW}, {0x3C, EDIT_SAVE}, {0x19, EDIT_PLAY_START}, {KEY_ESCAPE, EDIT_LEAVE},
  };
  for (const auto& k : keys) {
    kitTestSetKey(k.scanCode, true);
    Input in = none();
    gatherEditInput(in, 0);
    for (int a = 0; a < EDIT_ACTION_COUNT; ++a)
      EXPECT_EQ(in.edit[a] != 0, a == k.action || (k.scanCode == 0x2C && a == EDIT_PLACE)) << k.scanCode << " " << a;
    kitTestSetKey(k.scanCode, false);
  }
  kitTestSetMouse(120, 340, MOUSE_RIGHT);
  kitTestTurnWheel(2);
  Input in = none();
  gatherEditInput(in, 0);
  EXPECT_EQ(in.pointer.x, 120);
  EXPECT_EQ(in.pointer.y, 340);
  EXPECT_EQ(in.pointer.left, 0);
  EXPECT_EQ(in.pointer.right, 1);
  EXPECT_EQ(in.pointer.wheel, 2);
  gatherEditInput(in, 0);
  EXPECT_EQ(in.pointer.wheel, 0);   // the notches count once
}

TEST_F(EditorScreenTest, SavesThroughTheChooserAndOpensWhatItSaved) {
  startKit();
  openFromMenu();
  choose(CELL_BLOCK);
  press(editKeys({EDIT_PLACE}));
  const std::string path = (fs::path(dir_) / "mine").string();
  kitTestQueueFileDialogAnswer(path.c_str());
  press(editKeys({EDIT_SAVE}));
  EXPECT_FALSE(ed().edit.dirty);
  EXPECT_EQ(ed().path, path + ".pomst");   // the file type is added
  std::ifstream f(path + ".pomst", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, editPomstBytes(ed().edit));
  // The next save goes to the same file without asking.
  press(editKeys({EDIT_ERASE}));
  const int dialogs = kitTestFileDialogCount();
  press(editKeys({EDIT_SAVE}));
  EXPECT_EQ(kitTestFileDialogCount(), dialogs);
  // Opened again, the file gives the stage back; a cancelled chooser changes nothing.
  press(editKeys({EDIT_PLACE}));
  kitTestQueueFileDialogAnswer((path + ".pomst").c_str());
  press(editKeys({EDIT_OPEN}));
  EXPECT_EQ(editCell(ed().edit, 16, 1, 16), CELL_EMPTY);
  kitTestQueueFileDialogAnswer(nullptr);
  press(editKeys({EDIT_OPEN}));
  EXPECT_EQ(ed().path, path + ".pomst");
}

TEST_F(EditorScreenTest, AStoryStageOpensReadOnlyAndSavesAsACustomStage) {
  startKit();
  openFromMenu();
  press(editKeys({EDIT_SETTINGS}));
  ASSERT_EQ(ed().mode, EDITOR_SETTINGS);
  for (int i = 0; i < 4; ++i) press(editKeys({}, {ACTION_MENU_DOWN}));
  press(editKeys({}, {ACTION_MENU_RIGHT}));   // stage 2
  press(editKeys({}, {ACTION_CONFIRM}));
  ASSERT_EQ(ed().mode, EDITOR_EDITING);
  EXPECT_TRUE(ed().readOnly);
  EXPECT_FALSE(editorChecks(ed().edit).size() > 1);
  const std::string path = (fs::path(dir_) / "stage2.pomst").string();
  kitTestQueueFileDialogAnswer(path.c_str());
  press(editKeys({EDIT_SAVE}));   // read-only: always "save as"
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(ed().readOnly);
}

// A stage of a floor, a start and a cake beside it: the play-test clears it
// and comes back to the editor exactly as it was.
TEST_F(EditorScreenTest, APlayTestToAClearComesBackWithNothingLost) {
  startKit();
  openFromMenu();
  choose(CELL_BLOCK);
  for (int x = 14; x <= 18; ++x)
    for (int z = 14; z <= 18; ++z) editPlace(ed().edit, x, 1, z, CELL_BLOCK);
  editSetStart(ed().edit, 16, 2, 16);
  editPlace(ed().edit, 16, 2, 17, CELL_CAKE);
  ed().cx = 3, ed().cy = 7, ed().cz = 9;
  ed().kind = paletteIndexOf(CELL_GLASS);
  const std::vector<uint8_t> cells = ed().edit.stage.cells;
  const size_t undo = ed().edit.undo.size();
  const int32_t cakesBefore = S.slotCakes[S.saveSlot];

  press(editKeys({EDIT_PLAY_START}));
  EXPECT_EQ(S.scene, SCENE_EDITOR_PLAY);
  frames(200, none());
  ASSERT_EQ(S.scene, SCENE_PLAY);
  // Facing +z, walk onto the cake.
  Input walk = none();
  walk.held[ACTION_WALK_FORWARD] = 1;
  for (int i = 0; i < 240 && W.stageCleared == CLEAR_NONE; ++i) ASSERT_EQ(stepFrame(testGame(), walk), STEP_FRAME);
  ASSERT_EQ(W.stageCleared, 1);
  frames(120, none());
  // The clear screen's "another stage" key leads back to the editor.
  Input next = none();
  next.held[ACTION_SELECT] = 1;
  for (int i = 0; i < 120 && S.scene != SCENE_PLAY_TO_EDITOR; ++i) ASSERT_EQ(stepFrame(testGame(), next), STEP_FRAME);
  // Back once the fades are over.
  for (int i = 0; i < 120 && ed().playTesting; ++i) ASSERT_EQ(stepFrame(testGame(), none()), STEP_FRAME);
  ASSERT_EQ(S.scene, SCENE_EDITOR);
  EXPECT_EQ(ed().edit.stage.cells, cells);
  EXPECT_EQ(ed().edit.undo.size(), undo);
  EXPECT_EQ(ed().cx, 3);
  EXPECT_EQ(ed().cy, 7);
  EXPECT_EQ(ed().cz, 9);
  EXPECT_EQ(PALETTE[ed().kind].code, CELL_GLASS);
  EXPECT_TRUE(ed().edit.dirty);
  EXPECT_FALSE(ed().playTesting);
  EXPECT_EQ(S.slotCakes[S.saveSlot], cakesBefore);   // a play-test's cakes count for nothing
}

TEST_F(EditorScreenTest, PlayTestingFromTheCursorStartsThere) {
  startKit();
  openFromMenu();
  for (int x = 10; x <= 20; ++x) editPlace(ed().edit, x, 1, 10, CELL_BLOCK);
  editSetStart(ed().edit, 10, 2, 10);
  editPlace(ed().edit, 20, 3, 10, CELL_CAKE);
  ed().cx = 18, ed().cy = 2, ed().cz = 10;
  press(editKeys({EDIT_PLAY_CURSOR}));
  frames(200, none());
  ASSERT_EQ(S.scene, SCENE_PLAY);
  EXPECT_NEAR(W.player.posX, -CELL_SIZE * 18, 1.0);
  EXPECT_NEAR(W.player.posZ, CELL_SIZE * 10, 1.0);
  EXPECT_EQ(editCell(ed().edit, 10, 2, 10), CELL_START);   // the stage's own start stays
  Input esc = none();
  esc.edit[EDIT_LEAVE] = 1;
  for (int i = 0; i < 120 && S.scene != SCENE_EDITOR; ++i) ASSERT_EQ(stepFrame(testGame(), esc), STEP_FRAME);
  EXPECT_EQ(S.scene, SCENE_EDITOR);
}

// "クリアできるか確認" runs the stage tool's solver without holding up the
// frames, and tells a stage it clears from one whose cake cannot be reached.
TEST_F(EditorScreenTest, TheClearCheckRunsTheSolverInTheBackground) {
  startKit();
  // The stage tool beside the program, as an install or the build has it.
  fs::create_symlink(POMPORO_STAGE_TOOL, fs::path(dir_) / "pomporo-stage");
  openFromMenu();
  for (int x = 4; x <= 8; ++x)
    for (int z = 4; z <= 12; ++z) editPlace(ed().edit, x, 1, z, CELL_BLOCK);
  editSetStart(ed().edit, 6, 2, 4);
  editPlace(ed().edit, 6, 2, 9, CELL_CAKE);
  struct Case {
    const char* what;
    bool unreachable;
    int32_t outcome;
  } cases[] = {{"a cake ahead", false, CHECK_CLEARED}, {"and one high in the air", true, CHECK_NOT_PROVEN}};
  for (const Case& c : cases) {
    if (c.unreachable) editPlace(ed().edit, 20, 8, 20, CELL_CAKE);
    press(editKeys({EDIT_CHECK}));
    EXPECT_GE(ed().checkHandle, 0) << c.what;
    // Frames go on while it runs (the clock here is the test's own; the
    // solver's time is real).
    int frames = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         ed().checkHandle >= 0 && std::chrono::steady_clock::now() < end; ++frames) {
      ASSERT_EQ(stepFrame(testGame(), none()), STEP_FRAME);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ed().checkOutcome, c.outcome) << c.what << ": " << ed().checkDetail << " (after " << frames << " frames)";
    if (c.outcome == CHECK_CLEARED) EXPECT_GT(ed().checkSeconds, 0.5f);
    if (c.outcome == CHECK_NOT_PROVEN) EXPECT_NE(ed().checkDetail.find("(20, 8, 20)"), std::string::npos) << ed().checkDetail;
  }
  // An edit makes the answer old.
  press(editKeys({EDIT_PLACE}));
  EXPECT_EQ(ed().checkOutcome, CHECK_NONE);
}

// The Return that ends the title's entry is read once: the entry closes,
// the title is what was typed, and Return still held opens nothing again.
TEST_F(EditorScreenTest, TheReturnThatEndsTheTitleIsReadOnce) {
  startKit();
  openFromMenu();
  press(editKeys({EDIT_SETTINGS}));
  ASSERT_EQ(ed().mode, EDITOR_SETTINGS);
  press(editKeys({}, {ACTION_CONFIRM}));
  ASSERT_EQ(ed().mode, EDITOR_TITLE_INPUT);
  kitTestTypeText("はらっぱ");
  kitTestEditKey(KitEditKey::Enter);
  frames(6, editKeys({}, {ACTION_CONFIRM}));   // Return held over several frames
  EXPECT_EQ(ed().mode, EDITOR_SETTINGS);
  EXPECT_EQ(ed().edit.stage.title, u"はらっぱ");
  EXPECT_EQ(ed().titleInput, -1);
}

// A check that is still running when the stage changes brings an answer
// about the old stage: it is marked so. K while it runs gives it up.
TEST_F(EditorScreenTest, ALateAnswerIsMarkedOldAndKStopsARunningCheck) {
  startKit();
  fs::create_symlink(POMPORO_STAGE_TOOL, fs::path(dir_) / "pomporo-stage");
  openFromMenu();
  for (int x = 4; x <= 8; ++x)
    for (int z = 4; z <= 12; ++z) editPlace(ed().edit, x, 1, z, CELL_BLOCK);
  editSetStart(ed().edit, 6, 2, 4);
  editPlace(ed().edit, 6, 2, 9, CELL_CAKE);
  press(editKeys({EDIT_CHECK}));
  ASSERT_GE(ed().checkHandle, 0);
  // The start goes while the solver works on the stage that had it.
  ed().cx = 6, ed().cy = 2, ed().cz = 4;
  press(editKeys({EDIT_ERASE}));
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       ed().checkHandle >= 0 && std::chrono::steady_clock::now() < end;) {
    ASSERT_EQ(stepFrame(testGame(), none()), STEP_FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ed().checkOutcome, CHECK_CLEARED) << ed().checkDetail;
  EXPECT_TRUE(ed().checkOld);
  // Started again, and stopped: no answer, no solver left running.
  press(editKeys({EDIT_CHECK}));
  ASSERT_GE(ed().checkHandle, 0);
  EXPECT_FALSE(ed().checkOld);
  kitTestAdvanceClock(2500);
  press(none());
  EXPECT_EQ(ed().checkMs / 1000, 2);   // the counter counts the clock's seconds
  press(editKeys({EDIT_CHECK}));
  EXPECT_EQ(ed().checkHandle, -1);
  EXPECT_EQ(ed().checkOutcome, CHECK_NONE);
}

// The real program's main loop: closing the window (its close button, or
// SIGTERM, which SDL reports the same way) with unsaved edits keeps the
// program running and asks, with a recovery copy written at once; a second
// close ends it, and the next editor offers the copy. Keys typed into the
// title act on nothing else.
TEST_F(EditorScreenTest, ClosingTheWindowWithChangesAsksAndTheCopyIsOfferedNextTime) {
  std::string copy;
  auto turn = [](App& app) {
    const bool on = runFrame(app);
    kitTestAdvanceClock(pacerWait(app.pacer, getNowCount()));
    return on;
  };
  auto tap = [&](App& app, int key) {
    kitTestSetKey(key, true);
    EXPECT_TRUE(turn(app));
    kitTestSetKey(key, false);
    EXPECT_TRUE(turn(app));
  };
  auto reachEditor = [&](App& app) {
    // The kit's end put its test settings back: each run sets them.
    kitTestSetRunMode(KitRunMode::Logic);
    kitTestUseVirtualClock(true);
    kitTestSetProgramFolder(dir_.c_str());
    kitTestQueueMessageBoxAnswer(MSGBOX_NO);   // not full screen
    ASSERT_TRUE(startGame(app, nullptr, true));
    // The loading screen lasts as long as the loader's threads take.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         app.game->session.scene != SCENE_EDITOR && std::chrono::steady_clock::now() < end;) {
      ASSERT_TRUE(turn(app));
      if (app.game->session.flow.stage == FLOW_LOADING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(app.game->session.scene, SCENE_EDITOR);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(turn(app));
  };
  {
    App app;
    reachEditor(app);
    EditorState& e = app.game->editor;
    ASSERT_EQ(e.mode, EDITOR_EDITING);
    tap(app, KEY_Z);   // a block at the cursor
    ASSERT_TRUE(e.edit.dirty);
    // The title typed: F, Z, T and the arrows are letters here, nothing more.
    tap(app, KEY_T);
    tap(app, KEY_ENTER);
    ASSERT_EQ(e.mode, EDITOR_TITLE_INPUT);
    for (int key : {KEY_F, KEY_Z, KEY_T, KEY_DOWN}) tap(app, key);
    kitTestTypeText("fzt");
    EXPECT_EQ(app.game->session.fpsVisible, 0);
    EXPECT_EQ(e.mode, EDITOR_TITLE_INPUT);
    EXPECT_EQ(e.settingsRow, 0);
    kitTestEditKey(KitEditKey::Enter);
    for (int i = 0; i < 5; ++i) {
      kitTestSetKey(KEY_ENTER, true);
      ASSERT_TRUE(turn(app));
    }
    kitTestSetKey(KEY_ENTER, false);
    EXPECT_EQ(e.mode, EDITOR_SETTINGS);
    EXPECT_EQ(e.edit.stage.title, u"fzt");
    tap(app, KEY_ESCAPE);
    ASSERT_EQ(e.mode, EDITOR_EDITING);
    e.path = dir_ + "/mine.pomst";   // as if opened from (or saved to) that file

    copy = std::string(gameSaveFolder());
    if (!copy.empty() && copy.back() != '/') copy += '/';
    copy += EDITOR_RECOVERY_FILE;
    ASSERT_FALSE(fs::exists(copy));
    kitTestRequestClose();
    ASSERT_TRUE(turn(app)) << "the window closed with unsaved changes";
    EXPECT_EQ(e.mode, EDITOR_ASK_CLOSE);
    EXPECT_TRUE(fs::exists(copy));
    // "Back to the editor" is the first answer.
    tap(app, KEY_ENTER);
    EXPECT_EQ(e.mode, EDITOR_EDITING);
    kitTestRequestClose();
    ASSERT_TRUE(turn(app));
    ASSERT_EQ(e.mode, EDITOR_ASK_CLOSE);
    // Closed again while it asks (a second SIGTERM): it ends, the copy stays.
    kitTestRequestClose();
    EXPECT_FALSE(turn(app));
    EXPECT_EQ(app.result, STEP_QUIT);
    EXPECT_EQ(endGame(app), 0);
    EXPECT_TRUE(fs::exists(copy));
  }
  kitTestReleaseAllKeys();
  resetAllGameState();
  {
    App app;
    reachEditor(app);
    EditorState& e = app.game->editor;
    EXPECT_EQ(e.mode, EDITOR_ASK_RECOVER);
    tap(app, KEY_ENTER);   // restore
    EXPECT_EQ(e.mode, EDITOR_EDITING);
    EXPECT_EQ(editCell(e.edit, 16, 1, 16), CELL_BLOCK);
    EXPECT_EQ(e.edit.stage.title, u"fzt");
    EXPECT_TRUE(e.edit.dirty);
    EXPECT_EQ(e.path, dir_ + "/mine.pomst") << "the restored stage saves back to its file";
    // Ending without saving gives the copy up.
    kitTestRequestClose();
    ASSERT_TRUE(turn(app));
    ASSERT_EQ(e.mode, EDITOR_ASK_CLOSE);
    tap(app, KEY_DOWN);
    tap(app, KEY_DOWN);
    kitTestSetKey(KEY_ENTER, true);
    EXPECT_FALSE(turn(app));
    kitTestSetKey(KEY_ENTER, false);
    EXPECT_EQ(app.result, STEP_QUIT);
    endGame(app);
    EXPECT_FALSE(fs::exists(copy));
  }
}

// While unsaved changes are newer than the copy, a copy is written every
// minute of frames; saved, it goes.
TEST_F(EditorScreenTest, TheRecoveryCopyIsKeptEveryMinuteWhileChangesAreUnsaved) {
  startKit();
  openFromMenu();
  std::string copy = gameSaveFolder();
  if (!copy.empty() && copy.back() != '/') copy += '/';
  copy += EDITOR_RECOVERY_FILE;
  frames(4000, none());
  EXPECT_FALSE(fs::exists(copy)) << "nothing to keep";
  press(editKeys({EDIT_PLACE}));
  frames(3500, none());
  EXPECT_FALSE(fs::exists(copy));
  frames(200, none());
  ASSERT_TRUE(fs::exists(copy));
  StageEdit back;
  std::string cut, error;
  ASSERT_TRUE(editOpen(back, copy, cut, error)) << error;
  EXPECT_EQ(editCell(back, 16, 1, 16), CELL_BLOCK);
  // Saved: the copy is given up.
  kitTestQueueFileDialogAnswer((fs::path(dir_) / "kept.pomst").c_str());
  press(editKeys({EDIT_SAVE}));
  EXPECT_FALSE(ed().edit.dirty);
  EXPECT_FALSE(fs::exists(copy));
}

struct Px {
  int r, g, b;
};
Px pixel(const std::vector<uint8_t>& rgba, int x, int y) {
  const uint8_t* p = &rgba[size_t(4 * (y * SCREEN_W + x))];
  return {p[0], p[1], p[2]};
}

// Both views drawn for real, written beside the test for a person to look at.
TEST_F(EditorScreenTest, PicturesOfTheLayerAndThe3DView) {
  startKit(KitRunMode::Offscreen);
  openFromMenu();
  for (int x = 12; x <= 20; ++x)
    for (int z = 12; z <= 20; ++z) editPlace(ed().edit, x, 1, z, CELL_BLOCK);
  editPlace(ed().edit, 15, 2, 15, CELL_GLASS);
  editSetStart(ed().edit, 16, 2, 14);
  editPlace(ed().edit, 17, 2, 18, CELL_CAKE);
  editPlace(ed().edit, 13, 2, 19, CELL_ENEMY_X);
  editPlace(ed().edit, 19, 2, 13, CELL_KEY_1);
  ed().cy = 2;
  ed().kind = paletteIndexOf(CELL_CAKE);
  press(none());
  drawFrame(testGame(), 0.0f);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(kitTestReadPixels(rgba));
  kitTestSaveScreenshot((fs::path(POMPORO_BINARY_DIR) / "editor_layer.png").c_str());
  // The cursor's frame in its colour; a block of the layer below shows faintly.
  const int cx = EDITOR_GRID_X + (EDIT_EXTENT - 16) * EDITOR_CELL_PX;
  const int cz = EDITOR_GRID_Y + (EDIT_EXTENT - 16) * EDITOR_CELL_PX;
  const Px c = pixel(rgba, cx, cz + 5);
  EXPECT_TRUE(c.r == 63 && c.g == 191 && c.b == 255) << c.r << " " << c.g << " " << c.b;

  press(editKeys({EDIT_VIEW}));
  ASSERT_EQ(ed().view, EDITOR_VIEW_3D);
  drawFrame(testGame(), 0.0f);
  ASSERT_TRUE(kitTestReadPixels(rgba));
  kitTestSaveScreenshot((fs::path(POMPORO_BINARY_DIR) / "editor_3d.png").c_str());
  // The world was built from the cells, as a custom stage loads.
  EXPECT_EQ(W.cakeTable.count, 1);
  EXPECT_EQ(W.enemyTable.count, 1);
  EXPECT_GT(W.blockMesh.vertexCount, 0);

  ed().mode = EDITOR_SETTINGS;
  ed().view = EDITOR_VIEW_LAYER;
  drawFrame(testGame(), 0.0f);
  kitTestSaveScreenshot((fs::path(POMPORO_BINARY_DIR) / "editor_settings.png").c_str());
}

// Every kind has a mark of its own shape, the cursor's cell is named, the 3D
// view shows count blocks, barriers and timer zones, and the questions and
// the solver's answer read in the player's language: pictures of each in
// Japanese and in English, written beside the test.
TEST_F(EditorScreenTest, KindsTellApartAndTheScreensReadInBothLanguages) {
  startKit(KitRunMode::Offscreen);
  openFromMenu();
  for (int x = 8; x <= 24; ++x)
    for (int z = 12; z <= 20; ++z) editPlace(ed().edit, x, 1, z, CELL_BLOCK);
  const uint8_t row[] = {CELL_START, CELL_CAKE, CELL_ENEMY_X, CELL_ENEMY2_Y, CELL_CLOCK, CELL_KEY_1, CELL_KEYBLOCK_1,
                         CELL_MOVEBLOCK_Z, CELL_SWITCH, CELL_COUNTBLOCK, CELL_BARRIER, 60};
  for (int i = 0; i < static_cast<int>(sizeof row); ++i) editPlace(ed().edit, 22 - i, 2, 16, row[i]);
  ed().cx = 17, ed().cy = 2, ed().cz = 16;   // on the key
  press(none());

  // The English catalogue in the Locale folder beside Data.bin, as installed.
  const fs::path mo = fs::path(POMPORO_BINARY_DIR) / "bin" / "Locale" / "en.mo";
  ASSERT_TRUE(fs::exists(mo)) << "build/bin/Locale/en.mo is missing";
  fs::create_directories(fs::path(dir_) / "Locale");
  fs::copy_file(mo, fs::path(dir_) / "Locale" / "en.mo");
  struct Language {
    const char* code;
  } languages[] = {{"ja"}, {"en"}};
  for (const Language& l : languages) {
    SCOPED_TRACE(l.code);
    ASSERT_TRUE(setLanguage(l.code));
    const std::string tag = std::string("_") + l.code + ".png";
    ed().view = EDITOR_VIEW_LAYER;
    ed().mode = EDITOR_EDITING;
    ed().checkOutcome = CHECK_NOT_PROVEN;
    ed().checkDetail = "not proven: out of search time; 40 cakes not reached: (1, 8, 1) (2, 8, 1) (3, 8, 1) (4, 8, 1) (5, 8, 1) ... "
                       "(0 of 40 cakes eaten, searched 10.0 s)";
    drawFrame(testGame(), 0.0f);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(kitTestReadPixels(rgba));
    kitTestSaveScreenshot((fs::path(POMPORO_BINARY_DIR) / ("editor_kinds" + tag)).c_str());
    // The enemy's X has a corner where the key's loop has none: the two
    // differ by shape, not by their reds alone.
    auto markPixel = [&](int x, int col, int r) {
      const int ox = EDITOR_GRID_X + (EDIT_EXTENT - x) * EDITOR_CELL_PX + 1 + 2;
      const int oy = EDITOR_GRID_Y + (EDIT_EXTENT - 16) * EDITOR_CELL_PX + 1 + 2;
      return pixel(rgba, ox + col * 2 + 1, oy + r * 2 + 1);
    };
    const Px enemyCorner = markPixel(20, 0, 0), keyCorner = markPixel(17, 0, 0), keyTop = markPixel(17, 1, 0);
    EXPECT_GT(enemyCorner.r, 200);
    EXPECT_LT(keyCorner.r, 60);
    EXPECT_GT(keyTop.r, 200);

    ed().view = EDITOR_VIEW_3D;
    ed().worldStale = true;
    press(none());
    drawFrame(testGame(), 0.0f);
    kitTestSaveScreenshot((fs::path(POMPORO_BINARY_DIR) / ("editor_kinds_3d" + tag)).c_str());
    EXPECT_GT(W.countblockMesh.vertexCount, 0);

    ed().view = EDITOR_VIEW_LAYER;
    for (int32_t mode : {EDITOR_ASK_CLOSE, EDITOR_ASK_RECOVER}) {
      ed().mode = mode;
      drawFrame(testGame(), 0.0f);
      kitTestSaveScreenshot(
          (fs::path(POMPORO_BINARY_DIR) / ((mode == EDITOR_ASK_CLOSE ? "editor_ask_close" : "editor_ask_recover") + tag)).c_str());
    }
    ed().mode = EDITOR_EDITING;
  }
  setLanguage("ja");
}

// A copied box shows where V will put it: its low corner at the cursor, so
// it reaches left and up the screen from there; it lands there.
TEST_F(EditorScreenTest, APasteShowsWhereItWillLand) {
  startKit(KitRunMode::Offscreen);
  openFromMenu();
  for (int x = 4; x <= 6; ++x)
    for (int z = 4; z <= 5; ++z) editPlace(ed().edit, x, 1, z, CELL_BLOCK);
  ed().cx = 4, ed().cy = 1, ed().cz = 4;
  press(editKeys({EDIT_MARK}));
  ed().cx = 6, ed().cz = 5;
  press(editKeys({EDIT_COPY}));
  ed().cx = 20, ed().cz = 10;
  press(none());
  drawFrame(testGame(), 0.0f);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(kitTestReadPixels(rgba));
  kitTestSaveScreenshot((fs::path(POMPORO_BINARY_DIR) / "editor_paste.png").c_str());
  // The outline's far corner: cell (22, 11), up and to the left of the cursor.
  const int left = EDITOR_GRID_X + (EDIT_EXTENT - 22) * EDITOR_CELL_PX;
  const int top = EDITOR_GRID_Y + (EDIT_EXTENT - 11) * EDITOR_CELL_PX;
  const Px corner = pixel(rgba, left, top + 6);
  EXPECT_TRUE(corner.r == 255 && corner.g == 120 && corner.b == 230) << corner.r << " " << corner.g << " " << corner.b;
  press(editKeys({EDIT_PASTE}));
  EXPECT_EQ(editCell(ed().edit, 22, 1, 11), CELL_BLOCK);
  EXPECT_EQ(editCell(ed().edit, 20, 1, 10), CELL_BLOCK);
  EXPECT_EQ(editCell(ed().edit, 19, 1, 10), CELL_EMPTY);
}

}  // namespace
