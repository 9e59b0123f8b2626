// Runs as the records see them; see app_records.h.
#include "app/app_records.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "app/app_internal.h"
#include "assets/catalogue.h"
#include "game/game.h"
#include "platform/kit.h"
#include "save/records.h"
#include "stage/stage.h"

static_assert(ACTION_COUNT <= 32, "a replay keeps the actions of a frame in 32 bits");

namespace {

constexpr int32_t WATCH_FAST_STEPS = 4;     // frames stepped per frame while fast-forwarding
constexpr int32_t WATCH_HOLD_FRAMES = 180;  // the clear screen stays this long after the run
constexpr int32_t NOTICE_FRAMES = 150;

void setNotice(RunState& r, const char* text) {
  std::strncpy(r.notice, text, sizeof r.notice - 1);
  r.notice[sizeof r.notice - 1] = 0;
  r.noticeFrames = NOTICE_FRAMES;
}

// The record this run counts toward: a story stage by its number (chosen
// in stage select or on the story's way), a custom stage by its digest.
void recordKey(const World& w, const Session& s, uint8_t& kind, uint8_t& stage) {
  kind = w.playSource == SOURCE_CUSTOM ? RECORD_CUSTOM : RECORD_STORY;
  int n = w.playSource == SOURCE_SELECT ? s.selectedStage : s.slotProgress[s.saveSlot];
  if (n < 0) n = 0;
  if (n > 24) n = 24;
  stage = kind == RECORD_STORY ? static_cast<uint8_t>(n) : 0;
}

// The sounds and music go quiet while a best run is stepped in the
// background for its ghost: their handles read as none.
struct Silence {
  int32_t kept[EFFECT_COUNT + MUSIC_COUNT];
  Silence() {
    for (int i = 0; i < EFFECT_COUNT; ++i) kept[i] = *effectAssets[i].handle, *effectAssets[i].handle = -1;
    for (int i = 0; i < MUSIC_COUNT; ++i)
      kept[EFFECT_COUNT + i] = *musicAssets[i].handle, *musicAssets[i].handle = -1;
  }
  ~Silence() {
    for (int i = 0; i < EFFECT_COUNT; ++i) *effectAssets[i].handle = kept[i];
    for (int i = 0; i < MUSIC_COUNT; ++i) *musicAssets[i].handle = kept[EFFECT_COUNT + i];
  }
};

void setLatches(Session& s, const uint8_t latches[4]) {
  s.jumpLatch = latches[0];
  s.cameraLatch = latches[1];
  s.pauseLatch = latches[2];
  s.quitLatch = latches[3];
}

// One frame of a replay through the frame step, at the tick it ran with.
void stepReplayFrame(GameState& g, const Replay& r, int32_t frame, int32_t& cursor) {
  Input in;
  inputFromMask(replayMaskAt(r, frame, cursor), in);
  const int32_t tick = g.session.tickCount;
  g.session.tickCount = r.tickBase + frame;
  stepPlay(g, in);
  g.session.tickCount = tick;
}

// Steps the best run from the stage as just loaded, in a copy, and keeps
// where its player stood in each frame of play proper.
void buildGhost(GameState& g, const Replay& best) {
  static std::unique_ptr<GameState> scratch;
  if (!scratch) scratch = std::make_unique<GameState>();
  GameState& c = *scratch;
  c.world = g.world;
  c.session = g.session;
  // Nothing of the copy's clear may reach a save file.
  c.session.saveOnClear = 0;
  c.world.playSource = SOURCE_CUSTOM;
  setLatches(c.session, best.latches);
  GhostTrack& t = g.run.ghost;
  t.frames = 0;
  Silence quiet;
  int32_t cursor = 0;
  for (int32_t f = 0; f < best.frames && t.frames < GHOST_MAX_FRAMES; ++f) {
    stepReplayFrame(c, best, f, cursor);
    if (playRunning(c.world) || c.world.stageCleared != 0) {
      const PlayerState& p = c.world.player;
      t.x[t.frames] = p.posX;
      t.y[t.frames] = p.posY;
      t.z[t.frames] = p.posZ;
      t.yaw[t.frames] = p.yaw;
      ++t.frames;
    }
    if (c.world.stageCleared != 0 || c.world.missState != 0 || c.world.timeUp != 0) break;
  }
}

void finishClear(GameState& g) {
  RunState& r = g.run;
  const Session& s = g.session;
  r.recording = 0;
  r.log.clearFrames = r.clockFrames;
  r.clearFrames = r.clockFrames;
  r.clearShown = CLEAR_TIME_SHOWN;
  r.clearBest = r.bestFrames;
  if (!r.keepsRecords) return;
  Records rec;
  bool writable = false;
  readRecords(s.saveSlot, rec, writable);
  std::vector<uint8_t> bytes;
  // A run too long to keep whole keeps its time without its replay.
  if (!r.log.overflowed) encodeReplay(r.log, bytes);
  if (offerRecord(rec, r.kind, r.stage, r.stageHash, static_cast<uint32_t>(r.clockFrames), bytes)) {
    r.clearShown = CLEAR_TIME_RECORD;
    r.recordNotSaved = !writable || !writeRecords(s.saveSlot, rec) ? 1 : 0;
    r.selectLoadedSlot = 0;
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

void giveBackSlots(GameState& g) {
  RunState& r = g.run;
  Session& s = g.session;
  static_cast<SaveSlots&>(s) = r.watchSlots;
  s.saveOnClear = r.watchSaveOnClear;
  s.selectedStage = static_cast<int8_t>(r.watchSelected);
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
    if (r.watchFrame < r.watch.frames) {
      stepReplayFrame(g, r.watch, r.watchFrame, r.watchCursor);
    } else {
      Input none{};
      stepPlay(g, none);
    }
    ++r.watchFrame;
    if (playRunning(g.world)) ++r.clockFrames;
  }
  if ((ending && r.watchArmed) || r.watchFrame >= r.watch.frames + WATCH_HOLD_FRAMES) {
    r.watching = 2;
    stopSound(assets.bgmGamemain);
    s.scene = r.watchReturnScene;
  }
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
  r.noticeFrames = 0;
  r.ghost.frames = 0;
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
  auto best = std::make_unique<Replay>();
  if (decodeReplay(e->replay.data(), e->replay.size(), *best) == REPLAY_OK && best->stageHash == r.stageHash)
    buildGhost(g, *best);
}

void endRunForTransition(GameState& g) {
  RunState& r = g.run;
  r.recording = 0;
  if (r.watching != 0) {
    r.watching = 0;
    r.demo = 0;
    giveBackSlots(g);
  }
}

void playFrame(GameState& g, const Input& in) {
  RunState& r = g.run;
  World& w = g.world;
  Session& s = g.session;
  if (r.watching) {
    watchFrame(g, in);
    return;
  }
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
  stepPlayWithOverlays(g, in);
  // The pause screen's options, how-to-play and map pages take the keys
  // themselves, which a replay cannot play back: a run that opens one keeps
  // its time without its replay.
  if (r.recording && s.options.overlay != OVERLAY_NONE) r.log.overflowed = true;
  if (!r.recording) {
    if (w.stageCleared != 0) clearScreenRecords(g, in);
    return;
  }
  if (playRunning(w)) ++r.clockFrames;
  if (w.stageCleared != 0)
    finishClear(g);
  else if (w.missState != 0 || w.timeUp != 0)
    r.recording = 0;
}

const char* askToWatch(GameState& g, const uint8_t* replay, size_t n, uint64_t stageHash, int32_t how) {
  RunState& r = g.run;
  Session& s = g.session;
  if (n == 0) return "この記録にはリプレイがありません。";
  const int32_t got = decodeReplay(replay, n, r.watch);
  if (got == REPLAY_OTHER_VERSION) return "リプレイの形式がちがうので再生できません。";
  if (got != REPLAY_OK) return "リプレイがこわれているので再生できません。";
  if (r.watch.stageHash != stageHash) return "ステージが変わったので再生できません。";
  r.watchPending = 1;
  r.watchSlots = static_cast<const SaveSlots&>(s);
  r.watchSaveOnClear = s.saveOnClear;
  r.watchSelected = s.selectedStage;
  s.saveOnClear = 0;
  const World& w = g.world;
  if (how == WATCH_FROM_SELECT) {
    r.watchReturnScene = SCENE_BACK_TO_SELECT;
    s.scene = SCENE_START_SELECTED;
  } else if (w.playSource == SOURCE_CUSTOM) {
    r.watchReturnScene = SCENE_RETRY_CUSTOM;
    s.scene = SCENE_RETRY_CUSTOM;
  } else {
    // A story stage is watched as a chosen one, so that its clear moves no
    // story on; afterwards the game goes on as the clear screen's key would.
    r.watchReturnScene = w.playSource == SOURCE_SELECT ? SCENE_BACK_TO_SELECT : SCENE_RELOAD_STORY;
    s.selectedStage = static_cast<int8_t>(r.stage);
    s.scene = SCENE_RETRY_SELECTED;
  }
  return nullptr;
}

void stageSelectRecords(GameState& g, const Input& in) {
  RunState& r = g.run;
  Session& s = g.session;
  if (r.noticeFrames > 0) --r.noticeFrames;
  if (s.guestRun) return;
  Records rec;
  bool writable = false;
  const bool wantWatch = in[ACTION_WATCH] && r.watchKeyLatch == 0;
  r.watchKeyLatch = in[ACTION_WATCH] ? 1 : 0;
  if (r.selectLoadedSlot != s.saveSlot + 1 || wantWatch) {
    readRecords(s.saveSlot, rec, writable);
    for (int k = 0; k < 25; ++k) {
      const RecordEntry* e = findRecord(rec, RECORD_STORY, static_cast<uint8_t>(k), 0);
      r.selectBest[k] = e ? e->bestFrames : 0;
    }
    r.selectLoadedSlot = s.saveSlot + 1;
  }
  if (!wantWatch || s.scene != SCENE_STAGE_SELECT) return;
  const RecordEntry* e = findRecord(rec, RECORD_STORY, static_cast<uint8_t>(s.selectedStage), 0);
  if (e == nullptr) {
    setNotice(r, "このステージの記録はまだありません。");
    return;
  }
  // The stage as it stands now: read into a copy of the world, hashed.
  static std::unique_ptr<World> probe;
  if (!probe) probe = std::make_unique<World>();
  char path[64];
  stageMapPath(s.selectedStage + 1, path, sizeof path);
  setWorkingDirectoryToProgramFolder();
  uint64_t hash = 0;
  if (stageReadFile(*probe, path, STAGE_LAYOUT_MAP) == STAGE_READ_OK) hash = stageHashOf(*probe);
  const char* why = askToWatch(g, e->replay.data(), e->replay.size(), hash, WATCH_FROM_SELECT);
  if (why != nullptr) {
    setNotice(r, why);
    return;
  }
  playSound(assets.sndSelect2, PLAY_BACK);
}

void clearScreenRecords(GameState& g, const Input& in) {
  RunState& r = g.run;
  Session& s = g.session;
  const int wk = in[ACTION_WATCH] ? 1 : 0;
  const bool press = wk && r.watchKeyLatch == 0;
  r.watchKeyLatch = wk;
  // The last story stage's screen leads to the staff roll alone.
  if (!press || s.scene != SCENE_PLAY || r.clearShown == CLEAR_TIME_NONE || !r.keepsRecords ||
      g.world.stageCleared == 2)
    return;
  Records rec;
  bool writable = false;
  readRecords(s.saveSlot, rec, writable);
  const RecordEntry* e = findRecord(rec, r.kind, r.stage, r.stageHash);
  const char* why = e == nullptr ? "この記録は保存されていません。"
                                 : askToWatch(g, e->replay.data(), e->replay.size(), r.stageHash, WATCH_FROM_CLEAR);
  if (why != nullptr) {
    setNotice(r, why);
    return;
  }
  playSound(assets.sndSelect2, PLAY_BACK);
}

namespace {

// The key names of the route files, with the game's scan codes.
struct RouteKey {
  const char* name;
  int scanCode;
};
constexpr RouteKey ROUTE_KEYS[] = {{"left", KEY_LEFT}, {"right", KEY_RIGHT}, {"up", KEY_UP}, {"down", KEY_DOWN},
                                   {"z", KEY_Z},       {"x", KEY_X},         {"tab", KEY_TAB}, {"t", KEY_T},
                                   {"r", KEY_R},       {"n", KEY_N},         {"s", KEY_S},     {"enter", KEY_ENTER}};

// The actions the key table gives a scan code.
uint32_t actionsOfKey(int scanCode) {
  uint32_t m = 0;
  for (int i = 0; i < ACTION_KEY_COUNT; ++i)
    if (ACTION_KEYS[i].scanCode == scanCode) m |= 1u << ACTION_KEYS[i].action;
  return m;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A story route from the archive, by stage number (1..25); false when none is kept.
bool readRoute(int stage, Replay& r) {
  char path[64];
  std::snprintf(path, sizeof path, "Data\\Demo\\stage%02d.keys", stage);
  uint8_t* data = nullptr;
  int64_t size = 0;
  if (!readWholeFile(path, &data, &size, 1 << 20)) return false;
  const bool ok = replayOfRoute(reinterpret_cast<const char*>(data), static_cast<size_t>(size), r);
  freeWholeFile(data);
  return ok;
}

}  // namespace

bool replayOfRoute(const char* text, size_t n, Replay& r) {
  const uint8_t latches[4] = {};
  replayBegin(r, 0, latches);
  std::vector<std::pair<int32_t, uint32_t>> changes;
  size_t at = 0;
  while (at < n) {
    size_t end = at;
    while (end < n && text[end] != '\n') ++end;
    std::string line(text + at, end - at);
    at = end + 1;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && isBlank(line[i])) ++i;
      size_t j = i;
      while (j < line.size() && !isBlank(line[j])) ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.empty()) continue;
    int64_t frame = 0;
    for (char c : words[0]) {
      if (c < '0' || c > '9' || frame > 10000000) return false;
      frame = frame * 10 + (c - '0');
    }
    if (words.size() < 2 || (!changes.empty() && frame <= changes.back().first)) return false;
    uint32_t mask = 0;
    for (size_t k = 1; k < words.size(); ++k) {
      if (words[k] == "-" && words.size() == 2) continue;
      bool known = false;
      for (const RouteKey& key : ROUTE_KEYS)
        if (words[k] == key.name) mask |= actionsOfKey(key.scanCode), known = true;
      if (!known) return false;
    }
    changes.emplace_back(static_cast<int32_t>(frame), mask);
  }
  // The last change is the key that leaves the clear screen: the demo ends before it.
  if (changes.size() < 2) return false;
  const int32_t frames = changes.back().first;
  changes.pop_back();
  for (int32_t f = 0, c = 0; f < frames; ++f) {
    while (c < static_cast<int32_t>(changes.size()) && changes[static_cast<size_t>(c)].first <= f) ++c;
    replayAppend(r, c > 0 ? changes[static_cast<size_t>(c - 1)].second : 0u);
  }
  return !r.overflowed;
}

void titleRecords(GameState& g, const Input& in) {
  RunState& r = g.run;
  Session& s = g.session;
  if (s.scene != SCENE_TITLE || s.guestRun) {
    r.titleIdleFrames = 0;
    return;
  }
  bool any = false;
  for (int a = 0; a < ACTION_COUNT; ++a) any = any || in.held[a] != 0;
  r.titleIdleFrames = any ? 0 : r.titleIdleFrames + 1;
  if (r.titleIdleFrames < DEMO_IDLE_FRAMES) return;
  r.titleIdleFrames = 0;
  // The routes kept take turns; the story stages without one are skipped.
  int kept[25];
  int count = 0;
  setWorkingDirectoryToProgramFolder();
  for (int n = 1; n <= 25; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "Data\\Demo\\stage%02d.keys", n);
    const int h = fileOpen(path, 1 << 20);
    if (h > 0) {
      fileClose(h);
      kept[count++] = n;
    }
  }
  if (count == 0) return;
  const int stage = kept[r.demoCount++ % count];
  if (!readRoute(stage, r.watch)) return;
  r.watchPending = 1;
  r.demo = 1;
  r.watchSlots = static_cast<const SaveSlots&>(s);
  r.watchSaveOnClear = s.saveOnClear;
  r.watchSelected = s.selectedStage;
  r.watchReturnScene = SCENE_PLAY_TO_TITLE;
  s.saveOnClear = 0;
  s.selectedStage = static_cast<int8_t>(stage - 1);
  s.scene = SCENE_DEMO;
}

void startReplayHeadless(GameState& g, const Replay& r) { setLatches(g.session, r.latches); }

void stepReplayHeadless(GameState& g, const Replay& r, int32_t frame, int32_t& cursor) {
  stepReplayFrame(g, r, frame, cursor);
}
