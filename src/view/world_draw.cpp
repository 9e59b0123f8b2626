// The world's objects and the decorative clouds. Depth testing decides what
// hides what; the order here only decides what blends over what.
#include <algorithm>
#include <cmath>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "stage/world.h"
#include "view/view.h"

namespace {

// The heading from an object to the player, as the catchers use it.
float angleToPlayer(const PlayerState& p, float x, float z) {
  return static_cast<float>(
      std::atan2(static_cast<double>(p.posZ - z), static_cast<double>(p.posX - x)));
}

// The loader never fills a table past MAX_OBJECTS; a count beyond it would
// only come from damaged state, and must not walk off the arrays.
int tableCount(int32_t count) { return std::clamp<int32_t>(count, 0, MAX_OBJECTS); }

void drawEnemies(const World& w) {
  const int n = tableCount(w.enemyTable.count);
  for (int i = 0; i < n; ++i) {
    const int32_t phase = w.enemyTable.phase[i];
    if (phase < 1 || phase > 17) continue;
    const float x = w.enemyTable.x[i], z = w.enemyTable.z[i];
    setModelPosition(assets.mdlEnemy, x, w.enemyTable.y[i], z);
    float turn;
    if (phase == 17) {
      turn = -angleToPlayer(w.player, x, z) - HALF_PI_F;
    } else if ((phase >= 1 && phase <= 4) || (phase >= 9 && phase <= 12)) {
      turn = -w.enemyTable.heading[i] - HALF_PI_F;   // patrolling along world X
    } else {
      turn = PI_F - w.enemyTable.heading[i];         // patrolling along Z
    }
    setModelRotation(assets.mdlEnemy, 0.0f, turn, 0.0f);
    drawModel(assets.mdlEnemy);
  }
}

void drawDriftingEnemies(const World& w) {
  const int n = tableCount(w.enemy2Table.count);
  for (int i = 0; i < n; ++i) {
    const float x = w.enemy2Table.x[i], y = w.enemy2Table.y[i], z = w.enemy2Table.z[i];
    if (w.enemy2Table.phase[i] == 1) {
      setModelRotation(assets.mdlEnemy2, w.enemy2Table.rotX[i], w.enemy2Table.rotY[i], w.enemy2Table.rotZ[i]);
      setModelPosition(assets.mdlEnemy2, x, y, z);
      drawModel(assets.mdlEnemy2);
    } else if (w.enemy2Table.phase[i] == 3) {
      // A catcher keeps whatever rotation the handle was last given.
      setModelPosition(assets.mdlEnemy2, x, y, z);
      drawModel(assets.mdlEnemy2);
    }
  }
}

void drawSwitches(const World& w) {
  if (w.switchState != 1 && w.switchState != 2) return;
  const int n = tableCount(w.switchTable.count);
  for (int i = 0; i < n; ++i) {
    const float x = w.switchTable.x[i], y = w.switchTable.y[i], z = w.switchTable.z[i];
    setModelScale(assets.mdlSurpriseswitch, 1.0f, w.switchSquash, 1.0f);
    setModelPosition(assets.mdlSurpriseswitch, x, y, z);
    drawModelFrame(assets.mdlSurpriseswitch, 0);   // the part that is pressed flat
    setModelScale(assets.mdlSurpriseswitch, 1.0f, 1.0f, 1.0f);
    setModelPosition(assets.mdlSurpriseswitch, x, y, z);
    drawModelFrame(assets.mdlSurpriseswitch, 1);   // the part that keeps its size
  }
}

}  // namespace

void drawWorldObjects(const World& w) {
  int n = tableCount(w.cakeTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.cakeTable.active[i] != 1) continue;
    setModelPosition(assets.mdlCake, w.cakeTable.x[i], w.cakeTable.y[i], w.cakeTable.z[i]);
    setModelRotation(assets.mdlCake, 0.0f, -w.cakeTable.spin[i], 0.0f);
    drawModel(assets.mdlCake);
  }

  drawEnemies(w);
  drawDriftingEnemies(w);
  drawSwitches(w);

  n = tableCount(w.moveblockTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.moveblockTable.active[i] != 1) continue;
    setModelPosition(assets.mdlMoveblock, w.moveblockTable.x[i], w.moveblockTable.y[i], w.moveblockTable.z[i]);
    drawModel(assets.mdlMoveblock);
  }

  n = tableCount(w.keyblockTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.keyblockTable.kind[i] < 1) continue;
    setModelPosition(assets.mdlKeyblock, w.keyblockTable.x[i], w.keyblockTable.y[i], w.keyblockTable.z[i]);
    drawModelFrame(assets.mdlKeyblock, w.keyblockTable.kind[i] - 1);   // one frame per colour
  }

  n = tableCount(w.keyTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.keyTable.kind[i] < 1) continue;
    setModelRotation(assets.mdlKey, 0.0f, -w.keyTable.spin[i], 0.0f);
    setModelPosition(assets.mdlKey, w.keyTable.x[i], w.keyTable.y[i], w.keyTable.z[i]);
    drawModelFrame(assets.mdlKey, w.keyTable.kind[i] - 1);
  }

  n = tableCount(w.clockTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.clockTable.active[i] != 1) continue;
    setModelPosition(assets.mdlClock, w.clockTable.x[i], w.clockTable.y[i], w.clockTable.z[i]);
    setModelRotation(assets.mdlClock, 0.0f, -w.clockTable.spin[i], 0.0f);
    drawModel(assets.mdlClock);
  }

  for (int i = 0; i < CLOUD_COUNT; ++i) {
    setModelScale(assets.mdlCloud, w.cloudTable.scaleX[i], w.cloudTable.scaleY[i], w.cloudTable.scaleZ[i]);
    setModelRotation(assets.mdlCloud, 0.0f, w.cloudTable.turn[i], 0.0f);
    setModelPosition(assets.mdlCloud, w.cloudTable.x[i], w.cloudTable.y[i], w.cloudTable.z[i]);
    drawModel(assets.mdlCloud);
  }
}
