// Every screen of the game in each language, reached as a player reaches
// it, with the build's Data.bin and catalogues: the real main loop
// (runFrame) on the virtual clock, keys held through the kit, and the world
// nudged where a player's skill would be needed (eating the cakes, being
// caught, the clock running out). Every string the game asks the kit to draw
// on the way is looked at: in English none may hold Japanese (kana, CJK
// ideographs, full-width forms) but the save slots' names. The question box
// at start and the file chooser speak the language too. Each screen is kept
// as a PNG in build/tests/language-walk/<code>/ to be looked at.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/game_folder.h"
#include "assets/catalogue.h"
#include "core/utf8.h"
#include "editor/editor.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/game_state.h"

namespace fs = std::filesystem;

namespace {

bool japaneseCodePoint(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) ||   // hiragana, katakana
         (c >= 0x31F0 && c <= 0x31FF) ||   // katakana extensions
         (c >= 0x3400 && c <= 0x4DBF) ||   // CJK ideographs, extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||   // CJK ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
         (c >= 0xFF00 && c <= 0xFFEF);     // full-width and half-width forms
}

bool hasJapanese(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    bool ok = true;
    i += static_cast<size_t>(utf8Decode(p + i, s.size() - i, &c, &ok));
    if (japaneseCodePoint(c)) return true;
  }
  return false;
}

TEST(LanguageWalkCheck, JapaneseIsToldFromOtherText) {
  const struct { const char* text; bool japanese; } cases[] = {
      {"Time 12.34", false}, {"Best 1.00  (W : Watch the best run)", false}, {"Français ▶▶ ©2026", false},
      {">\u3000\u3000<", false},   // the menus' cursor frame: ideographic spaces only
      {"タイム 12.34", true},       // katakana
      {"このステージ", true},       // hiragana
      {"記録", true},               // ideographs
      {"Ｚ", true},                 // full-width letter
      {"ﾀｲﾑ", true},                // half-width katakana
  };
  for (const auto& c : cases) EXPECT_EQ(hasJapanese(c.text), c.japanese) << c.text;
}

using Bytes = std::vector<uint8_t>;

void writeBytes(const fs::path& path, const Bytes& b) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A save record: name, story stages cleared, cakes eaten.
Bytes slotRecord(const std::u16string& name, uint8_t progress, uint32_t cakes) {
  Bytes b = {'S', 'A', 'V', 'E', 'P', 'M', 'P', '0', 0x01, 0x01};
  for (int i = 0; i < 12; ++i) {
    const char16_t u = i < static_cast<int>(name.size()) ? name[static_cast<size_t>(i)] : 0;
    b.insert(b.end(), {uint8_t(u), uint8_t(u >> 8)});
  }
  b.push_back(progress);
  b.insert(b.end(), {uint8_t(cakes), uint8_t(cakes >> 8), uint8_t(cakes >> 16), uint8_t(cakes >> 24)});
  return b;
}

// What a language shows at the walk's checkpoints.
struct Language {
  const char* code;
  std::vector<std::string> questionButtons;
  const char* emptySlot;        // on the slot screen
  const char* clearTimePrefix;  // on a clear screen
  const char* lockNotice;       // the stage select before the story is done
  const char* bestPrefix;       // a stage's best time
  const char* replayLabel;      // over a best run being watched
  bool japaneseAllowed;
};

const Language LANGUAGES[] = {
    {"en", {"No", "Yes"}, "Empty", "Time ", "Clear a stage to unlock this.", "Best ", "Replay", false},
    {"ja", {"いいえ", "はい"}, "データなし", "タイム ", "ステージをクリアしたら使用できます。", "ベスト ", "リプレイ",
     true},
};

void PrintTo(const Language& l, std::ostream* out) { *out << l.code; }

const char* const SLOT_NAME = "ぽむ";
const char* const TYPED_NAME = "ぽむたろう";

