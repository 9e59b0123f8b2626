// updatePlayer: the keys, the player's own motion, the fall out of the world
// and friction. Blocks are not looked at here; the collision step corrects
// the position later in the same frame.
#include <cmath>

#include "assets/catalogue.h"
#include "game/game.h"
#include "platform/kit.h"
#include "stage/session.h"
#include "stage/world.h"

namespace {

float clampVelocity(float v) {
  if (v < -18.0f) return -18.0f;
  if (v > 18.0f) return 18.0f;
  return v;
}

}  // namespace

void updatePlayer() {
  if (!(started == 1 && missState == 0 && stageCleared == 0 && timeUp == 0 && paused == 0)) return;
  PlayerState& p = player;

  if (keyHeld(KEY_LEFT)) p.yawRate -= 0.0045f;
  if (keyHeld(KEY_RIGHT)) p.yawRate += 0.0045f;
  if (keyHeld(KEY_UP)) p.speed += 0.275f;
  if (keyHeld(KEY_DOWN)) p.speed -= 0.275f;

  const int z = keyHeld(KEY_Z);
  if (z && p.airborne == 0 && jumpLatch == 0) {
    p.velY = 16.0f;
    p.airborne = 1;
    jumpLatch = 1;
    playSound(sndJump, PLAY_BACK);
  }
  jumpLatch = z;

  const int x = keyHeld(KEY_X);
  if (x && cameraLatch == 0) {
    p.camMode += 1;
    if (p.camMode > 2) {
      p.camMode = 0;
      p.camPitch = 0.125f;
    } else if (p.camMode == 1) {
      p.camPitch = 0.9f;
    } else {
      p.camPitch = -0.9f;
    }
    cameraLatch = 1;
  }
  cameraLatch = x;

  const int tab = keyHeld(KEY_TAB);
  if (tab && pauseLatch == 0) {
    playSound(sndSelect2, PLAY_BACK);
    paused = 1;
    pauseLatch = 1;
  }
  pauseLatch = tab;

  // velY still holds last frame's value here, so a jump of this frame (16)
  // never counts as falling.
  if (p.velY < 0.0f) p.airborne = 1;

  p.walkVX = static_cast<float>(std::sin(static_cast<double>(p.yaw))) * p.speed;
  p.walkVZ = static_cast<float>(std::cos(static_cast<double>(p.yaw))) * p.speed;

  p.velY -= 0.2f;
  p.velY = clampVelocity(p.velY);
  p.walkVX = clampVelocity(p.walkVX);
  p.walkVZ = clampVelocity(p.walkVZ);

  p.posX += p.walkVX + p.carryVX;
  p.posY += p.velY;
  p.posZ += p.walkVZ + p.carryVZ;
  p.yaw += p.yawRate;

  // Compared with the float pi: against the double pi a heading of exactly
  // the float pi (start facing 1) would read as beyond it and flip sign every
  // frame.
  if (p.yaw < -PI_F) {
    p.yaw = PI_F;
  } else if (p.yaw > PI_F) {
    p.yaw = -PI_F;
  }

  if (static_cast<double>(p.posY) < -400.0) {
    missState = 2;
    p.camPitch = -1.57f;
    playSound(sndFall, PLAY_BACK);
  }

  p.speed *= 0.95f;
  p.carryVX *= 0.9f;
  p.carryVZ *= 0.9f;
  p.yawRate *= 0.9f;
  p.bobPhase += p.speed * 0.05f;
  p.bob = 2.0f * static_cast<float>(std::sin(static_cast<double>(p.bobPhase)));
}
