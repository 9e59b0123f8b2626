// The player model and the camera: the intro fly-in, then first person with
// the walking bob and the three eased pitches. The light always shines along
// the horizontal view, so the scene is lit from behind the viewer.
#include <cmath>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "stage/world.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {
constexpr float PITCH_EASING = 0.15f;
// Nearer than this the intro camera would sit inside the model's outer parts.
constexpr float MODEL_HIDE_DISTANCE = 20.0f;

void lightAlong(float angle) {
  setLightDirection(static_cast<float>(std::sin(static_cast<double>(angle))), 0.0f,
                    static_cast<float>(std::cos(static_cast<double>(angle))));
}
}  // namespace

void placePlayerModel() {
  setModelPosition(mdlTobble, player.posX, player.posY, player.posZ);
  setModelRotation(mdlTobble, 0.0f, player.yaw + VIEW_PI, 0.0f);
  if (started == 0 && introCamDist > MODEL_HIDE_DISTANCE) {
    drawModelFrame(mdlTobble, 0);
    drawModelFrame(mdlTobble, 1);
    drawModelFrame(mdlTobble, 2);
  } else {
    // Frame 0 is the part that may stay visible with the camera inside the model.
    drawModelFrame(mdlTobble, 0);
  }
}

void updateCamera() {
  player.camPitchNow = (player.camPitch - player.camPitchNow) * PITCH_EASING + player.camPitchNow;

  if (started == 0) {
    const float d = introCamDist;
    const float a = player.yaw + introCamYaw;
    float x = player.posX, y = player.posY, z = player.posZ;
    switch (startFacing) {
      case 0: z = player.posZ + d; break;
      case 1: z = player.posZ - d; break;
      case 2: x = player.posX - d; break;
      case 3: x = player.posX + d; break;
      default: return;   // a damaged facing leaves the camera where the loader put it
    }
    setCameraPositionAndAngle(x, y, z, player.camPitchNow, a, 0.0f);
    lightAlong(a);
    return;
  }

  setCameraPositionAndAngle(player.posX, player.posY + player.bob, player.posZ,
                            player.camPitchNow, player.yaw, 0.0f);
  lightAlong(player.yaw);
}