class LanguageWalk : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    resetAllGameState();
    char folder[] = "/tmp/pomporo-language-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    const fs::path bin = fs::path(POMPORO_BINARY_DIR) / "bin";
    ASSERT_TRUE(fs::exists(bin / "Data.bin")) << "build the content first";
    ASSERT_TRUE(fs::exists(bin / "Locale" / "en.mo")) << "build the catalogues first";
    // The build's archive and catalogues.
    fs::create_symlink(bin / "Data.bin", dir_ / "Data.bin");
    fs::create_directory_symlink(bin / "Locale", dir_ / "Locale");
    // Slot 1 begun but with no stage cleared (its stage select is locked),
    // slot 2 empty, slot 3 before the last stage.
    const std::u16string name = u"ぽむ";
    writeBytes(dir_ / "save1.dat", slotRecord(name, 0, 10));
    writeBytes(dir_ / "save3.dat", slotRecord(name, 24, 300));
    fs::create_directories(dir_ / "config" / "pomporo");
    std::ofstream(dir_ / "config" / "pomporo" / "settings.ini")
        << "[game]\nlanguage = " << GetParam().code << "\n";
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldConfig_ = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    shots_ = fs::path(POMPORO_BINARY_DIR) / "tests" / "language-walk" / GetParam().code;
    fs::create_directories(shots_);

    kitTestSetRunMode(KitRunMode::Offscreen);
    kitTestUseVirtualClock(true);
    kitTestSetProgramFolder(dir_.c_str());
    kitTestQueueMessageBoxAnswer(MSGBOX_NO);
    kitTestQueueFileDialogAnswer(nullptr);   // the custom stage's chooser is cancelled
    kitTestRecordDrawnStrings(true);
  }
  void TearDown() override {
    kitTestRecordDrawnStrings(false);
    kitTestSetDrawingEnabled(true);
    if (app_.game) {
      kitTestReleaseAllKeys();
      kitTestSetKey(KEY_ESCAPE, true);
      for (int i = 0; i < 10 && runFrame(app_); ++i) kitTestAdvanceClock(17);
      endGame(app_);
    }
    kitEnd();
    kitTestReleaseAllKeys();
    setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    if (!dir_.empty()) removeFolder(dir_.string());
  }

  // Start-up, the loading screen, and the title faded in.
  void startToTitle() {
    ASSERT_TRUE(startGame(app_));
    kitTestSetDrawingEnabled(false);
    ASSERT_TRUE(until([&] {
      if (s().flow.stage == FLOW_LOADING) usleep(1000);
      return s().scene == SCENE_TITLE && settled();
    }, 20000));
  }

  GameState& g() { return *app_.game; }
  Session& s() { return app_.game->session; }
  World& w() { return app_.game->world; }

  // One turn of the main loop; every string it drew is looked at.
  bool turn() {
    const bool on = runFrame(app_);
    kitTestAdvanceClock(pacerWait(app_.pacer, getNowCount()));
    for (KitDrawnString& d : kitTestTakeDrawnStrings()) {
      placedNow_.push_back(d);
      if (d.text == SLOT_NAME || d.text == TYPED_NAME) continue;   // the players' names
      if (!GetParam().japaneseAllowed && hasJapanese(d.text) && japanese_.size() < 40)
        japanese_.insert(where_ + " (scene " + std::to_string(s().scene) + "): " + d.text);
    }
    return on;
  }
  // Frames with the keys as they are held until `done`; false after `limit`.
  bool until(const std::function<bool()>& done, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      placedNow_.clear();
      if (!turn()) return false;
    }
    return done();
  }
  // Between scenes: no fade, load or start-up under way.
  bool settled() {
    const int32_t f = s().flow.stage;
    return f != FLOW_LOADING && f != FLOW_STARTING && f != FLOW_TRANSITION && g().picture.veiled == 0 &&
           g().picture.kind != PICTURE_BLACK;
  }
  // The screen of `scene`, faded in.
  bool reach(int32_t scene, int limit = 3000) {
    return until([&] { return s().scene == scene && settled(); }, limit);
  }
  void hold(int key, int frames) {
    kitTestSetKey(key, true);
    for (int i = 0; i < frames; ++i) turn();
    kitTestSetKey(key, false);
  }
  // A key pressed and let go.
  void tap(int key) {
    hold(key, 3);
    for (int i = 0; i < 3; ++i) turn();
  }
  // The menu's cursor to `row`, then Enter.
  void choose(int row) {
    for (int i = 0; i < 8 && s().menuCursor != row; ++i) tap(s().menuCursor < row ? KEY_DOWN : KEY_UP);
    tap(KEY_ENTER);
  }
  // Draws the next frame for real and keeps it as <name>.png; the strings
  // of that frame stay in placedNow_.
  void look(const std::string& name) {
    where_ = name;
    kitTestSetDrawingEnabled(true);
    placedNow_.clear();
    turn();
    kitTestSaveScreenshot((shots_ / (name + ".png")).c_str());
    kitTestSetDrawingEnabled(false);
    looked_.push_back(name);
  }
  // The texts of the last looked-at frame that cover one another: each as a
  // box as wide as it measures and as tall as its font.
  std::string overlapping() const {
    auto height = [](int font) {
      return font == assets.fontLarge ? 48 : font == assets.fontMedium ? 36 : font == assets.fontSmall ? 24 : 16;
    };
    std::string found;
    for (size_t i = 0; i < placedNow_.size(); ++i)
      for (size_t j = i + 1; j < placedNow_.size(); ++j) {
        const KitDrawnString& a = placedNow_[i];
        const KitDrawnString& b = placedNow_[j];
        if (a.text == b.text && a.x == b.x && a.y == b.y) continue;   // the same text again
        const int aw = getStringWidth(a.text.c_str(), a.font), bw = getStringWidth(b.text.c_str(), b.font);
        if (a.x < b.x + bw && b.x < a.x + aw && a.y < b.y + height(b.font) && b.y < a.y + height(a.font))
          found += "\n  \"" + a.text + "\" and \"" + b.text + "\"";
      }
    return found;
  }
  bool drawn(const std::string& text) const {
    for (const KitDrawnString& d : placedNow_)
      if (d.text == text) return true;
    return false;
  }
  bool drawnStartingWith(const std::string& head) const {
    for (const KitDrawnString& d : placedNow_)
      if (d.text.compare(0, head.size(), head) == 0) return true;
    return false;
  }
  // Play proper has begun (the fly-in is over).
  bool playing() { return s().scene == SCENE_PLAY && w().started == 1 && settled(); }
  // The player stands on each cake left in turn until the stage is cleared.
  bool eatEveryCake() {
    return until([&] {
      const CakeTable& t = w().cakeTable;
      for (int n = 0; n < t.count; ++n)
        if (t.active[n] == 1) {
          w().player.posX = t.x[n];
          w().player.posY = t.y[n];
          w().player.posZ = t.z[n];
          break;
        }
      return w().stageCleared != CLEAR_NONE;
    });
  }

  App app_;
  fs::path dir_, shots_;
  std::string oldConfig_, where_ = "start-up";
  std::set<std::string> japanese_;
  std::vector<std::string> looked_;
  // The strings of the frame last drawn, with where and in which font.
  std::vector<KitDrawnString> placedNow_;
};

