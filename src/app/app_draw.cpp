// The draw: the picture the last frame step left, on a cleared screen, with
// the frame-rate readout and a fade's veil over it. It reads the state and
// changes none of it.
#include "app/app.h"
#include "app/app_internal.h"
#include "assets/catalogue.h"
#include "editor/editor.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "view/view.h"

namespace {

void drawLoadingScreen(const Session& s) {
  const char* const text = "読み込み中...";
  drawString(400 - getStringWidth(text, assets.fontMedium) / 2, 520, text, getColor(255, 255, 255),
             assets.fontMedium, getColor(0, 0, 0));
  drawBox(0, 568, static_cast<int>(s.loadProgress * 800), 600, getColor(0, 255, 192), 1);
}

// "%.2fFPS" at the bottom right, in the kit's default font.
void drawFpsReadout(float fpsValue) {
  drawFormatString(720, 584, getColor(255, 255, 255), FONT_DEFAULT, "%.2fFPS", static_cast<double>(fpsValue));
}

}  // namespace

void drawFrame(const GameState& g, float fpsValue) {
  const Picture& p = g.picture;
  clearDrawScreen();
  switch (p.kind) {
    case PICTURE_LOADING: drawLoadingScreen(g.session); break;
    case PICTURE_FRONT_END:
      drawFrontEnd(g.session, p.screen);
      if (p.screen == SCENE_STAGE_SELECT) drawStageSelectRecords(g);
      break;
    case PICTURE_NAME_ENTRY: drawNameEntry(g.session); break;
    case PICTURE_PLAY:
      drawPlay(g);
      drawPauseOverlay(g);
      break;
    case PICTURE_CREDITS: drawCredits(p.creditY); break;
    case PICTURE_EDITOR: drawEditor(g); break;
    default: break;
  }
  if (p.readout) drawFpsReadout(fpsValue);
  if (p.veiled) {
    setDrawBlendMode(BLEND_ALPHA, p.veil);
    drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(0, 0, 0), 1);
    setDrawBlendMode(BLEND_NONE, 0);
  }
}
