// updateRules: the order of the sections, the cakes and the clocks, and the
// helpers the sections share.
#include "game/rules.h"

#include <cmath>
#include <cstdint>

#include "assets/catalogue.h"
#include "game/game.h"
#include "game/near_cells.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/world.h"

int32_t saveOnClear = 1;

void resetGameState() { saveOnClear = 1; }

float distance3(float dx, float dy, float dz) {
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
}

void updateRules() {
  rulesCakes();
  rulesEnemies();
  rulesSwitches();
  rulesMoveblocks();
  rulesDriftingEnemies();
  rulesKeyblocks();
  rulesKeys();
  rulesClocks();
}

void rulesCakes() {
  CakeTable& t = cakeTable;
  for (int n = 0; n < t.count; ++n) {
    if (t.active[n] != 1) continue;
    t.spin[n] += 0.03f;
    const double x = t.x[n], y = t.y[n], z = t.z[n];
    const double px = player.posX, py = player.posY, pz = player.posZ;
    if (!(x - 150.0 < px && px < x + 150.0 && y - 100.0 < py && py < y + 100.0 && z - 150.0 < pz &&
          pz < z + 150.0))
      continue;
    t.active[n] = 0;
    playSound(sndEat, PLAY_BACK);
    // A count at the top of its range stays there rather than wrapping.
    if (slotCakes[saveSlot] < INT32_MAX) slotCakes[saveSlot] += 1;
    cakesEaten += 1;
    if (cakesEaten >= t.count) {
      stageCleared = 1;
      playSound(sndStageclear, PLAY_BACK);
      if (playSource == SOURCE_STORY && slotProgress[saveSlot] <= 24) slotProgress[saveSlot] += 1;
      if (saveOnClear) saveSlotFile(SAVE_WRITE, saveSlot);
      return;
    }
  }
}

void rulesClocks() {
  ClockTable& t = clockTable;
  for (int n = 0; n < t.count; ++n) {
    if (t.active[n] != 1) continue;
    t.spin[n] += 0.05f;
    const float x = t.x[n], y = t.y[n], z = t.z[n];
    if (!(x - 140 < player.posX && player.posX < x + 140 && y - 140 < player.posY &&
          player.posY < y + 140 && z - 140 < player.posZ && player.posZ < z + 140))
      continue;
    // Saturating: a wrap of the 16-bit count would end the stage on the pickup.
    const int sum = timeLeft + 5;
    timeLeft = static_cast<int16_t>(sum > 32767 ? 32767 : sum);
    t.active[n] = 0;
    playSound(sndEat, PLAY_BACK);
  }
}

void bounceOffObstacles(float& x, float& y, float& z, float& vx, float& vy, float& vz) {
  nearcells::visitNear(&x, &y, &z, 200.0f, 200.0f, 200.0f, [&](int i, int j, int k) {
    if (!isObstacleCode(cellGrid[cellIndex(i, j, k)])) return;
    if (!(-200 - 200 * i < x && x < 200 - 200 * i && 200 * j - 200 < y && y < 200 * j + 200 &&
          200 * k - 200 < z && z < 200 * k + 200))
      return;
    if (vx > 0.0f) x = static_cast<float>(-200 - 200 * i);
    if (vx < 0.0f) x = static_cast<float>(200 - 200 * i);
    if (vy > 0.0f) y = static_cast<float>(200 * j - 200);
    if (vy < 0.0f) y = static_cast<float>(200 * j + 200);
    if (vz > 0.0f) z = static_cast<float>(200 * k - 200);
    if (vz < 0.0f) z = static_cast<float>(200 * k + 200);
    vx = -vx;
    vy = -vy;
    vz = -vz;
  });
}

void turnAtStageBounds(float x, float y, float z, float& vx, float& vy, float& vz) {
  if (x < -200 * sizeX) vx = -vx;
  if (static_cast<double>(x) > -200.0) vx = -vx;
  if (z < 200) vz = -vz;
  if (z > 200 * sizeZ) vz = -vz;
  if (y < 200) vy = -vy;
  if (y > 200 * sizeY) vy = -vy;
}
