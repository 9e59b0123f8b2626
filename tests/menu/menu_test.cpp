// The title, save-slot screen, name entry, play menus and stage select: their
// input as tables of (screen, progress, cursor, key) -> (scene, cursor,
// sound), the shared Enter latch, the locked notice, the name entry's ends,
// and the texts of the slot screen.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_game_state.h"
#include "menu/menu.h"
#include "menu/menu_fixture.h"
#include "save/save.h"
#include "stage/session.h"

namespace fs = std::filesystem;

namespace {


std::vector<uint8_t> fileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void setName(int slot, const char16_t* name) {
  std::memset(S.slotName[slot], 0, sizeof S.slotName[slot]);
  for (int i = 0; name[i] != 0; ++i) S.slotName[slot][i] = name[i];
}

// The front end's input of one frame, with the keys held now. The name
// entry, when the slot screen hands over to it, runs a frame at a time (each
// drawn and flipped) until its name is confirmed, as the frame loop runs it.
void input() {
  Input in;
  gatherInput(in);
  const bool naming = stepFrontEnd(S, in, FRONT_END_FROM_TITLE) == FRONT_END_NAME_ENTRY;
  if (naming) {
    while (stepNameEntry(S) == 1) {
      clearDrawScreen();
      drawNameEntry(S);
      screenFlip();
    }
    gatherInput(in);
    stepFrontEnd(S, in, FRONT_END_FROM_MAIN_MENU);
  }
  carryOutRequests(testGame());
}

// What drawing the screen does, and the screen.
void screen() { drawFrontEnd(S, stepFrontEndScreen(S)); }

// One frame of input with `key` held, after a frame with nothing held (so
// every latch is clear, as after a release).
void pressOnce(int key) {
  kitTestReleaseAllKeys();
  input();
  kitTestSetKey(key, true);
  input();
  kitTestReleaseAllKeys();
}

TEST_F(FrontEnd, MenusActOnTheirKeys) {
  startKit();
  struct Case {
    int32_t screen;
    int8_t progress;
    int32_t cursor;
    int key;
    int32_t scene;        // afterwards
    int32_t newCursor;
    int sound;            // 1 move, 2 confirm, 0 none
  };
  const Case cases[] = {
      {SCENE_TITLE, 0, 0, KEY_ENTER, SCENE_SLOT_SELECT, 0, 2},
      {SCENE_MAIN_MENU, 0, 0, KEY_ENTER, SCENE_STORY_MENU, 0, 2},
      {SCENE_MAIN_MENU, 3, 0, KEY_ENTER, SCENE_STORY_MENU, 1, 2},   // opens on "続きから"
      {SCENE_MAIN_MENU, 0, 1, KEY_ENTER, SCENE_OPEN_CUSTOM, 1, 2},
      {SCENE_MAIN_MENU, 0, 2, KEY_ENTER, SCENE_TITLE, 2, 2},
      {SCENE_MAIN_MENU, 0, 0, KEY_DOWN, SCENE_MAIN_MENU, 1, 1},
      {SCENE_MAIN_MENU, 0, 0, KEY_UP, SCENE_MAIN_MENU, 0, 1},       // at the top: sound, no move
      {SCENE_MAIN_MENU, 0, 2, KEY_DOWN, SCENE_MAIN_MENU, 3, 1},     // on to the options
      {SCENE_MAIN_MENU, 0, 4, KEY_DOWN, SCENE_MAIN_MENU, 5, 1},     // on to the stage editor
      {SCENE_MAIN_MENU, 0, 5, KEY_DOWN, SCENE_MAIN_MENU, 5, 1},     // at the bottom
      {SCENE_MAIN_MENU, 0, 5, KEY_ENTER, SCENE_OPEN_EDITOR, 5, 2},
      {SCENE_MAIN_MENU, 0, 3, KEY_ENTER, SCENE_OPTIONS, 3, 2},
      {SCENE_MAIN_MENU, 0, 4, KEY_ENTER, SCENE_HOW_TO_PLAY, 4, 2},
      {SCENE_MAIN_MENU, 0, 0, KEY_LEFT, SCENE_MAIN_MENU, 0, 0},
      {SCENE_STORY_MENU, 0, 0, KEY_ENTER, SCENE_START_STORY, 0, 2}, // no progress: no question
      {SCENE_STORY_MENU, 5, 0, KEY_ENTER, SCENE_RESTART_CONFIRM, 0, 2},
      {SCENE_STORY_MENU, 5, 1, KEY_ENTER, SCENE_START_STORY, 1, 2},
      {SCENE_STORY_MENU, 25, 1, KEY_ENTER, SCENE_START_STORY, 1, 2},
      {SCENE_STORY_MENU, 0, 2, KEY_ENTER, SCENE_SELECT_LOCKED, 2, 2},   // nothing cleared yet
      {SCENE_STORY_MENU, 1, 2, KEY_ENTER, SCENE_TO_STAGE_SELECT, 2, 2}, // the stages cleared so far
      {SCENE_STORY_MENU, 24, 2, KEY_ENTER, SCENE_TO_STAGE_SELECT, 2, 2},
      {SCENE_STORY_MENU, 25, 2, KEY_ENTER, SCENE_TO_STAGE_SELECT, 2, 2},
      {SCENE_STORY_MENU, 5, 3, KEY_ENTER, SCENE_MAIN_MENU, 0, 2},
      {SCENE_STORY_MENU, 0, 3, KEY_DOWN, SCENE_STORY_MENU, 3, 1},
      {SCENE_STORY_MENU, 0, 2, KEY_UP, SCENE_STORY_MENU, 1, 1},
      {SCENE_RESTART_CONFIRM, 5, 0, KEY_ENTER, SCENE_STORY_MENU, 0, 2},
      {SCENE_RESTART_CONFIRM, 5, 1, KEY_ENTER, SCENE_START_STORY, 0, 2},
      {SCENE_RESTART_CONFIRM, 5, 1, KEY_DOWN, SCENE_RESTART_CONFIRM, 1, 1},
      {SCENE_RESTART_CONFIRM, 5, 0, KEY_UP, SCENE_RESTART_CONFIRM, 0, 1},
      // The locked notice closes on any key, with the cursor's click, on the stage select's row.
      {SCENE_SELECT_LOCKED, 3, 2, KEY_ENTER, SCENE_STORY_MENU, 2, 1},
      {SCENE_SELECT_LOCKED, 3, 2, KEY_UP, SCENE_STORY_MENU, 2, 1},
      {SCENE_SELECT_LOCKED, 3, 2, KEY_DOWN, SCENE_STORY_MENU, 2, 1},
  };
  for (const Case& c : cases) {
    S.scene = c.screen;
    S.saveSlot = 1;
    S.slotProgress[1] = c.progress;
    S.menuCursor = c.cursor;
    S.jumpLatch = S.cameraLatch = S.pauseLatch = 0;
    S.noticeWait = 0;
    sounds();
    kitTestSetKey(c.key, true);
    input();
    kitTestReleaseAllKeys();
    const std::string what = std::to_string(c.screen) + "/" + std::to_string(c.progress) + "/" +
                             std::to_string(c.cursor) + "/key " + std::to_string(c.key);
    EXPECT_EQ(S.scene, c.scene) << what;
    EXPECT_EQ(S.menuCursor, c.newCursor) << what;
    std::vector<int> expected;
    if (c.sound == 1) expected = {assets.sndSelect1};
    if (c.sound == 2) expected = {assets.sndSelect2};
    EXPECT_EQ(sounds(), expected) << what;
  }
}

TEST_F(FrontEnd, SlotScreenMovesWithoutWrappingAndSendsEachSlotOnItsWay) {
  startKit();
  saveSlotFile(S, SAVE_WRITE, 2);   // slot 3 has a file, 1 and 2 do not
  struct Case {
    int32_t slot;
    int key;
    int32_t newSlot;
    int32_t scene;
    int sound;
  };
  const Case cases[] = {
      {0, KEY_UP, 0, SCENE_SLOT_SELECT, 1},
      {0, KEY_DOWN, 1, SCENE_SLOT_SELECT, 1},
      {2, KEY_DOWN, 2, SCENE_SLOT_SELECT, 1},
      {2, KEY_UP, 1, SCENE_SLOT_SELECT, 1},
      {2, KEY_ENTER, 2, SCENE_MAIN_MENU, 2},
  };
  for (const Case& c : cases) {
    S.scene = SCENE_SLOT_SELECT;
    S.saveSlot = c.slot;
    S.menuCursor = 3;
    sounds();
    pressOnce(c.key);
    EXPECT_EQ(S.saveSlot, c.newSlot) << c.slot << "/" << c.key;
    EXPECT_EQ(S.scene, c.scene) << c.slot << "/" << c.key;
    EXPECT_EQ(sounds(), std::vector<int>{c.sound == 1 ? assets.sndSelect1 : assets.sndSelect2}) << c.slot << "/" << c.key;
    if (c.scene == SCENE_MAIN_MENU) {
      EXPECT_EQ(S.menuCursor, 0);
    }
  }
  // Down held: one move only.
  S.scene = SCENE_SLOT_SELECT;
  S.saveSlot = 0;
  kitTestSetKey(KEY_DOWN, true);
  for (int i = 0; i < 5; ++i) input();
  EXPECT_EQ(S.saveSlot, 1);
}

// A held Enter acts once however many screens it crosses: every screen's
// Enter is the same latch.
TEST_F(FrontEnd, HeldEnterActsOnceThroughAChainOfScreens) {
  startKit();
  saveSlotFile(S, SAVE_WRITE, 0);
  S.scene = SCENE_TITLE;
  const int32_t expected[] = {SCENE_SLOT_SELECT, SCENE_MAIN_MENU, SCENE_STORY_MENU, SCENE_START_STORY};
  for (int32_t next : expected) {
    kitTestSetKey(KEY_ENTER, true);
    for (int i = 0; i < 6; ++i) {
      input();
      screen();
    }
    EXPECT_EQ(S.scene, next);
    EXPECT_EQ(sounds(), std::vector<int>{assets.sndSelect2});
    kitTestSetKey(KEY_ENTER, false);
    input();
  }
}

// The notice stays, however long, while the Enter that opened it is held
// and after it is let go, until a key is pressed; that key then acts once
// (it closes the notice with a click), not again in the story menu.
TEST_F(FrontEnd, LockedNoticeStaysUntilAKeyIsPressed) {
  startKit();
  for (int key : {KEY_ENTER, KEY_UP, KEY_DOWN, KEY_TAB, KEY_Z, KEY_RIGHT}) {
    SCOPED_TRACE(key);
    S.scene = SCENE_STORY_MENU;
    S.saveSlot = 0;
    S.slotProgress[0] = 0;   // nothing cleared yet: the stage select is locked
    S.menuCursor = 2;
    S.jumpLatch = S.cameraLatch = S.pauseLatch = 0;
    kitTestReleaseAllKeys();
    sounds();
    kitTestSetKey(KEY_ENTER, true);
    for (int frame = 0; frame < 300; ++frame) {   // Enter held on
      input();
      screen();
    }
    EXPECT_EQ(S.scene, SCENE_SELECT_LOCKED);
    kitTestReleaseAllKeys();
    for (int frame = 0; frame < 600; ++frame) {   // nothing held, ten seconds
      input();
      screen();
    }
    EXPECT_EQ(S.scene, SCENE_SELECT_LOCKED);
    EXPECT_EQ(sounds(), std::vector<int>{assets.sndSelect2});
    kitTestSetKey(key, true);
    input();
    screen();
    EXPECT_EQ(S.scene, SCENE_STORY_MENU);
    for (int frame = 0; frame < 5; ++frame) {   // the key still held
      input();
      screen();
    }
    EXPECT_EQ(S.scene, SCENE_STORY_MENU);
    EXPECT_EQ(S.menuCursor, 2);
    EXPECT_EQ(sounds(), std::vector<int>{assets.sndSelect1}) << "one click, for closing";
  }
  kitTestReleaseAllKeys();
}

TEST_F(FrontEnd, StageSelectClampsAtTheFirstAndLastStage) {
  startKit();
  struct Case {
    int32_t screen;
    int8_t stage;
    int key;
    int8_t newStage;
    int32_t scene;
    int sound;
    int8_t progress = 25;   // the slot's stages cleared
  };
  const Case cases[] = {
      // Before the story is complete, the stages cleared so far.
      {SCENE_STAGE_SELECT, 3, KEY_RIGHT, 4, SCENE_STAGE_SELECT, 1, 5},
      {SCENE_STAGE_SELECT, 4, KEY_RIGHT, 4, SCENE_STAGE_SELECT, 1, 5},
      {SCENE_STAGE_SELECT, 0, KEY_RIGHT, 0, SCENE_STAGE_SELECT, 1, 1},
      {SCENE_STAGE_SELECT, 9, KEY_UP, 4, SCENE_STAGE_SELECT, 0, 5},    // a choice past them comes back
      {SCENE_STAGE_SELECT, 0, KEY_LEFT, 0, SCENE_STAGE_SELECT, 1},
      {SCENE_STAGE_SELECT, 0, KEY_RIGHT, 1, SCENE_STAGE_SELECT, 1},
      {SCENE_STAGE_SELECT, 24, KEY_RIGHT, 24, SCENE_STAGE_SELECT, 1},
      {SCENE_STAGE_SELECT, 24, KEY_LEFT, 23, SCENE_STAGE_SELECT, 1},
      {SCENE_STAGE_SELECT, 7, KEY_ENTER, 7, SCENE_START_SELECTED, 2},
      {SCENE_STAGE_SELECT, 7, KEY_TAB, 7, SCENE_SELECT_TO_TITLE, 2},
      {SCENE_STAGE_SELECT, 7, KEY_UP, 7, SCENE_STAGE_SELECT, 0},
      {SCENE_START_SELECTED, 7, KEY_ENTER, 7, SCENE_START_SELECTED, 0},
      {SCENE_START_SELECTED, 7, KEY_LEFT, 6, SCENE_START_SELECTED, 1},
  };
  for (const Case& c : cases) {
    S.scene = c.screen;
    S.selectedStage = c.stage;
    S.slotProgress[S.saveSlot] = c.progress;
    S.jumpLatch = S.cameraLatch = S.pauseLatch = S.quitLatch = 0;
    sounds();
    kitTestSetKey(c.key, true);
    input();
    kitTestReleaseAllKeys();
    EXPECT_EQ(S.selectedStage, c.newStage) << int(c.stage) << "/" << c.key;
    EXPECT_EQ(S.scene, c.scene) << int(c.stage) << "/" << c.key;
    std::vector<int> expected;
    if (c.sound == 1) expected = {assets.sndSelect1};
    if (c.sound == 2) expected = {assets.sndSelect2};
    EXPECT_EQ(sounds(), expected) << int(c.stage) << "/" << c.key;
  }
}

TEST_F(FrontEnd, StartingOverKeepsTheNameAndTheCakes) {
  startKit();
  S.saveSlot = 1;
  setName(1, u"ぽむ");
  S.slotProgress[1] = 9;
  S.slotCakes[1] = 77;
  saveSlotFile(S, SAVE_WRITE, 1);
  S.scene = SCENE_RESTART_CONFIRM;
  S.menuCursor = 1;   // "はい"
  pressOnce(KEY_ENTER);
  EXPECT_EQ(S.scene, SCENE_START_STORY);
  resetSlots();
  saveSlotFile(S, SAVE_READ, 1);
  EXPECT_EQ(std::u16string(S.slotName[1]), u"ぽむ");
  EXPECT_EQ(S.slotProgress[1], 0);
  EXPECT_EQ(S.slotCakes[1], 77);
}

// Enter on the title reads the files again; a slot once shown as unnamed
// stays so.
TEST_F(FrontEnd, TitleReadsTheSlotsAgainAndRemembersUnnamedOnes) {
  startKit();
  S.slotCakes[0] = 5;
  saveSlotFile(S, SAVE_WRITE, 0);   // empty name
  setName(2, u"さくら");
  S.slotCakes[2] = 12;
  saveSlotFile(S, SAVE_WRITE, 2);
  resetSlots();
  S.scene = SCENE_TITLE;
  pressOnce(KEY_ENTER);
  EXPECT_EQ(S.slotCakes[0], 5);
  EXPECT_EQ(S.slotCakes[2], 12);
  EXPECT_EQ(S.slotUnnamed[0], 1);
  EXPECT_EQ(S.slotUnnamed[1], 0);   // no file
  EXPECT_EQ(S.slotUnnamed[2], 0);

  setName(0, u"あとから");
  saveSlotFile(S, SAVE_WRITE, 0);
  S.scene = SCENE_TITLE;
  pressOnce(KEY_ENTER);
  EXPECT_EQ(std::u16string(S.slotName[0]), u"あとから");
  EXPECT_EQ(S.slotUnnamed[0], 1);
  EXPECT_FALSE(fs::exists("save2.dat"));
}

// ---------------------------------------------------------------- name entry

struct Typing {
  const char* typed;
  const char16_t* name;
};

TEST_F(FrontEnd, NameEntryCreatesTheSlotAndTheConfirmingEnterDoesNotActAgain) {
  startKit();
  const Typing cases[] = {
      {"ぽむぽむ", u"ぽむぽむ"},
      {"あいうえおかきくけこさし", u"あいうえおかきくけこ"},   // at most 10 characters
      {"", u""},
  };
  int slot = 0;
  for (const Typing& t : cases) {
    S.scene = SCENE_SLOT_SELECT;
    S.saveSlot = slot;
    kitTestReleaseAllKeys();
    input();
    sounds();
    const int flips = kitTestFlipCount();
    kitTestSetFlipHook([&](int flip) {
      if (flip - flips == 3) kitTestTypeText(t.typed);
      if (flip - flips == 6) kitTestEditKey(KitEditKey::Enter);
    });
    kitTestSetKey(KEY_ENTER, true);
    input();   // the slot screen, then the entry a frame at a time, then the main menu's input
    kitTestSetFlipHook(nullptr);
    EXPECT_GE(kitTestFlipCount() - flips, 6);
    EXPECT_EQ(S.scene, SCENE_MAIN_MENU) << t.typed;
    EXPECT_EQ(S.menuCursor, 0);
    EXPECT_EQ(sounds(), std::vector<int>{assets.sndSelect2}) << t.typed;
    EXPECT_EQ(std::u16string(S.slotName[slot]), std::u16string(t.name)) << t.typed;
    const char* file[] = {"save1.dat", "save2.dat", "save3.dat"};
    auto bytes = fileBytes(file[slot]);
    ASSERT_EQ(bytes.size(), 39u);
    std::u16string stored;
    for (int i = 0; i < 12 && (bytes[10 + 2 * i] | bytes[11 + 2 * i]); ++i)
      stored.push_back(char16_t(bytes[10 + 2 * i] | (bytes[11 + 2 * i] << 8)));
    EXPECT_EQ(stored, std::u16string(t.name));
    ++slot;
  }
}

// ---------------------------------------------------------------- slot screen texts

// Glyph interiors are pure white whatever lies under them, so the pure-white
// pixels of a text's area tell which text is there.
std::vector<bool> whiteMask(int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> rgba;
  EXPECT_TRUE(kitTestReadPixels(rgba));
  std::vector<bool> mask;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &rgba[size_t(4 * (y * SCREEN_W + x))];
      mask.push_back(p[0] == 255 && p[1] == 255 && p[2] == 255);
    }
  return mask;
}

