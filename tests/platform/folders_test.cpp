// The game's folders: where Data.bin is read from, where the saves go, the
// settings folder, how the save folder is made, and where the file chooser
// starts.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/game_folders.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"

namespace fs = std::filesystem;

namespace {

struct TempTree {
  std::string root;
  TempTree() {
    char tmpl[] = "/tmp/pomporo-folders-XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string folder(const std::string& rel) const {
    fs::create_directories(root + "/" + rel);
    return root + "/" + rel;
  }
  std::string file(const std::string& rel) const {
    fs::create_directories(fs::path(root + "/" + rel).parent_path());
    std::ofstream(root + "/" + rel) << "x";
    return root + "/" + rel;
  }
};

mode_t modeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Each case: the layout on disk, the facts, and the folders expected
// (relative to the tree's root; "~" stands for the home given).
TEST(GameFolders, DataAndSaveFoldersFollowTheLayout) {
  struct Case {
    const char* what;
    std::vector<std::string> files;   // made under the root
    bool build;
    std::string dataOverride, saveOverride, xdgData;
    std::string data, save;
    bool beside;
  };
  const Case cases[] = {
      {"build folder: everything beside the program", {"bin/Data.bin"}, true, "", "", "", "bin", "bin", true},
      {"build folder keeps saves beside even with none yet", {"bin/Data.bin"}, true, "", "", "/xdg", "bin", "bin", true},
      {"copied folder without saves: the player's data folder", {"bin/Data.bin"}, false, "", "", "", "bin",
       "~/.local/share/pomporo", true},
      {"copied folder with a save already: beside", {"bin/Data.bin", "bin/save2.dat"}, false, "", "", "", "bin",
       "bin", true},
      {"installed: data from the install, saves in XDG_DATA_HOME", {"share/pomporo/Data.bin"}, false, "", "", "/xdg",
       "share/pomporo", "/xdg/pomporo", false},
      {"a relative XDG_DATA_HOME is ignored", {"share/pomporo/Data.bin"}, false, "", "", "rel/xdg", "share/pomporo",
       "~/.local/share/pomporo", false},
      {"the second installed folder when the first lacks Data.bin", {"other/Data.bin"}, false, "", "", "", "other",
       "~/.local/share/pomporo", false},
      {"no Data.bin anywhere: the program's folder", {}, false, "", "", "", "bin", "~/.local/share/pomporo", true},
      {"overrides win", {"bin/Data.bin", "bin/save1.dat", "share/pomporo/Data.bin"}, true, "mine", "saves", "/xdg",
       "mine", "saves", false},
  };
  for (const Case& c : cases) {
    TempTree t;
    t.folder("bin");
    for (const std::string& f : c.files) t.file(f);
    FolderFacts facts;
    facts.programFolder = t.root + "/bin";
    facts.programIsBuild = c.build;
    facts.installedDataFolders = {t.root + "/share/pomporo", t.root + "/other"};
    if (!c.dataOverride.empty()) facts.dataOverride = t.folder(c.dataOverride);
    if (!c.saveOverride.empty()) facts.saveOverride = t.root + "/" + c.saveOverride;
    facts.xdgDataHome = c.xdgData;
    facts.home = t.root + "/home";
    const GameFolders g = pickGameFolders(facts);
    auto expand = [&](const std::string& rel) {
      if (rel[0] == '/') return rel;
      if (rel[0] == '~') return t.root + "/home" + rel.substr(1);
      return t.root + "/" + rel;
    };
    EXPECT_EQ(g.data, expand(c.data)) << c.what;
    EXPECT_EQ(g.save, expand(c.save)) << c.what;
    EXPECT_EQ(g.dataBesideProgram, c.beside) << c.what;
  }
}

// A folder that is not writable does not keep saves beside the program even
// when some are there (an installed game that someone put save files beside).
TEST(GameFolders, UnwritableProgramFolderSendsSavesHome) {
  TempTree t;
  t.file("bin/Data.bin");
  t.file("bin/save1.dat");
  ASSERT_EQ(chmod((t.root + "/bin").c_str(), 0555), 0);
  FolderFacts facts;
  facts.programFolder = t.root + "/bin";
  facts.home = t.root + "/home";
  std::string save;
  // Root writes anywhere: the rule is checked as another user.
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    _exit(pickGameFolders(facts).save == t.root + "/home/.local/share/pomporo" ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod((t.root + "/bin").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(GameFolders, SettingsFolderBesideTheDataFolder) {
  FolderFacts facts;
  facts.programFolder = "/nowhere";
  facts.home = "/home/player";
  EXPECT_EQ(pickGameFolders(facts).config, "/home/player/.config/pomporo");
  facts.xdgConfigHome = "/conf";
  EXPECT_EQ(pickGameFolders(facts).config, "/conf/pomporo");
  facts.xdgConfigHome = "relative";
  EXPECT_EQ(pickGameFolders(facts).config, "/home/player/.config/pomporo");
  facts.home.clear();
  EXPECT_EQ(pickGameFolders(facts).config, "");
  EXPECT_EQ(pickGameFolders(facts).save, "/nowhere");   // nowhere else to go
}

TEST(GameFolders, SaveFolderIsMadePrivateLeavingExistingFoldersAlone) {
  TempTree t;
  const std::string share = t.folder("home/.local/share");
  ASSERT_EQ(chmod(share.c_str(), 0755), 0);
  EXPECT_EQ(makeFolderPrivate(share + "/pomporo"), 0);
  EXPECT_EQ(modeOf(share + "/pomporo"), 0700u);
  EXPECT_EQ(modeOf(share), 0755u);
  // Missing parents are made private too (an XDG_DATA_HOME that is not there).
  EXPECT_EQ(makeFolderPrivate(t.root + "/new/data/pomporo"), 0);
  EXPECT_EQ(modeOf(t.root + "/new"), 0700u);
  EXPECT_EQ(modeOf(t.root + "/new/data/pomporo"), 0700u);
  EXPECT_EQ(makeFolderPrivate(share + "/pomporo"), 0);   // already there
  // A file in the way is a failure, not a folder.
  t.file("blocked");
  EXPECT_EQ(makeFolderPrivate(t.root + "/blocked"), -1);
  EXPECT_EQ(makeFolderPrivate(t.root + "/blocked/pomporo"), -1);
}

// The process-wide folders: nothing changes until they are resolved; a
// relative override is taken from the working directory.
TEST(GameFolders, ResolvedFoldersAndTheWorkingDirectory) {
  TempTree t;
  const std::string before = fs::current_path();
  EXPECT_STREQ(gameSaveFolder(), "");
  EXPECT_EQ(gameDataBesideProgram(), 1);
  ASSERT_EQ(chdir(t.folder("here").c_str()), 0);
  t.file("here/data/Data.bin");
  resolveGameFolders("data", "saves/");
  EXPECT_EQ(std::string(gameDataFolder()), t.root + "/here/data");
  EXPECT_EQ(std::string(gameSaveFolder()), t.root + "/here/saves");
  EXPECT_EQ(gameDataBesideProgram(), 0);
  EXPECT_FALSE(fs::exists(t.root + "/here/saves"));   // made on the first save only
  EXPECT_EQ(makeGameSaveFolder(), 0);
  EXPECT_EQ(modeOf(t.root + "/here/saves"), 0700u);
  setWorkingDirectoryToProgramFolder();
  EXPECT_EQ(fs::current_path(), fs::path(t.root + "/here/data"));
  kitEnd();   // forgets the resolution
  EXPECT_STREQ(gameSaveFolder(), "");
  ASSERT_EQ(chdir(before.c_str()), 0);
}

// With no last path, the chooser opens in the player's home when the
// program's folder belongs to someone else, and where it likes otherwise.
TEST(GameFolders, FileChooserStartsAtHomeWhenTheProgramFolderIsNotThePlayers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  TempTree t;
  const std::string foreign = t.folder("usr/games");
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", t.folder("home").c_str(), 1);

  kitTestSetProgramFolder(foreign.c_str());
  char16_t path[260] = {};
  kitTestQueueFileDialogAnswer(nullptr);
  EXPECT_EQ(openFileDialog("t", "f", "*.pomst", path, 260), 0);
  EXPECT_EQ(kitTestLastFileDialogStartFolder(), t.root + "/home");

  // The last chosen file wins over the home folder.
  const std::u16string last = u"/srv/stages/a.pomst";
  last.copy(path, last.size());
  kitTestQueueFileDialogAnswer(nullptr);
  openFileDialog("t", "f", "*.pomst", path, 260);
  EXPECT_EQ(kitTestLastFileDialogStartFolder(), "");
  EXPECT_EQ(kitTestLastFileDialogInitialPath(), "/srv/stages/a.pomst");

  kitTestSetProgramFolder(t.folder("mine").c_str());
  path[0] = 0;
  kitTestQueueFileDialogAnswer(nullptr);
  openFileDialog("t", "f", "*.pomst", path, 260);
  EXPECT_EQ(kitTestLastFileDialogStartFolder(), "");

  kitEnd();
  if (home) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
