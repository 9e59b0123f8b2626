// The world's objects and the decorative clouds. Depth testing decides what
// hides what; the order here only decides what blends over what. One rule of
// play lives here: an enemy that has caught the player pulls the player's
// heading toward itself, so the view swings round to face it.
#include <algorithm>
#include <cmath>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "stage/world.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

// The heading from an object to the player, as the catchers use it.
float angleToPlayer(float x, float z) {
  return static_cast<float>(
      std::atan2(static_cast<double>(player.posZ - z), static_cast<double>(player.posX - x)));
}

// 1.57, a hair short of the exact quarter turn the model uses: the view
// settles that little off the straight line to the catcher.
void pullHeadingToward(float x, float z) {
  const float a = angleToPlayer(x, z);
  player.yaw += ((-a) - player.yaw - 1.57f) * 0.02f;
}

// The loader never fills a table past MAX_OBJECTS; a count beyond it would
// only come from damaged state, and must not walk off the arrays.
int tableCount(int32_t count) { return std::clamp<int32_t>(count, 0, MAX_OBJECTS); }

void drawEnemies() {
  const int n = tableCount(enemyTable.count);
  for (int i = 0; i < n; ++i) {
    const int32_t phase = enemyTable.phase[i];
    if (phase < 1 || phase > 17) continue;
    const float x = enemyTable.x[i], z = enemyTable.z[i];
    setModelPosition(mdlEnemy, x, enemyTable.y[i], z);
    float turn;
    if (phase == 17) {
      turn = -angleToPlayer(x, z) - VIEW_HALF_PI;
    } else if ((phase >= 1 && phase <= 4) || (phase >= 9 && phase <= 12)) {
      turn = -enemyTable.heading[i] - VIEW_HALF_PI;   // patrolling along world X
    } else {
      turn = VIEW_PI - enemyTable.heading[i];         // patrolling along Z
    }
    setModelRotation(mdlEnemy, 0.0f, turn, 0.0f);
    drawModel(mdlEnemy);
    if (phase == 17) pullHeadingToward(x, z);
  }
}

void drawDriftingEnemies() {
  const int n = tableCount(enemy2Table.count);
  for (int i = 0; i < n; ++i) {
    const float x = enemy2Table.x[i], y = enemy2Table.y[i], z = enemy2Table.z[i];
    if (enemy2Table.phase[i] == 1) {
      setModelRotation(mdlEnemy2, enemy2Table.rotX[i], enemy2Table.rotY[i], enemy2Table.rotZ[i]);
      setModelPosition(mdlEnemy2, x, y, z);
      drawModel(mdlEnemy2);
    } else if (enemy2Table.phase[i] == 3) {
      // A catcher keeps whatever rotation the handle was last given.
      setModelPosition(mdlEnemy2, x, y, z);
      drawModel(mdlEnemy2);
      pullHeadingToward(x, z);
    }
  }
}

void drawSwitches() {
  if (switchState != 1 && switchState != 2) return;
  const int n = tableCount(switchTable.count);
  for (int i = 0; i < n; ++i) {
    const float x = switchTable.x[i], y = switchTable.y[i], z = switchTable.z[i];
    setModelScale(mdlSurpriseswitch, 1.0f, switchSquash, 1.0f);
    setModelPosition(mdlSurpriseswitch, x, y, z);
    drawModelFrame(mdlSurpriseswitch, 0);   // the part that is pressed flat
    setModelScale(mdlSurpriseswitch, 1.0f, 1.0f, 1.0f);
    setModelPosition(mdlSurpriseswitch, x, y, z);
    drawModelFrame(mdlSurpriseswitch, 1);   // the part that keeps its size
  }
}

}  // namespace

void drawWorldObjects() {
  int n = tableCount(cakeTable.count);
  for (int i = 0; i < n; ++i) {
    if (cakeTable.active[i] != 1) continue;
    setModelPosition(mdlCake, cakeTable.x[i], cakeTable.y[i], cakeTable.z[i]);
    setModelRotation(mdlCake, 0.0f, -cakeTable.spin[i], 0.0f);
    drawModel(mdlCake);
  }

  drawEnemies();
  drawDriftingEnemies();
  drawSwitches();

  n = tableCount(moveblockTable.count);
  for (int i = 0; i < n; ++i) {
    if (moveblockTable.active[i] != 1) continue;
    setModelPosition(mdlMoveblock, moveblockTable.x[i], moveblockTable.y[i], moveblockTable.z[i]);
    drawModel(mdlMoveblock);
  }

  n = tableCount(keyblockTable.count);
  for (int i = 0; i < n; ++i) {
    if (keyblockTable.kind[i] < 1) continue;
    setModelPosition(mdlKeyblock, keyblockTable.x[i], keyblockTable.y[i], keyblockTable.z[i]);
    drawModelFrame(mdlKeyblock, keyblockTable.kind[i] - 1);   // one frame per colour
  }

  n = tableCount(keyTable.count);
  for (int i = 0; i < n; ++i) {
    if (keyTable.kind[i] < 1) continue;
    setModelRotation(mdlKey, 0.0f, -keyTable.spin[i], 0.0f);
    setModelPosition(mdlKey, keyTable.x[i], keyTable.y[i], keyTable.z[i]);
    drawModelFrame(mdlKey, keyTable.kind[i] - 1);
  }

  n = tableCount(clockTable.count);
  for (int i = 0; i < n; ++i) {
    if (clockTable.active[i] != 1) continue;
    setModelPosition(mdlClock, clockTable.x[i], clockTable.y[i], clockTable.z[i]);
    setModelRotation(mdlClock, 0.0f, -clockTable.spin[i], 0.0f);
    drawModel(mdlClock);
  }

  for (int i = 0; i < CLOUD_COUNT; ++i) {
    setModelScale(mdlCloud, cloudTable.scaleX[i], cloudTable.scaleY[i], cloudTable.scaleZ[i]);
    setModelRotation(mdlCloud, 0.0f, cloudTable.turn[i], 0.0f);
    setModelPosition(mdlCloud, cloudTable.x[i], cloudTable.y[i], cloudTable.z[i]);
    drawModel(mdlCloud);
  }
}

void scatterClouds() {
  // Over a square three times the stage's width and depth around it, 2000 to
  // 3000 units above its top layer. The draws keep this order, so that a
  // seeded generator always gives the same sky.
  const int sx = sizeX, sy = sizeY, sz = sizeZ;
  for (int i = 0; i < CLOUD_COUNT; ++i) {
    const int rx = getRand(600 * sx);
    cloudTable.x[i] = static_cast<float>(-(sx * 200 * 0.5) + (rx - 300 * sx));
    const int rz = getRand(600 * sz);
    cloudTable.z[i] = static_cast<float>(sz * 200 * 0.5 + (rz - 300 * sz));
    cloudTable.y[i] = static_cast<float>(getRand(1000) + 200 * (sy + 10));
    cloudTable.scaleX[i] = static_cast<float>((getRand(480) + 60) * 0.02);
    cloudTable.scaleZ[i] = static_cast<float>((getRand(480) + 60) * 0.02);
    cloudTable.scaleY[i] = 2.0f;
    cloudTable.turn[i] = static_cast<float>(getRand(1000));   // taken as radians
  }
}
