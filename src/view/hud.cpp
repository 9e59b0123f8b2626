// The 2D layer of a stage in play: counters, clock and icons; the stage name
// sliding in during the intro (and the intro's timeline, which drives the
// camera); the pause screen; the result screens with their keys. It also
// counts the stage clock down and raises the time-up flag. Scene changes are
// only requests through the scene number; the frame loop carries them out.
#include <cstdio>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/world.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

constexpr int ICON_SIZE = 50;
constexpr int ICON_STAGE = 0, ICON_CAKE = 50, ICON_CLOCK = 100, ICON_KEY1 = 150;
constexpr int LAST_STORY_STAGE = 25;
constexpr float INTRO_APPROACH = 2.5f;
constexpr float INTRO_TURN = 0.031415928f;
constexpr float FALL_FLOOR = -8000.0f;

uint32_t white() { return getColor(255, 255, 255); }

void drawCentred(int y, const char* text) {
  const int w = getStringWidth(text, fontLarge);
  drawString(400 - w / 2, y, text, white(), fontLarge);
}

void drawFullScreen(int graph) { drawExtendGraph(0, 0, SCREEN_W, SCREEN_H, graph, 1); }

void stopPlayMusic() {
  if (isSoundPlaying(bgmGamemain)) stopSound(bgmGamemain);
}

// The fade that follows a result key redraws this screen; only the call that
// made the request may sound.
void resultKeySound() {
  if (scene == SCENE_PLAY) playSound(sndSelect2, PLAY_BACK);
}

// A key acts on its edge: held now while its latch still holds "released".
bool keyEdge(int key, int32_t& latch) {
  const int held = keyHeld(key);
  const bool edge = held != 0 && latch == 0;
  latch = held;
  return edge;
}

void drawStageName() {
  char name[sizeof(stageName) / sizeof(stageName[0]) * 3 + 1];
  utf16ToUtf8(stageName, static_cast<int>(sizeof(stageName) / sizeof(stageName[0])), name,
              static_cast<int>(sizeof(name)));
  drawString((200 - introFrames) * 4, 282, name, white(), fontMedium);
}

void drawCounters() {
  char text[32];
  if (playSource == SOURCE_STORY) {
    const int progress = slotProgress[saveSlot];
    const int number = stageCleared == 0 ? progress + 1 : progress;
    if (number >= LAST_STORY_STAGE)
      std::snprintf(text, sizeof(text), "25");
    else
      std::snprintf(text, sizeof(text), "%d", number);
    drawString(70, 10, text, white(), fontLarge);
  } else if (playSource == SOURCE_CUSTOM) {
    drawString(70, 10, "USER", white(), fontLarge);
  } else if (playSource == SOURCE_SELECT) {
    std::snprintf(text, sizeof(text), "%d", selectedStage + 1);
    drawString(70, 10, text, white(), fontLarge);
  }

  std::snprintf(text, sizeof(text), "%d/%d", cakesEaten, cakeTable.count);
  drawString(360, 10, text, white(), fontLarge);

  // In the last ten seconds the clock blinks: white for the first half of
  // each second, red for the second.
  const uint32_t clockColour =
      (timeLeft < 10 && timeSubFrames >= 30) ? getColor(255, 63, 63) : white();
  std::snprintf(text, sizeof(text), "%02d:%02d", timeLeft / 60, timeLeft % 60);
  drawString(650, 10, text, clockColour, fontLarge);
}

void timeUpCheck() {
  if (timeLeft == 1 && timeSubFrames == 59) {
    if (timeoutSoundLatch == 0) playSound(sndTimeout, PLAY_BACK);
    timeoutSoundLatch = 1;
  } else {
    timeoutSoundLatch = 0;
  }
  if (timeLeft <= 0) timeUp = 1;
}

void drawKeysAndIcons() {
  char text[16];
  for (int c = 1; c <= 4; ++c) {
    if (keyColourInStage[c - 1] != 1) continue;
    const int dx = 130 * (c - 1);
    drawRectGraphF(static_cast<float>(10 + dx), 540.0f, ICON_KEY1 + ICON_SIZE * (c - 1), 0,
                   ICON_SIZE, ICON_SIZE, texIcon, 1);
    std::snprintf(text, sizeof(text), "%d", keyCount[c - 1]);
    drawString(70 + dx, 540, text, white(), fontLarge);
  }
  drawRectGraphF(10.0f, 10.0f, ICON_STAGE, 0, ICON_SIZE, ICON_SIZE, texIcon, 1);
  drawRectGraphF(300.0f, 10.0f, ICON_CAKE, 0, ICON_SIZE, ICON_SIZE, texIcon, 1);
  drawRectGraphF(590.0f, 10.0f, ICON_CLOCK, 0, ICON_SIZE, ICON_SIZE, texIcon, 1);
}

void pauseScreen() {
  setSoundVolume(bgmGamemain, 50);
  drawFullScreen(texPause);
  drawCentred(400, "Tabキー : ポーズ解除");
  drawCentred(460, "Tキー : タイトル画面へ戻る");
  if (keyEdge(KEY_TAB, pauseLatch)) {
    paused = 0;
    setSoundVolume(bgmGamemain, 200);
    playSound(sndSelect2, PLAY_BACK);
  }
  if (keyEdge(KEY_T, quitLatch)) {
    paused = 0;
    scene = SCENE_PLAY_TO_TITLE;
    stopSound(bgmGamemain);
    setSoundVolume(bgmGamemain, 200);
    playSound(sndSelect2, PLAY_BACK);
  }
}

