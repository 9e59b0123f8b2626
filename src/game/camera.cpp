// The player model's placing and the camera: the intro fly-in, then first
// person with the walking bob and the three eased pitches. The light always
// shines along the horizontal view, so the scene is lit from behind the
// viewer. The step keeps the poses; the view puts the kit's camera and the
// model there.
#include <cmath>

#include "game/game.h"

namespace {

constexpr float PITCH_EASING = 0.15f;
// Nearer than this the intro camera would sit inside the model's outer parts.
constexpr float MODEL_HIDE_DISTANCE = 20.0f;

}  // namespace

void placePlayerModel(const World& w, PlayPicture& pic) {
  pic.modelX = w.player.posX;
  pic.modelY = w.player.posY;
  pic.modelZ = w.player.posZ;
  pic.modelYaw = w.player.yaw + PI_F;
  // Frame 0 is the part that may stay visible with the camera inside the model.
  pic.modelWhole = w.started == 0 && w.introCamDist > MODEL_HIDE_DISTANCE ? 1 : 0;
}

void updateCamera(World& w) {
  PlayerState& p = w.player;
  p.camPitchNow = (p.camPitch - p.camPitchNow) * PITCH_EASING + p.camPitchNow;

  if (w.started == 0) {
    const float d = w.introCamDist;
    const float a = p.yaw + w.introCamYaw;
    float x = p.posX, y = p.posY, z = p.posZ;
    switch (w.startFacing) {
      case 0: z = p.posZ + d; break;
      case 1: z = p.posZ - d; break;
      case 2: x = p.posX - d; break;
      case 3: x = p.posX + d; break;
      default: return;   // a damaged facing leaves the camera where the loader put it
    }
    setCameraPose(w.camera, x, y, z, p.camPitchNow, a);
    return;
  }
  setCameraPose(w.camera, p.posX, p.posY + p.bob, p.posZ, p.camPitchNow, p.yaw);
}
