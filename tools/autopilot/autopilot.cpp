// pomporo-autopilot: plays a stage along a route with the game's own
// simulation, exactly as pomporo-sim plays it, and writes the key file of the
// run that clears it.
//
//   pomporo-autopilot STAGE.map ROUTE -o KEYS [--attempts N] [--verbose FRAME]
//
// The player is steered frame by frame toward the route's waypoints with the
// arrow keys, as a person would (the steering controller of tools/steer, the
// solver's too): turn toward the point, walk, let go or step back to stop on
// it. Before each segment of the route the autopilot may stand
// and wait; it searches those waits depth first, each try in a forked copy of
// the process, so that a segment that ends badly (caught, fallen, stuck) is
// tried again from the same state after a longer wait, and a segment that no
// wait can save sends the search back to the one before. The simulation is
// deterministic, so the key file replays the same run in pomporo-sim.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "stage/keyfile.h"
#include "play_start.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "route.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "steer.h"

namespace {


// Shared between every forked try: the attempt count and the deepest failure.
struct Shared {
  int attempts;
  int maxAttempts;
  int bestSeg;
  int bestStep;
  int bestFrame;
  char bestWhy[512];
};
Shared* shared = nullptr;

std::vector<Segment> route;
std::vector<uint32_t> frameKeys;   // keys held in each frame run so far
std::string outPath;
// The run's game state (each search branch is a fork with its own copy).
const std::unique_ptr<GameState> game(new GameState);
World& world = game->world;
Session& session = game->session;
bool prevZ = false;
size_t verboseFrom = SIZE_MAX;   // frames from here on are logged to stderr

// World position of a grid point.
double worldX(double gx) { return -200.0 * gx; }
double worldZ(double gz) { return 200.0 * gz; }

void runFrame(uint32_t keys) {
  holdSimKeys(keys);
  Input in;
  gatherInput(in);
  stepPlay(*game, in);
  session.tickCount += 1;
  frameKeys.push_back(keys);
  prevZ = keys & SIM_KEY_Z;
  if (frameKeys.size() - 1 >= verboseFrom) {
    std::fprintf(stderr, "%zu keys %x pos %.2f %.2f %.2f v %.2f %.2f speed %.2f yaw %.3f air %d",
                 frameKeys.size() - 1, keys, -world.player.posX / 200.0, (world.player.posY + 30) / 200.0, world.player.posZ / 200.0,
                 world.player.velY, world.player.carryVX + world.player.carryVZ, world.player.speed, world.player.yaw, world.player.airborne);
    for (int i = 0; i < world.moveblockTable.count && i < 4; ++i)
      std::fprintf(stderr, " m%d %.2f %.2f %.2f", i, -world.moveblockTable.x[i] / 200.0, world.moveblockTable.y[i] / 200.0,
                   world.moveblockTable.z[i] / 200.0);
    std::fprintf(stderr, "\n");
  }
}

bool lost() { return world.missState != MISS_NONE || world.timeUp != 0; }

std::string where() {
  char buf[200];
  std::snprintf(buf, sizeof buf, "frame %zu, player at cell (%.2f, %.2f, %.2f), %d of %d cakes", frameKeys.size(),
                -world.player.posX / 200.0, (world.player.posY + 30) / 200.0, world.player.posZ / 200.0, world.cakesEaten, world.cakeTable.count);
  return buf;
}

double fieldValue(const Condition& c) {
  auto obj = [&](const float* x, const float* y, const float* z, const float* vx, const float* vy, const float* vz,
                 int count) -> double {
    if (c.index >= count) return NAN;
    const int i = c.index;
    if (c.field == "x") return -x[i] / 200.0;
    if (c.field == "y") return y[i] / 200.0;
    if (c.field == "z") return z[i] / 200.0;
    if (c.field == "vx") return -vx[i];   // along grid x
    if (c.field == "vy") return vy[i];
    if (c.field == "vz") return vz[i];
    return NAN;
  };
  switch (c.subject) {
    case Condition::Player:
      if (c.field == "x") return -world.player.posX / 200.0;
      if (c.field == "y") return (world.player.posY + 30) / 200.0;
      if (c.field == "z") return world.player.posZ / 200.0;
      if (c.field == "vy") return world.player.velY;
      if (c.field == "air") return world.player.airborne;
      return NAN;
    case Condition::Move:
      return obj(world.moveblockTable.x, world.moveblockTable.y, world.moveblockTable.z, world.moveblockTable.vx, world.moveblockTable.vy,
                 world.moveblockTable.vz, world.moveblockTable.count);
    case Condition::Enemy:
      return obj(world.enemyTable.x, world.enemyTable.y, world.enemyTable.z, world.enemyTable.vx, world.enemyTable.vy, world.enemyTable.vz,
                 world.enemyTable.count);
    case Condition::Enemy2:
      return obj(world.enemy2Table.x, world.enemy2Table.y, world.enemy2Table.z, world.enemy2Table.vx, world.enemy2Table.vy, world.enemy2Table.vz,
                 world.enemy2Table.count);
    case Condition::Switch:
      if (c.field == "state") return world.switchState;
      if (c.field == "timer") return world.switchTimer;
      return NAN;
  }
  return NAN;
}

bool holds(const std::vector<Condition>& cs) {
  for (const Condition& c : cs) {
    const double v = fieldValue(c);
    if (std::isnan(v)) return false;
    bool ok = c.op == "<" ? v < c.value : c.op == ">" ? v > c.value : c.op == "<=" ? v <= c.value
              : c.op == ">=" ? v >= c.value : v == c.value;
    if (!ok) return false;
  }
  return true;
}

// Runs one segment from the current state. Returns "" on success, else why not.
std::string runSegment(const Segment& seg) {
  bool jumpNext = false;
  for (const Step& st : seg.steps) {
    const int budget = st.kind == StepKind::Wait || st.kind == StepKind::Keys ? st.frames : 3000;
    int used = 0;
    bool done = false;
    while (!done) {
      if (world.stageCleared) return "";
      if (lost()) return (world.missState == MISS_CAUGHT ? "caught at " : world.missState == MISS_FELL ? "fell at " : "time up at ") + where();
      if (used >= budget && st.kind != StepKind::Wait && st.kind != StepKind::Keys)
        return "step on line " + std::to_string(st.line) + " not done at " + where();
      uint32_t keys = 0;
      switch (st.kind) {
        case StepKind::Go:
        case StepKind::Via:
          done = walkToward(world.player, worldX(st.x), worldZ(st.z), st.tolerance, st.kind == StepKind::Go, keys);
          if (done && st.layer > 0) {
            // Standing (or passing) in the wrong layer: fallen, or not up yet.
            const int layer = static_cast<int>(std::lround((world.player.posY + 30) / 200.0));
            if (st.kind == StepKind::Go && (world.player.airborne || layer != st.layer)) done = false;
            if (st.kind == StepKind::Go && layer < st.layer && !world.player.airborne)
              return "below layer " + std::to_string(st.layer) + " at line " + std::to_string(st.line) + ", " + where();
            if (st.kind == StepKind::Via && layer != st.layer) done = false;
          }
          break;
        case StepKind::Face:
          done = faceToward(world.player, headingTo(world.player, worldX(st.x), worldZ(st.z)), 0.003, keys);
          break;
        case StepKind::Jump:
          if (canJump(world.player, prevZ)) {
            jumpNext = true;
            done = true;
          }
          break;
        case StepKind::Wait:
        case StepKind::Keys:
          done = used >= st.frames;
          keys = st.kind == StepKind::Keys ? st.keys : 0;
          break;
        case StepKind::Until:
          done = holds(st.until);
          break;
        case StepKind::Board:
        case StepKind::Ride: {
          if (st.block >= world.moveblockTable.count) return "no moving block " + std::to_string(st.block);
          const double bx = world.moveblockTable.x[st.block] - 200.0 * st.x;
          const double bz = world.moveblockTable.z[st.block] + 200.0 * st.z;
          const bool riding = std::fabs(world.player.posY - (world.moveblockTable.y[st.block] + 165.0f)) < 0.5f;
          if (st.kind == StepKind::Ride && holds(st.until)) {
            done = true;
            break;
          }
          const bool there = walkToward(world.player, bx, bz, st.tolerance, true, keys);
          if (st.kind == StepKind::Board && there && riding) done = true;
          break;
        }
      }
      if (done) break;
      if (jumpNext) {
        keys |= SIM_KEY_Z;
        jumpNext = false;
      }
      runFrame(keys);
      ++used;
    }
  }
  // A jump asked for last still needs its frame.
  if (jumpNext) runFrame(SIM_KEY_Z);
  return "";
}

void writeKeys() {
  FILE* f = std::fopen(outPath.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "pomporo-autopilot: cannot write %s\n", outPath.c_str());
    _exit(3);
  }
  std::fprintf(f, "# Written by pomporo-autopilot; cleared in frame %zu with %d s left.\n", frameKeys.size() - 1,
               static_cast<int>(world.timeLeft));
  uint32_t held = 0;
  for (size_t f2 = 0; f2 < frameKeys.size(); ++f2) {
    if (frameKeys[f2] == held && f2 != 0) continue;
    if (f2 == 0 && frameKeys[0] == 0) continue;
    held = frameKeys[f2];
    std::fprintf(f, "%zu", f2);
    if (held == 0) std::fprintf(f, " -");
    for (int k = 0; k < SIM_KEY_COUNT; ++k)
      if (held & (1u << k)) std::fprintf(f, " %s", simKeyNames()[k]);
    std::fprintf(f, "\n");
  }
  // S on the clear screen leaves the stage, which ends the replay there.
  std::fprintf(f, "%zu s\n", frameKeys.size());
  std::fclose(f);
  std::printf("cleared in frame %zu (%zu frames of play after the intro), %d s and %d frames left of %d s\n",
              frameKeys.size() - 1, frameKeys.size() - 300, static_cast<int>(world.timeLeft),
              60 - static_cast<int>(world.timeSubFrames), static_cast<int>(world.timeLimit));
}

