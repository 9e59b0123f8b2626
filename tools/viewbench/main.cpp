// Times unpaced in-play frames rendered off-screen at 800 x 600: the largest
// story stage of the build's Data.bin, and a 64 x 32 x 64 stress stage with
// 300 objects of each kind in view and a block field in which every face is
// visible. Prints the median and the 99th percentile per frame beside the
// 16.7 ms budget of a 60 Hz frame.
//
//   pomporo-viewbench [--frames N] [--stress-frames N] [--bin DIR] [--shots DIR] [--hide WHAT,...]
//
// DIR defaults to the program's own folder (where the build puts Data.bin).
// --hide leaves things out of the picture to see what a frame's time goes
// to: a model by its file name (Cloud, Cake, Back, ...) or "blocks" for the
// three block meshes.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/cells.h"
#include "stage/session.h"
#include "stage/game_state.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "game/game.h"
#include "stage/clouds.h"
#include "view/view.h"

namespace {

// The benchmark's game state.
const std::unique_ptr<GameState> game(new GameState);
World& world = game->world;
Session& session = game->session;

struct Result {
  std::string name;
  int cells = 0;
  int vertices = 0;
  int objects = 0;
  double median = 0, p99 = 0, mean = 0;
  double cpuMedian = 0;   // process CPU time per frame, all threads (the renderer's too)
};

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

double loadAverage() {
  double l = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1;
    std::fclose(f);
  }
  return l;
}

bool loadAssets(const std::filesystem::path& bin) {
  if (!std::filesystem::exists(bin / "Data.bin")) {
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
  world.started = world.missState = world.stageCleared = world.timeUp = world.introFrames = world.titleAlpha = world.cakesEaten = 0;
  world.paused = 0;
}

int objectCount() {
  return world.cakeTable.count + world.enemyTable.count + world.clockTable.count + world.moveblockTable.count +
         world.keyblockTable.count + world.keyTable.count + world.switchTable.count + world.enemy2Table.count;
}

int vertexCount() { return world.blockMesh.vertexCount + world.glassMesh.vertexCount + world.countblockMesh.vertexCount; }

void oneFrame() {
  Input in;
  gatherInput(in);
  stepPlay(*game, in);
  clearDrawScreen();
  drawPlay(*game);
  screenFlip();
}

// Frames timed after `warmup` untimed (but drawn) frames.
void measure(Result& r, int warmup, int frames, const std::filesystem::path& shots) {
  for (int i = 0; i < warmup; ++i) oneFrame();
  std::vector<double> ms, cpu;
  ms.reserve(frames);
  cpu.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuMs();
    oneFrame();
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(cpuMs() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(cpu.begin(), cpu.end());
  r.cpuMedian = cpu[frames / 2];
  if (!shots.empty()) {
    const std::string path = (shots / ("viewbench-" + r.name + ".png")).string();
    kitTestSaveScreenshot(path.c_str());
  }
  double sum = 0;
  for (double v : ms) sum += v;
  std::sort(ms.begin(), ms.end());
  r.mean = sum / frames;
  r.median = frames % 2 ? ms[frames / 2] : (ms[frames / 2 - 1] + ms[frames / 2]) / 2;
  r.p99 = ms[static_cast<size_t>(std::ceil(0.99 * frames)) - 1];
  r.cells = world.sizeX * world.sizeY * world.sizeZ;
  r.vertices = vertexCount();
  r.objects = objectCount();
}

// The story stage with the most cells (then the most mesh vertices).
int largestStoryStage() {
  int best = 0;
  long bestKey = -1;
  for (int n = 0; n < STORY_STAGES; ++n) {
    loadStoryStage(world, n, SOURCE_STORY);
    const long key = static_cast<long>(world.sizeX) * world.sizeY * world.sizeZ * 10000000L + vertexCount();
    if (key > bestKey) { bestKey = key; best = n; }
  }
  return best;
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

void print(const Result& r) {
  std::printf("%-14s %8d %9d %8d %10.2f %10.2f %10.2f %10.2f %8.1f\n", r.name.c_str(), r.cells,
              r.vertices, r.objects, r.median, r.p99, r.mean, r.cpuMedian, 1000.0 / 60.0);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  int stressFrames = 60;
  std::filesystem::path bin = std::filesystem::absolute(argv[0]).parent_path();
  std::filesystem::path shots;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--stress-frames" && i + 1 < argc) stressFrames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--bin" && i + 1 < argc) bin = argv[++i];
    else if (a == "--shots" && i + 1 < argc) shots = argv[++i];
    else if (a == "--hide" && i + 1 < argc) {
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        hidden.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    }
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--stress-frames N] [--bin DIR] [--shots DIR] [--hide WHAT,...]\n", argv[0]);
      return 2;
    }
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  kitTestSetRunMode(KitRunMode::Offscreen);
  if (kitInit() != 0) { std::fprintf(stderr, "kit did not start\n"); return 1; }
  if (!loadAssets(bin)) { kitEnd(); return 1; }
  hideModels();
  seedRand(1u);
  resetGameState(*game);
  const double loadBefore = loadAverage();

  std::vector<Result> results;

  const int largest = largestStoryStage();
  clearPlayStatus();
  loadStoryStage(world, largest, SOURCE_STORY);
  hideBlocks();
  scatterClouds(world);
  session.scene = SCENE_PLAY;
  Result story;
  story.name = "story" + std::to_string(largest + 1);
  measure(story, 300, frames, shots);   // warm-up: the whole intro
  results.push_back(story);

  clearPlayStatus();
  buildStressStage();
  hideBlocks();
  world.playSource = SOURCE_CUSTOM;
  scatterClouds(world);
  world.switchState = 2;                      // count blocks drawn too
  world.switchTimer = 32 * 60 - 1;
  session.scene = SCENE_PLAY;
  world.started = 1;                          // straight to first person
  world.introCamDist = -2.5f;
  Result stress;
  stress.name = "stress64x32x64";
  measure(stress, 5, stressFrames, shots);
  results.push_back(stress);

  std::printf("%d story frames, %d stress frames, off-screen %dx%d, unpaced; load average %.2f before, %.2f after\n",
              frames, stressFrames, SCREEN_W, SCREEN_H, loadBefore, loadAverage());
  std::printf("%-14s %8s %9s %8s %10s %10s %10s %10s %8s\n", "stage", "cells", "vertices", "objects",
              "median ms", "p99 ms", "mean ms", "cpu ms", "budget");
  for (const Result& r : results) print(r);
  kitEnd();
  return 0;
}
