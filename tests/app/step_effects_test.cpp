// The step reaches nothing outside the game's state. Each story stage's
// route is stepped whole, as the headless runner steps it, with the ghost of
// that same route built alongside as the game builds it, while the kit
// watches its sound and file entry points and the atomic writer counts the
// files written: the step and the ghost make no such call and write
// nothing. Each frame's requests, carried out by the main loop's own
// function, then make exactly the kit calls they name, and the sounds the
// kit played are the sounds asked for.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/game_folder.h"
#include "assets/catalogue.h"
#include "core/atomic_file.h"
#include "game/game.h"
#include "game/replays.h"
#include "play_start.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/game_state.h"
#include "stage/requests.h"
#include "stage/stage.h"

namespace fs = std::filesystem;

namespace {

int filesWritten = 0;
void countWrite(AtomicWriteStep step) {
  if (step == AtomicWriteStep::Created) ++filesWritten;
}

std::string mapPath(int n) {
  return std::string(POMPORO_BINARY_DIR) + "/content/Data/Stage/stage" + std::to_string(n) + ".map";
}

std::string routePath(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "stage%02d.keys", n);
  return std::string(POMPORO_SOURCE_DIR) + "/content/routes/" + name;
}

const char* callName(KitCallKind k) {
  switch (k) {
    case KitCallKind::LoadSound: return "loadSound";
    case KitCallKind::PlaySound: return "playSound";
    case KitCallKind::StopSound: return "stopSound";
    case KitCallKind::IsSoundPlaying: return "isSoundPlaying";
    case KitCallKind::SetSoundVolume: return "setSoundVolume";
    case KitCallKind::SetSoundVolumeFactor: return "setSoundVolumeFactor";
    case KitCallKind::OpenFile: return "fileOpen";
  }
  return "?";
}

std::string describe(const std::vector<KitCall>& calls) {
  std::string s;
  for (const KitCall& c : calls) s += std::string(callName(c.kind)) + "(" + std::to_string(c.handle) + ", " + std::to_string(c.value) + ") ";
  return s;
}

// Whether `calls` are exactly the kit calls that carrying out `q` names, in
// its order: a play asked only while the sound is silent asks the kit first
// and plays when the kit says it is silent; the player's volumes set the
// factor of every music and then every effect; the file writes call no
// sound at all.
bool callsAreTheRequests(const Requests& q, const std::vector<KitCall>& calls) {
  size_t c = 0;
  auto take = [&](KitCallKind kind, int handle, int value) {
    if (c >= calls.size() || calls[c].kind != kind || calls[c].handle != handle || calls[c].value != value) return false;
    ++c;
    return true;
  };
  for (int i = 0; i < q.count; ++i) {
    const Request& r = q.list[i];
    bool ok = true;
    switch (r.kind) {
      case REQUEST_PLAY: ok = take(KitCallKind::PlaySound, r.target, r.value); break;
      case REQUEST_PLAY_IF_SILENT:
        ok = take(KitCallKind::IsSoundPlaying, r.target, 0);
        if (ok && c < calls.size() && calls[c].kind == KitCallKind::PlaySound) ok = take(KitCallKind::PlaySound, r.target, r.value);
        break;
      case REQUEST_STOP: ok = take(KitCallKind::StopSound, r.target, 0); break;
      case REQUEST_VOLUME: ok = take(KitCallKind::SetSoundVolume, r.target, r.value); break;
      case REQUEST_PLAYER_VOLUMES:
        for (const AssetEntry& a : musicAssets) ok = ok && take(KitCallKind::SetSoundVolumeFactor, *a.handle, r.target);
        for (const AssetEntry& a : effectAssets) ok = ok && take(KitCallKind::SetSoundVolumeFactor, *a.handle, r.value);
        break;
      default: break;
    }
    if (!ok) return false;
  }
  return c == calls.size();
}

struct FrameRequests {
  std::vector<Request> list;
  bool operator==(const FrameRequests& o) const {
    if (list.size() != o.list.size()) return false;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].kind != o.list[i].kind || list[i].target != o.list[i].target || list[i].value != o.list[i].value)
        return false;
    return true;
  }
};

struct RouteSeen {
  std::vector<FrameRequests> frames;   // the requests of each frame
  int stepCalls = 0, stepWrites = 0;   // made by the step (and the ghost)
  int mismatched = 0, firstMismatch = -1;
  std::string mismatch;
  int sounds = 0;                      // plays asked for
  int ghostFrames = 0;                 // the ghost's track at the end
  bool cleared = false;
};

