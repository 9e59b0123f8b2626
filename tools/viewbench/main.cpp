// Times in-play frames at 800 x 600 on whatever GL the machine has (on a
// machine without a GPU, Mesa's software rasteriser): every story stage at
// its start view and along its route, and a 64 x 32 x 64 stress stage with
// 300 objects of each kind in view and a block field in which every face is
// visible. Each figure stands beside the kit's own cost of a frame that only
// clears and flips, measured in the same run, and the ratio to it.
//
// Frames are run off-screen and, when a display is there (DISPLAY, e.g. an
// Xvfb server), again in a real window, so both columns come from one run.
// Every timed frame ends by waiting for the GL to finish it (the result of
// a samples-passed query), so a figure is the whole frame, not its
// submission. The query also gives the pixels written per frame (fragments
// that passed the depth test, as a multiple of the screen), and the kit
// counts draw calls and triangles.
//
//   pomporo-viewbench [--frames N] [--route-frames N] [--stress-frames N] [--stages A-B]
//                     [--bin DIR] [--maps DIR] [--routes DIR] [--shots DIR]
//                     [--hide WHAT,...] [--no-window] [--no-stress]
//
// --frames: timed frames at each start view (after the 300-frame intro)
// and of the clear+flip baseline; --route-frames: frames timed along each
// route, spread evenly over it (the route's other frames run without
// drawing). DIR defaults: --bin the program's own folder (where the build
// puts Data.bin), --maps the build's stage maps, --routes the source tree's
// key files. --hide leaves things out of the picture to see what a frame's
// time goes to: a model by its file name (Cloud, Cake, Back, ...) or
// "blocks" for the three block meshes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "assets/catalogue.h"
#include "stage/keyfile.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "play_start.h"
#include "save/save.h"
#include "game/game.h"
#include "stage/cells.h"
#include "stage/clouds.h"
#include "stage/game_state.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "view/view.h"
#include "proc_memory.h"

namespace {

namespace fs = std::filesystem;

// The benchmark's game state.
const std::unique_ptr<GameState> game(new GameState);
World& world = game->world;
Session& session = game->session;

// One set of timed frames.
struct Figure {
  bool done = false;
  double median = 0, p99 = 0;
  double cpu = 0;           // process CPU time per frame, every thread (the rasteriser's too), median
  double pixels = 0;        // fragments written per frame / screen pixels (median)
  double drawCalls = 0;     // per frame (median)
  double triangles = 0;     // per frame (median)
};

// The figures of one scene: start view, route, in each run mode.
struct Row {
  std::string name;
  Figure start[2], route[2];
  double rssMb = 0;   // the process after the stage's off-screen frames
};

enum { OFF = 0, WIN = 1 };

double loadAverage() {
  double l = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1;
    std::fclose(f);
  }
  return l;
}

bool loadAssets(const fs::path& bin) {
  if (!fs::exists(bin / "Data.bin")) {
    std::fprintf(stderr, "no Data.bin in %s\n", bin.c_str());
    return false;
  }
  kitTestSetProgramFolder(bin.c_str());
  setWorkingDirectoryToProgramFolder();
  setUpKitForGame();
  setUseAsyncLoad(0);
  loadModels();
  loadTextures();
  loadMusicAndSounds();
  applyModelScalesAndVolumes();
  for (int i = 0; i < MODEL_COUNT; ++i)
    if (*modelAssets[i].handle == -1) { std::fprintf(stderr, "cannot load %s\n", modelAssets[i].path); return false; }
  for (int i = 0; i < TEXTURE_COUNT; ++i)
    if (*textureAssets[i].handle == -1) { std::fprintf(stderr, "cannot load %s\n", textureAssets[i].path); return false; }
  return true;
}

std::vector<std::string> hidden;

bool isHidden(const std::string& what) {
  return std::find(hidden.begin(), hidden.end(), what) != hidden.end();
}

void hideModels() {
  for (int i = 0; i < MODEL_COUNT; ++i) {
    std::string name = modelAssets[i].path;
    name = name.substr(name.find_last_of('\\') + 1);
    name = name.substr(0, name.find('.'));
    if (isHidden(name)) *modelAssets[i].handle = -1;
  }
}

