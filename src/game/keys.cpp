// The key blocks' and the keys' parts of the rules step: key blocks with their
// own push-out (so that an opened block stops blocking at once), and the keys.
#include "assets/catalogue.h"
#include "game/rules.h"
#include "platform/kit.h"
#include "stage/world.h"

// Runs each key block still in place (kind at least 1) as a solid block against the player, then
// opens it when a matching key is held; an opened block is skipped from the next frame on.
void rulesKeyblocks(World& w, Requests& rq) {
  KeyblockTable& t = w.keyblockTable;
  PlayerState& p = w.player;
  for (int n = 0; n < t.count; ++n) {
    if (t.kind[n] < 1) continue;
    const float bx = t.x[n], by = t.y[n], bz = t.z[n];
    auto inX = [&] { return bx - 180 < p.posX && p.posX < bx + 180; };
    auto inZ = [&] { return bz - 180 < p.posZ && p.posZ < bz + 180; };
    auto inYSide = [&] { return by - 170 < p.posY && p.posY < by + 170; };

    // Player just below the block hits its underside: held at its bottom face and sent down at 5.
    if (inX() && by - 170 < p.posY && p.posY < by - 150 && inZ()) {
      p.posY = by - 170;
      p.velY = -5.0f;
      p.airborne = 1;
    }
    // Player on top lands: velocity and airborne are cleared so it stands there.
    if (inX() && by + 150 < p.posY && p.posY < by + 170 && inZ()) {
      p.posY = by + 170;
      p.velY = 0.0f;
      p.airborne = 0;
    }
    if (inX() && inYSide() && bz - 180 < p.posZ && p.posZ < bz - 160) p.posZ = bz - 180;
    if (inX() && inYSide() && bz + 160 < p.posZ && p.posZ < bz + 180) p.posZ = bz + 180;
    if (bx + 160 < p.posX && p.posX < bx + 180 && inYSide() && inZ()) p.posX = bx + 180;
    if (bx - 180 < p.posX && p.posX < bx - 160 && inYSide() && inZ()) p.posX = bx - 180;

    // The open test reaches 200, wider than the 180 push-out, so a player held against a face (for
    // example posX = bx + 180) still counts as touching.
    if (bx - 200 < p.posX && p.posX < bx + 200 && by - 200 < p.posY && p.posY < by + 200 &&
        bz - 200 < p.posZ && p.posZ < bz + 200) {
      const int kind = t.kind[n];
      // Kinds outside 1..4 never open.
      if (kind >= 1 && kind <= 4 && w.keyCount[kind - 1] > 0) {
        w.keyCount[kind - 1] -= 1;
        t.kind[n] = 0;
        requestPlay(rq, assets.sndKey2, PLAY_BACK);
      }
    }
  }
}

// Keys spin 0.05 a frame; one is taken when the player is within 140 on every axis.
void rulesKeys(World& w, Requests& rq) {
  KeyTable& t = w.keyTable;
  const PlayerState& p = w.player;
  for (int n = 0; n < t.count; ++n) {
    if (t.kind[n] < 1) continue;
    t.spin[n] += 0.05f;
    const float x = t.x[n], y = t.y[n], z = t.z[n];
    if (x - 140 < p.posX && p.posX < x + 140 && y - 140 < p.posY && p.posY < y + 140 &&
        z - 140 < p.posZ && p.posZ < z + 140) {
      const int kind = t.kind[n];
      // Kind is at least 1 here; kinds above 4 vanish without adding a key.
      if (kind <= 4) w.keyCount[kind - 1] += 1;
      t.kind[n] = 0;
      requestPlay(rq, assets.sndKey1, PLAY_BACK);
    }
  }
}
