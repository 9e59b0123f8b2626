// updatePlayer: the actions, the player's own motion, the fall out of the
// world and friction. Blocks are not looked at here; the collision step corrects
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

void updatePlayer(World& w, Session& s, const Input& in) {
  if (!playRunning(w)) return;
  PlayerState& p = w.player;

  if (in[ACTION_TURN_LEFT]) p.yawRate -= 0.0045f;
  if (in[ACTION_TURN_RIGHT]) p.yawRate += 0.0045f;
  if (in[ACTION_WALK_FORWARD]) p.speed += 0.275f;
  if (in[ACTION_WALK_BACK]) p.speed -= 0.275f;

  const int z = in[ACTION_JUMP] ? 1 : 0;
  if (z && p.airborne == 0 && s.jumpLatch == 0) {
    p.velY = 16.0f;
    p.airborne = 1;
    s.jumpLatch = 1;
    requestPlay(s.requests, assets.sndJump, PLAY_BACK);
  }
  s.jumpLatch = z;

  const int x = in[ACTION_TILT] ? 1 : 0;
  if (x && s.cameraLatch == 0) {
    p.camMode += 1;
    if (p.camMode > 2) {
      p.camMode = 0;
      p.camPitch = 0.125f;
    } else if (p.camMode == 1) {
      p.camPitch = 0.9f;
    } else {
      p.camPitch = -0.9f;
    }
    s.cameraLatch = 1;
  }
  s.cameraLatch = x;

  const int tab = in[ACTION_PAUSE] ? 1 : 0;
  if (tab && s.pauseLatch == 0) {
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    w.paused = 1;
    s.pauseLatch = 1;
  }
  s.pauseLatch = tab;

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
    w.missState = MISS_FELL;
    p.camPitch = -1.57f;
    requestPlay(s.requests, assets.sndFall, PLAY_BACK);
  }

  p.speed *= 0.95f;
  p.carryVX *= 0.9f;
  p.carryVZ *= 0.9f;
  p.yawRate *= 0.9f;
  p.bobPhase += p.speed * 0.05f;
  p.bob = 2.0f * static_cast<float>(std::sin(static_cast<double>(p.bobPhase)));
}
