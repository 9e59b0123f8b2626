// The block mesh builder: the visible faces of the stage's cubes as three
// triangle-list meshes (blocks, glass, count blocks), built into kit vertex
// buffers once per load. The opaque two are laid out in chunks, side by
// side, so that the view can draw only the runs that can show.
#pragma once

#include <vector>

#include "stage/cells.h"
#include "stage/world.h"

// Builds the three meshes of the world's cubes (cellGrid) anew: each mesh's
// material, its buffer made at the size its counted faces need, and the
// faces, in each mesh's build order, copied into it.
void buildBlockMeshes(World& w);

// Every vertex of one mesh, in build order (for tools and tests).
void blockMeshVertices(const World& w, CellMesh mesh, std::vector<MeshVertex>& out);

// The mesh record of one kind of cube.
StageMesh& meshOf(World& w, CellMesh m);
