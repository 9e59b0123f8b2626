// The fade transition: 32 paced frames that redraw the current scene (and run
// the in-play logic for the in-play scenes) under a black veil.
#include <cstdlib>

#include "app/app.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "stage/session.h"

namespace {

// The scenes whose fade frames rerun a front-end frame beneath the veil.
bool isFrontEndScene(int32_t s) {
  switch (s) {
    case SCENE_TITLE: case SCENE_MAIN_MENU: case SCENE_TO_STAGE_SELECT: case SCENE_START_STORY:
    case SCENE_OPEN_CUSTOM: case SCENE_STAGE_SELECT: case SCENE_START_SELECTED:
    case SCENE_SELECT_TO_TITLE: case SCENE_CREDITS_DONE:
      return true;
    default:
      return false;
  }
}

bool isPlayScene(int32_t s) {
  switch (s) {
    case SCENE_OPEN_NEXT_CUSTOM: case SCENE_RETRY_CUSTOM: case SCENE_PLAY: case SCENE_PLAY_TO_TITLE:
    case SCENE_RELOAD_STORY: case SCENE_START_CREDITS: case SCENE_RETRY_SELECTED:
    case SCENE_BACK_TO_SELECT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Blocks until the fade is done. A held Esc or a nonzero processMessage ends it early. Any other
// direction skips the frames and only checks Esc.
void fade(int32_t direction) {
  if (direction == FADE_OUT || direction == FADE_IN) {
    // Out starts at 1 and in at 255, moving 8 each frame, so each fade takes 32 frames.
    const int32_t step = direction == FADE_OUT ? 8 : -8;
    int32_t opacity = direction == FADE_OUT ? 1 : 255;
    while (true) {
      if (keyHeld(KEY_ESCAPE) || processMessage() != 0) break;
      clearDrawScreen();
      sampleFrame();
      if (isFrontEndScene(scene)) runFrontEnd(1);
      else if (isPlayScene(scene)) playFrameBody();
      opacity += step;
      setDrawBlendMode(BLEND_ALPHA, opacity);
      drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(0, 0, 0), 1);
      setDrawBlendMode(BLEND_NONE, 0);
      screenFlip();
      pacingWait();
      // Out: 9 .. 257 (drawn fully black); in: 247 .. -1 (fully clear).
      if (direction == FADE_OUT ? opacity > 256 : opacity < 0) break;
    }
  }
  // Esc still held once the fade is over ends the program here with exit code 0.
  if (keyHeld(KEY_ESCAPE)) {
    kitEnd();
    std::exit(0);
  }
}
