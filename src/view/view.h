// Presentation in play: the camera and the player model, the world's objects
// and the decorative clouds, and the 2D layer (counters, clock, intro title,
// pause and result screens, with their keys).
#pragma once

constexpr int CLOUD_COUNT = 50;
struct CloudTable {
  float x[CLOUD_COUNT], y[CLOUD_COUNT], z[CLOUD_COUNT];
  float scaleX[CLOUD_COUNT], scaleY[CLOUD_COUNT], scaleZ[CLOUD_COUNT];
  float turn[CLOUD_COUNT];
};
extern CloudTable cloudTable;

void placePlayerModel();
void updateCamera();
void drawWorldObjects();
void scatterClouds();
void drawHud();

void resetViewState();
