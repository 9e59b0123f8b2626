// The frame loop's dispatch chain with its transitions, the three kinds of
// frame (front end, play, staff roll), frame sampling, the pacing wait and the
// frame-rate readout.
#include "app/app.h"
#include "app/app_internal.h"
#include "assets/catalogue.h"
#include "game/game.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/mesh.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "view/view.h"

int32_t frameCount = 0;
int32_t frameBaseTime = 0;
float fpsValue = 0.0f;
int32_t fpsVisible = 0;

namespace {

void clearPlayStatus() {
  started = 0;
  missState = 0;
  stageCleared = 0;
  timeUp = 0;
  introFrames = 0;
  titleAlpha = 0;
  cakesEaten = 0;
}

void frontEndFrame() {
  clearDrawScreen();
  runFrontEnd(0);
  runFrontEnd(1);
  if (fpsVisible == 1) drawFpsReadout();
  screenFlip();
  // The front end takes no samples, so this wait is normally not positive.
  pacingWait();
}

void playFrame() {
  clearDrawScreen();
  sampleFrame();
  playFrameBody();
  screenFlip();
  pacingWait();
}

void creditsFrame() {
  clearDrawScreen();
  sampleFrame();
  runCredits();
  screenFlip();
  pacingWait();
}

void playMusic(int32_t bgm) { playSound(bgm, PLAY_LOOP); }

}  // namespace

void drawFpsReadout() {
  drawFormatString(720, 584, getColor(255, 255, 255), FONT_DEFAULT, "%.2fFPS", static_cast<double>(fpsValue));
}

void sampleFrame() {
  if (frameCount == 0) frameBaseTime = getNowCount();
  if (frameCount == 60) {
    int32_t now = getNowCount();
    fpsValue = 1000.0f / (static_cast<float>(now - frameBaseTime) / 60.0f);
    frameBaseTime = now;
    frameCount = 0;
  }
  ++frameCount;
}

void pacingWait() {
  int32_t wait = (frameCount * 1000) / 60 - (getNowCount() - frameBaseTime);
  if (wait >= 1) sleepMs(wait);
}

void playFrameBody() {
  // The sky is the view of the frame before, around where the player stood
  // then. It lies behind everything else, so it is drawn after the opaque
  // world, where nothing nearer was drawn (a software rasteriser then shades
  // each of those pixels once), and before the glass that blends with it.
  const KitView skyView = getView();
  const float skyX = player.posX, skyY = player.posY, skyZ = player.posZ;
  updatePlayer();
  placePlayerModel();
  updateCamera();
  collidePlayerWithBlocks();
  if (started == 1 && missState == 0 && stageCleared == 0 && timeUp == 0 && paused == 0) updateRules();
  drawWorldObjects();
  drawOpaqueBlockMeshes();
  const KitView worldView = getView();
  setView(skyView);
  setModelPosition(mdlBack, skyX, skyY, skyZ);
  drawModel(mdlBack);
  setView(worldView);
  drawGlassMesh();
  drawHud();
  if (fpsVisible == 1) drawFpsReadout();
}

