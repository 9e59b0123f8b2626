// The installed game: `cmake --install` into a fresh prefix lays out the
// programs, Data.bin, the desktop entry, icons, metainfo, MIME type and
// manuals, and they pass their validators; the installed game, started from
// another folder on a virtual display, finds its data, writes its save into
// the player's XDG_DATA_HOME and writes nothing into the prefix; the
// installed tools find the installed data too.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_driver.h"
#include "xvfb_support.h"

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& cmd, int* code = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string shq(const std::string& s) { return "'" + s + "'"; }

// Width and height from a PNG's header; 0 x 0 when it is not a PNG.
std::pair<int, int> pngSize(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), 24);
  if (std::string(reinterpret_cast<char*>(h + 1), 3) != "PNG") return {0, 0};
  auto be32 = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
  return {be32(16), be32(20)};
}

// Every file under `root` with its size and change time: a write shows.
std::map<std::string, std::pair<uintmax_t, int64_t>> snapshot(const fs::path& root) {
  std::map<std::string, std::pair<uintmax_t, int64_t>> m;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(e.path().c_str(), &st);
    m[e.path().string()] = {uintmax_t(st.st_size), int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  }
  return m;
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(POMPORO_BINARY_DIR "/bin/Data.bin")) return;
    char tmpl[] = "/tmp/pomporo-install-XXXXXX";
    root = mkdtemp(tmpl);
    prefix = root + "/prefix";
    installLog = run(std::string(POMPORO_CMAKE) + " --install " + shq(POMPORO_BINARY_DIR) + " --prefix " +
                         shq(prefix),
                     &installCode);
  }
  static void TearDownTestSuite() {
    if (!root.empty()) fs::remove_all(root);
  }
  void SetUp() override {
    if (root.empty()) GTEST_SKIP() << "no Data.bin built";
    ASSERT_EQ(installCode, 0) << installLog;
  }
  static std::string root, prefix, installLog;
  static int installCode;
};
std::string Installed::root, Installed::prefix, Installed::installLog;
int Installed::installCode = -1;

TEST_F(Installed, LaysOutTheGameForTheDesktop) {
  const fs::path p = prefix;
  for (const char* f : {"games/pomporo", "bin/pomporo-stage", "bin/pomporo-sim"})
    EXPECT_EQ(access((p / f).c_str(), X_OK), 0) << f;
  EXPECT_EQ(fs::file_size(p / "share/games/pomporo/Data.bin"), fs::file_size(POMPORO_BINARY_DIR "/bin/Data.bin"));
  for (const char* f : {"share/man/man6/pomporo.6.gz", "share/man/man1/pomporo-stage.1.gz",
                        "share/man/man1/pomporo-sim.1.gz", "share/doc/pomporo/copyright"})
    EXPECT_TRUE(fs::exists(p / f)) << f;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string s = std::to_string(size);
    EXPECT_EQ(pngSize(p / ("share/icons/hicolor/" + s + "x" + s + "/apps/pomporo.png")), std::make_pair(size, size));
  }
  // The screenshots the metainfo names were taken by the build (they are
  // published beside the web page, not installed).
  std::ifstream meta(p / "share/metainfo" / (std::string(POMPORO_APP_ID) + ".metainfo.xml"));
  const std::string xml(std::istreambuf_iterator<char>(meta), {});
  int shots = 0;
  for (size_t end = 0; (end = xml.find(".png</image>", end)) != std::string::npos; end += 4, ++shots) {
    const size_t slash = xml.rfind('/', end);
    const std::string name = xml.substr(slash + 1, end + 4 - slash - 1);
    EXPECT_EQ(pngSize(fs::path(POMPORO_BINARY_DIR "/dist/screenshots") / name), std::make_pair(800, 600)) << name;
  }
  EXPECT_EQ(shots, 3);
  // The desktop entry runs the game by its absolute path (found whatever the
  // PATH holds), and the manual names this install's data folder.
  std::ifstream entry(p / "share/applications" / (std::string(POMPORO_APP_ID) + ".desktop"));
  const std::string desktop(std::istreambuf_iterator<char>(entry), {});
  EXPECT_NE(desktop.find("TryExec=" + (p / "games/pomporo").string() + "\n"), std::string::npos) << desktop;
  const std::string page = run("gzip -dc " + shq((p / "share/man/man6/pomporo.6.gz").string()));
  EXPECT_NE(page.find((p / "share/games/pomporo").string()), std::string::npos);
}

