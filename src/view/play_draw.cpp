// A frame of play, with the kit's camera placed as the frame found it (for
// the sky and the player model) and where the frame's camera step moved it.
#include <algorithm>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "view/view.h"

void placeCamera(const CameraPose& c) {
  setCameraNearFar(10.0f, 100000.0f);
  setCameraPositionAndAngle(c.x, c.y, c.z, c.pitch, c.heading, 0.0f);
  setLightDirection(c.lightX, c.lightY, c.lightZ);
}

void drawSky(const PlayPicture& pic) {
  setModelPosition(assets.mdlBack, pic.skyX, pic.skyY, pic.skyZ);
  drawModel(assets.mdlBack);
}

void drawPlayerModel(const PlayPicture& pic) {
  setModelPosition(assets.mdlTobble, pic.modelX, pic.modelY, pic.modelZ);
  setModelRotation(assets.mdlTobble, 0.0f, pic.modelYaw, 0.0f);
  drawModelFrame(assets.mdlTobble, 0);
  if (pic.modelWhole) {
    drawModelFrame(assets.mdlTobble, 1);
    drawModelFrame(assets.mdlTobble, 2);
  }
}

// Only the runs of the opaque meshes that can show are drawn, nearest first;
// their faces never meet at equal depth, so the order does not change the
// picture.
void drawOpaqueMesh(const StageMesh& m, int texture) {
  if (m.vertexBuffer != -1)
    drawVertexBufferGroups(m.vertexBuffer, texture, m.groups, std::clamp(m.groupCount, 0, MAX_MESH_GROUPS));
}

void drawOpaqueBlockMeshes(const World& w) {
  drawOpaqueMesh(w.blockMesh, assets.texBlock);
  if (w.switchState == 2) {
    // The count runs from 1919 frames down; a count of whole 32 seconds or
    // a stray value still picks one of the 32 textures.
    const int32_t second = std::clamp<int32_t>(w.switchTimer / 60, 0, COUNTBLOCK_TEXTURES - 1);
    drawOpaqueMesh(w.countblockMesh, assets.texCountblock[second]);
  }
}

void drawGlassMesh(const World& w) {
  if (w.glassMesh.vertexBuffer != -1) drawVertexBuffer(w.glassMesh.vertexBuffer, assets.texGlass, 1);
}

void drawPlay(const GameState& g) {
  const World& w = g.world;
  const PlayPicture& pic = g.picture.play;
  placeCamera(pic.cameraBefore);
  drawPlayerModel(pic);
  placeCamera(w.camera);
  drawWorldObjects(w);
  drawOpaqueBlockMeshes(w);
  // The sky lies behind everything else, so it is drawn after the opaque
  // world, only where nothing nearer was drawn (a software rasteriser then
  // shades each of those pixels once), and before the glass that blends
  // with it.
  placeCamera(pic.cameraBefore);
  drawSky(pic);
  placeCamera(w.camera);
  drawGhost(g);
  drawGlassMesh(w);
  drawHud(w, g.session, pic);
  drawRunOverlay(g);
}
