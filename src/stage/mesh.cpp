// The block mesh builder: the visible faces of the stage's cubes as plain
// triangle lists, their upload into kit vertex buffers and their drawing.
//
// Vertex storage. Each mesh may need up to MESH_CAPACITY vertices (256 MB), so
// that even a stage full of exposed cubes fits. The three arrays are static,
// zero-initialised storage: the system maps their pages only when they are
// first written, so a stage only costs the vertices it actually builds. After
// a larger stage the pages beyond the new stage's vertices are handed back
// (madvise), so memory follows the stage in play rather than the largest one
// seen.
//
// Streaming. The loader counts each mesh's faces before its scan and makes
// the vertex buffers at their final size first (prepareMeshes); the faces
// then go into the buffers a window of STREAM_WINDOW vertices at a time, and
// the window is written again from the start of the array. A mesh never holds
// more than one window in memory, so the largest stage costs its vertex
// buffers and no second copy. The arrays keep the last window's vertices;
// a mesh of fewer than STREAM_WINDOW vertices keeps them all, as before.
#include "stage/mesh.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "assets/catalogue.h"
#include "stage/cells.h"
#include "platform/kit.h"

namespace {

// Aligned to the 2 MB of a huge page, so that the system can back the arrays
// with huge pages: a large stage then costs a few hundred page faults on its
// first build instead of tens of thousands.
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

alignas(HUGE_PAGE) MeshVertex blockVertices[MESH_CAPACITY];
alignas(HUGE_PAGE) MeshVertex glassVertices[MESH_CAPACITY];
alignas(HUGE_PAGE) MeshVertex countblockVertices[MESH_CAPACITY];

// Asked once at program start; a system without huge pages simply ignores it.
const bool hugePagesAdvised = [] {
  for (MeshVertex* v : {blockVertices, glassVertices, countblockVertices})
    madvise(v, sizeof blockVertices, MADV_HUGEPAGE);
  return true;
}();

// 2.25 MB of vertices, whole faces.
constexpr int32_t STREAM_WINDOW = 6 * 8192;

// What the builder keeps beside each mesh record: how far its array has been
// written since its pages were last handed back, and where it streams to (the
// vertex index that vertices[0] holds, and the count its buffer was made
// for; not streaming outside a build prepared by prepareMeshes).
struct Upkeep {
  int32_t highWater = 0;
  bool streaming = false;
  int32_t base = 0;
  int32_t planned = 0;
};
Upkeep blockUpkeep, glassUpkeep, countblockUpkeep;

Upkeep& upkeepOf(const StageMesh& mesh) {
  if (&mesh == &glassMesh) return glassUpkeep;
  if (&mesh == &countblockMesh) return countblockUpkeep;
  return blockUpkeep;
}

// Ends streaming; the high-water mark stays.
void stopStreaming(Upkeep& u) {
  u.streaming = false;
  u.base = 0;
  u.planned = 0;
}

// Copies the vertices the array holds into the mesh's buffer and starts the
// window again.
void flushWindow(StageMesh& mesh, Upkeep& u) {
  int32_t held = mesh.vertexCount - u.base;
  if (held > 0 && mesh.vertexBuffer != -1) setVertexBufferData(u.base, mesh.vertices, held, mesh.vertexBuffer);
  u.base = mesh.vertexCount;
}

// Gives back the whole pages of vertices [keep, highWater) of a mesh. The
// pages read as zero afterwards, as at program start.
void releaseVerticesBeyond(StageMesh& mesh, int32_t keep) {
  int32_t& high = upkeepOf(mesh).highWater;
  if (high > keep) {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto base = reinterpret_cast<std::uintptr_t>(mesh.vertices);
    std::uintptr_t from = base + static_cast<std::size_t>(keep) * sizeof(MeshVertex);
    std::uintptr_t to = base + static_cast<std::size_t>(high) * sizeof(MeshVertex);
    from = (from + page - 1) / page * page;   // never the page holding kept vertices
    // To the end of the huge page, which the system may have filled whole,
    // but never past the array's last whole page.
    const std::uintptr_t end = base + sizeof blockVertices / page * page;
    to = std::min((to + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE, end);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }
  high = keep;
}

// One face: the four corners V0..V3 as offsets from the cell centre; V4
// repeats V2 and V5 repeats V1.
struct FaceShape {
  float normal[3];
  float corner[4][3];
};

constexpr FaceShape TOP = {{0, 1, 0}, {{-100, 100, 100}, {100, 100, 100}, {-100, 100, -100}, {100, 100, -100}}};
constexpr FaceShape BOTTOM = {{0, -1, 0}, {{-100, -100, -100}, {100, -100, -100}, {-100, -100, 100}, {100, -100, 100}}};
constexpr FaceShape MINUS_Z = {{0, 0, -1}, {{-100, 100, -100}, {100, 100, -100}, {-100, -100, -100}, {100, -100, -100}}};
constexpr FaceShape PLUS_Z = {{0, 0, 1}, {{100, 100, 100}, {-100, 100, 100}, {100, -100, 100}, {-100, -100, 100}}};
constexpr FaceShape PLUS_X = {{1, 0, 0}, {{100, 100, -100}, {100, 100, 100}, {100, -100, -100}, {100, -100, 100}}};
constexpr FaceShape MINUS_X = {{-1, 0, 0}, {{-100, 100, 100}, {-100, 100, -100}, {-100, -100, 100}, {-100, -100, -100}}};

constexpr int FACE_CORNER[6] = {0, 1, 2, 3, 2, 1};
constexpr float FACE_U[6] = {0, 1, 0, 1, 0, 1};
constexpr float FACE_V[6] = {0, 0, 1, 1, 1, 0};

void addFace(int x, int y, int z, StageMesh& mesh, const FaceShape& face) {
  float cx = static_cast<float>(-CELL_SIZE * x);
  float cy = static_cast<float>(CELL_SIZE * y);
  float cz = static_cast<float>(CELL_SIZE * z);
  Upkeep& u = upkeepOf(mesh);
  MeshVertex* v = mesh.vertices + (mesh.vertexCount - u.base);
  for (int i = 0; i < 6; ++i) {
    const float* c = face.corner[FACE_CORNER[i]];
    v[i].pos[0] = cx + c[0];
    v[i].pos[1] = cy + c[1];
    v[i].pos[2] = cz + c[2];
    v[i].norm[0] = face.normal[0];
    v[i].norm[1] = face.normal[1];
    v[i].norm[2] = face.normal[2];
    v[i].dif[0] = v[i].dif[1] = v[i].dif[2] = v[i].dif[3] = 255;
    v[i].spc[0] = v[i].spc[1] = v[i].spc[2] = v[i].spc[3] = 0;
    v[i].u = FACE_U[i];
    v[i].v = FACE_V[i];
    v[i].su = 0;
    v[i].sv = 0;
  }
  mesh.vertexCount += 6;
  const int32_t held = mesh.vertexCount - u.base;
  if (held > u.highWater) u.highWater = held;
  if (u.streaming && held == STREAM_WINDOW) flushWindow(mesh, u);
}

// Hands each face of the cube at (x, y, z) that borders a cell of another
// code to `face`, in build order.
template <class Face>
void forEachVisibleFace(int x, int y, int z, Face face) {
  // Only stage cells (1..64, 1..32, 1..64) have six neighbours inside the grid.
  if (x < 1 || x > MAX_STAGE_X || y < 1 || y > MAX_STAGE_Y || z < 1 || z > MAX_STAGE_Z) return;
  const uint8_t code = cellGrid[cellIndex(x, y, z)];
  if (cellGrid[cellIndex(x, y + 1, z)] != code) face(TOP);
  if (cellGrid[cellIndex(x, y - 1, z)] != code) face(BOTTOM);
  if (cellGrid[cellIndex(x, y, z - 1)] != code) face(MINUS_Z);
  if (cellGrid[cellIndex(x, y, z + 1)] != code) face(PLUS_Z);
  if (cellGrid[cellIndex(x - 1, y, z)] != code) face(PLUS_X);
  if (cellGrid[cellIndex(x + 1, y, z)] != code) face(MINUS_X);
}

void setMeshMaterial(StageMesh& mesh) {
  mesh.material.diffuse = {1, 1, 1, 0};
  mesh.material.ambient = {0, 0, 0, 0};
  mesh.material.specular = {0, 0, 0, 0};
  mesh.material.emissive = {0.75f, 0.75f, 0.75f, 0};
  mesh.material.power = 0;
  setMaterial(mesh.material);
}

}  // namespace

StageMesh blockMesh = {blockVertices, {}, -1, 0};
StageMesh glassMesh = {glassVertices, {}, -1, 0};
StageMesh countblockMesh = {countblockVertices, {}, -1, 0};

void addTopFace(int x, int y, int z, StageMesh& mesh) { addFace(x, y, z, mesh, TOP); }
void addBottomFace(int x, int y, int z, StageMesh& mesh) { addFace(x, y, z, mesh, BOTTOM); }
void addMinusZFace(int x, int y, int z, StageMesh& mesh) { addFace(x, y, z, mesh, MINUS_Z); }
void addPlusZFace(int x, int y, int z, StageMesh& mesh) { addFace(x, y, z, mesh, PLUS_Z); }
void addPlusXFace(int x, int y, int z, StageMesh& mesh) { addFace(x, y, z, mesh, PLUS_X); }
void addMinusXFace(int x, int y, int z, StageMesh& mesh) { addFace(x, y, z, mesh, MINUS_X); }

void addCubeFaces(int x, int y, int z, StageMesh& mesh) {
  forEachVisibleFace(x, y, z, [&](const FaceShape& face) { addFace(x, y, z, mesh, face); });
}

void prepareMeshes(int sizeX, int sizeY, int sizeZ) {
  StageMesh* meshes[3] = {&blockMesh, &glassMesh, &countblockMesh};
  for (StageMesh* mesh : meshes) stopStreaming(upkeepOf(*mesh));
  for (int y = 1; y <= sizeY; ++y)
    for (int z = 1; z <= sizeZ; ++z)
      for (int x = 1; x <= sizeX; ++x) {
        const uint8_t code = cellGrid[cellIndex(x, y, z)];
        if (code != CELL_BLOCK && code != CELL_GLASS && code != CELL_COUNTBLOCK) continue;
        Upkeep& u = code == CELL_BLOCK ? blockUpkeep : code == CELL_GLASS ? glassUpkeep : countblockUpkeep;
        forEachVisibleFace(x, y, z, [&](const FaceShape&) { u.planned += 6; });
      }
  for (StageMesh* mesh : meshes) {
    setMeshMaterial(*mesh);
    if (mesh->vertexBuffer != -1) {
      deleteVertexBuffer(mesh->vertexBuffer);
      mesh->vertexBuffer = -1;
    }
    // An empty mesh gets no buffer; drawing skips it, which shows the same.
    Upkeep& u = upkeepOf(*mesh);
    if (u.planned > 0) mesh->vertexBuffer = createVertexBuffer(u.planned, VERTEX_TYPE_PLAIN);
    u.streaming = true;
  }
}

void uploadMeshes() {
  for (StageMesh* mesh : {&blockMesh, &glassMesh, &countblockMesh}) {
    Upkeep& u = upkeepOf(*mesh);
    // The count pass and the scan visit the same faces.
    assert(u.streaming && mesh->vertexCount == u.planned);
    const int32_t held = mesh->vertexCount - u.base;   // what the array keeps
    flushWindow(*mesh, u);
    stopStreaming(u);
    // Whatever an earlier, larger stage wrote beyond this one goes back to the system.
    releaseVerticesBeyond(*mesh, held);
  }
}

void drawBlockMeshes() {
  drawOpaqueBlockMeshes();
  drawGlassMesh();
}

void drawOpaqueBlockMeshes() {
  if (blockMesh.vertexBuffer != -1) drawVertexBuffer(blockMesh.vertexBuffer, texBlock, 0);
  if (switchState == 2 && countblockMesh.vertexBuffer != -1) {
    // The count runs from 1919 frames down; a count of whole 32 seconds or
    // a stray value still picks one of the 32 textures.
    int32_t second = switchTimer / 60;
    if (second < 0) second = 0;
    if (second >= COUNTBLOCK_TEXTURES) second = COUNTBLOCK_TEXTURES - 1;
    drawVertexBuffer(countblockMesh.vertexBuffer, texCountblock[second], 0);
  }
}

void drawGlassMesh() {
  if (glassMesh.vertexBuffer != -1) drawVertexBuffer(glassMesh.vertexBuffer, texGlass, 1);
}

// Back to program start: no buffers, no vertices, every page given back.
// (The kit may already be gone in tests, so the buffers are forgotten, not deleted.)
void resetMeshState() {
  StageMesh* meshes[3] = {&blockMesh, &glassMesh, &countblockMesh};
  for (StageMesh* mesh : meshes) {
    mesh->material = MeshMaterial{};
    mesh->vertexBuffer = -1;
    mesh->vertexCount = 0;
    stopStreaming(upkeepOf(*mesh));
    releaseVerticesBeyond(*mesh, 0);
  }
}
