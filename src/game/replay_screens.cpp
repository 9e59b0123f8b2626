// The records' parts of the screens: watching a best run from the stage
// select or a clear screen, and the title's demo of the story routes.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "assets/catalogue.h"
#include "game/replays.h"
#include "platform/kit.h"
#include "save/records.h"
#include "stage/keyfile.h"
#include "stage/stage.h"

namespace {

constexpr int32_t NOTICE_FRAMES = 150;
// A route longer than this is no route (a replay of it would take days).
constexpr int32_t ROUTE_MAX_FRAMES = 100000000;

void setNotice(RunState& r, const char* text) {
  std::strncpy(r.notice, text, sizeof r.notice - 1);
  r.notice[sizeof r.notice - 1] = 0;
  r.noticeFrames = NOTICE_FRAMES;
}

// The actions the key table gives a scan code.
uint32_t actionsOfKey(int scanCode) {
  uint32_t m = 0;
  for (int i = 0; i < ACTION_KEY_COUNT; ++i)
    if (ACTION_KEYS[i].scanCode == scanCode) m |= 1u << ACTION_KEYS[i].action;
  return m;
}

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

const char* askToWatch(GameState& g, const uint8_t* replay, size_t n, uint64_t stageHash, int32_t how) {
  RunState& r = g.run;
  Session& s = g.session;
  if (n == 0) return "この記録にはリプレイがありません（ページを開いたランか、長すぎるラン）。";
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
  } else {
    // Afterwards the clear screen comes back as it stands now.
    keepClearScreen(g);
    r.watchReturnScene = SCENE_BACK_TO_CLEAR;
    if (w.playSource == SOURCE_CUSTOM) {
      s.scene = SCENE_RETRY_CUSTOM;
    } else {
      // A story stage is watched as a chosen one, so that its clear moves
      // no story on.
      s.selectedStage = static_cast<int8_t>(r.stage);
      s.scene = SCENE_RETRY_SELECTED;
    }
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
  // The stage as it stands now: read into a world of its own, hashed.
  const auto owned = std::make_unique<World>();
  World& probe = *owned;
  char path[64];
  stageMapPath(s.selectedStage + 1, path, sizeof path);
  setWorkingDirectoryToProgramFolder();
  uint64_t hash = 0;
  if (stageReadFile(probe, path, STAGE_LAYOUT_MAP) == STAGE_READ_OK) hash = stageHashOf(probe);
  const char* why = askToWatch(g, e->replay.data(), e->replay.size(), hash, WATCH_FROM_SELECT);
  if (why != nullptr) {
    setNotice(r, why);
    return;
  }
  requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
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
  // This run's own record without a replay: say why it has none.
  const bool thisRun = e != nullptr && e->bestFrames == static_cast<uint32_t>(r.clearFrames) &&
                       r.clearShown == CLEAR_TIME_RECORD && e->replay.empty();
  const char* why = e == nullptr ? "この記録は保存されていません。"
                    : thisRun && r.pageOpened ? "ポーズ中にページを開いたランなので、リプレイはありません。"
                    : thisRun                 ? "長すぎるランなので、リプレイはありません。"
                                              : askToWatch(g, e->replay.data(), e->replay.size(), r.stageHash, WATCH_FROM_CLEAR);
  if (why != nullptr) {
    setNotice(r, why);
    return;
  }
  requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
}

bool replayOfRoute(const char* text, size_t n, Replay& r) {
  const uint8_t latches[4] = {};
  replayBegin(r, 0, latches);
  std::vector<KeyChange> changes;
  int line = 0;
  std::string what;
  if (!parseKeyFile(std::string_view(text, n), changes, line, what)) return false;
  // The last change is the key that leaves the clear screen: the demo ends before it.
  if (changes.size() < 2 || changes.back().frame > ROUTE_MAX_FRAMES) return false;
  const int32_t frames = changes.back().frame;
  changes.pop_back();
  // The runner's keys as the key table maps them to actions.
  uint32_t actionsOf[SIM_KEY_COUNT];
  for (int k = 0; k < SIM_KEY_COUNT; ++k) actionsOf[k] = actionsOfKey(simKeyCodes()[k]);
  for (int32_t f = 0, c = 0; f < frames; ++f) {
    while (c < static_cast<int32_t>(changes.size()) && changes[static_cast<size_t>(c)].frame <= f) ++c;
    uint32_t mask = 0;
    if (c > 0)
      for (int k = 0; k < SIM_KEY_COUNT; ++k)
        if ((changes[static_cast<size_t>(c - 1)].keys >> k) & 1u) mask |= actionsOf[k];
    replayAppend(r, mask);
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
