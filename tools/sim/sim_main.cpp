// pomporo-sim: plays one stage without a window and prints what happens.
//
//   pomporo-sim STAGEFILE [--keys KEYFILE | --replay REPLAY] [--bindings FILE] [--frames N] [--trace]
//               [--shot F:PATH]... [--record-keys OUT] [--record-replay OUT]
//
// The stage (built-in map "MAP0" or custom stage "PMP0" "USER" "MAP0", told
// apart by the first four bytes) is read and built by the game's own loader,
// as a custom stage, with the play flags cleared as the scene loop clears
// them. Then the game's frame of play runs, with its sounds suppressed (the
// kit's logic-only mode) and nothing drawn, and tickCount counts from 0. The run
// stops after N frames (36000 by default) or at the end of the first frame
// that leaves the play scene. No save file is read or written. Files named
// on the command line are read through the guarded reader (a pipe, a
// device, a folder or an oversized file is refused at once), and SIGINT and
// SIGTERM end the run.
//
// --bindings FILE reads the key bindings of a settings file (its [keys]) and
// turns the keys held into actions through them, as the game does for a
// player who changed them; without it the fixed key table is used.
// --trace prints one JSON object per frame; the last line, always printed, is
// {"result": R, "frames": N}.
// --shot F:PATH renders frame F for real (off-screen, with the game's Data.bin:
// the one beside this program, else the installed one) and writes it as a
// PNG; other frames draw nothing.
//
// --replay plays a replay (a records file "saveN.rec", whose best run of the
// stage is taken, or a replay written by --record-replay) in place of a key file: each frame's actions, the key
// latches and the tick as the game recorded them. Unless --frames says
// otherwise it runs as many frames as the replay holds, but stops at the
// end of the frame where the stage ends (cleared, caught, fallen, out of
// time), as the game's own recording does, and never runs past the stage's
// time limit and ten minutes more, whatever the replay claims; a replay of another
// stage or another version of the game is refused.
// --record-keys writes the key file of the run; --record-replay its replay.
//
// Exit status: 0 after a run; 1 when the stage cannot be loaded (the loader's
// message on standard error), when the key file cannot be read or has a bad
// line, when the bindings file cannot be read or has a line the game would
// skip, or when a picture cannot be made; 2 for a bad command line.
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/replays.h"
#include "assets/catalogue.h"
#include "game/game.h"
#include "view/view.h"
#include "stage/keyfile.h"
#include "play_start.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/records.h"
#include "stage/session.h"
#include "stage/settings.h"
#include "stage/stage.h"
#include "trace.h"

namespace {

constexpr const char* LOAD_FAILED_TEXT = "ステージの読み込みに失敗しました。";

constexpr const char* USAGE =
    "usage: pomporo-sim STAGEFILE [--keys KEYFILE | --replay REPLAY] [--bindings FILE] [--frames N]\n"
    "                   [--trace] [--shot F:PATH]... [--record-keys OUT] [--record-replay OUT]\n"
    "       pomporo-sim --help | --version\n";

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "pomporo-sim: %s\n", why);
  std::fputs(USAGE, stderr);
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
  std::string replay, recordKeys, recordReplay;
  std::string bindings;
  bool framesGiven = false;
  int32_t frames = 36000;
  bool trace = false;
  std::map<int32_t, std::vector<std::string>> shots;
};

