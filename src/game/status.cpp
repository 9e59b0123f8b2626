// The play status step, last in every frame of play: the stage clock and
// time-up, the pause screen's keys, the stage intro's timeline (which drives
// the camera) with the stage name's slide and fade, the fall after a drop out
// of the stage, and the result screens' keys. Scene changes are requests
// through the scene number; the frame loop carries them out. What the frame
// shows of all this is noted in the play picture for the draw.
#include "assets/catalogue.h"
#include "game/game.h"
#include "platform/kit.h"

namespace {

constexpr int LAST_STORY_STAGE = 25;
constexpr float INTRO_APPROACH = 2.5f;
constexpr float INTRO_TURN = 0.031415928f;
constexpr float FALL_FLOOR = -8000.0f;

void stopPlayMusic(Session& s) { requestStop(s.requests, assets.bgmGamemain); }

// The fade that follows a result key runs this step again; only the frame
// that made the request may sound.
void resultKeySound(Session& s) {
  if (s.scene == SCENE_PLAY) requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
}

// An action acts on its edge: held now while its latch still holds "released".
bool edge(const Input& in, Action a, int32_t& latch) {
  const int held = in[a] ? 1 : 0;
  const bool e = held != 0 && latch == 0;
  latch = held;
  return e;
}

void timeUpCheck(World& w, Requests& rq) {
  if (w.timeLeft == 1 && w.timeSubFrames == 59) {
    if (w.timeoutSoundLatch == 0) requestPlay(rq, assets.sndTimeout, PLAY_BACK);
    w.timeoutSoundLatch = 1;
  } else {
    w.timeoutSoundLatch = 0;
  }
  if (w.timeLeft <= 0) w.timeUp = 1;
}

// The scene that plays the stage in play again: a story stage not yet
// cleared is the story's next (its progress has not moved); one just
// cleared is retried as a chosen one, so that its clear moves no story on.
int32_t retryScene(const World& w, Session& s) {
  if (w.playSource == SOURCE_CUSTOM) return SCENE_RETRY_CUSTOM;
  if (w.playSource == SOURCE_STORY && w.stageCleared == CLEAR_NONE) return SCENE_RELOAD_STORY;
  if (w.playSource == SOURCE_STORY) {
    const int32_t cleared = s.slotProgress[s.saveSlot] - 1;
    s.selectedStage = static_cast<int8_t>(cleared < 0 ? 0 : cleared > LAST_STORY_STAGE - 1 ? LAST_STORY_STAGE - 1 : cleared);
  }
  return SCENE_RETRY_SELECTED;
}

// R on the pause screen and the clear screens: an edge on a latch of its
// own, kept every frame of play, so that it never disturbs the latches the
// other result keys share.
bool retryPressed(Session& s, const Input& in) {
  const int held = in[ACTION_RETRY] ? 1 : 0;
  const bool pressed = held != 0 && s.retryLatch == 0;
  s.retryLatch = held;
  return pressed;
}

// The stage's sources that can be played again (not an editor's play-test).
bool canRetry(const World& w) {
  return w.playSource == SOURCE_STORY || w.playSource == SOURCE_CUSTOM || w.playSource == SOURCE_SELECT;
}

void pauseKeys(World& w, Session& s, const Input& in, bool retry) {
  Requests& rq = s.requests;
  requestVolume(rq, assets.bgmGamemain, 50);
  if (edge(in, ACTION_PAUSE, s.pauseLatch)) {
    w.paused = 0;
    requestVolume(rq, assets.bgmGamemain, 200);
    requestPlay(rq, assets.sndSelect2, PLAY_BACK);
  }
  if (edge(in, ACTION_TITLE, s.quitLatch)) {
    w.paused = 0;
    s.scene = SCENE_PLAY_TO_TITLE;
    requestStop(rq, assets.bgmGamemain);
    requestVolume(rq, assets.bgmGamemain, 200);
    requestPlay(rq, assets.sndSelect2, PLAY_BACK);
  } else if (retry && s.scene == SCENE_PLAY && canRetry(w)) {
    // The run is given up, as a miss gives it up.
    w.paused = 0;
    s.scene = retryScene(w, s);
    requestStop(rq, assets.bgmGamemain);
    requestVolume(rq, assets.bgmGamemain, 200);
    requestPlay(rq, assets.sndSelect2, PLAY_BACK);
  }
}

// The name slides in from x 800 to x 0 in 200 frames while the camera flies
// in, stays until play starts, then fades out over 51 frames.
void intro(World& w, PlayPicture& pic) {
  pic.nameSliding = 0;
  pic.nameFadeAlpha = 0;
  if (w.started == 0) {
    pic.nameSliding = 1;
    pic.nameSlideX = (200 - w.introFrames) * 4;
    if (w.introFrames < 200) ++w.introFrames;
    if (w.introCamDist >= 0.0f) w.introCamDist -= INTRO_APPROACH;
    if (w.introCamDist < 0.0f) {
      w.introCamYaw -= INTRO_TURN;
      if (w.introCamYaw < 0.0f) {
        w.started = 1;
        w.titleAlpha = 255;
      }
    }
  }
  if (w.started == 1 && w.titleAlpha > 0) {
    pic.nameFadeAlpha = w.titleAlpha;
    w.titleAlpha -= 5;
    pic.nameFadeX = (200 - w.introFrames) * 4;
  }
}

void titleKey(World& w, Session& s, const Input& in) {
  if (edge(in, ACTION_TITLE, s.quitLatch)) {
    resultKeySound(s);
    w.paused = 0;
    s.scene = SCENE_PLAY_TO_TITLE;
  }
}

void failureKeys(World& w, Session& s, const Input& in, bool fell) {
  stopPlayMusic(s);
  if (fell) {
    // Nothing but this keeps the fallen character moving: it drops at the
    // speed it fell with, spinning, until it rests far below the stage.
    w.player.yaw += 0.075f;
    w.player.posY += w.player.velY;
    if (w.player.posY < FALL_FLOOR) w.player.posY = FALL_FLOOR;
  }
  if (edge(in, ACTION_RETRY, s.pauseLatch)) {
    resultKeySound(s);
    if (w.playSource == SOURCE_STORY)
      s.scene = SCENE_RELOAD_STORY;
    else if (w.playSource == SOURCE_CUSTOM)
      s.scene = SCENE_RETRY_CUSTOM;
    else if (w.playSource == SOURCE_SELECT)
      s.scene = SCENE_RETRY_SELECTED;
  }
  titleKey(w, s, in);
}

void clearedKeys(World& w, Session& s, const Input& in, PlayPicture& pic, bool retry) {
  pic.cleared = RESULT_NONE;
  const int progress = s.slotProgress[s.saveSlot];
  if (w.playSource == SOURCE_STORY && progress <= 24 && w.stageCleared == CLEAR_DONE) {
    pic.cleared = RESULT_NEXT_STAGE;
    stopPlayMusic(s);
    if (edge(in, ACTION_NEXT, s.pauseLatch)) {
      resultKeySound(s);
      s.scene = SCENE_RELOAD_STORY;
    }
    titleKey(w, s, in);
  }

  if (w.playSource == SOURCE_STORY && progress >= LAST_STORY_STAGE) {
    if (w.stageCleared == CLEAR_DONE) {
      stopPlayMusic(s);
      s.slotProgress[s.saveSlot] = LAST_STORY_STAGE;
      request(s.requests, REQUEST_WRITE_SAVE, s.saveSlot, SAVE_WRITE);
      w.stageCleared = CLEAR_ALL_STAGES;
    }
    if (w.stageCleared == CLEAR_ALL_STAGES) {
      pic.cleared = RESULT_ALL_CLEAR;
      if (edge(in, ACTION_SELECT, s.pauseLatch)) {
        resultKeySound(s);
        s.scene = SCENE_START_CREDITS;
      }
    }
  }

  if ((w.playSource == SOURCE_CUSTOM || w.playSource == SOURCE_SELECT) && w.stageCleared == CLEAR_DONE) {
    pic.cleared = RESULT_ANOTHER;
    stopPlayMusic(s);
    if (edge(in, ACTION_SELECT, s.pauseLatch)) {
      resultKeySound(s);
      s.scene = w.playSource == SOURCE_CUSTOM ? SCENE_OPEN_NEXT_CUSTOM : SCENE_BACK_TO_SELECT;
    }
    titleKey(w, s, in);
  }

  // Any clear screen: R plays the stage again, while no other key has
  // chosen where to go this frame.
  if (retry && pic.cleared != RESULT_NONE && s.scene == SCENE_PLAY) {
    resultKeySound(s);
    s.scene = retryScene(w, s);
  }
}

// The clock runs only in play proper: not in the intro, while paused or once
// a result is in.
void runClock(World& w) {
  if (w.started != 1 || w.missState != MISS_NONE || w.stageCleared != CLEAR_NONE || w.timeUp != 0 || w.paused != 0) return;
  w.timeSubFrames = static_cast<uint8_t>(w.timeSubFrames + 1);
  if (w.timeSubFrames >= 60) {
    w.timeLeft = static_cast<int16_t>(w.timeLeft - 1);
    w.timeSubFrames = 0;
  }
}

}  // namespace

void updatePlayStatus(World& w, Session& s, const Input& in, PlayPicture& pic) {
  pic.clockLeft = w.timeLeft;
  pic.clockSubFrames = w.timeSubFrames;
  timeUpCheck(w, s.requests);
  pic.pauseShown = w.paused == 1 ? 1 : 0;
  const bool retry = retryPressed(s, in);
  if (w.paused == 1) pauseKeys(w, s, in, retry);
  intro(w, pic);

  pic.failure = RESULT_NONE;
  if (w.missState == MISS_CAUGHT || w.missState == MISS_FELL) {
    pic.failure = RESULT_GAMEOVER;
    failureKeys(w, s, in, w.missState == MISS_FELL);
  } else if (w.timeUp == 1) {
    pic.failure = RESULT_TIMEOUT;
    failureKeys(w, s, in, false);
  }

  clearedKeys(w, s, in, pic, retry);
  runClock(w);
}
