// Measures how long the game takes from the start of its process to the
// first frame of the title (the first frame of its fade-in), with the real
// Data.bin beside this program. Each run is a fresh process running the
// game's own start-up; the full-screen question is answered at once. With a
// display it runs in a window, without one off-screen.
//
//   pomporo-startbench [runs]      (default 5; prints every run and the median)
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
      std::printf("%lld %lld\n", static_cast<long long>(firstFrame), static_cast<long long>(nowNs()));
      std::fflush(stdout);
      _exit(0);
    }
  });
  const int rc = runGame();
  std::fprintf(stderr, "the game ended (%d) before its title\n", rc);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return child();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  std::vector<double> title, loading;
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
    if (std::sscanf(buf, "%lld %lld", &first, &titleAt) != 2) {
      std::fprintf(stderr, "run %d: no title frame\n", r + 1);
      return 1;
    }
    loading.push_back(double(first - start) / 1e6);
    title.push_back(double(titleAt - start) / 1e6);
    std::printf("run %d: first frame %.1f ms, first title frame %.1f ms\n", r + 1, loading.back(), title.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::printf("median of %d runs: first frame %.1f ms, first title frame %.1f ms\n", runs, median(loading),
              median(title));
  return 0;
}
