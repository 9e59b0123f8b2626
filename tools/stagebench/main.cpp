// stagebench: how long loading, building and uploading a stage takes, and
// how much memory the process holds with it, for the worst case (a 64 x 32 x 64
// three-dimensional checkerboard of blocks and glass, every face exposed) and
// for the largest story stage.
//
//   stagebench                 runs both cases, each in a fresh process
//   stagebench worst           one case in this process (worst-logic: the kit
//                              without video, so no upload: the loader's own share)
//   stagebench story [DIR]     DIR holds stageN.map (default: the build's content)
//
// Runs the kit off-screen, so the upload goes into real OpenGL buffers.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/cells.h"
#include "stage/mesh.h"
#include "stage/game_state.h"
#include "stage/stage.h"
#include "stage/world.h"

namespace fs = std::filesystem;

namespace {

long residentKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

std::vector<uint8_t> checkerboardMap() {
  const int sx = 64, sy = 32, sz = 64;
  std::vector<uint8_t> b(MAP_CELLS_AT + sx * sy * sz, 0);
  std::memcpy(b.data(), "MAP0", 4);
  put16(b, MAP_SIZE_X_AT, sx);
  put16(b, MAP_SIZE_Z_AT, sz);
  put16(b, MAP_SIZE_Y_AT, sy);
  put16(b, MAP_TIME_LIMIT_AT, 100);
  size_t n = MAP_CELLS_AT;
  for (int y = 1; y <= sy; ++y)
    for (int z = 1; z <= sz; ++z)
      for (int x = 1; x <= sx; ++x) b[n++] = (x + y + z) % 2 ? CELL_BLOCK : CELL_GLASS;
  return b;
}

int runCase(const std::string& which, const std::string& storyDir) {
  fs::path folder = fs::temp_directory_path() / ("pomporo-stagebench-" + std::to_string(getpid()));
  fs::create_directories(folder / "Data" / "Stage");
  fs::path map = folder / "Data" / "Stage" / "stage1.map";
  std::string label;
  const bool logic = which == "worst-logic";
  if (which == "worst" || logic) {
    std::vector<uint8_t> bytes = checkerboardMap();
    std::ofstream(map, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    label = logic ? "worst case 64x32x64 checkerboard, no video (no upload)" : "worst case 64x32x64 checkerboard";
  } else {
    // The story stage with the most cells.
    fs::path best;
    uintmax_t bestSize = 0;
    for (int n = 1; n <= 25; ++n) {
      fs::path p = fs::path(storyDir) / ("stage" + std::to_string(n) + ".map");
      std::error_code ec;
      uintmax_t s = fs::file_size(p, ec);
      if (!ec && s > bestSize) bestSize = s, best = p;
    }
    if (best.empty()) {
      std::fprintf(stderr, "stagebench: no story maps in %s\n", storyDir.c_str());
      return 1;
    }
    fs::copy_file(best, map, fs::copy_options::overwrite_existing);
    label = "largest story stage " + best.filename().string();
  }

  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  kitTestSetRunMode(logic ? KitRunMode::Logic : KitRunMode::Offscreen);
  if (kitInit() != 0) {
    std::fprintf(stderr, "stagebench: the kit did not start\n");
    return 1;
  }
  kitTestSetProgramFolder(folder.string().c_str());
  setWorkingDirectoryToProgramFolder();
  const auto game = std::make_unique<GameState>();
  GameState& g = *game;
  resetGameState(g);
  long baseKb = residentKb("VmRSS:");

  // Load (read + build + upload), several times; the first also shows the
  // cost of touching fresh pages.
  const int runs = 5;
  std::vector<double> total;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    loadStoryStage(g.world, 0, SOURCE_STORY);   // the load a scene makes, with its read
    total.push_back(msSince(t0));
  }
  // The parts: reading alone, and building with the upload (the faces
  // stream into the vertex buffers as they are built).
  auto t0 = std::chrono::steady_clock::now();
  stageReadFile(g.world, "Data\\Stage\\stage1.map", STAGE_LAYOUT_MAP);
  double readMs = msSince(t0);
  t0 = std::chrono::steady_clock::now();
  buildWorld(g.world);
  double buildMs = msSince(t0);

  const World& w = g.world;
  long vertices = w.blockMesh.vertexCount + w.glassMesh.vertexCount + w.countblockMesh.vertexCount;
  std::printf("%s: %ld vertices (%.1f MB of vertex data)\n", label.c_str(), vertices, vertices * 48.0 / 1048576.0);
  std::printf("  stage load: first %.1f ms, then", total[0]);
  for (int i = 1; i < runs; ++i) std::printf(" %.1f", total[i]);
  std::printf(" ms (median of all %.1f)\n", [&] { auto t = total; std::sort(t.begin(), t.end()); return t[runs / 2]; }());
  std::printf("  parts: read %.1f ms, build with upload %.1f ms\n", readMs, buildMs);
  std::printf("  resident: %.1f MB before loading, %.1f MB now, peak %.1f MB\n", baseKb / 1024.0,
              residentKb("VmRSS:") / 1024.0, residentKb("VmHWM:") / 1024.0);
  kitEnd();
  fs::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string storyDir = std::string(POMPORO_BINARY_DIR) + "/content/Data/Stage";
  if (argc >= 2) {
    if (argc >= 3) storyDir = argv[2];
    return runCase(argv[1], storyDir);
  }
  // Each case in its own process, so that each peak is its own.
  int status = 0;
  for (const char* which : {"worst", "worst-logic", "story"}) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      execl("/proc/self/exe", argv[0], which, storyDir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 1;
  }
  return status;
}