void hideBlocks() {
  if (!isHidden("blocks")) return;
  world.blockMesh.vertexBuffer = world.glassMesh.vertexBuffer = world.countblockMesh.vertexBuffer = -1;
}

void clearPlayStatus() {
  world.started = world.missState = world.stageCleared = world.timeUp = world.introFrames = world.titleAlpha =
      world.cakesEaten = 0;
  world.paused = 0;
}

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// One frame of play: the frame step with the keys held now, then the
// picture of it (drawn for nothing while drawing is off: a model keeps what
// its last draw set on it, so every frame is drawn as the game draws it).
void playFrame() {
  Input in;
  gatherInput(in);
  stepPlay(*game, in);
  drawPlay(*game);
}

// Collects timed frames; each frame is drawn for real and waited for.
struct Timer {
  std::vector<double> ms, cpu, pixels, draws, tris;

  void frame(bool play) {
    kitTestSetDrawingEnabled(true);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuMs();
    kitTestBeginDrawStats();
    if (play) {
      Input in;
      gatherInput(in);
      stepPlay(*game, in);
    }
    clearDrawScreen();
    if (play) drawPlay(*game);
    screenFlip();
    const KitDrawStats st = kitTestEndDrawStats();   // waits for the frame's last fragment
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(cpuMs() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    pixels.push_back(static_cast<double>(st.samples) / (SCREEN_W * SCREEN_H));
    draws.push_back(static_cast<double>(st.drawCalls));
    tris.push_back(static_cast<double>(st.triangles));
  }

  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  Figure figure() const {
    Figure f;
    if (ms.empty()) return f;
    f.done = true;
    f.median = median(ms);
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    f.p99 = sorted[static_cast<size_t>(std::ceil(0.99 * sorted.size())) - 1];
    f.cpu = median(cpu);
    f.pixels = median(pixels);
    f.drawCalls = median(draws);
    f.triangles = median(tris);
    return f;
  }
};

void saveShot(const fs::path& shots, const std::string& name) {
  if (shots.empty()) return;
  const std::string path = (shots / ("viewbench-" + name + ".png")).string();
  kitTestSaveScreenshot(path.c_str());
}

// A frame that only clears the picture and flips it: what the kit costs
// before the game draws anything.
Figure baseline(int frames) {
  Timer t;
  for (int i = 0; i < 10; ++i) t.frame(false);
  t = Timer{};
  for (int i = 0; i < frames; ++i) t.frame(false);
  return t.figure();
}

// The story stage as the story starts it, timed after its 300-frame intro
// (run without drawing) with no key held.
Figure startView(int stage, int frames, const fs::path& shots, const std::string& name) {
  clearPlayStatus();
  loadStoryStage(world, stage, SOURCE_STORY);
  hideBlocks();
  scatterClouds(world);
  session.scene = SCENE_PLAY;
  kitTestSetDrawingEnabled(false);
  for (int i = 0; i < 300; ++i) playFrame();
  Timer t;
  for (int i = 0; i < 5; ++i) t.frame(true);
  t = Timer{};
  for (int i = 0; i < frames; ++i) t.frame(true);
  saveShot(shots, name);
  kitTestSetDrawingEnabled(false);
  return t.figure();
}

// The stage played with its route's key file, as pomporo-sim replays it;
// `frames` frames spread over the run are drawn and timed.
Figure alongRoute(const fs::path& map, const std::vector<KeyChange>& keys, int frames) {
  auto run = [&](int every, Timer* t) {
    if (!startSimStage(*game, map.c_str(), STAGE_LAYOUT_MAP)) return -1;
    hideBlocks();
    kitTestSetDrawingEnabled(false);
    size_t next = 0;
    uint32_t held = 0;
    int f = 0;
    for (; f < 36000 && session.scene == SCENE_PLAY; ++f) {
      while (next < keys.size() && keys[next].frame <= f) held = keys[next++].keys;
      holdSimKeys(held);
      if (t && f % every == 0) {
        t->frame(true);
        kitTestSetDrawingEnabled(false);
      } else {
        playFrame();
      }
      session.tickCount += 1;
    }
    holdSimKeys(0);
    return f;
  };
  const int length = run(1, nullptr);
  if (length <= 0) return {};
  Timer t;
  run(std::max(1, length / frames), &t);
  return t.figure();
}

// 64 x 32 x 64: a floor, 300 objects of each kind spread over the cells in
// front of the camera, and beyond them a three-dimensional checkerboard of
// blocks, glass and count blocks in which no face hides another.
void buildStressStage() {
  constexpr int SX = 64, SY = 32, SZ = 64;
  std::vector<uint8_t> cells(SX * SY * SZ, CELL_EMPTY);
  auto at = [&](int x, int y, int z) -> uint8_t& { return cells[(x - 1) + SX * ((z - 1) + SZ * (y - 1))]; };
  for (int z = 1; z <= SZ; ++z)
    for (int x = 1; x <= SX; ++x) at(x, 1, z) = CELL_BLOCK;
  const int px = 32, py = 2, pz = 1;
  at(px, py, pz) = CELL_START;
  for (int y = 1; y <= SY; ++y)
    for (int z = 41; z <= SZ; ++z)
      for (int x = 1; x <= SX; ++x)
        if ((x + y + z) % 2 == 0) {
          static const uint8_t cube[3] = {CELL_BLOCK, CELL_GLASS, CELL_COUNTBLOCK};
          at(x, y, z) = cube[(x / 4) % 3];
        }

  // Cells whose centres the starting camera sees, nearest first.
  struct Cand { int x, y, z; double d; };
  std::vector<Cand> cand;
  const double camX = -200.0 * px, camY = 200.0 * py - 30, camZ = 200.0 * pz;
  const double halfH = std::atan(std::tan(M_PI / 6) * 4.0 / 3.0) - 0.08, halfV = M_PI / 6 - 0.08;
  for (int y = 2; y <= 6; ++y)
    for (int z = 4; z <= 39; ++z)
      for (int x = 1; x <= SX; ++x) {
        const double dx = -200.0 * x - camX, dy = 200.0 * y - camY, dz = 200.0 * z - camZ;
        const double h = std::atan2(dx, dz), v = std::atan2(dy, std::hypot(dx, dz)) + 0.125;
        if (std::fabs(h) < halfH && std::fabs(v) < halfV) cand.push_back({x, y, z, std::hypot(dx, std::hypot(dy, dz))});
      }
  std::sort(cand.begin(), cand.end(), [](const Cand& a, const Cand& b) { return a.d < b.d; });
  static const uint8_t kinds[8][4] = {
      {CELL_CAKE, CELL_CAKE, CELL_CAKE, CELL_CAKE},
      {CELL_ENEMY_X, CELL_ENEMY_Z, CELL_ENEMY_FAST_X, CELL_ENEMY_FAST_Z},
      {CELL_ENEMY2_X, CELL_ENEMY2_Z, CELL_ENEMY2_Y, CELL_ENEMY2_STILL},
      {CELL_SWITCH, CELL_SWITCH, CELL_SWITCH, CELL_SWITCH},
      {CELL_MOVEBLOCK_X, CELL_MOVEBLOCK_Z, CELL_MOVEBLOCK_Y, CELL_MOVEBLOCK_FAST_X},
      {CELL_KEYBLOCK_1, CELL_KEYBLOCK_2, CELL_KEYBLOCK_3, CELL_KEYBLOCK_4},
      {CELL_KEY_1, CELL_KEY_2, CELL_KEY_3, CELL_KEY_4},
      {CELL_CLOCK, CELL_CLOCK, CELL_CLOCK, CELL_CLOCK},
  };
  size_t next = 0;
  for (int i = 0; i < 300; ++i)
    for (int k = 0; k < 8; ++k) {
      if (next >= cand.size()) break;
      const Cand& c = cand[next++];
      at(c.x, c.y, c.z) = kinds[k][i % 4];
    }
  if (next < 2400) std::fprintf(stderr, "only %zu cells in view for objects\n", next);

  world.sizeX = SX; world.sizeY = SY; world.sizeZ = SZ;
  world.timeLimit = 999;
  world.startFacing = 0;
  const char16_t name[] = u"STRESS";
  std::fill(std::begin(world.stageName), std::end(world.stageName), u'\0');
  std::copy(std::begin(name), std::end(name), world.stageName);
  std::memcpy(world.cellData, cells.data(), cells.size());
  world.cellDataSize = static_cast<int32_t>(cells.size());
  buildWorld(world);
}

Figure stressFrames(int frames, const fs::path& shots, const std::string& name) {
  clearPlayStatus();
  buildStressStage();
  hideBlocks();
  world.playSource = SOURCE_CUSTOM;
  scatterClouds(world);
  world.switchState = 2;                // count blocks drawn too
  world.switchTimer = 32 * 60 - 1;
  session.scene = SCENE_PLAY;
  world.started = 1;                    // straight to first person
  world.introCamDist = -2.5f;
  Timer t;
  for (int i = 0; i < 3; ++i) t.frame(true);
  t = Timer{};
  for (int i = 0; i < frames; ++i) t.frame(true);
  saveShot(shots, name);
  kitTestSetDrawingEnabled(false);
  return t.figure();
}

double assetsRssMb = 0;

struct Options {
  int frames = 60;
  int routeFrames = 60;
  int stressFrames = 20;
  int first = 1, last = STORY_STAGES;
  fs::path bin, maps, routes, shots;
  bool window = true;
  bool stress = true;
};

std::string twoDigits(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// One pass over everything in one run mode; false when the kit or the
// assets cannot start.
bool pass(int mode, const Options& o, Figure& base, std::vector<Row>& rows) {
  kitTestSetRunMode(mode == OFF ? KitRunMode::Offscreen : KitRunMode::Window);
  if (kitInit() != 0) { std::fprintf(stderr, "kit did not start\n"); return false; }
  if (!loadAssets(o.bin)) { kitEnd(); return false; }
  if (mode == OFF) assetsRssMb = statusMb("VmRSS");
  hideModels();
  seedRand(1u);
  resetGameState(*game);
  const char* label = mode == OFF ? "off" : "win";
  base = baseline(o.frames);
  size_t r = 0;
  for (int n = o.first; n <= o.last; ++n, ++r) {
    if (rows.size() <= r) rows.push_back({"story" + twoDigits(n), {}, {}});
    rows[r].start[mode] = startView(n - 1, o.frames, mode == OFF ? o.shots : fs::path{}, rows[r].name);
    const fs::path map = o.maps / ("stage" + std::to_string(n) + ".map");
    const fs::path keyPath = o.routes / ("stage" + twoDigits(n) + ".keys");
    std::string text;
    std::vector<KeyChange> keys;
    int line = 0;
    std::string what;
    if (fs::exists(map) && readTextFile(keyPath.string(), text) && parseKeyFile(text, keys, line, what))
      rows[r].route[mode] = alongRoute(map, keys, o.routeFrames);
    if (mode == OFF) rows[r].rssMb = statusMb("VmRSS");
    std::fprintf(stderr, "%s %s %.2f ms\n", label, rows[r].name.c_str(), rows[r].start[mode].median);
  }
  if (o.stress) {
    if (rows.size() <= r) rows.push_back({"stress64x32x64", {}, {}});
    rows[r].start[mode] = stressFrames(o.stressFrames, mode == OFF ? o.shots : fs::path{}, rows[r].name);
    if (mode == OFF) rows[r].rssMb = statusMb("VmRSS");
  }
  kitEnd();
  return true;
}

void cell(const Figure& f, const Figure& base) {
  if (!f.done) std::printf(" %7s %5s", "-", "-");
  else std::printf(" %7.2f %5.2f", f.median, base.median > 0 ? f.median / base.median : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.bin = fs::absolute(argv[0]).parent_path();
  o.maps = o.bin / ".." / "content" / "Data" / "Stage";
  o.routes = POMPORO_ROUTES_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--frames" && more) o.frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--route-frames" && more) o.routeFrames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--stress-frames" && more) o.stressFrames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--stages" && more && std::sscanf(argv[++i], "%d-%d", &o.first, &o.last) >= 1) {
      if (!std::strchr(argv[i], '-')) o.last = o.first;
      o.first = std::clamp(o.first, 1, STORY_STAGES);
      o.last = std::clamp(o.last, o.first, STORY_STAGES);
    }
    else if (a == "--bin" && more) o.bin = argv[++i];
    else if (a == "--maps" && more) o.maps = argv[++i];
    else if (a == "--routes" && more) o.routes = argv[++i];
    else if (a == "--shots" && more) o.shots = argv[++i];
    else if (a == "--no-window") o.window = false;
    else if (a == "--no-stress") o.stress = false;
    else if (a == "--hide" && more) {
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        hidden.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    }
    else {
      std::fprintf(stderr,
                   "usage: %s [--frames N] [--route-frames N] [--stress-frames N] [--stages A-B] [--bin DIR]\n"
                   "       [--maps DIR] [--routes DIR] [--shots DIR] [--hide WHAT,...] [--no-window] [--no-stress]\n",
                   argv[0]);
      return 2;
    }
  }
  o.bin = fs::absolute(o.bin);
  o.maps = fs::absolute(o.maps);
  o.routes = fs::absolute(o.routes);
  if (!o.shots.empty()) o.shots = fs::absolute(o.shots);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const char* display = std::getenv("DISPLAY");
  const bool window = o.window && display && *display;

