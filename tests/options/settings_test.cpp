// The settings file: round trip, the lines it skips, the file written
// atomically; the bindings' conflicts; the default bindings giving exactly
// the fixed key table's actions; the volume factor reaching the mixer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "platform_io/io_support.h"
#include "stage/settings.h"

namespace {

bool same(const Settings& a, const Settings& b) {
  if (a.musicVolume != b.musicVolume || a.effectsVolume != b.effectsVolume || a.display != b.display ||
      a.windowScale != b.windowScale || std::string(a.language) != b.language || a.gamepad != b.gamepad ||
      a.ghost != b.ghost)
    return false;
  for (int i = 0; i < BIND_COUNT; ++i)
    if (a.keys.key[i] != b.keys.key[i]) return false;
  return true;
}

TEST(Settings, RoundTripsEveryField) {
  Settings s;
  defaultSettings(s);
  s.musicVolume = 0;
  s.effectsVolume = 70;
  s.display = DISPLAY_FULL_SCREEN;
  s.windowScale = SCALE_FIT;
  std::memcpy(s.language, "en", 3);
  s.gamepad = 0;
  s.ghost = 0;
  s.keys.key[bindIndexOf(ACTION_JUMP)] = 0x39;          // Space
  s.keys.key[bindIndexOf(ACTION_WALK_FORWARD)] = 0x11;  // W
  Settings back;
  int line = -1;
  std::string why;
  EXPECT_EQ(parseSettings(formatSettings(s), back, &line, &why), 0) << why;
  EXPECT_TRUE(same(s, back));
  // The defaults written out read back as the defaults.
  Settings d, d2;
  defaultSettings(d);
  EXPECT_EQ(parseSettings(formatSettings(d), d2, nullptr, nullptr), 0);
  EXPECT_TRUE(same(d, d2));
  EXPECT_EQ(d.display, DISPLAY_ASK);   // the question at every start, as always
}

TEST(Settings, SkipsWhatItDoesNotUnderstandAndKeepsTheRest) {
  struct Case {
    const char* text;
    int bad;
    int firstBad;
    int32_t music;   // what the music volume reads afterwards
    int32_t ghost = 1;   // what the ghost reads afterwards (shown unless the file says 0)
  };
  const Case cases[] = {
      {"[sound]\nmusic = 40\n", 0, 0, 40},
      {"# comment\n\n[sound]\r\n  music=40  \r\n", 0, 0, 40},
      {"[sound]\nmusic = 101\n", 1, 2, 100},
      {"[sound]\nmusic = -5\n", 1, 2, 100},
      {"[sound]\nmusic = 4O\n", 1, 2, 100},
      {"[sound]\nmusic\n", 1, 2, 100},
      {"music = 40\n", 1, 1, 100},                        // outside its section
      {"[sound\nmusic = 40\n", 2, 1, 100},
      {"[sound]\nvolume = 40\nmusic = 30\n", 1, 2, 30},   // an unknown name, then a good line
      {"[display]\nmode = sideways\n[sound]\nmusic = 20\n", 1, 2, 20},
      {"[keys]\njump = Hyperspace\n", 1, 2, 100},
      {"[game]\nlanguage = ../../etc\n", 1, 2, 100},
      {"[game]\nlanguage = somethinglong\n", 1, 2, 100},
      {"[keys]\njump = Esc\n", 1, 2, 100},                // Esc quits, always
      {"[keys]\npause = F\n", 1, 2, 100},
      {"\xff\xfe[sound]\nmusic = 40\n", 2, 1, 100},   // no section: its line too
      {"[game]\nghost = 0\n", 0, 0, 100, 0},
      {"[game]\nghost = off\n", 0, 0, 100, 0},
      {"[game]\nghost = 2\n", 1, 2, 100, 1},
      {"[game]\nghost = 0\nghost = 1\n", 0, 0, 100, 1},
  };
  for (const Case& c : cases) {
    Settings s;
    int line = 0;
    std::string why;
    EXPECT_EQ(parseSettings(c.text, s, &line, &why), c.bad) << c.text;
    if (c.bad > 0) {
      EXPECT_EQ(line, c.firstBad) << c.text;
      EXPECT_FALSE(why.empty()) << c.text;
    }
    EXPECT_EQ(s.musicVolume, c.music) << c.text;
    EXPECT_EQ(s.ghost, c.ghost) << c.text;
    EXPECT_TRUE(bindingsValid(s.keys)) << c.text;
  }
}

TEST(Settings, KeysThatCollideFallBackToTheDefaults) {
  Settings s, d;
  defaultSettings(d);
  // Jump on the walk key: both are read in play.
  EXPECT_EQ(parseSettings("[keys]\njump = Up\ncamera_tilt = C\n", s, nullptr, nullptr), 1);
  EXPECT_TRUE(same(s, d));
  // The same key on actions of different screens is fine.
  EXPECT_EQ(parseSettings("[keys]\njump = Enter\n", s, nullptr, nullptr), 0);
  EXPECT_EQ(s.keys.key[bindIndexOf(ACTION_JUMP)], KEY_ENTER);
}

TEST(Bindings, RefusesKeysOfActionsOnTheSameScreen) {
  KeyBindings b;
  defaultBindings(b);
  struct Case {
    Action action;
    int key;
    bool allowed;
    Action other;   // the action whose key it is, when refused for that
  };
  const Case cases[] = {
      {ACTION_JUMP, 0x39, true, ACTION_JUMP},             // Space: free
      {ACTION_JUMP, KEY_X, false, ACTION_TILT},           // both in play
      {ACTION_JUMP, KEY_ENTER, true, ACTION_JUMP},        // Enter confirms menus, not read in play
      {ACTION_RETRY, KEY_T, false, ACTION_TITLE},         // both on the result screens
      {ACTION_PAUSE, KEY_T, false, ACTION_TITLE},         // pause is read on the pause screen too
      {ACTION_PAUSE, KEY_Z, false, ACTION_JUMP},
      {ACTION_CONFIRM, KEY_Z, true, ACTION_CONFIRM},
      {ACTION_MENU_UP, KEY_DOWN, false, ACTION_MENU_DOWN},
      {ACTION_JUMP, KEY_ESCAPE, false, ACTION_QUIT},
      {ACTION_JUMP, KEY_F, false, ACTION_QUIT},
      {ACTION_JUMP, 0x18, false, ACTION_QUIT},            // O opens the options on the pause screen
      {ACTION_JUMP, 0x54, false, ACTION_QUIT},            // a code the game has no name for
      {ACTION_JUMP, KEY_Z, true, ACTION_JUMP},            // its own key again
  };
  for (const Case& c : cases) {
    int other = -2;
    const int index = bindIndexOf(c.action);
    EXPECT_EQ(bindingAllowed(b, index, c.key, &other), c.allowed) << index << " " << c.key;
    if (!c.allowed) {
      const int expected = c.other == ACTION_QUIT ? -1 : bindIndexOf(c.other);
      EXPECT_EQ(other, expected) << index << " " << c.key;
    }
  }
  EXPECT_TRUE(bindingsValid(b));
  EXPECT_EQ(keyByName("enter"), KEY_ENTER);
  EXPECT_STREQ(keyName(KEY_LEFT), "Left");
}

TEST(Bindings, DefaultsGiveExactlyTheFixedTablesActions) {
  KeyBindings b;
  defaultBindings(b);
  for (int code = 1; code < 256; ++code) {
    kitTestReleaseAllKeys();
    kitTestSetKey(code, true);
    Input fixed, bound;
    gatherInput(fixed);
    gatherBoundInput(bound, b, 1);
    for (int a = 0; a < ACTION_COUNT; ++a) {
      if (a == ACTION_OPTIONS || a == ACTION_HELP || a == ACTION_MAP) continue;   // pause-screen pages only
      EXPECT_EQ(fixed.held[a], bound.held[a]) << "key " << code << " action " << a;
    }
  }
  kitTestReleaseAllKeys();
}

TEST(Bindings, AReboundKeyHoldsTheActionAndTheOldOneNoLonger) {
  KeyBindings b;
  defaultBindings(b);
  b.key[bindIndexOf(ACTION_JUMP)] = 0x39;
  Input in;
  kitTestReleaseAllKeys();
  kitTestSetKey(0x39, true);
  gatherBoundInput(in, b, 0);
  EXPECT_TRUE(in[ACTION_JUMP]);
  EXPECT_TRUE(in[ACTION_FASTER]);   // the staff roll follows the jump key
  kitTestReleaseAllKeys();
  kitTestSetKey(KEY_Z, true);
  gatherBoundInput(in, b, 0);
  EXPECT_FALSE(in[ACTION_JUMP]);
  EXPECT_FALSE(in[ACTION_FASTER]);
  // W walks once it is bound to walking, and no longer watches a best run.
  b.key[bindIndexOf(ACTION_WALK_FORWARD)] = KEY_W;
  kitTestReleaseAllKeys();
  kitTestSetKey(KEY_W, true);
  gatherBoundInput(in, b, 0);
  EXPECT_TRUE(in[ACTION_WALK_FORWARD]);
  EXPECT_FALSE(in[ACTION_WATCH]);
  kitTestReleaseAllKeys();
}

class SettingsFile : public testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(SettingsFile, IsWrittenWholeInItsFolderAndReadBack) {
  const std::string path = dir.file("config/pomporo/settings.ini");
  Settings s, back;
  defaultSettings(s);
  s.effectsVolume = 30;
  ASSERT_TRUE(saveSettingsFile(path, s));
  struct stat st;
  ASSERT_EQ(::stat(dir.file("config/pomporo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("config/pomporo"))) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  std::string err = stderrOf([&] { loadSettingsFile(path, back); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(back.effectsVolume, 30);
  // Written again over the old one.
  s.effectsVolume = 60;
  ASSERT_TRUE(saveSettingsFile(path, s));
  loadSettingsFile(path, back);
  EXPECT_EQ(back.effectsVolume, 60);
}

TEST_F(SettingsFile, BadOrMissingFilesAreNeverFatal) {
  Settings s;
  // Missing: the defaults, silently.
  EXPECT_EQ(stderrOf([&] { loadSettingsFile(dir.file("none.ini"), s); }), "");
  EXPECT_EQ(s.musicVolume, 100);
  // Bad lines: one warning line for all of them, the good lines kept.
  writeFile(dir.file("bad.ini"), std::string("[sound]\nmusic = 50\nnonsense\n[keys]\njump = ???\n"));
  const std::string err = stderrOf([&] { loadSettingsFile(dir.file("bad.ini"), s); });
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("2 lines skipped"), std::string::npos) << err;
  EXPECT_NE(err.find("line 3"), std::string::npos) << err;
  EXPECT_EQ(s.musicVolume, 50);
  // A folder in its place: a warning naming it, the defaults.
  std::filesystem::create_directory(dir.file("folder.ini"));
  EXPECT_EQ(stderrOf([&] { loadSettingsFile(dir.file("folder.ini"), s); }),
            "pomporo: " + dir.file("folder.ini") + ": not a regular file; using the default settings\n");
  EXPECT_EQ(s.musicVolume, 100);
  // A folder that cannot be made: the write fails and says so.
  writeFile(dir.file("file"), std::string("x"));
  EXPECT_FALSE(saveSettingsFile(dir.file("file/pomporo/settings.ini"), s));
  EXPECT_FALSE(saveSettingsFile("", s));
}

// A file the player edited: comments, a value the game does not know, a
// section of a later version, a bad value of the game's own, and values
// missing altogether. The game's values change in place; the rest stays.
TEST_F(SettingsFile, KeepsWhatItDoesNotOwnWhereItWas) {
  const std::string before =
      "# my settings\n"
      "[sound]\n"
      "  music = 40   \n"
      "; quieter at night\n"
      "reverb = lots\n"
      "\n"
      "[future]\n"
      "shiny = yes\n"
      "[display]\n"
      "mode = sideways\n"
      "[keys]\n"
      "jump = space\n";
  Settings s;
  int firstBad = 0;
  std::string why;
  EXPECT_GT(parseSettings(before, s, &firstBad, &why), 0);
  s.musicVolume = 70;
  s.display = DISPLAY_WINDOW;
  const std::string after = mergeSettings(before, s);
  const std::string expected =
      "# my settings\n"
      "[sound]\n"
      "  music = 70\n"
      "; quieter at night\n"
      "reverb = lots\n"
      "effects = 100\n"
      "\n"
      "[future]\n"
      "shiny = yes\n"
      "[display]\n"
      "mode = window\n"
      "scale = 1\n"
      "[keys]\n"
      "jump = Space\n";   // in the game's own spelling
  EXPECT_EQ(after.substr(0, expected.size()), expected) << after;
  // The rest of the keys at the end of their section, then the missing section.
  EXPECT_NE(after.find("jump = Space\nwalk_forward = "), std::string::npos) << after;
  EXPECT_NE(after.find("\n[game]\nlanguage = ja\ngamepad = on\nghost = 1\n"), std::string::npos) << after;
  // It reads back as the settings written, and merging again changes nothing.
  Settings back;
  parseSettings(after, back, nullptr, nullptr);
  EXPECT_TRUE(same(back, s));
  EXPECT_EQ(mergeSettings(after, s), after);
  // A new file is the game's own text.
  EXPECT_EQ(mergeSettings("", s), formatSettings(s));
}

TEST_F(SettingsFile, IsWrittenThroughALinkAndKeepsThePlayersLines) {
  std::filesystem::create_directories(dir.file("dotfiles"));
  std::filesystem::create_directories(dir.file("config/pomporo"));
  writeFile(dir.file("dotfiles/pomporo.ini"), std::string("# shared between machines\n[sound]\nmusic = 10\n"));
  std::filesystem::create_symlink("../../dotfiles/pomporo.ini", dir.file("config/pomporo/settings.ini"));
  Settings s;
  loadSettingsFile(dir.file("config/pomporo/settings.ini"), s);
  EXPECT_EQ(s.musicVolume, 10);
  s.musicVolume = 55;
  ASSERT_TRUE(saveSettingsFile(dir.file("config/pomporo/settings.ini"), s));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("config/pomporo/settings.ini")));
  std::ifstream in(dir.file("dotfiles/pomporo.ini"));
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.rfind("# shared between machines\n[sound]\nmusic = 55\n", 0), 0u) << text;
  Settings back;
  loadSettingsFile(dir.file("config/pomporo/settings.ini"), back);
  EXPECT_EQ(back.musicVolume, 55);
  // Nothing is left beside the link or the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("dotfiles")), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("config/pomporo")), {}), 1);
}