void noteFailure(size_t seg, const std::string& why) {
  const int frame = static_cast<int>(frameKeys.size());
  if (static_cast<int>(seg) > shared->bestSeg || (static_cast<int>(seg) == shared->bestSeg && frame > shared->bestFrame)) {
    shared->bestSeg = static_cast<int>(seg);
    shared->bestFrame = frame;
    std::snprintf(shared->bestWhy, sizeof shared->bestWhy, "segment at line %d: %s", route[seg].line, why.c_str());
  }
}

// Depth-first search over the waits before each segment; each try runs in a
// child process that owns a copy of the whole game state. Returns 0 when a
// descendant has cleared the stage and written the keys.
int searchFrom(size_t seg) {
  if (seg == route.size()) {
    if (world.stageCleared) {
      writeKeys();
      return 0;
    }
    // The route is done but the stage is not: wait a little for a last touch.
    for (int i = 0; i < 120 && !world.stageCleared && !lost(); ++i) runFrame(0);
    if (world.stageCleared) {
      writeKeys();
      return 0;
    }
    std::string left;
    for (int i = 0; i < world.cakeTable.count; ++i) {
      if (!world.cakeTable.active[i]) continue;
      char buf[64];
      std::snprintf(buf, sizeof buf, " (%g, %g, %g)", -world.cakeTable.x[i] / 200.0, (world.cakeTable.y[i] + 90) / 200.0,
                    world.cakeTable.z[i] / 200.0);
      left += buf;
    }
    noteFailure(seg - 1, "route ended without clearing the stage at " + where() + "; cakes left:" + left);
    return 1;
  }
  const Segment& s = route[seg];
  for (int wait = 0; wait <= s.maxWait; wait += s.waitStep) {
    if (__atomic_add_fetch(&shared->attempts, 1, __ATOMIC_SEQ_CST) > shared->maxAttempts) return 1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      return 1;
    }
    if (pid == 0) {
      std::string why;
      for (int i = 0; i < wait && !lost(); ++i) runFrame(0);
      if (lost()) why = "lost while waiting at " + where();
      if (why.empty()) why = runSegment(s);
      if (!why.empty()) {
        noteFailure(seg, why + " (after waiting " + std::to_string(wait) + ")");
        _exit(1);
      }
      if (world.stageCleared) {
        writeKeys();
        std::fflush(stdout);
        _exit(0);
      }
      const int r = searchFrom(seg + 1);
      std::fflush(stdout);
      _exit(r);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* stagePath = nullptr;
  const char* routePath = nullptr;
  int maxAttempts = 4000;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "-o" && a + 1 < argc) outPath = argv[++a];
    else if (arg == "--attempts" && a + 1 < argc) maxAttempts = std::atoi(argv[++a]);
    else if (arg == "--verbose" && a + 1 < argc) verboseFrom = static_cast<size_t>(std::atol(argv[++a]));
    else if (!stagePath) stagePath = argv[a];
    else if (!routePath) routePath = argv[a];
    else stagePath = nullptr, a = argc;
  }
  if (!stagePath || !routePath || outPath.empty()) {
    std::fprintf(stderr, "usage: pomporo-autopilot STAGE.map ROUTE -o KEYS [--attempts N] [--verbose FRAME]\n");
    return 2;
  }
  std::string text;
  std::string why;
  if (!readTextFile(routePath, text, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  std::string error;
  if (!parseRoute(text, route, error)) {
    std::fprintf(stderr, "%s:%s\n", routePath, error.c_str());
    return 1;
  }

  kitTestSetRunMode(KitRunMode::Logic);
  if (kitInit() == -1) {
    std::fprintf(stderr, "pomporo-autopilot: the kit could not start\n");
    return 1;
  }
  // The same start as pomporo-sim's, so that its replay is this run.
  resetGameState(*game);
  if (!startSimStage(*game, stagePath, STAGE_LAYOUT_MAP)) {
    std::fprintf(stderr, "%s: the stage cannot be loaded\n", stagePath);
    return 1;
  }
  while (!world.started) runFrame(0);

  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  shared = static_cast<Shared*>(mem);
  std::memset(shared, 0, sizeof *shared);
  shared->maxAttempts = maxAttempts;
  shared->bestSeg = -1;

  const int r = searchFrom(0);
  if (r != 0) {
    std::fprintf(stderr, "%s: no run found after %d tries; furthest: %s\n", routePath,
                 std::min(shared->attempts, shared->maxAttempts), shared->bestWhy);
    return 1;
  }
  return 0;
}
