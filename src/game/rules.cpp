// updateRules: the order of the sections, the cakes and the clocks, and the
// helpers the sections share.
#include "game/rules.h"

#include <cmath>
#include <cstdint>

#include "assets/catalogue.h"
#include "game/game.h"
#include "game/near_cells.h"
#include "platform/kit.h"
#include "stage/world.h"

// Squares and sums in float, takes the root in double, then narrows back to float; for example (3,
// 4, 0) gives 5.
float distance3(float dx, float dy, float dz) {
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
}

// Runs every section once per call in this fixed order, each adding its sounds to the session's
// one request queue; only the drifting enemies are given the tick count.
void updateRules(World& w, Session& s) {
  Requests& rq = s.requests;
  rulesCakes(w, s);
  rulesEnemies(w, rq);
  rulesSwitches(w, rq);
  rulesMoveblocks(w);
  rulesDriftingEnemies(w, s.tickCount, rq);
  rulesKeyblocks(w, rq);
  rulesKeys(w, rq);
  rulesClocks(w, rq);
}

void rulesCakes(World& w, Session& s) {
  CakeTable& t = w.cakeTable;
  for (int n = 0; n < t.count; ++n) {
    if (t.active[n] != 1) continue;
    t.spin[n] += 0.03f;
    const double x = t.x[n], y = t.y[n], z = t.z[n];
    const double px = w.player.posX, py = w.player.posY, pz = w.player.posZ;
    // The player eats a cake inside an open box 150 either way on x and z and 100 on y, compared
    // in double; a player exactly 150 away on x does not eat.
    if (!(x - 150.0 < px && px < x + 150.0 && y - 100.0 < py && py < y + 100.0 && z - 150.0 < pz &&
          pz < z + 150.0))
      continue;
    t.active[n] = 0;
    requestPlay(s.requests, assets.sndEat, PLAY_BACK);
    // A count at the top of its range stays there rather than wrapping.
    if (s.slotCakes[s.saveSlot] < INT32_MAX) s.slotCakes[s.saveSlot] += 1;
    w.cakesEaten += 1;
    // Once every cake in the table is eaten the stage clears, and the return leaves the remaining
    // cakes unchecked this frame. Story progress moves on only while it is at most 24.
    if (w.cakesEaten >= t.count) {
      w.stageCleared = CLEAR_DONE;
      requestPlay(s.requests, assets.sndStageclear, PLAY_BACK);
      if (w.playSource == SOURCE_STORY && s.slotProgress[s.saveSlot] <= 24) s.slotProgress[s.saveSlot] += 1;
      if (s.saveOnClear) request(s.requests, REQUEST_WRITE_SAVE, s.saveSlot, SAVE_WRITE);
      return;
    }
  }
}

void rulesClocks(World& w, Requests& rq) {
  ClockTable& t = w.clockTable;
  for (int n = 0; n < t.count; ++n) {
    if (t.active[n] != 1) continue;
    t.spin[n] += 0.05f;
    const float x = t.x[n], y = t.y[n], z = t.z[n];
    // Clocks use a cube 140 either way on all three axes, with the same open bounds.
    if (!(x - 140 < w.player.posX && w.player.posX < x + 140 && y - 140 < w.player.posY &&
          w.player.posY < y + 140 && z - 140 < w.player.posZ && w.player.posZ < z + 140))
      continue;
    // Saturating: a wrap of the 16-bit count would end the stage on the pickup.
    const int sum = w.timeLeft + 5;
    // For example 32765 + 5 = 32770 is held at 32767.
    w.timeLeft = static_cast<int16_t>(sum > 32767 ? 32767 : sum);
    t.active[n] = 0;
    requestPlay(rq, assets.sndEat, PLAY_BACK);
  }
}

void bounceOffObstacles(const World& w, float& x, float& y, float& z, float& vx, float& vy, float& vz) {
  nearcells::visitNear(w, &x, &y, &z, 200.0f, 200.0f, 200.0f, [&](int i, int j, int k) {
    if (!isObstacleCode(w.cellGrid[cellIndex(i, j, k)])) return;
    // Cell (i, j, k) spans x in (-200-200i, 200-200i), so x falls as i rises; cell (1, 2, 0) spans
    // x (-400, 0), y (200, 600), z (-200, 200).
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

// The position is left unmoved: each velocity component is negated once it lies past its edge.
void turnAtStageBounds(const World& w, float x, float y, float z, float& vx, float& vy, float& vz) {
  if (x < -200 * w.sizeX) vx = -vx;
  if (static_cast<double>(x) > -200.0) vx = -vx;
  if (z < 200) vz = -vz;
  if (z > 200 * w.sizeZ) vz = -vz;
  if (y < 200) vy = -vy;
  if (y > 200 * w.sizeY) vy = -vy;
}
