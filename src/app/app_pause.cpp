// The pause screen's overlays: the options screen, the how-to-play page and
// the stage map, opened on the pause screen with their keys (O, H, M). While
// one shows, the paused stage goes on as under the pause screen but sees no
// keys; the overlay takes them. Closing it goes back to the pause screen.
// And a frame of play as the scenes run it: recorded or watched.
#include "app/app_internal.h"
#include "assets/catalogue.h"
#include "game/game.h"
#include "game/replays.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "view/stage_map.h"

namespace {

bool overlayKeyEdge(const Input& in, int32_t latch, Action a, int bit) {
  return in[a] && (latch & bit) == 0;
}

int32_t overlayKeys(const Input& in) {
  return (in[ACTION_OPTIONS] ? 1 : 0) | (in[ACTION_HELP] ? 2 : 0) | (in[ACTION_MAP] ? 4 : 0);
}

// The paused stage's frame with no keys, leaving the shared latches as the
// overlay's keys left them.
void stepPausedWithoutKeys(GameState& g) {
  Session& s = g.session;
  const int32_t jump = s.jumpLatch, camera = s.cameraLatch, pause = s.pauseLatch, quit = s.quitLatch;
  Input none{};
  stepPlay(g, none);
  s.jumpLatch = jump;
  s.cameraLatch = camera;
  s.pauseLatch = pause;
  s.quitLatch = quit;
}

}  // namespace

void stepPlayWithOverlays(GameState& g, const Input& in) {
  World& w = g.world;
  Session& s = g.session;
  OptionsState& o = s.options;
  const int32_t keys = overlayKeys(in);
  if (w.paused != 1 || s.scene != SCENE_PLAY) {
    o.overlay = OVERLAY_NONE;
    o.overlayLatch = keys;
    stepPlay(g, in);
    return;
  }
  if (o.overlay == OVERLAY_NONE) {
    if (overlayKeyEdge(in, o.overlayLatch, ACTION_OPTIONS, 1)) {
      o.overlay = OVERLAY_OPTIONS;
      openOptions(s, in);
    } else if (overlayKeyEdge(in, o.overlayLatch, ACTION_HELP, 2)) {
      o.overlay = OVERLAY_HOW_TO_PLAY;
      o.backLatch = in[ACTION_BACK];
    } else if (overlayKeyEdge(in, o.overlayLatch, ACTION_MAP, 4)) {
      o.overlay = OVERLAY_MAP;
      o.backLatch = in[ACTION_BACK];
    }
    if (o.overlay == OVERLAY_NONE) {
      o.overlayLatch = keys;
      stepPlay(g, in);
      return;
    }
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    // The keys that opened it and the pause screen's own keys must not act
    // on the overlay in its first frame.
    s.pauseLatch = in[ACTION_CONFIRM] || in[ACTION_PAUSE];
    o.overlayLatch = keys;
  }
  stepPausedWithoutKeys(g);
  int32_t done = 0;
  if (o.overlay == OVERLAY_OPTIONS) {
    done = stepOptions(s, in);
  } else if (o.overlay == OVERLAY_HOW_TO_PLAY) {
    // How to play closes on its key again too, as the map does.
    done = stepHowToPlay(s, in);
    if (!done && overlayKeyEdge(in, o.overlayLatch, ACTION_HELP, 2)) {
      done = 1;
      requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    }
  } else {
    // The map closes on its key again, or on the back key or the pause key.
    const int back = in[ACTION_BACK] || in[ACTION_PAUSE] ? 1 : 0;
    done = overlayKeyEdge(in, o.overlayLatch, ACTION_MAP, 4) || (back && o.backLatch == 0);
    o.backLatch = back;
    if (done) requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
  }
  o.overlayLatch = keys;
  if (!done) return;
  o.overlay = OVERLAY_NONE;
  // Keys still held from the overlay do not act on the pause screen.
  s.pauseLatch = in[ACTION_PAUSE] || in[ACTION_CONFIRM] ? 1 : 0;
  s.quitLatch = in[ACTION_TITLE] ? 1 : 0;
}

void drawPauseOverlay(const GameState& g) {
  const OptionsState& o = g.session.options;
  if (g.picture.play.pauseShown != 1 || o.overlay == OVERLAY_NONE) return;
  if (o.overlay == OVERLAY_MAP) {
    drawStageMap(g.world);
    return;
  }
  setDrawBlendMode(BLEND_ALPHA, 160);
  drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(0, 0, 0), 1);
  setDrawBlendMode(BLEND_NONE, 0);
  if (o.overlay == OVERLAY_OPTIONS)
    drawOptions(g.session);
  else
    drawHowToPlay(g.session);
}

void playFrame(GameState& g, const Input& in) {
  if (g.run.watching) {
    watchFrame(g, in);
    return;
  }
  runFrameBefore(g, in);
  stepPlayWithOverlays(g, in);
  runFrameAfter(g, in);
}