Options parseArgs(int argc, char** argv) {
  Options o;
  bool haveStage = false;
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(USAGE, stdout);
    std::exit(0);
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("pomporo-sim %s\n", POMPORO_VERSION);
    std::exit(0);
  }
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--keys" || arg == "--bindings" || arg == "--frames" || arg == "--shot" ||
               arg == "--replay" || arg == "--record-keys" || arg == "--record-replay") {
      if (a + 1 >= argc) usage((arg + " needs a value").c_str());
      const char* v = argv[++a];
      if (arg == "--keys") {
        o.keys = v;
      } else if (arg == "--replay") {
        o.replay = v;
      } else if (arg == "--record-keys") {
        o.recordKeys = v;
      } else if (arg == "--record-replay") {
        o.recordReplay = v;
      } else if (arg == "--bindings") {
        o.bindings = v;
      } else if (arg == "--frames") {
        o.framesGiven = true;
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
  if (!o.keys.empty() && !o.replay.empty()) usage("--keys and --replay do not go together");
  return o;
}

// The layout by the first four bytes; -1 when the file cannot be opened or
// starts with neither magic.
int32_t sniffLayout(const std::string& path) {
  std::vector<uint8_t> bytes;
  const UserFileResult r = readUserFile(path, USER_FILE_STAGE_CAP, bytes);
  if (!r.ok()) {
    if (r.status != UserFileStatus::Absent) std::fprintf(stderr, "%s\n", userFileMessage(path, r, USER_FILE_STAGE_CAP).c_str());
    return -1;
  }
  if (bytes.size() < 4) return -1;
  if (std::memcmp(bytes.data(), "MAP0", 4) == 0) return STAGE_LAYOUT_MAP;
  if (std::memcmp(bytes.data(), "PMP0", 4) == 0) return STAGE_LAYOUT_CUSTOM;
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

// The replay to play on the stage of `hash`: the file itself, or in a
// records file ("saveN.rec") the best run kept for that stage. nullptr, or
// why it cannot be played.
const char* pickReplay(const std::string& file, uint64_t hash, Replay& r) {
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  std::vector<uint8_t> kept(b, b + file.size());
  Records rec;
  const int32_t asRecords = decodeRecords(b, file.size(), rec);
  if (asRecords == RECORDS_OTHER_VERSION) return "records of another version of the game";
  if (asRecords == RECORDS_OK) {
    const RecordEntry* found = nullptr;
    for (const RecordEntry& e : rec.entries)
      if (e.stageHash == hash && !e.replay.empty()) found = &e;
    if (found == nullptr) return "no replay of this stage in these records";
    kept = found->replay;
  }
  const int32_t got = decodeReplay(kept.data(), kept.size(), r);
  if (got == REPLAY_OTHER_VERSION) return "a replay of another version of the game";
  if (got != REPLAY_OK) return "not a replay, or damaged";
  if (r.stageHash != hash) return "a replay of another stage";
  return nullptr;
}

// The keys that hold exactly the actions of `mask`: a key counts as held
// when every action it holds is in the mask (Enter and Z share fast-forward).
uint32_t simKeysOfMask(uint32_t mask) {
  uint32_t keys = 0;
  for (int k = 0; k < SIM_KEY_COUNT; ++k) {
    bool any = false, all = true;
    for (int i = 0; i < ACTION_KEY_COUNT; ++i) {
      if (ACTION_KEYS[i].scanCode != simKeyCodes()[k]) continue;
      any = true;
      if (((mask >> ACTION_KEYS[i].action) & 1u) == 0) all = false;
    }
    if (any && all) keys |= 1u << k;
  }
  return keys;
}

// The keys held and the actions of a run, kept where they change (the
// first frame always).
struct RunChanges {
  struct Change {
    int32_t frame;
    uint32_t bits;
  };
  std::vector<Change> keys, masks;
  void add(int32_t frame, uint32_t keyBits, uint32_t mask) {
    if (keys.empty() || keys.back().bits != keyBits) keys.push_back({frame, keyBits});
    if (masks.empty() || masks.back().bits != mask) masks.push_back({frame, mask});
  }
};

// The longest a replay plays: the stage's time limit and ten minutes more
// for the intro, the pauses and the time clocks add.
int64_t replayFrameBound(const World& w) { return (int64_t{std::max<int16_t>(w.timeLimit, 0)} + 600) * 60; }

// Cleared, caught, fallen or out of time.
bool stageOver(const World& w) { return std::strcmp(simResult(w), "running") != 0; }

bool writeBytes(const std::string& path, const void* bytes, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

// The key file (a line where the keys change) and the replay of the run.
bool writeRunFiles(const std::string& keysPath, const std::string& replayPath, const RunChanges& run,
                   int32_t frames, uint64_t hash, int32_t tickBase, const uint8_t latches[4], int32_t clearFrames) {
  if (!keysPath.empty()) {
    std::string text = "# written by pomporo-sim --record-keys\n";
    if (tickBase != 0 || latches[0] || latches[1] || latches[2] || latches[3]) {
      // A key file starts with tick 0 and every latch let go.
      text += "# the replay began at tick " + std::to_string(tickBase) + " with latches " +
              std::to_string(latches[0]) + std::to_string(latches[1]) + std::to_string(latches[2]) +
              std::to_string(latches[3]) + ": the key file may play differently\n";
      std::fprintf(stderr, "pomporo-sim: %s may play differently (the replay's tick and latches are not kept)\n",
                   keysPath.c_str());
    }
    for (const RunChanges::Change& c : run.keys) {
      text += std::to_string(c.frame);
      if (c.bits == 0) text += " -";
      for (int k = 0; k < SIM_KEY_COUNT; ++k)
        if ((c.bits >> k) & 1u) text += std::string(" ") + simKeyNames()[k];
      text += '\n';
    }
    if (!writeBytes(keysPath, text.data(), text.size())) {
      std::fprintf(stderr, "pomporo-sim: cannot write %s\n", keysPath.c_str());
      return false;
    }
  }
  if (!replayPath.empty()) {
    const auto r = std::make_unique<Replay>();
    replayBegin(*r, hash, latches);
    for (const RunChanges::Change& c : run.masks) {
      if (r->changeCount == REPLAY_MAX_CHANGES) {
        r->overflowed = true;
        break;
      }
      r->changeFrame[r->changeCount] = c.frame;
      r->changeMask[r->changeCount] = c.bits;
      ++r->changeCount;
    }
    r->frames = frames;
    r->tickBase = tickBase;
    r->clearFrames = clearFrames;
    std::vector<uint8_t> bytes;
    encodeReplay(*r, bytes);
    if (r->overflowed || !writeBytes(replayPath, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "pomporo-sim: cannot write %s\n", replayPath.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parseArgs(argc, argv);

  std::vector<KeyChange> changes;
  if (!opt.keys.empty()) {
    std::string text;
    std::string why;
    if (!readTextFile(opt.keys, text, &why, USER_FILE_TEXT_CAP)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    int line = 0;
    std::string what;
    if (!parseKeyFile(text, changes, line, what)) {
      std::fprintf(stderr, "%s:%d: %s\n", opt.keys.c_str(), line, what.c_str());
      return 1;
    }
  }

  Settings settings;
  defaultSettings(settings);
  if (!opt.bindings.empty()) {
    std::string text;
    std::string why;
    if (!readTextFile(opt.bindings, text, &why, USER_FILE_SETTINGS_CAP)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    int line = 0;
    if (parseSettings(text, settings, &line, &why) > 0) {
      std::fprintf(stderr, "%s:%d: %s\n", opt.bindings.c_str(), line, why.c_str());
      return 1;
    }
  }

  const auto replay = std::make_unique<Replay>();
  std::string replayBytes;
  std::string replayWhy;
  if (!opt.replay.empty() && !readTextFile(opt.replay, replayBytes, &replayWhy, USER_FILE_REPLAY_CAP)) {
    std::fprintf(stderr, "%s\n", replayWhy.c_str());
    return 1;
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
  const bool replaying = !opt.replay.empty();
  if (replaying) {
    const char* why = pickReplay(replayBytes, stageHashOf(g.world), *replay);
    if (why != nullptr) {
      std::fprintf(stderr, "%s: %s\n", opt.replay.c_str(), why);
      kitEnd();
      return 1;
    }
    // A replay says how many frames it holds, but plays no further than its
    // stage can last: the time limit, with room for the intro, pauses and
    // the clocks' extra time. It ends sooner with the stage (below).
    if (!opt.framesGiven) opt.frames = std::min<int64_t>(replay->frames, replayFrameBound(g.world));
    startReplay(g.session, *replay);
  }
  // What the run's frames held, for --record-keys and --record-replay: the
  // frames where it changed, so that a long run takes no more memory than
  // its input.
  const bool recording = !opt.recordKeys.empty() || !opt.recordReplay.empty();
  RunChanges ran;
  const uint8_t latches[4] = {static_cast<uint8_t>(g.session.jumpLatch), static_cast<uint8_t>(g.session.cameraLatch),
                              static_cast<uint8_t>(g.session.pauseLatch), static_cast<uint8_t>(g.session.quitLatch)};
  int32_t cursor = 0;
  int32_t clockFrames = 0;   // frames of play proper: the clear time

  std::string line;
  line.reserve(1 << 16);
  size_t next = 0;
  uint32_t held = 0;
  int32_t frames = 0;
  for (int32_t f = 0; f < opt.frames; ++f) {
    if (replaying) {
      int32_t c = cursor;
      const uint32_t mask = replayMaskAt(*replay, f, c);
      stepReplayFrame(g, *replay, f, cursor);
      if (recording) ran.add(f, simKeysOfMask(mask), mask);
    } else {
      while (next < changes.size() && changes[next].frame <= f) held = changes[next++].keys;
      holdSimKeys(held);
      Input in;
      if (opt.bindings.empty())
        gatherInput(in);
      else
        gatherBoundInput(in, settings.keys, 0);
      stepPlay(g, in);
      if (recording) ran.add(f, held, actionMask(in));
    }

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
    if (playRunning(g.world)) ++clockFrames;

    // A replay plays back play proper: its paused frames are stepped, not shown.
    if (opt.trace && !(replaying && g.world.paused == 1)) {
      line.clear();
      appendTraceLine(line, g, f);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (g.session.scene != SCENE_PLAY) break;
    // A replay ends with its stage, as the game's own recording does.
    if (replaying && !opt.framesGiven && stageOver(g.world)) break;
  }
  if (!opt.recordKeys.empty() || !opt.recordReplay.empty()) {
    const int32_t tickBase = replaying ? replay->tickBase : 0;
    const uint8_t* startLatches = replaying ? replay->latches : latches;
    if (!writeRunFiles(opt.recordKeys, opt.recordReplay, ran, frames, stageHashOf(g.world), tickBase,
                       startLatches, g.world.stageCleared != CLEAR_NONE ? clockFrames : 0)) {
      kitEnd();
      return 1;
    }
  }
  std::printf("{\"result\": \"%s\", \"frames\": %d}\n", simResult(g.world), frames);
  std::fflush(stdout);
  kitEnd();
  return 0;
}
