// pomporo-ghostbench: what a ghost costs the frames around a stage start.
// For every story stage with a route, the route's run is taken as the best
// run and played again with its ghost: once with the ghost's whole track
// built in the frame the stage starts, once with the ghost stepped
// alongside play as the game does. Prints, per stage and over all, the
// longest frame (the play step plus the ghost's work) in milliseconds.
//
//   pomporo-ghostbench [MAPS_DIR [ROUTES_DIR]]
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "game/game.h"
#include "game/replays.h"
#include "play_start.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/stage.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Longest {
  double whole = 0;      // the track built whole at the start
  double alongside = 0;  // stepped alongside play
};

// Plays `best` on the stage as a run of its own, with the ghost of `best`.
// `whole`: the ghost's track is built in the first frame; else alongside.
double longestFrame(const std::string& map, const Replay& best, bool whole) {
  const auto g = std::make_unique<GameState>();
  resetGameState(*g);
  if (!startSimStage(*g, map.c_str(), STAGE_LAYOUT_MAP)) return -1;
  startReplay(g->session, best);
  double longest = 0;
  int32_t cursor = 0, clock = 0;
  for (int32_t f = 0; f < best.frames; ++f) {
    const Clock::time_point t0 = Clock::now();
    if (f == 0) {
      startGhost(*g, best);
      if (whole) advanceGhost(*g, INT32_MAX, INT32_MAX);
    }
    stepReplayFrame(*g, best, f, cursor);
    if (playRunning(g->world)) ++clock;
    if (!whole) advanceGhost(*g, clock + 1, 600);
    clearRequests(g->session.requests);
    longest = std::max(longest, msSince(t0));
  }
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string maps = argc > 1 ? argv[1] : POMPORO_MAPS_DIR;
  const std::string routes = argc > 2 ? argv[2] : POMPORO_ROUTES_DIR;
  kitTestSetRunMode(KitRunMode::Logic);
  if (kitInit() == -1) return 1;
  Longest all;
  int stages = 0;
  std::printf("stage  frames  longest frame, track built whole (ms)  longest frame, alongside (ms)\n");
  for (int n = 1; n <= 25; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/stage%02d.keys", n);
    std::ifstream in(routes + name, std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto best = std::make_unique<Replay>();
    if (!replayOfRoute(text.data(), text.size(), *best)) continue;
    const std::string map = maps + "/stage" + std::to_string(n) + ".map";
    Longest l;
    // Three tries each; the shortest longest frame counts (the machine's noise is only ever added).
    l.whole = l.alongside = 1e9;
    for (int k = 0; k < 3; ++k) {
      l.whole = std::min(l.whole, longestFrame(map, *best, true));
      l.alongside = std::min(l.alongside, longestFrame(map, *best, false));
    }
    if (l.whole < 0 || l.alongside < 0) {
      std::fprintf(stderr, "pomporo-ghostbench: %s cannot be read\n", map.c_str());
      return 1;
    }
    std::printf("%5d  %6d  %38.3f  %29.3f\n", n, best->frames, l.whole, l.alongside);
    all.whole = std::max(all.whole, l.whole);
    all.alongside = std::max(all.alongside, l.alongside);
    ++stages;
  }
  std::printf("over %d stages: longest frame %.3f ms with the track built whole, %.3f ms alongside\n", stages,
              all.whole, all.alongside);
  kitEnd();
  return stages > 0 ? 0 : 1;
}
