// The moving blocks' and the drifting enemies' parts of the rules step: the
// blocks, which the player rides and bumps into, and the drifting enemies.
// Both travel along one axis and turn at obstacle cells and at the stage
// bounds.
#include <cmath>

#include "assets/catalogue.h"
#include "game/rules.h"
#include "platform/kit.h"
#include "stage/session.h"
#include "stage/world.h"

void rulesMoveblocks(World& w) {
  MoveblockTable& t = w.moveblockTable;
  PlayerState& p = w.player;
  for (int n = 0; n < t.count; ++n) {
    if (t.active[n] != 1) continue;
    // The bounce sees the position from before the move, so a block that
    // moves into an obstacle overlaps it for one frame.
    bounceOffObstacles(w, t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);
    t.x[n] += t.vx[n];
    t.y[n] += t.vy[n];
    t.z[n] += t.vz[n];
    turnAtStageBounds(w, t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);

    const float bx = t.x[n], by = t.y[n], bz = t.z[n];
    auto inX = [&] { return bx - 180 < p.posX && p.posX < bx + 180; };
    auto inZ = [&] { return bz - 180 < p.posZ && p.posZ < bz + 180; };
    auto inYSide = [&] { return by - 160 < p.posY && p.posY < by + 160; };

    if (inX() && by - 170 < p.posY && p.posY < by - 140 && inZ()) {
      p.posY = by - 170;
      p.velY = -5.0f;
      p.airborne = 1;
    }
    if (inX() && by + 140 < p.posY && p.posY < by + 170 && inZ()) {
      p.posY = by + 165;
      p.carryVX = t.vx[n];
      p.carryVZ = t.vz[n];
      p.velY = -2.0f;
      p.airborne = 0;
    }
    if (inX() && inYSide() && bz - 180 < p.posZ && p.posZ < bz - 160) p.posZ = bz - 180;
    if (inX() && inYSide() && bz + 160 < p.posZ && p.posZ < bz + 180) p.posZ = bz + 180;
    if (bx + 160 < p.posX && p.posX < bx + 180 && inYSide() && inZ()) p.posX = bx + 180;
    if (bx - 180 < p.posX && p.posX < bx - 160 && inYSide() && inZ()) p.posX = bx - 180;
  }
}

void rulesDriftingEnemies(World& w, int32_t tickCount, Requests& rq) {
  Enemy2Table& t = w.enemy2Table;
  for (int n = 0; n < t.count; ++n) {
    if (t.phase[n] != DRIFTER_DRIFTING) continue;
    if (t.vx[n] != 0.0f || t.vy[n] != 0.0f || t.vz[n] != 0.0f)
      bounceOffObstacles(w, t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);
    turnAtStageBounds(w, t.x[n], t.y[n], t.z[n], t.vx[n], t.vy[n], t.vz[n]);

    const float d = distance3(t.x[n] - w.player.posX, t.y[n] - w.player.posY, t.z[n] - w.player.posZ);
    if (static_cast<double>(d) < 120.0) {
      w.missState = MISS_CAUGHT;
      t.phase[n] = DRIFTER_CAUGHT;
      requestPlay(rq, assets.sndGameover, PLAY_BACK);
    }

    t.rotX[n] += 0.03f;
    const float a = static_cast<float>(tickCount) / 200.0f;
    t.rotY[n] += 0.08f * static_cast<float>(std::sin(static_cast<double>(a)));
    t.rotZ[n] += 0.03f;

    t.x[n] += t.vx[n];
    t.y[n] += t.vy[n];
    t.z[n] += t.vz[n];
  }
}
