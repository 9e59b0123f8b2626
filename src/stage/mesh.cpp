// The block mesh builder: the visible faces of the stage's cubes as plain
// triangle lists in three kit vertex buffers (blocks, glass, count blocks).
//
// Vertex storage. The builder counts each mesh's faces first and makes the
// vertex buffers at their final size; the faces then go into the buffers a
// window of at most STREAM_WINDOW vertices at a time, written again from its
// start after each copy. The windows are allocated for the build and given
// back at its end, so a stage costs its vertex buffers and a few megabytes
// while it loads, and nothing between loads.
#include "stage/mesh.h"

#include <algorithm>
#include <vector>

#include "stage/cells.h"
#include "platform/kit.h"

namespace {

// 2.25 MB of vertices, whole faces.
constexpr int32_t STREAM_WINDOW = 6 * 8192;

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

// The six vertices of one face of the cube at (x, y, z).
void writeFace(int x, int y, int z, const FaceShape& face, MeshVertex* v) {
  const float cx = static_cast<float>(-CELL_SIZE * x);
  const float cy = static_cast<float>(CELL_SIZE * y);
  const float cz = static_cast<float>(CELL_SIZE * z);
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
}

// Hands each cube of the stage, in the loader's scan order (y, then z, then
// x), and each of its faces that borders a cell of another code, in build
// order, to `face(mesh, x, y, z, shape)`.
template <class Face>
void forEachVisibleFace(const World& w, Face face) {
  const int ex = std::clamp<int>(w.sizeX, 0, MAX_STAGE_X), ey = std::clamp<int>(w.sizeY, 0, MAX_STAGE_Y),
            ez = std::clamp<int>(w.sizeZ, 0, MAX_STAGE_Z);
  const uint8_t* g = w.cellGrid;
  for (int y = 1; y <= ey; ++y)
    for (int z = 1; z <= ez; ++z)
      for (int x = 1; x <= ex; ++x) {
        const uint8_t code = g[cellIndex(x, y, z)];
        const CellMesh m = cellKind(code).mesh;
        if (m == CELL_MESH_NONE) continue;
        if (g[cellIndex(x, y + 1, z)] != code) face(m, x, y, z, TOP);
        if (g[cellIndex(x, y - 1, z)] != code) face(m, x, y, z, BOTTOM);
        if (g[cellIndex(x, y, z - 1)] != code) face(m, x, y, z, MINUS_Z);
        if (g[cellIndex(x, y, z + 1)] != code) face(m, x, y, z, PLUS_Z);
        if (g[cellIndex(x - 1, y, z)] != code) face(m, x, y, z, PLUS_X);
        if (g[cellIndex(x + 1, y, z)] != code) face(m, x, y, z, MINUS_X);
      }
}

void setMeshMaterial(StageMesh& mesh) {
  mesh.material.diffuse = {1, 1, 1, 0};
  mesh.material.ambient = {0, 0, 0, 0};
  mesh.material.specular = {0, 0, 0, 0};
  mesh.material.emissive = {0.75f, 0.75f, 0.75f, 0};
  mesh.material.power = 0;
  setMaterial(mesh.material);
}

// One mesh while it is built: its buffer's size and the window its faces
// pass through (window[0] is vertex `base` of the mesh).
struct MeshBuild {
  StageMesh* mesh;
  int32_t planned = 0;
  int32_t base = 0;
  std::vector<MeshVertex> window;
};

void flushWindow(MeshBuild& b) {
  const int32_t held = b.mesh->vertexCount - b.base;
  if (held > 0 && b.mesh->vertexBuffer != -1)
    setVertexBufferData(b.base, b.window.data(), held, b.mesh->vertexBuffer);
  b.base = b.mesh->vertexCount;
}

}  // namespace

StageMesh& meshOf(World& w, CellMesh m) {
  return m == CELL_MESH_GLASS ? w.glassMesh : m == CELL_MESH_COUNTBLOCK ? w.countblockMesh : w.blockMesh;
}

void buildBlockMeshes(World& w) {
  MeshBuild builds[3] = {{&w.blockMesh, 0, 0, {}}, {&w.glassMesh, 0, 0, {}}, {&w.countblockMesh, 0, 0, {}}};
  auto buildOf = [&](CellMesh m) -> MeshBuild& { return builds[m - CELL_MESH_BLOCK]; };
  forEachVisibleFace(w, [&](CellMesh m, int, int, int, const FaceShape&) { buildOf(m).planned += 6; });
  for (MeshBuild& b : builds) {
    setMeshMaterial(*b.mesh);
    if (b.mesh->vertexBuffer != -1) deleteVertexBuffer(b.mesh->vertexBuffer);
    b.mesh->vertexBuffer = -1;
    b.mesh->vertexCount = 0;
    // An empty mesh gets no buffer; drawing skips it, which shows the same.
    if (b.planned > 0) b.mesh->vertexBuffer = createVertexBuffer(b.planned, VERTEX_TYPE_PLAIN);
    b.window.resize(static_cast<size_t>(std::min(b.planned, STREAM_WINDOW)));
  }
  forEachVisibleFace(w, [&](CellMesh m, int x, int y, int z, const FaceShape& face) {
    MeshBuild& b = buildOf(m);
    writeFace(x, y, z, face, b.window.data() + (b.mesh->vertexCount - b.base));
    b.mesh->vertexCount += 6;
    if (b.mesh->vertexCount - b.base == STREAM_WINDOW) flushWindow(b);
  });
  for (MeshBuild& b : builds) flushWindow(b);
}

void blockMeshVertices(const World& w, CellMesh mesh, std::vector<MeshVertex>& out) {
  out.clear();
  forEachVisibleFace(w, [&](CellMesh m, int x, int y, int z, const FaceShape& face) {
    if (m != mesh) return;
    out.resize(out.size() + 6);
    writeFace(x, y, z, face, out.data() + out.size() - 6);
  });
}