  const double loadBefore = loadAverage();
  Figure base[2];
  std::vector<Row> rows;
  if (!pass(OFF, o, base[OFF], rows)) return 1;
  const double loadMiddle = loadAverage();
  if (window && !pass(WIN, o, base[WIN], rows)) return 1;

  std::printf("800x600, unpaced, each frame waited for; load average %.2f at the start, %.2f between the passes, "
              "%.2f at the end\n", loadBefore, loadMiddle, loadAverage());
  std::printf("%d frames per start view (after the intro) and baseline, %d along each route, %d on the stress "
              "stage; %s\n", o.frames, o.routeFrames, o.stressFrames,
              window ? "off-screen and in a window" : "off-screen only (no DISPLAY or --no-window)");
  std::printf("baseline (clear+flip): off-screen %.2f ms (cpu %.2f)", base[OFF].median, base[OFF].cpu);
  if (window) std::printf(", window %.2f ms (cpu %.2f)", base[WIN].median, base[WIN].cpu);
  std::printf("\nmedian wall ms and its ratio to the same mode's baseline; cpu = median process CPU ms per frame\n"
              "(all threads; less sensitive to a busy machine); px = pixels written / screen pixels\n");
  std::printf("%-14s %7s %5s %7s %5s", "stage", "off", "x", "offrte", "x");
  if (window) std::printf(" %7s %5s %7s %5s", "win", "x", "winrte", "x");
  std::printf(" %7s %7s %7s", "off p99", "cpu", "rte cpu");
  if (window) std::printf(" %7s", "win cpu");
  std::printf(" %5s %6s %8s %7s %6s\n", "px", "rte px", "draws", "tris", "RSS MB");
  for (const Row& r : rows) {
    std::printf("%-14s", r.name.c_str());
    cell(r.start[OFF], base[OFF]);
    cell(r.route[OFF], base[OFF]);
    if (window) {
      cell(r.start[WIN], base[WIN]);
      cell(r.route[WIN], base[WIN]);
    }
    std::printf(" %7.2f %7.2f %7.2f", r.start[OFF].p99, r.start[OFF].cpu, r.route[OFF].cpu);
    if (window) std::printf(" %7.2f", r.start[WIN].cpu);
    std::printf(" %5.2f %6.2f %8.0f %7.0f %6.0f\n", r.start[OFF].pixels,
                r.route[OFF].done ? r.route[OFF].pixels : 0.0, r.start[OFF].drawCalls, r.start[OFF].triangles,
                r.rssMb);
  }
  std::printf("memory: %.0f MB with the assets loaded (off-screen pass), peak %.0f MB over the run\n", assetsRssMb,
              statusMb("VmHWM"));
  return 0;
}
