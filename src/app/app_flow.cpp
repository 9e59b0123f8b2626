// The frame step: one frame of 60 a second, whatever the game is doing. The
// start-up's loading screen and the title's first fade-in; then passes
// through the order of scenes (app_scenes.cpp), each place running its
// scene's frame (front end, play, staff roll) or a transition's frames:
// 32 frames of fade-out, the work between (stop music, load a stage,
// scatter the clouds, enter the next scene), 32 frames of fade-in, music.
// The name entry runs a frame at a time inside the front-end frame that
// started it. The step keeps its place in all this in the session's flow, so
// that every call makes exactly one frame, and it draws nothing.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/app_internal.h"
#include "game/replays.h"
#include "assets/catalogue.h"
#include "editor/editor.h"
#include "game/game.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/clouds.h"
#include "stage/stage.h"

namespace {

// A helper's answer when it made no frame yet and the step goes on.
constexpr int32_t GO_ON = -1;

// Where a transition stands.
constexpr int32_t PHASE_FADE_OUT = 0;
constexpr int32_t PHASE_WORK = 1;      // the fade-out is over: the work, then the fade-in's first frame
constexpr int32_t PHASE_FADE_IN = 2;
constexpr int32_t PHASE_AFTER = 3;     // the fade-in is over: the music, then on in the order

void pictureOf(GameState& g, int32_t kind) {
  Picture& p = g.picture;
  p.kind = kind;
  p.readout = 0;
  p.veiled = 0;
}

void playMusic(Requests& rq, int32_t music) {
  switch (music) {
    case MUSIC_TITLE: requestPlay(rq, assets.bgmTitle, PLAY_LOOP); break;
    case MUSIC_PLAY: requestPlay(rq, assets.bgmGamemain, PLAY_LOOP); break;
    case MUSIC_CREDITS:
      requestVolume(rq, assets.bgmStaffcredit, 200);
      requestPlay(rq, assets.bgmStaffcredit, PLAY_LOOP);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- the frames

// One frame under a fade's veil: the scene as it stands, drawn (and, for
// play, stepped) as in its own frames but without reading the menus' keys.
void fadeFrame(GameState& g, const Input& in, int32_t veilStep) {
  FrameFlow& f = g.session.flow;
  switch (underVeil(g.session.scene)) {
    case VEIL_OVER_FRONT_END:
      pictureOf(g, PICTURE_FRONT_END);
      g.picture.screen = stepFrontEndScreen(g.session);
      break;
    case VEIL_OVER_PLAY:
      playFrame(g, in);
      pictureOf(g, PICTURE_PLAY);
      g.picture.play.backToEditor = editorPlayTesting(g) ? 1 : 0;
      g.picture.readout = g.session.fpsVisible == 1;
      break;
    case VEIL_OVER_EDITOR:
      pictureOf(g, PICTURE_EDITOR);
      break;
    default:
      pictureOf(g, PICTURE_BLACK);
      break;
  }
  f.veil += veilStep;
  g.picture.veiled = 1;
  g.picture.veil = f.veil;
}

// The second half of a front-end frame: what drawing does (the letters, the
// locked notice), and the readout.
void finishFrontEndFrame(GameState& g) {
  pictureOf(g, PICTURE_FRONT_END);
  g.picture.screen = stepFrontEndScreen(g.session);
  g.picture.readout = g.session.fpsVisible == 1;
}

int32_t nameEntryFrame(GameState& g, const Input& in) {
  Session& s = g.session;
  if (stepNameEntry(s) == 1) {
    pictureOf(g, PICTURE_NAME_ENTRY);
    return STEP_FRAME;
  }
  // Confirmed: the rest of the front end's input runs in the same frame,
  // and a front-end frame that started the entry is finished and drawn.
  s.flow.stage = FLOW_SCENES;
  stepFrontEnd(s, in, FRONT_END_FROM_MAIN_MENU);
  if (s.flow.nameEntryFrom == 1) {
    finishFrontEndFrame(g);
    return STEP_FRAME;
  }
  return GO_ON;
}

// In the editor and its play-tests Esc leaves (to the menu, or back to
// the editor) rather than ending the program; the Esc that left the editor
// ends nothing until it is let go.
bool quits(GameState& g, const Input& in) {
  if (g.editor.opened && g.editor.escapeLatch) {
    if (!in[ACTION_QUIT]) g.editor.escapeLatch = false;
    return false;
  }
  if (!in[ACTION_QUIT] || g.session.escKeepsRunning) return false;
  const int32_t scene = g.session.scene;
  return !(scene == SCENE_EDITOR || scene == SCENE_OPEN_EDITOR || editorPlayTesting(g));
}

// A frame of the stage editor (opened on the start file when start-up
// was asked to edit one).
int32_t editorFrame(GameState& g, const Input& in) {
  Session& s = g.session;
  if (s.scene == SCENE_OPEN_EDITOR) {
    const bool startFile = s.startInEditor == 1 && s.hasStartStageFile == 1;
    openEditor(g, startFile ? s.startStageFile : nullptr);
    s.startInEditor = 0;
  }
  stepEditor(g, in);
  if (editorQuits(g)) return STEP_QUIT;
  pictureOf(g, PICTURE_EDITOR);
  g.picture.readout = s.fpsVisible == 1;
  return STEP_FRAME;
}

int32_t frontEndFrame(GameState& g, const Input& in) {
  Session& s = g.session;
  const int32_t r = stepFrontEnd(s, in, FRONT_END_FROM_TITLE);
  if (s.scene == SCENE_STAGE_SELECT) stageSelectRecords(g, in);
  titleRecords(g, in);
  if (r == FRONT_END_NAME_ENTRY) {
    s.flow.stage = FLOW_NAME_ENTRY;
    s.flow.nameEntryFrom = 1;
    return nameEntryFrame(g, in);
  }
  finishFrontEndFrame(g);
  return STEP_FRAME;
}

// The work between the fades. STEP_FRAME when it went through, or a failure.
int32_t transitionWork(GameState& g, const Transition& t) {
  World& w = g.world;
  Session& s = g.session;
  endRunForTransition(g);
  if (t.stopTitleMusic) requestStop(s.requests, assets.bgmTitle);
  if (t.stopPlayMusic) requestStop(s.requests, assets.bgmGamemain);
  if (t.clearPlayStatus) {
    w.started = w.missState = w.stageCleared = w.timeUp = 0;
    w.introFrames = w.titleAlpha = w.cakesEaten = 0;
  }
  if (t.load != LOAD_NOTHING) {
    const int32_t r = loadStage(w, s, t.load);
    if (r == STEP_FAILED_STAGE) return r;
    if (r == STAGE_LOADED) beginRun(g);
    if (r == STAGE_CANCELLED) {
      // A guest, who chose no slot, goes back to the title.
      s.scene = s.guestRun ? SCENE_TITLE : SCENE_MAIN_MENU;
      playMusic(s.requests, t.cancelMusic);
    }
  }
  if (t.scatterClouds) scatterClouds(w);
  if (t.startCredits) {
    s.creditScroll = 600.0f;
    s.creditVolume = 200;
  }
  if (!t.enterAfterFade && (!t.enterIfStill || s.scene == t.scene)) s.scene = t.enter;
  return STEP_FRAME;
}

void transitionAfter(GameState& g, const Transition& t) {
  Session& s = g.session;
  if (t.enterAfterFade) s.scene = t.enter;
  for (const Transition::Music& m : t.after)
    if (m.music != MUSIC_NONE && (m.ifScene == 0 || s.scene == m.ifScene)) playMusic(s.requests, m.music);
}

// The transition's next frame, or GO_ON once it is over.
int32_t transitionFrame(GameState& g, const Input& in) {
  FrameFlow& f = g.session.flow;
  const Transition& t = TRANSITIONS[f.transition];
  switch (f.phase) {
    case PHASE_FADE_OUT:
      // Out: 9 .. 257 (the last drawn fully black).
      fadeFrame(g, in, 8);
      if (f.veil > 256) f.phase = PHASE_WORK;
      return STEP_FRAME;
    case PHASE_WORK: {
      const int32_t r = transitionWork(g, t);
      if (r != STEP_FRAME) return r;
      f.phase = PHASE_FADE_IN;
      f.veil = 255;
      return transitionFrame(g, in);
    }
    case PHASE_FADE_IN:
      // In: 247 .. -1 (the last fully clear).
      fadeFrame(g, in, -8);
      if (f.veil < 0) f.phase = PHASE_AFTER;
      return STEP_FRAME;
    default:
      transitionAfter(g, t);
      f.stage = FLOW_SCENES;
      for (int i = 0; i < SCENE_ORDER_COUNT; ++i)
        if (SCENE_ORDER[i].kind == ORDER_TRANSITION && SCENE_ORDER[i].transition == f.transition) f.next = i + 1;
      // Start-up's fade-in leads into the first pass.
      if (f.transition == TRANSITION_START_UP || f.transition == TRANSITION_STAGE_FILE) f.next = 0;
      return GO_ON;
  }
}

int32_t startTransition(GameState& g, const Input& in, int32_t row) {
  FrameFlow& f = g.session.flow;
  f.stage = FLOW_TRANSITION;
  f.transition = row;
  if (TRANSITIONS[row].fadeOut) {
    f.phase = PHASE_FADE_OUT;
    f.veil = 1;
  } else {
    f.phase = PHASE_WORK;
  }
  return transitionFrame(g, in);
}

// The place of the order that serves the scene, from `from` on, or -1.
int placeFor(int32_t scene, int from) {
  for (int i = from; i < SCENE_ORDER_COUNT; ++i)
    for (int k = 0; k < SCENE_ORDER[i].sceneCount; ++k)
      if (SCENE_ORDER[i].scenes[k] == scene) return i;
  return -1;
}

// A guest run ends once the title is reached: the slots as start-up read
// them come back, and clearing saves again.
void endGuestRunAtTitle(Session& s) {
  if (s.guestRun == 0 || s.scene != SCENE_TITLE) return;
  const SaveSlots& k = s.keptSlots;
  s.saveSlot = k.saveSlot;
  std::memcpy(s.slotName, k.slotName, sizeof s.slotName);
  std::memcpy(s.slotProgress, k.slotProgress, sizeof s.slotProgress);
  std::memcpy(s.slotCakes, k.slotCakes, sizeof s.slotCakes);
  s.guestRun = 0;
  s.saveOnClear = 1;
}

// The end of a pass: a guest run reaching the title, the readout's key, and
// the tick the rules read.
void endOfPass(Session& s, const Input& in) {
  endGuestRunAtTitle(s);
  const int f = in[ACTION_READOUT] ? 1 : 0;
  if (f && s.fpsKeyLatch == 0) s.fpsVisible = s.fpsVisible ? 0 : 1;
  s.fpsKeyLatch = f;
  ++s.tickCount;
}

// ---------------------------------------------------------------- start-up

bool anyFailed(const AssetEntry* entries, int count) {
  for (int i = 0; i < count; ++i)
    if (getHandleLoadState(*entries[i].handle) == LOAD_STATE_FAILED) return true;
  return false;
}

// A frame of the loading screen. The first failed group decides the
// message: models, textures, then the effects together with the music.
int32_t loadingFrame(GameState& g) {
  Session& s = g.session;
  const int pending = getAsyncLoadCount();
  const int finished = s.loadTotal - pending;
  // With nothing queued there is nothing to wait for: the bar shows full.
  s.loadProgress = s.loadTotal > 0 ? static_cast<float>(finished) / static_cast<float>(s.loadTotal) : 1.0f;
  if (anyFailed(modelAssets, MODEL_COUNT)) return STEP_FAILED_MODELS;
  if (anyFailed(textureAssets, TEXTURE_COUNT)) return STEP_FAILED_TEXTURES;
  if (anyFailed(effectAssets, EFFECT_COUNT) || anyFailed(musicAssets, MUSIC_COUNT)) return STEP_FAILED_SOUNDS;
  pictureOf(g, PICTURE_LOADING);
  // The count read above decides: a load that ended after the checks is
  // checked in the next frame.
  if (pending == 0) s.flow.stage = FLOW_STARTING;
  return STEP_FRAME;
}

// After the loading screen: the models' scales, the sounds' volumes (asked
// of the loop, as every sound is), the menus' tables, the save slots, the
// latches.
int32_t finishStartUp(Session& s) {
  applyModelScales();
  for (const AssetEntry& a : musicAssets) requestVolume(s.requests, *a.handle, MUSIC_VOLUME);
  request(s.requests, REQUEST_PLAYER_VOLUMES, s.settings.musicVolume, s.settings.effectsVolume);
  seedTitleLetters(s);
  s.scene = SCENE_TITLE;
  s.noticeWait = 0;
  s.fpsVisible = 0;
  // A slot without a file is left empty; a damaged or unreadable one is
  // marked so, and the others stay usable.
  for (int k = 0; k < 3; ++k) saveSlotFile(s, SAVE_READ, k);
  s.jumpLatch = s.cameraLatch = s.pauseLatch = s.quitLatch = 0;
  s.slotUpLatch = s.slotDownLatch = s.fpsKeyLatch = 0;
  return STEP_FRAME;
}

}  // namespace

int32_t stepFrame(GameState& g, const Input& in) {
  Session& s = g.session;
  FrameFlow& f = s.flow;
  clearRequests(s.requests);
  // The loading screen takes no keys.
  if (f.stage == FLOW_LOADING) return loadingFrame(g);
  if (f.stage == FLOW_STARTING) {
    const int32_t r = finishStartUp(s);
    if (r != STEP_FRAME) return r;
    if (in[ACTION_QUIT] && !s.escKeepsRunning) return STEP_QUIT;
    if (s.startInEditor) {
      // As a guest, like a stage file: leaving the editor goes to the title.
      s.keptSlots = static_cast<const SaveSlots&>(s);
      s.guestRun = 1;
      s.saveOnClear = 0;
      s.scene = SCENE_OPEN_EDITOR;
      f.stage = FLOW_SCENES;
      f.next = 0;
      requestPlay(s.requests, assets.bgmTitle, PLAY_LOOP);
      return editorFrame(g, in);
    }
    if (s.hasStartStageFile) {
      s.keptSlots = static_cast<const SaveSlots&>(s);
      s.guestRun = 1;
      s.saveOnClear = 0;
      return startTransition(g, in, TRANSITION_STAGE_FILE);
    }
    return startTransition(g, in, TRANSITION_START_UP);
  }
  // Every other frame begins by looking at the quit key.
  if (quits(g, in)) return STEP_QUIT;
  for (;;) {
    int32_t r = GO_ON;
    if (f.stage == FLOW_NAME_ENTRY) {
      r = nameEntryFrame(g, in);
    } else if (f.stage == FLOW_TRANSITION) {
      r = transitionFrame(g, in);
    } else {
      const int place = placeFor(s.scene, f.next);
      if (place < 0) {
        // The pass is over; the next one starts with the quit key.
        endOfPass(s, in);
        f.next = 0;
        if (quits(g, in)) return STEP_QUIT;
        continue;
      }
      f.next = place + 1;
      const ScenePlace& p = SCENE_ORDER[place];
      switch (p.kind) {
        case ORDER_FRONT_END:
          r = frontEndFrame(g, in);
          break;
        case ORDER_NAME_ENTRY:
          f.stage = FLOW_NAME_ENTRY;
          f.nameEntryFrom = 0;
          r = nameEntryFrame(g, in);
          break;
        case ORDER_EDITOR:
          r = editorFrame(g, in);
          break;
        case ORDER_PLAY:
          playFrame(g, in);
          stepPlayTestExits(g, in);
          pictureOf(g, PICTURE_PLAY);
          g.picture.play.backToEditor = editorPlayTesting(g) ? 1 : 0;
          g.picture.readout = s.fpsVisible == 1;
          r = STEP_FRAME;
          break;
        case ORDER_CREDITS:
          pictureOf(g, PICTURE_CREDITS);
          g.picture.creditY = stepCredits(s, in);
          r = STEP_FRAME;
          break;
        default:
          r = startTransition(g, in, p.transition);
          break;
      }
    }
    if (r != GO_ON) return r;
  }
}
