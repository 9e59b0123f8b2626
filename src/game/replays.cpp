// Runs recorded, watched and stepped headless, and the ghost of the best
// run; see replays.h.
#include "game/replays.h"

#include <cstring>
#include <vector>

#include "assets/catalogue.h"
#include "game/game.h"
#include "platform/kit.h"
#include "save/records.h"

static_assert(ACTION_COUNT <= 32, "a replay keeps the actions of a frame in 32 bits");

namespace {

constexpr int32_t WATCH_FAST_STEPS = 4;     // frames stepped per frame while fast-forwarding
constexpr int32_t WATCH_HOLD_FRAMES = 180;  // the clear screen stays this long after the run
constexpr int32_t WATCH_PAUSE_STEPS = 3600; // paused frames stepped past in one frame at most
// The ghost is stepped on each frame until it is ahead of the run's clock;
// a best run's long pause is caught up over several frames.
constexpr int32_t GHOST_STEPS_PER_FRAME = 600;

// The record this run counts toward: a story stage by its number (chosen
// in stage select or on the story's way), a custom stage by its digest.
void recordKey(const World& w, const Session& s, uint8_t& kind, uint8_t& stage) {
  kind = w.playSource == SOURCE_CUSTOM ? RECORD_CUSTOM : RECORD_STORY;
  int n = w.playSource == SOURCE_SELECT ? s.selectedStage : s.slotProgress[s.saveSlot];
  if (n < 0) n = 0;
  if (n > 24) n = 24;
  stage = kind == RECORD_STORY ? static_cast<uint8_t>(n) : 0;
}

void setLatches(Session& s, const uint8_t latches[4]) {
  s.jumpLatch = latches[0];
  s.cameraLatch = latches[1];
  s.pauseLatch = latches[2];
  s.quitLatch = latches[3];
}

// One frame of a replay through the play step of the given parts.
void stepReplayOn(World& w, Session& s, PlayPicture& pic, const Replay& r, int32_t frame, int32_t& cursor) {
  Input in;
  inputFromMask(replayMaskAt(r, frame, cursor), in);
  const int32_t tick = s.tickCount;
  s.tickCount = r.tickBase + frame;
  stepPlayOn(w, s, pic, in);
  s.tickCount = tick;
}

void finishClear(GameState& g) {
  RunState& r = g.run;
  Session& s = g.session;
  r.recording = 0;
  r.log.clearFrames = r.clockFrames;
  r.clearFrames = r.clockFrames;
  r.clearShown = CLEAR_TIME_SHOWN;
  r.clearBest = r.bestFrames;
  if (!r.keepsRecords) return;
  Records rec;
  bool writable = false;
  readRecords(s.saveSlot, rec, writable);
  if (offerRunRecord(r, rec)) {
    r.clearShown = CLEAR_TIME_RECORD;
    r.recordNotSaved = 0;
    r.selectLoadedSlot = 0;
    request(s.requests, REQUEST_WRITE_RECORDS, s.saveSlot);
  }
}

// The keys that end a watch: any but fast-forward (and the program's own).
bool endsWatch(const Input& in) {
  for (int a = 0; a < ACTION_COUNT; ++a) {
    if (!in.held[a]) continue;
    if (a == ACTION_FASTER || a == ACTION_QUIT || a == ACTION_READOUT) continue;
    // Fast-forward's keys hold other actions too.
    if (in[ACTION_FASTER] && (a == ACTION_CONFIRM || a == ACTION_JUMP)) continue;
    return true;
  }
  return false;
}

}  // namespace

// The clear screen kept when a watch starts from it, and given back below:
// the two lists of fields go together.
void keepClearScreen(GameState& g) {
  KeptClear& k = g.keptClear;
  const RunState& r = g.run;
  k.world = g.world;
  k.picture = g.picture.play;
  k.kind = r.kind;
  k.stage = r.stage;
  k.stageHash = r.stageHash;
  k.keepsRecords = r.keepsRecords;
  k.clearShown = r.clearShown;
  k.clearFrames = r.clearFrames;
  k.clearBest = r.clearBest;
  k.recordNotSaved = r.recordNotSaved;
  k.pageOpened = r.pageOpened;
}

namespace {

// The clear screen a watch started from, as it stood.
void giveBackClearScreen(GameState& g) {
  const KeptClear& k = g.keptClear;
  RunState& r = g.run;
  Session& s = g.session;
  g.world = k.world;
  g.picture.play = k.picture;
  r.kind = k.kind;
  r.stage = k.stage;
  r.stageHash = k.stageHash;
  r.keepsRecords = k.keepsRecords;
  r.clearShown = k.clearShown;
  r.clearFrames = k.clearFrames;
  r.clearBest = k.clearBest;
  r.recordNotSaved = k.recordNotSaved;
  r.pageOpened = k.pageOpened;
  r.clockFrames = k.clearFrames;
  // Keys still held from the watch do not act on the screen.
  s.pauseLatch = s.quitLatch = s.retryLatch = 1;
  r.watchKeyLatch = 1;
}

void giveBackSlots(GameState& g) {
  RunState& r = g.run;
  Session& s = g.session;
  static_cast<SaveSlots&>(s) = r.watchSlots;
  s.saveOnClear = r.watchSaveOnClear;
  s.selectedStage = static_cast<int8_t>(r.watchSelected);
}

}  // namespace