std::vector<bool> textAlone(int x, int y, const char* text, int x0, int y0, int x1, int y1) {
  clearDrawScreen();
  drawString(x, y, text, getColor(255, 255, 255), assets.fontSmall);
  screenFlip();
  return whiteMask(x0, y0, x1, y1);
}

TEST_F(FrontEnd, SlotScreenShowsClearRateNameAndCakes) {
  startKit(KitRunMode::Offscreen);
  setName(0, u"ぽむ太");
  S.slotProgress[0] = 1;
  S.slotCakes[0] = 321;
  S.slotProgress[1] = 25;
  S.slotUnnamed[1] = 1;
  S.saveSlot = 1;
  S.scene = SCENE_SLOT_SELECT;
  struct Text { int x, y; const char* text; };
  const Text texts[] = {
      {30, 200, "クリア率 4.00%"},
      {30, 300, "クリア率 100.00%"},
      {30, 400, "データなし"},   // slot 3 has no file: no figures
      {320, 170, "ぽむ太"},
      {320, 270, "名無しさん"},
      {320, 200, "ケーキを食べた数 : 321"},
      {320, 400, ""},
  };
  clearDrawScreen();
  screen();
  screenFlip();
  kitTestSaveScreenshot(POMPORO_BINARY_DIR "/tests/menu_slot_screen.png");
  std::vector<std::vector<bool>> shown;
  // 280 wide: the rate's area ends before the cake count at x 320.
  for (const Text& t : texts) shown.push_back(whiteMask(t.x, t.y, t.x + 280, t.y + 28));
  for (size_t i = 0; i < std::size(texts); ++i) {
    const Text& t = texts[i];
    auto expected = textAlone(t.x, t.y, t.text, t.x, t.y, t.x + 280, t.y + 28);
    if (*t.text != 0) {
      EXPECT_GT(std::count(expected.begin(), expected.end(), true), 20) << t.text;
    }
    EXPECT_EQ(shown[i], expected) << t.text;
  }
}