TEST_P(LanguageWalk, EveryScreenSpeaksTheLanguage) {
  const Language& lang = GetParam();
  ASSERT_NO_FATAL_FAILURE(startToTitle());

  // The question at start, in the game's language.
  const auto boxes = kitTestMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(boxes[0].question);
  EXPECT_EQ(boxes[0].buttons, lang.questionButtons);

  look("title");
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_SLOT_SELECT));
  look("slot_select");
  EXPECT_TRUE(drawn(lang.emptySlot)) << "slot 2 has no file";
  EXPECT_TRUE(drawn(SLOT_NAME));

  // Slot 2 is new: the name entry, then the main menu.
  tap(KEY_DOWN);
  tap(KEY_ENTER);
  ASSERT_TRUE(until([&] { return g().picture.kind == PICTURE_NAME_ENTRY; }));
  look("name_entry");
  kitTestTypeText(TYPED_NAME);
  kitTestEditKey(KitEditKey::Enter);
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));
  look("main_menu");

  choose(3);
  ASSERT_TRUE(reach(SCENE_OPTIONS));
  look("options");
  tap(KEY_TAB);
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));
  choose(4);
  ASSERT_TRUE(reach(SCENE_HOW_TO_PLAY));
  look("how_to_play");
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));

  // The custom stage's file chooser (cancelled), titled in the language.
  choose(1);
  ASSERT_TRUE(until([&] { return kitTestFileDialogCount() == 1; }));
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));
  for (const std::string& text : {kitTestLastFileDialogTitle(), kitTestLastFileDialogFilterName()}) {
    EXPECT_FALSE(text.empty());
    if (!lang.japaneseAllowed) {
      EXPECT_FALSE(hasJapanese(text)) << text;
    }
  }

  // The stage editor and its settings panel.
  choose(5);
  ASSERT_TRUE(reach(SCENE_EDITOR));
  ASSERT_TRUE(until([&] { return g().editor.opened; }));
  look("editor");
  tap(0x14);   // T
  ASSERT_TRUE(until([&] { return g().editor.mode == EDITOR_SETTINGS; }, 20));
  look("editor_settings");
  tap(0x14);
  tap(KEY_ESCAPE);
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));

  // Slot 1: the story menu and the locked stage select.
  choose(2);
  ASSERT_TRUE(reach(SCENE_TITLE));
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_SLOT_SELECT));
  tap(KEY_UP);
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));
  choose(0);
  ASSERT_TRUE(reach(SCENE_STORY_MENU));
  look("story_menu");
  choose(2);
  ASSERT_TRUE(reach(SCENE_SELECT_LOCKED));
  until([] { return false; }, 300);   // five seconds
  ASSERT_EQ(s().scene, SCENE_SELECT_LOCKED) << "the notice waits for a key";
  look("select_locked");
  EXPECT_TRUE(drawn(lang.lockNotice));
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_STORY_MENU));

  // Play: stage 1 with the HUD, the pause screen and its pages, each way a
  // run ends.
  choose(1);
  ASSERT_TRUE(until([&] { return playing(); }));
  until([] { return false; }, 30);
  look("play");
  tap(KEY_TAB);
  ASSERT_TRUE(until([&] { return g().picture.play.pauseShown == 1; }, 30));
  look("pause");
  EXPECT_EQ(overlapping(), "") << "pause";
  const struct { int key; const char* name; int closeKey; } pages[] = {
      {0x18, "pause_options", KEY_TAB}, {0x23, "pause_how_to_play", KEY_TAB}, {0x32, "pause_map", 0x32}};
  for (const auto& p : pages) {
    tap(p.key);
    look(p.name);
    tap(p.closeKey);
  }
  tap(KEY_TAB);
  ASSERT_TRUE(until([&] { return g().picture.play.pauseShown == 0; }, 30));

  w().missState = MISS_CAUGHT;
  ASSERT_TRUE(until([&] { return g().picture.play.failure == RESULT_GAMEOVER; }, 60));
  until([] { return false; }, 60);
  look("game_over");
  EXPECT_EQ(overlapping(), "") << "game_over";
  tap(KEY_R);
  ASSERT_TRUE(until([&] { return playing(); }));

  w().timeLeft = 0;
  ASSERT_TRUE(until([&] { return g().picture.play.failure == RESULT_TIMEOUT; }, 60));
  until([] { return false; }, 60);
  look("time_up");
  EXPECT_EQ(overlapping(), "") << "time_up";
  tap(KEY_R);
  ASSERT_TRUE(until([&] { return playing(); }));

  until([] { return false; }, 90);
  ASSERT_TRUE(eatEveryCake());
  ASSERT_TRUE(until([&] { return g().run.clearShown != CLEAR_TIME_NONE; }, 300));
  until([] { return false; }, 60);
  look("clear");
  EXPECT_EQ(overlapping(), "") << "clear";
  EXPECT_TRUE(drawnStartingWith(lang.clearTimePrefix));
  tap(KEY_T);
  ASSERT_TRUE(reach(SCENE_TITLE));

  // Slot 3: the restart question, the last story stage, all clear and the
  // staff roll.
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_SLOT_SELECT));
  tap(KEY_DOWN);
  tap(KEY_DOWN);
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));
  choose(0);
  ASSERT_TRUE(reach(SCENE_STORY_MENU));
  choose(0);   // starting over asks first: this slot has progress to lose
  ASSERT_TRUE(reach(SCENE_RESTART_CONFIRM));
  look("restart_confirm");
  choose(0);   // no
  ASSERT_TRUE(reach(SCENE_STORY_MENU));
  choose(1);
  ASSERT_TRUE(until([&] { return playing(); }));
  ASSERT_TRUE(eatEveryCake());
  ASSERT_TRUE(until([&] { return g().picture.play.cleared == RESULT_ALL_CLEAR; }, 300));
  until([] { return false; }, 90);
  look("all_clear");
  EXPECT_EQ(overlapping(), "") << "all_clear";
  tap(KEY_S);
  ASSERT_TRUE(reach(SCENE_CREDITS));
  until([] { return false; }, 200);
  look("staff_roll");
  kitTestSetKey(KEY_ENTER, true);   // faster, to its end
  ASSERT_TRUE(until([&] { return s().scene != SCENE_CREDITS; }, 20000));
  kitTestSetKey(KEY_ENTER, false);

  // The stage select, open now, with the notice of a stage without a record.
  ASSERT_TRUE(reach(SCENE_TITLE));
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_SLOT_SELECT));
  tap(KEY_ENTER);   // still on slot 3
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));
  choose(0);
  ASSERT_TRUE(reach(SCENE_STORY_MENU));
  choose(2);
  ASSERT_TRUE(reach(SCENE_STAGE_SELECT));
  look("stage_select");
  tap(KEY_W);
  ASSERT_GT(g().run.noticeFrames, 0);
  look("stage_select_notice");

  // Stage 25 has the all clear's run: its best time, its replay, and a
  // slower clear measured against it.
  s().selectedStage = 24;
  until([&] { return g().run.noticeFrames == 0; }, 600);
  look("stage_select_best");
  EXPECT_TRUE(drawnStartingWith(lang.bestPrefix));
  tap(KEY_W);
  ASSERT_TRUE(until([&] { return g().run.watching == 1 && w().started == 1 && settled(); }));
  look("replay");
  EXPECT_TRUE(drawn(lang.replayLabel));
  tap(KEY_TAB);
  ASSERT_TRUE(reach(SCENE_STAGE_SELECT));
  tap(KEY_ENTER);
  ASSERT_TRUE(until([&] { return playing(); }));
  until([] { return false; }, 120);
  ASSERT_TRUE(eatEveryCake());
  ASSERT_TRUE(until([&] { return g().run.clearShown == CLEAR_TIME_SHOWN; }, 300));
  until([] { return false; }, 60);
  look("clear_best");
  EXPECT_EQ(overlapping(), "") << "clear_best";
  EXPECT_TRUE(drawnStartingWith(lang.bestPrefix));

  EXPECT_TRUE(japanese_.empty()) << [&] {
    std::string all;
    for (const std::string& j : japanese_) all += "\n  " + j;
    return "Japanese drawn:" + all;
  }();
}

