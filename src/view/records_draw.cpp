// What the records add to a frame: the ghost of the best run, the clear
// time with the best one or "NEW RECORD" on a clear screen, the label of a
// best run being watched, and the best time on the stage select. A text
// filled in here is translated before it is filled in (the kit can only
// translate a text it is given whole).
#include <cstdio>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "platform/kit.h"
#include "view/view.h"

namespace {

constexpr int GHOST_OPACITY = 110;

void centred(int y, const char* text, int font, uint32_t colour) {
  drawString(400 - getStringWidth(text, font) / 2, y, text, colour, font);
}

}  // namespace

void drawGhost(const GameState& g) {
  const RunState& r = g.run;
  const GhostTrack& t = r.ghost;
  if (!r.ghostOn || r.watching || t.frames <= 0 || g.world.started != 1 || r.clockFrames <= 0) return;
  const int32_t n = r.clockFrames - 1 < t.frames ? r.clockFrames - 1 : t.frames - 1;
  const int model = assets.mdlTobble;
  setModelPosition(model, t.x[n], t.y[n], t.z[n]);
  // Placed as the player model is, turned half round.
  setModelRotation(model, 0.0f, t.yaw[n] + PI_F, 0.0f);
  setWriteZBuffer3D(0);
  setDrawBlendMode(BLEND_ALPHA, GHOST_OPACITY);
  for (int f = 0; f < 3; ++f) drawModelFrame(model, f);
  setDrawBlendMode(BLEND_NONE, 0);
  setWriteZBuffer3D(1);
}

void drawRunOverlay(const GameState& g) {
  const RunState& r = g.run;
  const PlayPicture& pic = g.picture.play;
  char text[96];
  if (r.watching) {
    std::snprintf(text, sizeof text, "%s%s", r.demo ? "DEMO" : tr("リプレイ"), r.watchFast ? " ▶▶" : "");
    centred(66, text, assets.fontMedium, getColor(255, 230, 120));
  }
  if (pic.cleared != RESULT_NONE && r.clearShown != CLEAR_TIME_NONE) {
    char time[32];
    formatClearTime(r.clearFrames, time, sizeof time);
    // The text is translated before the time goes in: the catalogue knows "タイム %s".
    std::snprintf(text, sizeof text, tr("タイム %s"), time);
    centred(66, text, assets.fontMedium, getColor(255, 255, 255));
    if (r.clearShown == CLEAR_TIME_RECORD) {
      centred(104, "NEW RECORD!", assets.fontMedium, getColor(255, 230, 60));
    } else if (r.clearBest > 0) {
      formatClearTime(static_cast<int32_t>(r.clearBest), time, sizeof time);
      std::snprintf(text, sizeof text, tr("ベスト %s"), time);
      centred(104, text, assets.fontMedium, getColor(200, 230, 255));
    }
    if (r.keepsRecords && pic.cleared != RESULT_ALL_CLEAR) {
      // In the bottom corner, below the clear screen's last key line (R).
      const char* const hint = "Wキー : ベストランを見る";
      drawString(790 - getStringWidth(hint, assets.fontSmall), 574, hint, getColor(255, 255, 255),
                 assets.fontSmall);
    }
    if (r.recordNotSaved) centred(330, "記録を保存できませんでした", assets.fontSmall, getColor(255, 96, 96));
  }
  if (r.noticeFrames > 0) centred(330, r.notice, assets.fontSmall, getColor(255, 200, 80));
}

void drawStageSelectRecords(const GameState& g) {
  const RunState& r = g.run;
  const Session& s = g.session;
  if (s.guestRun || r.selectLoadedSlot != s.saveSlot + 1) return;
  const uint32_t best = r.selectBest[s.selectedStage >= 0 && s.selectedStage < 25 ? s.selectedStage : 0];
  if (best > 0) {
    char time[32], text[96];
    formatClearTime(static_cast<int32_t>(best), time, sizeof time);
    std::snprintf(text, sizeof text, tr("ベスト %s  (Wキー : ベストランを見る)"), time);
    centred(505, text, assets.fontSmall, getColor(200, 230, 255));
  }
  if (r.noticeFrames > 0) centred(52, r.notice, assets.fontSmall, getColor(255, 200, 80));
}
