// The view: everything that draws a frame of play. It reads the world, the
// session and the play picture the frame step left, and changes none of them.
#pragma once

#include "stage/game_state.h"

// A whole frame of play: the player model with the camera of the frame
// before, then the camera moved, the objects and clouds, the opaque block
// meshes, the sky (with the camera of the frame before), the glass and the
// 2D layer.
void drawPlay(const GameState& g);

// The parts.
void placeCamera(const CameraPose& c);       // the kit's camera and light
void drawSky(const PlayPicture& pic);
void drawPlayerModel(const PlayPicture& pic);
void drawWorldObjects(const World& w);
void drawOpaqueBlockMeshes(const World& w);  // blocks, and count blocks while a switch counts
void drawGlassMesh(const World& w);          // glass, blended
void drawHud(const World& w, const Session& s, const PlayPicture& pic);

// What the records add: the ghost of the best run (after the opaque world
// and the sky, before the glass), the clear time and the watched run's label over the
// 2D layer, and the best time on the stage select.
void drawGhost(const GameState& g);
void drawRunOverlay(const GameState& g);
void drawStageSelectRecords(const GameState& g);