// ---------------------------------------------------------------- slots in trouble

// Empty slots, nothing known of the files, and the save folder's lock let go.
void resetSaveState() {
  static_cast<SaveSlots&>(S) = SaveSlots{};
  releaseSaveFolderLock();
}

void writeBytes(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A damaged slot (its bytes kept) can be started anew through the name
// entry; an unreadable one cannot be picked at all; a good one is played on.
TEST_F(FrontEnd, DamagedSlotsStartAnewAndUnreadableOnesCannotBePicked) {
  startKit();
  const std::vector<uint8_t> damaged = {'S', 'A', 'V', 'E', 'P', 'M', 'P', '1', 1, 1};
  writeBytes("save1.dat", damaged);
  fs::create_directory("save2.dat");
  setName(2, u"ok");
  saveSlotFile(S, SAVE_WRITE, 2);
  resetSaveState();
  S.scene = SCENE_TITLE;
  pressOnce(KEY_ENTER);
  ASSERT_EQ(S.scene, SCENE_SLOT_SELECT);
  EXPECT_EQ(saveSlotStatus(S, 0), SLOT_DAMAGED);
  EXPECT_EQ(saveSlotStatus(S, 1), SLOT_UNREADABLE);
  EXPECT_EQ(saveSlotStatus(S, 2), SLOT_IN_USE);

  S.saveSlot = 1;
  pressOnce(KEY_ENTER);
  EXPECT_EQ(S.scene, SCENE_SLOT_SELECT);
  EXPECT_TRUE(fs::is_directory("save2.dat"));

  S.saveSlot = 0;
  kitTestReleaseAllKeys();
  input();
  const int flips = kitTestFlipCount();
  kitTestSetFlipHook([&](int flip) {
    if (flip - flips == 2) kitTestTypeText("やりなおし");
    if (flip - flips == 4) kitTestEditKey(KitEditKey::Enter);
  });
  kitTestSetKey(KEY_ENTER, true);
  input();
  kitTestSetFlipHook(nullptr);
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
  EXPECT_EQ(saveSlotStatus(S, 0), SLOT_IN_USE);
  EXPECT_EQ(fileBytes("save1.dat").size(), 39u);
  EXPECT_EQ(fileBytes("save1.dat.bad"), damaged);

  S.saveSlot = 2;
  S.scene = SCENE_SLOT_SELECT;
  pressOnce(KEY_ENTER);
  EXPECT_EQ(S.scene, SCENE_MAIN_MENU);
}

// Red pixels (the notices' colour) in an area of the last picture.
int reddish(int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> rgba;
  EXPECT_TRUE(kitTestReadPixels(rgba));
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &rgba[size_t(4 * (y * SCREEN_W + x))];
      n += p[0] > 200 && p[1] > 60 && p[1] < 140 && p[2] > 60 && p[2] < 140;
    }
  return n;
}