// Each test sees `scene` as the tests before it left it, so a scene set by an
// earlier step runs in the same iteration.
void runDispatchChain() {
  if (scene == SCENE_TITLE || scene == SCENE_SLOT_SELECT || scene == SCENE_MAIN_MENU ||
      scene == SCENE_STORY_MENU || scene == SCENE_RESTART_CONFIRM || scene == SCENE_SELECT_LOCKED)
    frontEndFrame();

  if (scene == SCENE_NAME_ENTRY) runFrontEnd(0);

  if (scene == SCENE_TO_STAGE_SELECT) {
    fade(FADE_OUT);
    if (scene == SCENE_TO_STAGE_SELECT) scene = SCENE_STAGE_SELECT;
    fade(FADE_IN);
  }

  if (scene == SCENE_START_STORY) {
    fade(FADE_OUT);
    stopSound(bgmTitle);
    clearPlayStatus();
    stageLoad(slotProgress[saveSlot], LOAD_STORY);
    scatterClouds();
    scene = SCENE_PLAY;
    fade(FADE_IN);
    playMusic(bgmGamemain);
  }

  if (scene == SCENE_OPEN_CUSTOM) {
    fade(FADE_OUT);
    stopSound(bgmTitle);
    clearPlayStatus();
    if (stageLoad(0, LOAD_CUSTOM) == -1) {
      scene = SCENE_MAIN_MENU;
      playMusic(bgmTitle);
    }
    scatterClouds();
    if (scene == SCENE_OPEN_CUSTOM) scene = SCENE_PLAY;
    fade(FADE_IN);
    if (scene == SCENE_PLAY) playMusic(bgmGamemain);
  }

  if (scene == SCENE_OPEN_NEXT_CUSTOM) {
    fade(FADE_OUT);
    stopSound(bgmTitle);
    stopSound(bgmGamemain);
    clearPlayStatus();
    // A guest who chose no slot goes back to the title, not to a slot's menu.
    bool guestBack = false;
    if (stageLoad(0, LOAD_CUSTOM) == -1) {
      guestBack = stageFileRunActive();
      scene = guestBack ? SCENE_TITLE : SCENE_MAIN_MENU;
    }
    scatterClouds();
    if (scene == SCENE_OPEN_NEXT_CUSTOM) scene = SCENE_PLAY;
    fade(FADE_IN);
    if (scene == SCENE_PLAY) playMusic(bgmGamemain);
    if (scene == SCENE_MAIN_MENU || guestBack) playMusic(bgmTitle);
  }

  if (scene == SCENE_RETRY_CUSTOM) {
    fade(FADE_OUT);
    clearPlayStatus();
    stageLoad(0, LOAD_RETRY);
    scatterClouds();
    scene = SCENE_PLAY;
    fade(FADE_IN);
    playMusic(bgmGamemain);
  }

  if (scene == SCENE_STAGE_SELECT) frontEndFrame();

  if (scene == SCENE_START_SELECTED) {
    fade(FADE_OUT);
    stopSound(bgmTitle);
    clearPlayStatus();
    stageLoad(-1, LOAD_SELECTED);
    scatterClouds();
    if (scene == SCENE_START_SELECTED) scene = SCENE_PLAY;
    fade(FADE_IN);
    playMusic(bgmGamemain);
  }

  if (scene == SCENE_SELECT_TO_TITLE) {
    fade(FADE_OUT);
    stopSound(bgmTitle);
    scene = SCENE_TITLE;
    fade(FADE_IN);
    playMusic(bgmTitle);
  }

  if (scene == SCENE_PLAY) playFrame();

  if (scene == SCENE_PLAY_TO_TITLE) {
    fade(FADE_OUT);
    stopSound(bgmGamemain);
    scene = SCENE_TITLE;
    fade(FADE_IN);
    playMusic(bgmTitle);
  }

  // A retry keeps the clouds of the stage just played; the loader clears the
  // play status itself.
  if (scene == SCENE_RELOAD_STORY) {
    fade(FADE_OUT);
    stageLoad(slotProgress[saveSlot], LOAD_STORY);
    scene = SCENE_PLAY;
    fade(FADE_IN);
    playMusic(bgmGamemain);
  }

  if (scene == SCENE_START_CREDITS) {
    fade(FADE_OUT);
    creditScroll = 600.0f;
    creditVolume = 200;
    scene = SCENE_CREDITS;
    fade(FADE_IN);
    setSoundVolume(bgmStaffcredit, 200);
    playMusic(bgmStaffcredit);
  }

  if (scene == SCENE_RETRY_SELECTED) {
    fade(FADE_OUT);
    stageLoad(-1, LOAD_SELECTED);
    scene = SCENE_PLAY;
    fade(FADE_IN);
    playMusic(bgmGamemain);
  }

  if (scene == SCENE_BACK_TO_SELECT) {
    fade(FADE_OUT);
    scene = SCENE_STAGE_SELECT;
    fade(FADE_IN);
    playMusic(bgmTitle);
  }

  if (scene == SCENE_CREDITS) creditsFrame();

  // The roll ends on black, so the title is reached by a fade-in alone.
  if (scene == SCENE_CREDITS_DONE) {
    fade(FADE_IN);
    scene = SCENE_TITLE;
    playMusic(bgmTitle);
  }
}

void resetAppState() {
  resetStageFileRun();
  frameCount = 0;
  frameBaseTime = 0;
  fpsValue = 0.0f;
  fpsVisible = 0;
  loadTotal = 0;
  loadProgress = 0.0f;
}
