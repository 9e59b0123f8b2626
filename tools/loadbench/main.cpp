// Measures the start-up's asynchronous loading: from the first load queued
// to the last of the 93 catalogue assets ready, read from the built Data.bin
// with the kit off-screen. The loads are queued as start-up queues them
// (models, textures, music and effects with asynchronous loading on) and the
// main thread then runs frames as the loading screen does (a string, a bar,
// a flip) until nothing is pending. A display paces those frames at 60 per
// second, the off-screen kit does not; the runs are made both ways, since a
// frame loop that never waits takes processor time from the loader threads.
// Each run is a fresh process; it also prints when each group of assets was
// complete and the process's CPU time.
// Then one more process loads the groups one after another with asynchronous
// loading off, to show what each costs on its own and its slowest asset.
//
//   pomporo-loadbench [runs] [folder]   (default 5 runs of each kind; folder
//                                        holds Data.bin, default <build>/bin)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "assets/catalogue.h"
#include "core/archive_key.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"

namespace {

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct Group {
  const char* name;
  const AssetEntry* entries;
  int count;
};
const Group GROUPS[] = {
    {"models", modelAssets, MODEL_COUNT},
    {"textures", textureAssets, TEXTURE_COUNT},
    {"music", musicAssets, MUSIC_COUNT},
    {"effects", effectAssets, EFFECT_COUNT},
};

bool startKit(const char* folder) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  kitTestSetRunMode(KitRunMode::Offscreen);
  if (kitInit() != 0) {
    std::fprintf(stderr, "loadbench: the kit did not start\n");
    return false;
  }
  if (chdir(folder) != 0) {
    std::fprintf(stderr, "loadbench: no folder %s\n", folder);
    return false;
  }
  setArchiveExtension("bin");
  setArchiveKey(GAME_ARCHIVE_KEY);
  return true;
}

// The groups one after another, each asset loaded to the end in the call.
int partsChild(const char* folder) {
  if (!startKit(folder)) return 1;
  std::printf("  each group alone, synchronously (ms):\n");
  for (const Group& g : GROUPS) {
    double sum = 0, slowest = 0, cpu0 = cpuMs();
    const char* slowestPath = "";
    for (int i = 0; i < g.count; i++) {
      auto t0 = std::chrono::steady_clock::now();
      *g.entries[i].handle = g.entries == modelAssets      ? loadModel(g.entries[i].path)
                             : g.entries == textureAssets ? loadGraph(g.entries[i].path)
                                                          : loadSound(g.entries[i].path, 3);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (*g.entries[i].handle == -1) std::fprintf(stderr, "loadbench: %s did not load\n", g.entries[i].path);
      sum += ms;
      if (ms > slowest) slowest = ms, slowestPath = g.entries[i].path;
    }
    std::printf("    %-9s %8.1f (CPU %8.1f), slowest %7.1f %s\n", g.name, sum, cpuMs() - cpu0, slowest, slowestPath);
  }
  kitEnd();
  return 0;
}

// One run in this process: prints "total ms, cpu ms, then each group's ms".
int child(const char* folder, bool paced) {
  if (!startKit(folder)) return 1;
  int font = createFont("ＭＳ ゴシック", 36, 9, FONT_TYPE_EDGE_AA, 2);

  auto t0 = std::chrono::steady_clock::now();
  double cpu0 = cpuMs();
  setUseAsyncLoad(1);
  loadModels();
  loadTextures();
  loadMusicAndSounds();
  setUseAsyncLoad(0);
  double queuedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double groupDone[4] = {-1, -1, -1, -1};
  for (;;) {
    clearDrawScreen();
    int pending = getAsyncLoadCount();
    double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (int g = 0; g < 4; g++) {
      if (groupDone[g] >= 0) continue;
      bool all = true;
      for (int i = 0; i < GROUPS[g].count && all; i++)
        all = getHandleLoadState(*GROUPS[g].entries[i].handle) != LOAD_STATE_LOADING;
      if (all) groupDone[g] = now;
    }
    drawString(300, 520, "読み込み中...", getColor(255, 255, 255), font, getColor(0, 0, 0));
    drawBox(0, 568, 800 * (ASSET_COUNT - pending) / ASSET_COUNT, 600, getColor(0, 255, 192), 1);
    screenFlip();
    if (pending == 0) break;
    processMessage();
    if (paced) {
      auto next = t0 + std::chrono::microseconds(16667) * (static_cast<long>(now / 16.667) + 1);
      std::this_thread::sleep_until(next);
    }
  }
  double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double cpu = cpuMs() - cpu0;
  int failed = 0;
  for (const Group& g : GROUPS)
    for (int i = 0; i < g.count; i++)
      if (getHandleLoadState(*g.entries[i].handle) != LOAD_STATE_READY) {
        std::fprintf(stderr, "loadbench: %s did not load\n", g.entries[i].path);
        failed++;
      }
  std::printf("%.2f %.2f %.2f %.2f %.2f %.2f %.2f %d\n", totalMs, cpu, queuedMs, groupDone[0], groupDone[1],
              groupDone[2], groupDone[3], failed);
  kitEnd();
  return failed ? 1 : 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}


// `runs` fresh processes of one kind; prints each run and the medians.
bool runKind(const char* self, const char* kind, int runs, const std::string& folder) {
  std::vector<double> cols[7];
  std::printf("  frames %s\n", std::strcmp(kind, "--paced") == 0 ? "paced at 60 per second, as on a display"
                                                                  : "as fast as they go (off-screen)");
  std::printf("  %-6s %10s %10s %10s %10s %10s %10s %10s\n", "run", "total ms", "CPU ms", "queued", "models",
              "textures", "music", "effects");
  for (int r = 0; r < runs; r++) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl("/proc/self/exe", self, kind, folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char buf[256] = {};
    size_t got = 0;
    ssize_t n;
    while (got < sizeof buf - 1 && (n = read(out[0], buf + got, sizeof buf - 1 - got)) > 0) got += size_t(n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double v[7];
    int failed = 0;
    if (std::sscanf(buf, "%lf %lf %lf %lf %lf %lf %lf %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &failed) != 8 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "loadbench: run %d failed\n", r + 1);
      return false;
    }
    std::printf("  %-6d", r + 1);
    for (int i = 0; i < 7; i++) {
      cols[i].push_back(v[i]);
      std::printf(" %10.1f", v[i]);
    }
    std::printf("\n");
  }
  std::printf("  %-6s", "median");
  for (auto& c : cols) std::printf(" %10.1f", median(c));
  std::printf("\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--paced") == 0) return child(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "--unpaced") == 0) return child(argv[2], false);
  if (argc == 3 && std::strcmp(argv[1], "--parts") == 0) return partsChild(argv[2]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string folder = argc > 2 ? argv[2] : std::string(POMPORO_BINARY_DIR) + "/bin";

  std::printf("loadbench: %d catalogue assets from %s/Data.bin, off-screen\n", ASSET_COUNT, folder.c_str());
  for (const char* kind : {"--paced", "--unpaced"})
    if (!runKind(argv[0], kind, runs, folder)) return 1;
  std::printf("  (group columns: ms from the first load queued until every asset of the group was done)\n");
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", argv[0], "--parts", folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
