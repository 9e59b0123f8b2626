// pomporo-sim: plays one stage without a window and prints what happens.
//
//   pomporo-sim STAGEFILE [--keys KEYFILE] [--frames N] [--trace] [--shot F:PATH]...
//
// The stage (built-in map "MAP0" or custom stage "PMP0" "USER" "MAP0", told
// apart by the first four bytes) is read and built by the game's own loader,
// as a custom stage, with the play flags cleared as the scene loop clears
// them. Then the game's frame of play runs, with its sounds suppressed (the
// kit's logic-only mode) and nothing drawn, and tickCount counts from 0. The run
// stops after N frames (36000 by default) or at the end of the first frame
// that leaves the play scene. No save file is read or written.
//
// --trace prints one JSON object per frame; the last line, always printed, is
// {"result": R, "frames": N}.
// --shot F:PATH renders frame F for real (off-screen, with the game's Data.bin:
// the one beside this program, else the installed one) and writes it as a
// PNG; other frames draw nothing.
//
// Exit status: 0 after a run; 1 when the stage cannot be loaded (the loader's
// message on standard error), when the key file cannot be read or has a bad
// line, or when a picture cannot be made; 2 for a bad command line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "assets/catalogue.h"
#include "game/game.h"
#include "view/view.h"
#include "keyfile.h"
#include "play_start.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "trace.h"

namespace {

constexpr const char* LOAD_FAILED_TEXT = "ステージの読み込みに失敗しました。";

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "pomporo-sim: %s\n", why);
  std::fprintf(stderr,
               "usage: pomporo-sim STAGEFILE [--keys KEYFILE] [--frames N] [--trace] [--shot F:PATH]...\n");
  std::exit(2);
}

[[noreturn]] void stageFailed() {
  std::fprintf(stderr, "%s\n", LOAD_FAILED_TEXT);
  kitEnd();
  std::exit(1);
}

bool parseCount(const char* s, int64_t max, int64_t& out) {
  if (*s == '\0') return false;
  int64_t v = 0;
  for (const char* c = s; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (*c - '0');
    if (v > max) return false;
  }
  out = v;
  return true;
}

std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

struct Options {
  std::string stage;
  std::string keys;
  int32_t frames = 36000;
  bool trace = false;
  std::map<int32_t, std::vector<std::string>> shots;
};

Options parseArgs(int argc, char** argv) {
  Options o;
  bool haveStage = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--keys" || arg == "--frames" || arg == "--shot") {
      if (a + 1 >= argc) usage((arg + " needs a value").c_str());
      const char* v = argv[++a];
      if (arg == "--keys") {
        o.keys = v;
      } else if (arg == "--frames") {
        int64_t n;
        if (!parseCount(v, INT32_MAX, n)) usage("--frames needs a whole number of frames");
        o.frames = static_cast<int32_t>(n);
      } else {
        const char* colon = std::strchr(v, ':');
        int64_t f;
        if (!colon || colon[1] == '\0' || !parseCount(std::string(v, colon).c_str(), INT32_MAX, f))
          usage("--shot needs FRAME:PATH");
        o.shots[static_cast<int32_t>(f)].push_back(absolute(colon + 1));
      }
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      usage(("unknown option " + arg).c_str());
    } else if (haveStage) {
      usage("only one stage file");
    } else {
      o.stage = arg;
      haveStage = true;
    }
  }
  if (!haveStage) usage("no stage file");
  return o;
}

// The layout by the first four bytes; -1 when the file cannot be opened or
// starts with neither magic.
int32_t sniffLayout(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  char magic[4] = {};
  const size_t n = std::fread(magic, 1, 4, f);
  std::fclose(f);
  if (n != 4) return -1;
  if (std::memcmp(magic, "MAP0", 4) == 0) return STAGE_LAYOUT_MAP;
  if (std::memcmp(magic, "PMP0", 4) == 0) return STAGE_LAYOUT_CUSTOM;
  return -1;
}