// Steps the route of story stage `n` over the stage as the headless runner
// starts it; with `ghost`, the route's own best run is stepped alongside.
RouteSeen stepRoute(int n, const Replay& best, bool ghost) {
  RouteSeen seen;
  auto g = std::make_unique<GameState>();
  resetGameState(*g);
  if (!startSimStage(*g, mapPath(n).c_str(), STAGE_LAYOUT_MAP)) return seen;
  startReplay(g->session, best);
  int32_t cursor = 0, clock = 0;
  for (int32_t f = 0; f < best.frames; ++f) {
    clearRequests(g->session.requests);
    kitTestWatchCalls(true);
    filesWritten = 0;
    if (ghost && f == 0) startGhost(*g, best);
    stepReplayFrame(*g, best, f, cursor);
    if (playRunning(g->world)) ++clock;
    if (ghost) advanceGhost(*g, clock + 1, 600);
    const std::vector<KitCall> stepCalls = kitTestWatchedCalls();
    seen.stepCalls += static_cast<int>(stepCalls.size());
    seen.stepWrites += filesWritten;
    if (!stepCalls.empty() && seen.mismatch.empty()) seen.mismatch = "frame " + std::to_string(f) + ": the step called " + describe(stepCalls);

    const Requests& q = g->session.requests;
    FrameRequests fr;
    fr.list.assign(q.list, q.list + q.count);
    for (const Request& r : fr.list) seen.sounds += r.kind == REQUEST_PLAY || r.kind == REQUEST_PLAY_IF_SILENT;

    // The loop's part: the same list carried out, watched.
    kitTestClearPlayedSounds();
    kitTestWatchCalls(true);
    carryOutRequests(*g);
    const std::vector<KitCall> loopCalls = kitTestWatchedCalls();
    kitTestWatchCalls(false);
    Requests copy{};
    for (const Request& r : fr.list) request(copy, r.kind, r.target, r.value);
    bool same = callsAreTheRequests(copy, loopCalls);
    // Every play the kit was asked for sounded (the sounds are loaded; with
    // no device a play counts all the same).
    std::vector<KitSoundEvent> wanted;
    for (const KitCall& c : loopCalls)
      if (c.kind == KitCallKind::PlaySound) wanted.push_back({c.handle, c.value});
    const std::vector<KitSoundEvent> played = kitTestPlayedSounds();
    same = same && played.size() == wanted.size();
    for (size_t k = 0; same && k < played.size(); ++k)
      same = played[k].sound == wanted[k].sound && played[k].playType == wanted[k].playType;
    if (!same) {
      if (seen.firstMismatch < 0) {
        seen.firstMismatch = f;
        seen.mismatch += " frame " + std::to_string(f) + ": the loop called " + describe(loopCalls);
      }
      ++seen.mismatched;
    }
    seen.frames.push_back(std::move(fr));
  }
  seen.cleared = g->world.stageCleared != CLEAR_NONE;
  seen.ghostFrames = g->run.ghost.frames;
  return seen;
}

TEST(StepEffects, AStoryRouteAndItsGhostAskOnlyAndTheLoopPlaysWhatWasAsked) {
  resetAllGameState();
  const std::string dir = makeGameFolder();
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  ASSERT_TRUE(startGameKit(dir, KitRunMode::Logic));
  for (const AssetEntry& a : effectAssets) ASSERT_NE(*a.handle, -1) << a.path;
  setAtomicWriteProbe(countWrite);
  int routes = 0, soundsAsked = 0;
  for (int n = 1; n <= 25; ++n) {
    std::string text;
    if (!readTextFile(routePath(n), text)) continue;
    const auto best = std::make_unique<Replay>();
    ASSERT_TRUE(replayOfRoute(text.data(), text.size(), *best)) << routePath(n);
    const RouteSeen alone = stepRoute(n, *best, false);
    const RouteSeen withGhost = stepRoute(n, *best, true);
    ASSERT_EQ(alone.frames.size(), static_cast<size_t>(best->frames)) << mapPath(n) << " cannot be read";
    ++routes;
    soundsAsked += alone.sounds;
    for (const RouteSeen* s : {&alone, &withGhost}) {
      const char* how = s == &alone ? "alone" : "with its ghost";
      EXPECT_TRUE(s->cleared) << "stage " << n << " " << how;
      EXPECT_EQ(s->stepCalls, 0) << "stage " << n << " " << how << ": " << s->mismatch;
      EXPECT_EQ(s->stepWrites, 0) << "stage " << n << " " << how;
      EXPECT_EQ(s->mismatched, 0) << "stage " << n << " " << how << ": " << s->mismatch;
    }
    // The ghost ran the whole route, and its own requests never joined the run's.
    EXPECT_GT(withGhost.ghostFrames, 0) << "stage " << n;
    EXPECT_TRUE(alone.frames == withGhost.frames) << "stage " << n;
  }
  setAtomicWriteProbe(nullptr);
  EXPECT_GE(routes, 20);
  EXPECT_GT(soundsAsked, routes);   // every route picks things up, at least
  kitEnd();
  fs::current_path(old);
  removeFolder(dir);
}

}  // namespace
