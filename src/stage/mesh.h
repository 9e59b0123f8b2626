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

// Before the scan of a stage of the given extents (its cells in cellGrid):
// counts each mesh's faces, sets each mesh's material and remakes its vertex
// buffer at that size; the scan's faces then stream into the buffers.
void prepareMeshes(int sizeX, int sizeY, int sizeZ);

// After the scan that prepareMeshes prepared: copies the faces not yet in
// the buffers.
void uploadMeshes();

// Draws the block mesh, the count-block mesh while a switch counts, then the
// glass mesh, blended (steps 7 to 9 of the in-play frame).
void drawBlockMeshes();
// drawBlockMeshes in two halves: the opaque blocks and count blocks, then
// the glass, which blends with what lies behind it.
void drawOpaqueBlockMeshes();
void drawGlassMesh();
