// The start of a headless run; see play_start.h.
#include "play_start.h"

#include <cstdio>

#include "game/game.h"
#include "stage/keyfile.h"
#include "platform/kit_testing.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "stage/clouds.h"

bool startSimStage(GameState& g, const char* path, int32_t layout) {
  World& w = g.world;
  Session& s = g.session;
  // Zeroed so that clearing the stage writes no save file during a headless run.
  s.saveOnClear = 0;
  w.playSource = SOURCE_CUSTOM;
  w.paused = 0;
  w.started = w.missState = w.stageCleared = w.timeUp = 0;
  w.introFrames = w.titleAlpha = w.cakesEaten = 0;
  w.timeSubFrames = 0;
  // On a refused file this returns before building, so the scene and tickCount stay as they were
  // and the caller must not step play.
  if (stageReadFile(w, path, layout) != STAGE_READ_OK) return false;
  buildWorld(w);
  scatterClouds(w);
  // The scene and tick are set only after a successful load; a zero tick lets a key file replay
  // the same run.
  s.scene = SCENE_PLAY;
  s.tickCount = 0;
  return true;
}

void holdSimKeys(uint32_t keys) {
  // Every simulated key is set or released each call, so a key left out of `keys` is let go: keys
  // = 0b101 holds keys 0 and 2 and releases key 1 and the rest.
  for (int k = 0; k < SIM_KEY_COUNT; ++k) kitTestSetKey(simKeyCodes()[k], (keys >> k) & 1u);
}

bool readTextFile(const std::string& path, std::string& text, std::string* why, size_t cap) {
  const UserFileResult r = readUserFile(path, cap, text);
  if (!r.ok() && why) *why = userFileMessage(path, r, cap);
  return r.ok();
}