// The slot screen says which slot is damaged (and where its bytes went),
// which cannot be read, and that another copy of the game holds the saves.
TEST_F(FrontEnd, SlotScreenSaysWhatIsWrongWithASlotAndWithTheFolder) {
  startKit(KitRunMode::Offscreen);
  writeBytes("save1.dat", {});
  fs::create_directory("save3.dat");
  resetSaveState();
  // Another copy of the game, already running in the folder.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    close(done[1]);
    saveSlotFile(S, SAVE_READ, 1);
    char byte = 0;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    if (read(done[0], &byte, 1) < 0) _exit(1);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  for (int k = 0; k < 3; ++k) saveSlotFile(S, SAVE_READ, k);
  close(done[1]);
  waitpid(other, nullptr, 0);
  EXPECT_TRUE(saveFolderTaken(S));

  S.scene = SCENE_SLOT_SELECT;
  S.saveSlot = 1;
  clearDrawScreen();
  screen();
  screenFlip();
  kitTestSaveScreenshot(POMPORO_BINARY_DIR "/tests/menu_slot_screen_trouble.png");
  EXPECT_GT(reddish(320, 170, 780, 198), 50) << "データが壊れています";
  EXPECT_GT(reddish(320, 370, 780, 398), 50) << "読み込めません";
  EXPECT_GT(reddish(0, 66, 800, 94), 50) << "another copy";
  EXPECT_EQ(reddish(320, 270, 780, 298), 0) << "the empty slot";
  struct Text { int x, y; const char* text; };
  const Text texts[] = {
      {30, 200, "save1.dat.bad に控えました。Enterキーで作り直せます"},
      {30, 400, "save3.dat を開けないので、このデータは使えません"},
  };
  std::vector<std::vector<bool>> shown;
  for (const Text& t : texts) shown.push_back(whiteMask(t.x, t.y, 780, t.y + 28));
  for (size_t i = 0; i < std::size(texts); ++i) {
    auto expected = textAlone(texts[i].x, texts[i].y, texts[i].text, texts[i].x, texts[i].y, 780, texts[i].y + 28);
    EXPECT_EQ(shown[i], expected) << texts[i].text;
  }
}

}  // namespace
