// The block mesh builder: the visible faces of the stage's cubes as three
// triangle-list meshes (blocks, glass, count blocks), uploaded once per load
// and drawn with three draw calls per frame.
#pragma once

#include "stage/world.h"

void addCubeFaces(int x, int y, int z, StageMesh& mesh);
void addTopFace(int x, int y, int z, StageMesh& mesh);
void addBottomFace(int x, int y, int z, StageMesh& mesh);
void addMinusZFace(int x, int y, int z, StageMesh& mesh);
void addPlusZFace(int x, int y, int z, StageMesh& mesh);
void addPlusXFace(int x, int y, int z, StageMesh& mesh);    // toward grid x - 1 (world +X)
void addMinusXFace(int x, int y, int z, StageMesh& mesh);   // toward grid x + 1 (world -X)

// Sets each mesh's material and remakes and fills its vertex buffer.
void uploadMeshes();

// Draws the block mesh, the count-block mesh while a switch counts, then the
// glass mesh, blended (steps 7 to 9 of the in-play frame).
void drawBlockMeshes();
