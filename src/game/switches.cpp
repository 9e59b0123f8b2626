// The count switches' part of the rules step: the switches (all share one
// state), the ring that pushes the player off their sides, and the count
// that keeps the count blocks solid.
#include <cmath>

#include "assets/catalogue.h"
#include "game/rules.h"
#include "platform/kit.h"
#include "stage/world.h"

namespace {

bool inPressBox(const PlayerState& p, float sx, float sz, float top) {
  return sx - 180 < p.posX && p.posX < sx + 180 && top - 20 < p.posY &&
         p.posY < top + 20 && sz - 180 < p.posZ && p.posZ < sz + 180;
}

// Pushes a player walking into the switch's side half-way out toward radius
// 160; nearer than 140 to the axis (and at the axis itself) nothing happens.
void ringPush(PlayerState& pl, float sx, float sy, float sz, float top) {
  const float dx = pl.posX - sx;
  const float dz = pl.posZ - sz;
  const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
  const float p = (160 - d) * 0.5f;
  if (0 <= p && p <= 10 && sy < pl.posY && pl.posY < top + 20) {
    pl.speed *= 0.9f;
    pl.posX += dx / d * p;
    pl.posZ += dz / d * p;
  }
}

}  // namespace

void rulesSwitches(World& w, Requests& rq) {
  const SwitchTable& t = w.switchTable;
  for (int n = 0; n < t.count; ++n) {
    const float sx = t.x[n], sy = t.y[n], sz = t.z[n];
    const float top = sy + w.switchTop;
    if (w.switchState == 1) {
      if (w.player.velY < 0 && inPressBox(w.player, sx, sz, top)) {
        w.player.velY = 0.0f;
        w.player.posY = top;
        w.player.airborne = 0;
        w.switchState = 2;
        requestPlay(rq, assets.sndSwitch, PLAY_BACK);
      }
      ringPush(w.player, sx, sy, sz, top);
    }
    if (w.switchState == 2) {
      if (w.player.velY < 0 && inPressBox(w.player, sx, sz, top)) {
        w.player.velY = 0.0f;
        w.player.airborne = 0;
        w.player.posY = top;
      }
      ringPush(w.player, sx, sy, sz, top);
    }
  }

  if (w.switchState == 2) {
    w.switchSquash -= 0.05f;
    w.switchTop -= 2.5f;
    if (static_cast<double>(w.switchSquash) < 0.2) w.switchSquash = 0.2f;
    if (w.switchTop < 80) w.switchTop = 80.0f;
    w.switchTimer -= 1;
    if (w.switchTimer % 60 == 0) requestPlay(rq, assets.sndSwitchcount, PLAY_BACK);
    if (w.switchTimer <= 0) w.switchState = 1;
  }
  if (w.switchState == 1) {
    w.switchSquash += 0.05f;
    w.switchTop += 2.5f;
    if (w.switchSquash > 1.0f) w.switchSquash = 1.0f;
    if (static_cast<double>(w.switchTop) > 200.0) w.switchTop = 200.0f;
  }
}
