// The rules for the count switches (all share one state), their
// ring, and the count that keeps the count blocks solid.
#include <cmath>

#include "assets/catalogue.h"
#include "game/rules.h"
#include "platform/kit.h"
#include "stage/world.h"

namespace {

bool inPressBox(float sx, float sz, float top) {
  return sx - 180 < player.posX && player.posX < sx + 180 && top - 20 < player.posY &&
         player.posY < top + 20 && sz - 180 < player.posZ && player.posZ < sz + 180;
}

// Pushes a player walking into the switch's side half-way out toward radius
// 160; nearer than 140 to the axis (and at the axis itself) nothing happens.
void ringPush(float sx, float sy, float sz, float top) {
  const float dx = player.posX - sx;
  const float dz = player.posZ - sz;
  const float d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
  const float p = (160 - d) * 0.5f;
  if (0 <= p && p <= 10 && sy < player.posY && player.posY < top + 20) {
    player.speed *= 0.9f;
    player.posX += dx / d * p;
    player.posZ += dz / d * p;
  }
}

}  // namespace

void rulesSwitches() {
  const SwitchTable& t = switchTable;
  for (int n = 0; n < t.count; ++n) {
    const float sx = t.x[n], sy = t.y[n], sz = t.z[n];
    const float top = sy + switchTop;
    if (switchState == 1) {
      if (player.velY < 0 && inPressBox(sx, sz, top)) {
        player.velY = 0.0f;
        player.posY = top;
        player.airborne = 0;
        switchState = 2;
        playSound(sndSwitch, PLAY_BACK);
      }
      ringPush(sx, sy, sz, top);
    }
    if (switchState == 2) {
      if (player.velY < 0 && inPressBox(sx, sz, top)) {
        player.velY = 0.0f;
        player.airborne = 0;
        player.posY = top;
      }
      ringPush(sx, sy, sz, top);
    }
  }

  if (switchState == 2) {
    switchSquash -= 0.05f;
    switchTop -= 2.5f;
    if (static_cast<double>(switchSquash) < 0.2) switchSquash = 0.2f;
    if (switchTop < 80) switchTop = 80.0f;
    switchTimer -= 1;
    if (switchTimer % 60 == 0) playSound(sndSwitchcount, PLAY_BACK);
    if (switchTimer <= 0) switchState = 1;
  }
  if (switchState == 1) {
    switchSquash += 0.05f;
    switchTop += 2.5f;
    if (switchSquash > 1.0f) switchSquash = 1.0f;
    if (static_cast<double>(switchTop) > 200.0) switchTop = 200.0f;
  }
}
