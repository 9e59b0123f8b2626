// The installed game: `cmake --install` into a fresh prefix lays out the
// programs, Data.bin, the desktop entry, icons, metainfo, MIME type and
// manuals, and they pass their validators; the installed game, started from
// another folder on a virtual display, finds its data, writes its save into
// the player's XDG_DATA_HOME and writes nothing into the prefix; the
// installed tools find the installed data too.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "xvfb_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
  if (run("command -v Xvfb; command -v xdotool; command -v xdpyinfo").find("xdpyinfo") == std::string::npos)
    GTEST_SKIP() << "Xvfb, xdotool or xdpyinfo missing";
  const fs::path elsewhere = fs::path(root) / "elsewhere", home = fs::path(root) / "home",
                 dataHome = fs::path(root) / "xdg-data";
  fs::create_directories(elsewhere);
  fs::create_directories(home);
  const auto before = snapshot(prefix);

  pid_t xvfb = -1;
  const std::string display = startXvfb({"-screen", "0", "1024x768x24", "-nolisten", "tcp"}, &xvfb);
  ASSERT_FALSE(display.empty());
  const std::string x = "DISPLAY=" + display + " ";
  for (int i = 0; i < 100 && run(x + "xdpyinfo >/dev/null", nullptr) != ""; ++i) std::this_thread::sleep_for(100ms);

  const std::string errFile = (fs::path(root) / "game-stderr.txt").string();
  const pid_t game = fork();
  if (game == 0) {
    if (chdir(elsewhere.c_str()) != 0) _exit(126);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    if (!freopen(errFile.c_str(), "w", stderr)) _exit(126);
    const std::string program = prefix + "/games/pomporo";
    execl(program.c_str(), "pomporo", static_cast<char*>(nullptr));
    _exit(127);
  }

  // Keys go to one window at a time, by id: an Escape meant for the question
  // must never reach the game's own window.
  auto key = [&](const std::string& window, const char* keysym) {
    run(x + "xdotool windowfocus --sync " + window + " keydown " + keysym);
    std::this_thread::sleep_for(300ms);
    run(x + "xdotool keyup " + std::string(keysym));
  };
  const fs::path save = dataHome / "pomporo/save1.dat";
  bool windowSeen = false;
  for (int i = 0; i < 150 && !fs::exists(save); ++i) {
    int status = 0;
    if (waitpid(game, &status, WNOHANG) == game) break;
    std::string ids = run(x + "xdotool search --onlyvisible --class pomporo");
    for (size_t at = 0, end; (end = ids.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string id = ids.substr(at, end - at);
      if (run(x + "xdotool getwindowgeometry " + id).find("Geometry: 800x600") == std::string::npos) {
        key(id, "Escape");   // the full-screen question: No
      } else {
        windowSeen = true;
        run(x + "xdotool windowfocus --sync " + id + " type --delay 100 abc");
        key(id, "Return");
      }
    }
    std::this_thread::sleep_for(700ms);
  }
  std::this_thread::sleep_for(500ms);
  kill(game, SIGTERM);
  int status = 0;
  waitpid(game, &status, 0);
  stopXvfb(xvfb);
  std::ifstream err(errFile);
  const std::string errors(std::istreambuf_iterator<char>(err), {});

  EXPECT_TRUE(windowSeen) << errors;
  ASSERT_TRUE(fs::exists(save)) << errors;
  EXPECT_EQ(fs::file_size(save), 39u);
  EXPECT_EQ(fs::status(dataHome / "pomporo").permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(home / ".local"));   // XDG_DATA_HOME was set: home stays clean
  EXPECT_EQ(snapshot(prefix), before);
}

}  // namespace
