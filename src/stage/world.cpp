// The world's reset to its program-start state, and the camera's placing.
#include "stage/world.h"

#include <cmath>
#include <cstring>

void resetWorld(World& w) {
  // Zeroes every field at once, the object tables, counters and the cloud table included.
  std::memset(&w, 0, sizeof w);
  // The memset left 0 here, but a StageMesh marks "no buffer" with -1.
  w.blockMesh.vertexBuffer = -1;
  w.glassMesh.vertexBuffer = -1;
  w.countblockMesh.vertexBuffer = -1;
}

void setCameraPose(CameraPose& c, float x, float y, float z, float pitch, float heading) {
  c.x = x;
  c.y = y;
  c.z = z;
  c.pitch = pitch;
  c.heading = heading;
  // The light points along the horizontal heading: heading 0 gives (0, 0, 1), and HALF_PI_F gives
  // about (1, 0, 0).
  c.lightX = static_cast<float>(std::sin(static_cast<double>(heading)));
  c.lightY = 0.0f;
  c.lightZ = static_cast<float>(std::cos(static_cast<double>(heading)));
}