TEST(Volume, TheFactorReachesTheMixer) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ScratchDir dir;
  writeFile(dir.file("tone.wav"), makeWave(22050, 2.0));
  kitTestSetRunMode(KitRunMode::Offscreen);
  ASSERT_EQ(kitInit(), 0);
  const int s = loadSound(dir.file("tone.wav").c_str(), 1);
  ASSERT_NE(s, -1);
  setSoundVolume(s, 200);
  ASSERT_EQ(playSound(s, PLAY_LOOP), 0);
  // 200 of 255 is 100 of the mixer's 128 at the full factor.
  EXPECT_EQ(kitTestMixerVolume(s), 100);
  setSoundVolumeFactor(s, 50);   // a sounding voice follows at once
  EXPECT_EQ(kitTestMixerVolume(s), 50);
  setSoundVolume(s, 50);         // the pause's lower music keeps the factor
  EXPECT_EQ(kitTestMixerVolume(s), 13);
  setSoundVolumeFactor(s, 0);
  EXPECT_EQ(kitTestMixerVolume(s), 0);
  setSoundVolumeFactor(s, 100);
  EXPECT_EQ(kitTestMixerVolume(s), 25);
  // Through the catalogue: music and effects each by their own setting.
  assets.bgmTitle = s;
  applyVolumeSettings(20, 100);
  setSoundVolume(s, 255);
  EXPECT_EQ(kitTestMixerVolume(s), 26);
  assets.bgmTitle = -1;
  stopSound(s);
  kitEnd();
  kitTestResetIo();
}

}  // namespace