TEST_F(Installed, DesktopFilesPassTheirValidators) {
  const fs::path share = fs::path(prefix) / "share";
  const std::string id = POMPORO_APP_ID;
  int code = -1;
  std::string out = run("desktop-file-validate " + shq((share / "applications" / (id + ".desktop")).string()), &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, "");   // not even a hint
  out = run("appstreamcli validate --no-net " + shq((share / "metainfo" / (id + ".metainfo.xml")).string()), &code);
  EXPECT_EQ(code, 0) << out;

  // The MIME database learns *.pomst and its magic (built in a copy: the
  // prefix stays as installed).
  const fs::path mime = fs::path(root) / "mime";
  fs::create_directories(mime / "packages");
  fs::copy_file(share / "mime/packages" / (id + ".xml"), mime / "packages" / (id + ".xml"),
                fs::copy_options::overwrite_existing);
  out = run("update-mime-database " + shq(mime.string()), &code);
  ASSERT_EQ(code, 0) << out;
  std::ifstream globs(mime / "globs2"), magic(mime / "magic", std::ios::binary);
  const std::string g(std::istreambuf_iterator<char>(globs), {}), m(std::istreambuf_iterator<char>(magic), {});
  EXPECT_NE(g.find("application/x-pomporo-stage:*.pomst"), std::string::npos) << g;
  EXPECT_NE(m.find("PMP0USERMAP0"), std::string::npos);

  for (const char* page : {"man6/pomporo.6.gz", "man1/pomporo-stage.1.gz", "man1/pomporo-sim.1.gz"}) {
    out = run("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " + shq((share / "man" / page).string()) +
                  " >/dev/null",
              &code);
    EXPECT_EQ(code, 0) << page;
    EXPECT_EQ(out, "") << page;
  }
}

// The installed tools, run from elsewhere: pomporo-stage compiles a stage and
// pomporo-sim renders it with the installed Data.bin.
TEST_F(Installed, ToolsWorkFromAnotherFolder) {
  const fs::path work = fs::path(root) / "tools-work";
  fs::create_directories(work);
  std::ofstream(work / "tiny.txt") << "size 3 2 3\ntime 30\nlayer 1\n###\n###\n###\nlayer 2\n...\n.S.\n.*.\n";
  int code = -1;
  const std::string cd = "cd " + shq(work.string()) + " && ";
  std::string out = run(cd + shq(prefix + "/bin/pomporo-stage") + " compile tiny.txt -o tiny.map", &code);
  ASSERT_EQ(code, 0) << out;
  out = run(cd + "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + shq(prefix + "/bin/pomporo-sim") +
                " tiny.map --frames 31 --shot 30:tiny.png",
            &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(pngSize(work / "tiny.png"), std::make_pair(800, 600)) << out;
}

// The game on a virtual display, started from a folder of its own with a
// fresh home: Esc answers the full-screen question, Enter leads from the
// title to a new slot's name entry, a typed name and Enter make the save.
TEST_F(Installed, GameFindsItsDataAndSavesInThePlayersFolder) {
  if (run("command -v Xvfb; command -v xdotool").find("xdotool") == std::string::npos)
    GTEST_SKIP() << "Xvfb or xdotool missing";
  const fs::path elsewhere = fs::path(root) / "elsewhere", home = fs::path(root) / "home",
                 dataHome = fs::path(root) / "xdg-data";
  fs::create_directories(elsewhere);
  fs::create_directories(home);
  const auto before = snapshot(prefix);

  XServer xs;
  ASSERT_TRUE(xs.start("1024x768x24")) << xs.error();
  const std::string errFile = (fs::path(root) / "game-stderr.txt").string();
  GameDriver game(xs, {prefix + "/games/pomporo", {}, elsewhere.string(),
                       {{"HOME", home.string()}, {"XDG_DATA_HOME", dataHome.string()}}, errFile});
  game.start();
  ASSERT_TRUE(game.answerNoAndWaitForTitle()) << game.errors();
  ASSERT_TRUE(game.holdUntil("Return", SCENE_SLOT_SELECT)) << game.errors();
  ASSERT_TRUE(game.holdUntil("Return", SCENE_NAME_ENTRY)) << game.errors();
  game.type("abc");
  ASSERT_TRUE(game.holdUntil("Return", SCENE_MAIN_MENU)) << game.errors();   // the name makes the save
  EXPECT_EQ(game.quitWithEsc(), 0) << game.errors();

  const fs::path save = dataHome / "pomporo/save1.dat";
  ASSERT_TRUE(fs::exists(save)) << game.errors();
  EXPECT_EQ(fs::file_size(save), 39u);
  EXPECT_EQ(fs::status(dataHome / "pomporo").permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(home / ".local"));   // XDG_DATA_HOME was set: home stays clean
  EXPECT_EQ(snapshot(prefix), before);
}

}  // namespace
