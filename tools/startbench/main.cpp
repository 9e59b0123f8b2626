// Measures how long the game takes from the start of its process to the
// first frame of the title (the first frame of its fade-in), with the real
// Data.bin beside this program. Each run is a fresh process running the
// game's own start-up; the full-screen question is answered at once. With a
// display it runs in a window, without one off-screen. Each run also gives
// the process's memory at the first title frame (resident now and at its
// peak, from /proc).
//
// With stage files, each is played instead as the game plays a stage named
// on its command line (loading screen, then the stage), and the memory is
// taken after a number of frames of it (default 400: the loading screen and
// the stage's intro).
//
//   pomporo-startbench [runs]      (default 5; prints every run and the median)
//   pomporo-startbench --stage [--frames N] FILE.pomst...
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "assets/catalogue.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "proc_memory.h"

extern char** environ;

namespace {

int64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The child: the game's start-up, reporting its first frame and the first
// title frame on standard output, then leaving at once.
int child() {
  const bool display = std::getenv("DISPLAY") != nullptr;
  kitTestSetRunMode(display ? KitRunMode::Window : KitRunMode::Offscreen);
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
  static int64_t firstFrame = 0;
  kitTestSetFlipHook([](int) {
    if (firstFrame == 0) firstFrame = nowNs();
    // The music's volume is set right after the loading screen, before the
    // title's fade-in.
    if (assets.bgmTitle != -1 && kitTestSoundVolume(assets.bgmTitle) == 200) {
      const long long at = static_cast<long long>(nowNs());
      std::printf("%lld %lld %.1f %.1f\n", static_cast<long long>(firstFrame), at, statusMb("VmRSS"),
                  statusMb("VmHWM"));
      std::fflush(stdout);
      _exit(0);
    }
  });
  const int rc = runGame();
  std::fprintf(stderr, "the game ended (%d) before its title\n", rc);
  return 1;
}

// The child of a stage run: the game started with the stage file, leaving
// after `frames` flips with its memory on standard output.
int stageChild(const char* file, int frames) {
  const bool display = std::getenv("DISPLAY") != nullptr;
  kitTestSetRunMode(display ? KitRunMode::Window : KitRunMode::Offscreen);
  kitTestQueueMessageBoxAnswer(MSGBOX_NO);
  static int last = 0;
  last = frames;
  kitTestSetFlipHook([](int flip) {
    if (flip + 1 >= last) {
      std::printf("%.1f %.1f\n", statusMb("VmRSS"), statusMb("VmHWM"));
      std::fflush(stdout);
      _exit(0);
    }
  });
  const int rc = runGame(file);
  std::fprintf(stderr, "the game ended (%d) before %d frames\n", rc, frames);
  return 1;
}

// Runs this program again with `args`; gives what it printed.
bool spawnSelf(std::vector<std::string> args, std::string& out) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const bool ok = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFd[1]);
  out.clear();
  char buf[256];
  ssize_t n;
  while (ok && (n = read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipeFd[0]);
  int status = 0;
  if (ok) waitpid(pid, &status, 0);
  return ok;
}

int stageRuns(int argc, char** argv) {
  int frames = 400;
  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = std::max(2, std::atoi(argv[++i]));
      continue;
    }
    std::string out;
    double rss = 0, hwm = 0;
    if (!spawnSelf({argv[0], "--stage-child", argv[i], std::to_string(frames)}, out) ||
        std::sscanf(out.c_str(), "%lf %lf", &rss, &hwm) != 2) {
      std::fprintf(stderr, "%s: no figures\n", argv[i]);
      ++failed;
      continue;
    }
    std::printf("%s: after %d frames %.1f MB resident, peak %.1f MB\n", argv[i], frames, rss, hwm);
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return child();
  if (argc == 4 && std::strcmp(argv[1], "--stage-child") == 0) return stageChild(argv[2], std::atoi(argv[3]));
  if (argc > 1 && std::strcmp(argv[1], "--stage") == 0) return stageRuns(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  std::vector<double> title, loading, rss, hwm;
  for (int r = 0; r < runs; ++r) {
    int out[2];
    if (pipe(out) != 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char childArg[] = "--child";
    char* args[] = {argv[0], childArg, nullptr};
    pid_t pid;
    const int64_t start = nowNs();
    if (posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, args, environ) != 0) return 1;
    close(out[1]);
    char buf[128] = {};
    size_t got = 0;
    ssize_t n;
    while (got < sizeof buf - 1 && (n = read(out[0], buf + got, sizeof buf - 1 - got)) > 0) got += size_t(n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long first = 0, titleAt = 0;
    double rssMb = 0, hwmMb = 0;
    if (std::sscanf(buf, "%lld %lld %lf %lf", &first, &titleAt, &rssMb, &hwmMb) != 4) {
      std::fprintf(stderr, "run %d: no title frame\n", r + 1);
      return 1;
    }
    loading.push_back(double(first - start) / 1e6);
    title.push_back(double(titleAt - start) / 1e6);
    rss.push_back(rssMb);
    hwm.push_back(hwmMb);
    std::printf("run %d: first frame %.1f ms, first title frame %.1f ms, %.1f MB resident, peak %.1f MB\n", r + 1,
                loading.back(), title.back(), rssMb, hwmMb);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::printf("median of %d runs: first frame %.1f ms, first title frame %.1f ms, %.1f MB resident, peak %.1f MB\n",
              runs, median(loading), median(title), median(rss), median(hwm));
  return 0;
}