uint32_t actionMask(const Input& in) {
  uint32_t m = 0;
  for (int a = 0; a < ACTION_COUNT; ++a)
    if (in.held[a]) m |= 1u << a;
  return m;
}

void inputFromMask(uint32_t mask, Input& in) {
  for (int a = 0; a < ACTION_COUNT; ++a) in.held[a] = (mask >> a) & 1u;
}

bool offerRunRecord(const RunState& r, Records& rec) {
  std::vector<uint8_t> bytes;
  // A run too long to keep whole keeps its time without its replay.
  if (!r.log.overflowed) encodeReplay(r.log, bytes);
  return offerRecord(rec, r.kind, r.stage, r.stageHash, static_cast<uint32_t>(r.clockFrames), bytes);
}

void beginRun(GameState& g) {
  RunState& r = g.run;
  const World& w = g.world;
  Session& s = g.session;
  r.recording = 1;
  r.stageHash = stageHashOf(w);
  recordKey(w, s, r.kind, r.stage);
  // A guest (a stage file from the command line) has no slot to keep records in.
  r.keepsRecords = s.guestRun == 0 && s.saveOnClear == 1 ? 1 : 0;
  r.clockFrames = 0;
  r.tickBaseKnown = 0;
  r.bestFrames = 0;
  r.clearShown = CLEAR_TIME_NONE;
  r.clearFrames = 0;
  r.clearBest = 0;
  r.recordNotSaved = 0;
  r.pageOpened = 0;
  r.noticeFrames = 0;
  r.ghost.frames = 0;
  g.ghostRun.active = 0;
  const uint8_t latches[4] = {static_cast<uint8_t>(s.jumpLatch), static_cast<uint8_t>(s.cameraLatch),
                              static_cast<uint8_t>(s.pauseLatch), static_cast<uint8_t>(s.quitLatch)};
  replayBegin(r.log, r.stageHash, latches);

  if (r.watchPending) {
    r.watchPending = 0;
    r.watching = 1;
    r.recording = 0;
    r.watchFrame = 0;
    r.watchCursor = 0;
    r.watchArmed = 0;
    r.watchFast = 0;
    setLatches(s, r.watch.latches);
    return;
  }
  r.watching = 0;
  if (!r.keepsRecords) return;
  Records rec;
  bool writable = false;
  readRecords(s.saveSlot, rec, writable);
  const RecordEntry* e = findRecord(rec, r.kind, r.stage, r.stageHash);
  if (e == nullptr || e->stageHash != r.stageHash) return;
  r.bestFrames = e->bestFrames;
  if (e->replay.empty()) return;
  GhostRun& gr = g.ghostRun;
  if (decodeReplay(e->replay.data(), e->replay.size(), gr.best) == REPLAY_OK && gr.best.stageHash == r.stageHash)
    startGhost(g, gr.best);
}

void endRunForTransition(GameState& g) {
  RunState& r = g.run;
  r.recording = 0;
  g.ghostRun.active = 0;
  if (r.watching != 0) {
    r.watching = 0;
    r.demo = 0;
    giveBackSlots(g);
    if (g.session.scene == SCENE_BACK_TO_CLEAR) giveBackClearScreen(g);
  }
}

void runFrameBefore(GameState& g, const Input& in) {
  RunState& r = g.run;
  const World& w = g.world;
  const Session& s = g.session;
  if (r.noticeFrames > 0) --r.noticeFrames;
  // The options' setting, when it changes (read from the file or changed on
  // the options screen), puts the ghost on or off; the key then toggles it.
  if (s.settings.ghost != r.ghostSetting) {
    r.ghostSetting = s.settings.ghost;
    r.ghostOn = r.ghostSetting ? 1 : 0;
  }
  // The ghost's key, edge on its own latch; it changes nothing of the run.
  const int gk = in[ACTION_GHOST] ? 1 : 0;
  if (gk && r.ghostKeyLatch == 0) r.ghostOn = r.ghostOn ? 0 : 1;
  r.ghostKeyLatch = gk;
  if (r.recording) {
    // The rules read the tick from the first frame of play proper on, one more each frame.
    if (!r.tickBaseKnown && w.started == 1) {
      r.log.tickBase = s.tickCount - r.log.frames;
      r.tickBaseKnown = 1;
    }
    replayAppend(r.log, actionMask(in));
  }
}

