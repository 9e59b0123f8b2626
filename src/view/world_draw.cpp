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

// The placements of one frame, gathered kind by kind and drawn in one go.
KitPlacement* placements() {
  static KitPlacement list[2 * MAX_OBJECTS + CLOUD_COUNT];
  return list;
}

KitPlacement placedAt(int model, float x, float y, float z) {
  KitPlacement p = getModelPlacement(model);
  p.pos[0] = x;
  p.pos[1] = y;
  p.pos[2] = z;
  return p;
}

void drawEnemies(const World& w) {
  KitPlacement* list = placements();
  int count = 0;
  const int n = tableCount(w.enemyTable.count);
  for (int i = 0; i < n; ++i) {
    const int32_t phase = w.enemyTable.phase[i];
    if (!enemyPhase(phase).shown) continue;
    const float x = w.enemyTable.x[i], z = w.enemyTable.z[i];
    float turn;
    if (phase == ENEMY_CAUGHT) {
      turn = -angleToPlayer(w.player, x, z) - HALF_PI_F;
    } else if (enemyPhase(phase).alongX) {
      turn = -w.enemyTable.heading[i] - HALF_PI_F;   // patrolling along world X
    } else {
      turn = PI_F - w.enemyTable.heading[i];         // patrolling along Z
    }
    KitPlacement& p = list[count++] = placedAt(assets.mdlEnemy, x, w.enemyTable.y[i], z);
    p.rot[0] = 0.0f;
    p.rot[1] = turn;
    p.rot[2] = 0.0f;
  }
  drawModelPlacements(assets.mdlEnemy, list, count);
}

void drawDriftingEnemies(const World& w) {
  KitPlacement* list = placements();
  int count = 0;
  // A catcher keeps whatever rotation the handle was last given.
  KitPlacement at = getModelPlacement(assets.mdlEnemy2);
  const int n = tableCount(w.enemy2Table.count);
  for (int i = 0; i < n; ++i) {
    const int32_t phase = w.enemy2Table.phase[i];
    if (phase != DRIFTER_DRIFTING && phase != DRIFTER_CAUGHT) continue;
    if (phase == DRIFTER_DRIFTING) {
      at.rot[0] = w.enemy2Table.rotX[i];
      at.rot[1] = w.enemy2Table.rotY[i];
      at.rot[2] = w.enemy2Table.rotZ[i];
    }
    at.pos[0] = w.enemy2Table.x[i];
    at.pos[1] = w.enemy2Table.y[i];
    at.pos[2] = w.enemy2Table.z[i];
    list[count++] = at;
  }
  drawModelPlacements(assets.mdlEnemy2, list, count);
}

void drawSwitches(const World& w) {
  if (w.switchState != 1 && w.switchState != 2) return;
  KitPlacement* list = placements();
  int count = 0;
  const int n = tableCount(w.switchTable.count);
  for (int i = 0; i < n; ++i) {
    KitPlacement p = placedAt(assets.mdlSurpriseswitch, w.switchTable.x[i], w.switchTable.y[i], w.switchTable.z[i]);
    p.scale[0] = 1.0f;
    p.scale[1] = w.switchSquash;
    p.scale[2] = 1.0f;
    p.frame = 0;   // the part that is pressed flat
    list[count++] = p;
    p.scale[1] = 1.0f;
    p.frame = 1;   // the part that keeps its size
    list[count++] = p;
  }
  drawModelPlacements(assets.mdlSurpriseswitch, list, count);
}

}  // namespace

void drawWorldObjects(const World& w) {
  KitPlacement* list = placements();
  int count = 0;
  int n = tableCount(w.cakeTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.cakeTable.active[i] != 1) continue;
    KitPlacement& p = list[count++] = placedAt(assets.mdlCake, w.cakeTable.x[i], w.cakeTable.y[i], w.cakeTable.z[i]);
    p.rot[0] = 0.0f;
    p.rot[1] = -w.cakeTable.spin[i];
    p.rot[2] = 0.0f;
  }
  drawModelPlacements(assets.mdlCake, list, count);

  drawEnemies(w);
  drawDriftingEnemies(w);
  drawSwitches(w);

  count = 0;
  n = tableCount(w.moveblockTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.moveblockTable.active[i] != 1) continue;
    list[count++] = placedAt(assets.mdlMoveblock, w.moveblockTable.x[i], w.moveblockTable.y[i], w.moveblockTable.z[i]);
  }
  drawModelPlacements(assets.mdlMoveblock, list, count);

  count = 0;
  n = tableCount(w.keyblockTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.keyblockTable.kind[i] < 1) continue;
    KitPlacement& p = list[count++] =
        placedAt(assets.mdlKeyblock, w.keyblockTable.x[i], w.keyblockTable.y[i], w.keyblockTable.z[i]);
    p.frame = w.keyblockTable.kind[i] - 1;   // one frame per colour
  }
  drawModelPlacements(assets.mdlKeyblock, list, count);

  count = 0;
  n = tableCount(w.keyTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.keyTable.kind[i] < 1) continue;
    KitPlacement& p = list[count++] = placedAt(assets.mdlKey, w.keyTable.x[i], w.keyTable.y[i], w.keyTable.z[i]);
    p.rot[0] = 0.0f;
    p.rot[1] = -w.keyTable.spin[i];
    p.rot[2] = 0.0f;
    p.frame = w.keyTable.kind[i] - 1;
  }
  drawModelPlacements(assets.mdlKey, list, count);

  count = 0;
  n = tableCount(w.clockTable.count);
  for (int i = 0; i < n; ++i) {
    if (w.clockTable.active[i] != 1) continue;
    KitPlacement& p = list[count++] = placedAt(assets.mdlClock, w.clockTable.x[i], w.clockTable.y[i], w.clockTable.z[i]);
    p.rot[0] = 0.0f;
    p.rot[1] = -w.clockTable.spin[i];
    p.rot[2] = 0.0f;
  }
  drawModelPlacements(assets.mdlClock, list, count);

  count = 0;
  for (int i = 0; i < CLOUD_COUNT; ++i) {
    KitPlacement& p = list[count++] = placedAt(assets.mdlCloud, w.cloudTable.x[i], w.cloudTable.y[i], w.cloudTable.z[i]);
    p.scale[0] = w.cloudTable.scaleX[i];
    p.scale[1] = w.cloudTable.scaleY[i];
    p.scale[2] = w.cloudTable.scaleZ[i];
    p.rot[0] = 0.0f;
    p.rot[1] = w.cloudTable.turn[i];
    p.rot[2] = 0.0f;
  }
  drawModelPlacements(assets.mdlCloud, list, count);
}