void introAndStageName() {
  if (started == 0) {
    drawStageName();
    if (introFrames < 200) ++introFrames;
    if (introCamDist >= 0.0f) introCamDist -= INTRO_APPROACH;
    if (introCamDist < 0.0f) {
      introCamYaw -= INTRO_TURN;
      if (introCamYaw < 0.0f) {
        started = 1;
        titleAlpha = 255;
      }
    }
  }
  if (started == 1 && titleAlpha > 0) {
    setDrawBlendMode(BLEND_ALPHA, titleAlpha);
    titleAlpha -= 5;
    drawStageName();
  }
  setDrawBlendMode(BLEND_NONE, 0);
}

void titleKey() {
  if (keyEdge(KEY_T, quitLatch)) {
    resultKeySound();
    paused = 0;
    scene = SCENE_PLAY_TO_TITLE;
  }
}

void failureScreen(int graph, bool fell) {
  stopPlayMusic();
  drawFullScreen(graph);
  drawCentred(400, "Rキー : リトライ");
  drawCentred(460, "Tキー : タイトル画面へ戻る");
  if (fell) {
    // Nothing but this keeps the fallen character moving: it drops at the
    // speed it fell with, spinning, until it rests far below the stage.
    player.yaw += 0.075f;
    player.posY += player.velY;
    if (player.posY < FALL_FLOOR) player.posY = FALL_FLOOR;
  }
  if (keyEdge(KEY_R, pauseLatch)) {
    resultKeySound();
    if (playSource == SOURCE_STORY)
      scene = SCENE_RELOAD_STORY;
    else if (playSource == SOURCE_CUSTOM)
      scene = SCENE_RETRY_CUSTOM;
    else if (playSource == SOURCE_SELECT)
      scene = SCENE_RETRY_SELECTED;
  }
  titleKey();
}

void clearScreens() {
  const int progress = slotProgress[saveSlot];
  if (playSource == SOURCE_STORY && progress <= 24 && stageCleared == 1) {
    stopPlayMusic();
    drawFullScreen(texStageclear);
    drawCentred(400, "Nキー : 次のステージ");
    drawCentred(460, "Tキー : タイトル画面へ戻る");
    if (keyEdge(KEY_N, pauseLatch)) {
      resultKeySound();
      scene = SCENE_RELOAD_STORY;
    }
    titleKey();
  }

  if (playSource == SOURCE_STORY && progress >= LAST_STORY_STAGE) {
    if (stageCleared == 1) {
      stopPlayMusic();
      slotProgress[saveSlot] = LAST_STORY_STAGE;
      saveSlotFile(SAVE_WRITE, saveSlot);
      stageCleared = 2;
    }
    if (stageCleared == 2) {
      drawFullScreen(texAllstageclear);
      drawCentred(400, "Sキー : スタッフロール");
      if (keyEdge(KEY_S, pauseLatch)) {
        resultKeySound();
        scene = SCENE_START_CREDITS;
      }
    }
  }

  if ((playSource == SOURCE_CUSTOM || playSource == SOURCE_SELECT) && stageCleared == 1) {
    stopPlayMusic();
    drawFullScreen(texStageclear);
    drawCentred(400, "Sキー : ステージを選択");
    drawCentred(460, "Tキー : タイトル画面へ戻る");
    if (keyEdge(KEY_S, pauseLatch)) {
      resultKeySound();
      scene = playSource == SOURCE_CUSTOM ? SCENE_OPEN_NEXT_CUSTOM : SCENE_BACK_TO_SELECT;
    }
    titleKey();
  }
}

// A save that did not reach the disk is shown for as long as the slot's
// last write failed (the next save point tries again): large on the clear
// screens, small in a corner the rest of the time.
void saveFailedNotice() {
  if (saveWriteFailed(saveSlot) == 0) return;
  const uint32_t red = getColor(255, 96, 96);
  if (stageCleared != 0) {
    const char* const text = "セーブできませんでした！";
    drawString(400 - getStringWidth(text, fontMedium) / 2, 340, text, red, fontMedium);
  } else {
    const char* const text = "セーブできていません";
    drawString(790 - getStringWidth(text, fontSmall), 566, text, red, fontSmall);
  }
}

void runClock() {
  if (started != 1 || missState != 0 || stageCleared != 0 || timeUp != 0 || paused != 0) return;
  timeSubFrames = static_cast<uint8_t>(timeSubFrames + 1);
  if (timeSubFrames >= 60) {
    timeLeft = static_cast<int16_t>(timeLeft - 1);
    timeSubFrames = 0;
  }
}

}  // namespace

void drawHud() {
  drawCounters();
  timeUpCheck();
  drawKeysAndIcons();
  if (paused == 1) pauseScreen();
  introAndStageName();

  if (missState == 1)
    failureScreen(texGameover, false);
  else if (missState == 2)
    failureScreen(texGameover, true);
  else if (timeUp == 1)
    failureScreen(texTimeout, false);

  clearScreens();
  saveFailedNotice();
  runClock();
}