void runFrameAfter(GameState& g, const Input& in) {
  RunState& r = g.run;
  const World& w = g.world;
  const Session& s = g.session;
  // The pause screen's options, how-to-play and map pages take the keys
  // themselves, which a replay cannot play back: a run that opens one keeps
  // its time without its replay.
  if (r.recording && s.options.overlay != OVERLAY_NONE) {
    r.log.overflowed = true;
    r.pageOpened = 1;
  }
  if (r.recording) {
    if (playRunning(w)) ++r.clockFrames;
    if (w.stageCleared != CLEAR_NONE)
      finishClear(g);
    else if (w.missState != MISS_NONE || w.timeUp != 0)
      r.recording = 0;
  } else if (w.stageCleared != CLEAR_NONE) {
    clearScreenRecords(g, in);
  }
  // The ghost is drawn where the best run stood at this clock reading.
  advanceGhost(g, r.clockFrames + 1, GHOST_STEPS_PER_FRAME);
}

void watchFrame(GameState& g, const Input& in) {
  RunState& r = g.run;
  Session& s = g.session;
  if (r.watching == 2) {
    // Ended: the fade away shows the run standing on, no key reaching it.
    Input none{};
    stepPlay(g, none);
    return;
  }
  // The title's demo ends on any key; a best run goes faster on fast-forward's.
  bool ending = endsWatch(in);
  if (r.demo)
    for (int a = 0; a < ACTION_COUNT; ++a) ending = ending || (in.held[a] && a != ACTION_QUIT && a != ACTION_READOUT);
  if (!ending) r.watchArmed = 1;
  r.watchFast = in[ACTION_FASTER] && !r.demo ? 1 : 0;
  const int32_t steps = r.watchFast ? WATCH_FAST_STEPS : 1;
  for (int32_t k = 0; k < steps; ++k) {
    // The run's paused frames are stepped on, not shown: a watched run
    // shows play proper.
    int32_t paused = 0;
    do {
      if (r.watchFrame < r.watch.frames) {
        stepReplayFrame(g, r.watch, r.watchFrame, r.watchCursor);
      } else {
        Input none{};
        stepPlay(g, none);
      }
      ++r.watchFrame;
      if (playRunning(g.world)) ++r.clockFrames;
    } while (g.world.paused == 1 && r.watchFrame < r.watch.frames && ++paused < WATCH_PAUSE_STEPS);
  }
  if ((ending && r.watchArmed) || r.watchFrame >= r.watch.frames + WATCH_HOLD_FRAMES) {
    r.watching = 2;
    requestStop(s.requests, assets.bgmGamemain);
    s.scene = r.watchReturnScene;
  }
}

void startGhost(GameState& g, const Replay& best) {
  GhostRun& gr = g.ghostRun;
  if (&gr.best != &best) gr.best = best;
  gr.world = g.world;
  gr.session = g.session;
  std::memset(&gr.picture, 0, sizeof gr.picture);
  // Nothing of the copy's clear may reach a save file, nor move a story on.
  gr.session.saveOnClear = 0;
  gr.world.playSource = SOURCE_CUSTOM;
  clearRequests(gr.session.requests);
  setLatches(gr.session, best.latches);
  gr.frame = 0;
  gr.cursor = 0;
  gr.active = 1;
  g.run.ghost.frames = 0;
}

void advanceGhost(GameState& g, int32_t frames, int32_t maxSteps) {
  GhostRun& gr = g.ghostRun;
  GhostTrack& t = g.run.ghost;
  for (int32_t n = 0; n < maxSteps && gr.active && t.frames < frames; ++n) {
    if (gr.frame >= gr.best.frames || t.frames >= GHOST_MAX_FRAMES) {
      gr.active = 0;
      break;
    }
    stepReplayOn(gr.world, gr.session, gr.picture, gr.best, gr.frame, gr.cursor);
    ++gr.frame;
    // The copy's sounds and writes are dropped.
    clearRequests(gr.session.requests);
    const World& w = gr.world;
    if (playRunning(w) || w.stageCleared != CLEAR_NONE) {
      const PlayerState& p = w.player;
      t.x[t.frames] = p.posX;
      t.y[t.frames] = p.posY;
      t.z[t.frames] = p.posZ;
      t.yaw[t.frames] = p.yaw;
      ++t.frames;
    }
    if (w.stageCleared != CLEAR_NONE || w.missState != MISS_NONE || w.timeUp != 0) gr.active = 0;
  }
}

void startReplay(Session& s, const Replay& r) { setLatches(s, r.latches); }

void stepReplayFrame(GameState& g, const Replay& r, int32_t frame, int32_t& cursor) {
  stepReplayOn(g.world, g.session, g.picture.play, r, frame, cursor);
}
