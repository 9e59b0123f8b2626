// The decorative clouds: fifty of them scattered at random over and around
// the stage, once for each stage started from a menu.
#include "stage/clouds.h"

#include "platform/kit.h"


void scatterClouds(World& w) {
  // Over a square three times the stage's width and depth around it, 2000 to
  // 3000 units above its top layer. The draws keep this order, so that a
  // seeded generator always gives the same sky.
  const int sx = w.sizeX, sy = w.sizeY, sz = w.sizeZ;
  for (int i = 0; i < CLOUD_COUNT; ++i) {
    const int rx = getRand(600 * sx);
    w.cloudTable.x[i] = static_cast<float>(-(sx * 200 * 0.5) + (rx - 300 * sx));
    const int rz = getRand(600 * sz);
    w.cloudTable.z[i] = static_cast<float>(sz * 200 * 0.5 + (rz - 300 * sz));
    w.cloudTable.y[i] = static_cast<float>(getRand(1000) + 200 * (sy + 10));
    w.cloudTable.scaleX[i] = static_cast<float>((getRand(480) + 60) * 0.02);
    w.cloudTable.scaleZ[i] = static_cast<float>((getRand(480) + 60) * 0.02);
    w.cloudTable.scaleY[i] = 2.0f;
    w.cloudTable.turn[i] = static_cast<float>(getRand(1000));   // taken as radians
  }
}