// Real rendering for the frames to be pictured: the game's assets from its
// Data.bin, loaded at once, and the game's fonts.
void startRenderingKit() {
  // A headless run plays into no sound device unless one is asked for: the
  // sounds still load and play into SDL's silent driver.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  kitTestSetRunMode(KitRunMode::Offscreen);
  resolveGameFolders(nullptr, nullptr);
  setWorkingDirectoryToProgramFolder();
  FILE* f = std::fopen("Data.bin", "rb");
  if (!f) {
    std::fprintf(stderr, "pomporo-sim: --shot needs Data.bin, beside pomporo-sim or installed\n");
    std::exit(1);
  }
  std::fclose(f);
  if (kitInit() == -1) {
    std::fprintf(stderr, "pomporo-sim: the kit could not start for rendering\n");
    std::exit(1);
  }
  setUpKitForGame();
  setUseAsyncLoad(0);
  loadModels();
  loadTextures();
  loadMusicAndSounds();
  applyModelScalesAndVolumes();
  kitTestSetDrawingEnabled(false);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parseArgs(argc, argv);

  std::vector<KeyChange> changes;
  if (!opt.keys.empty()) {
    std::string text;
    if (!readTextFile(opt.keys, text)) {
      std::fprintf(stderr, "%s: cannot be read\n", opt.keys.c_str());
      return 1;
    }
    int line = 0;
    std::string what;
    if (!parseKeyFile(text, changes, line, what)) {
      std::fprintf(stderr, "%s:%d: %s\n", opt.keys.c_str(), line, what.c_str());
      return 1;
    }
  }

  // Paths are taken from where the runner was started, before a rendering
  // run moves to the program's folder.
  const std::string stagePath = absolute(opt.stage);
  const int32_t layout = sniffLayout(stagePath);
  if (layout < 0) stageFailed();

  if (opt.shots.empty()) {
    kitTestSetRunMode(KitRunMode::Logic);
    if (kitInit() == -1) {
      std::fprintf(stderr, "pomporo-sim: the kit could not start\n");
      return 1;
    }
  } else {
    startRenderingKit();
  }

  const auto game = std::make_unique<GameState>();
  GameState& g = *game;
  resetGameState(g);
  if (!startSimStage(g, stagePath.c_str(), layout)) stageFailed();

  std::string line;
  line.reserve(1 << 16);
  size_t next = 0;
  uint32_t held = 0;
  int32_t frames = 0;
  for (int32_t f = 0; f < opt.frames; ++f) {
    while (next < changes.size() && changes[next].frame <= f) held = changes[next++].keys;
    holdSimKeys(held);
    Input in;
    gatherInput(in);
    stepPlay(g, in);

    const auto shot = opt.shots.find(f);
    if (shot != opt.shots.end()) {
      kitTestSetDrawingEnabled(true);
      clearDrawScreen();
      drawPlay(g);
      screenFlip();
      for (const std::string& png : shot->second) {
        if (!kitTestSaveScreenshot(png.c_str())) {
          std::fprintf(stderr, "pomporo-sim: cannot write %s\n", png.c_str());
          kitEnd();
          return 1;
        }
      }
      kitTestSetDrawingEnabled(false);
    } else if (!opt.shots.empty()) {
      // Not pictured, but drawn all the same (nothing reaches the screen):
      // a model keeps what the last draw set on it, and a pictured frame
      // must find the models as the game leaves them.
      drawPlay(g);
    }
    g.session.tickCount += 1;
    frames = f + 1;

    if (opt.trace) {
      line.clear();
      appendTraceLine(line, g, f);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (g.session.scene != SCENE_PLAY) break;
  }
  std::printf("{\"result\": \"%s\", \"frames\": %d}\n", simResult(g.world), frames);
  std::fflush(stdout);
  kitEnd();
  return 0;
}