// The editor's header: each text of a line starts after the one before it
// ends, for every facing, a long time limit, and either note at the end.
TEST_P(LanguageWalk, TheEditorsHeaderTextsDoNotOverlap) {
  ASSERT_NO_FATAL_FAILURE(startToTitle());
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_SLOT_SELECT));
  tap(KEY_ENTER);
  ASSERT_TRUE(reach(SCENE_MAIN_MENU));
  choose(5);
  ASSERT_TRUE(reach(SCENE_EDITOR));
  ASSERT_TRUE(until([&] { return g().editor.opened; }));
  EditorState& e = g().editor;
  const struct { int facing, timeLimit; bool readOnly, dirty; } cases[] = {
      {0, 90, false, false}, {1, 999, false, true}, {2, 5, true, false}, {3, 999, true, false},
  };
  for (const auto& c : cases) {
    const std::string name = "editor_header_" + std::to_string(c.facing);
    SCOPED_TRACE(name);
    e.edit.stage.startFacing = static_cast<int16_t>(c.facing);
    e.edit.stage.timeLimit = static_cast<int16_t>(c.timeLimit);
    e.readOnly = c.readOnly;
    e.edit.dirty = c.dirty;
    e.cx = e.cz = 32;
    look(name);
    kitTestRecordDrawnStrings(true);
    drawFrame(g(), 0.0f);   // the same frame again, its strings with where they stand
    std::vector<KitDrawnString> bar;
    for (KitDrawnString& d : kitTestTakeDrawnStrings())
      if (d.y < 56) bar.push_back(d);
    EXPECT_GE(bar.size(), 6u);
    for (const KitDrawnString& a : bar) {
      const int aw = getStringWidth(a.text.c_str(), a.font);
      EXPECT_LE(a.x + aw, SCREEN_W) << a.text;
      for (const KitDrawnString& b : bar) {
        if (&a == &b || b.y != a.y || b.x < a.x) continue;
        EXPECT_LE(a.x + aw, b.x) << "\"" << a.text << "\" runs into \"" << b.text << "\"";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageWalk, testing::ValuesIn(LANGUAGES),
                         [](const testing::TestParamInfo<Language>& i) { return std::string(i.param.code); });

}  // namespace
