// The block mesh builder: the visible faces of the stage's cubes as plain
// triangle lists in three kit vertex buffers (blocks, glass, count blocks).
// The opaque two are built in chunks, side by side, and keep a record of
// those runs (see StageMesh).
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

// The faces in build order within a cube, each with the step to the
// neighbour it borders (world +X is cell x - 1).
struct Side {
  const FaceShape* shape;
  int dx, dy, dz;
};
constexpr Side SIDES[6] = {{&TOP, 0, 1, 0},     {&BOTTOM, 0, -1, 0}, {&MINUS_Z, 0, 0, -1},
                           {&PLUS_Z, 0, 0, 1},  {&PLUS_X, -1, 0, 0}, {&MINUS_X, 1, 0, 0}};

int stageExtent(int32_t size, int most) { return std::clamp<int>(size, 0, most); }

// True when the cube with `code` at (x, y, z) shows its face on side `s`:
// the neighbour there holds a cell of another code.
bool faceShows(const uint8_t* g, uint8_t code, int x, int y, int z, const Side& s) {
  return g[cellIndex(x + s.dx, y + s.dy, z + s.dz)] != code;
}

// Hands every face of mesh `m` that borders a cell of another code, in that
// mesh's build order, to `face(x, y, z, side, group)`. Glass comes in the
// loader's scan order (y, then z, then x), each cube's faces in side order,
// and `group` is 0. The opaque meshes come chunk by chunk (chunks in scan
// order), in each chunk side by side, in each side the cubes in scan order;
// `group` numbers the (chunk, side) runs from 0 in that order.
template <class Face>
void forEachMeshFace(const World& w, CellMesh m, Face face) {
  const int ex = stageExtent(w.sizeX, MAX_STAGE_X), ey = stageExtent(w.sizeY, MAX_STAGE_Y),
            ez = stageExtent(w.sizeZ, MAX_STAGE_Z);
  const uint8_t* g = w.cellGrid;
  if (m == CELL_MESH_GLASS) {
    for (int y = 1; y <= ey; ++y)
      for (int z = 1; z <= ez; ++z)
        for (int x = 1; x <= ex; ++x) {
          const uint8_t code = g[cellIndex(x, y, z)];
          if (cellKind(code).mesh != m) continue;
          for (const Side& s : SIDES)
            if (faceShows(g, code, x, y, z, s)) face(x, y, z, s, 0);
        }
    return;
  }
  int group = 0;
  for (int cy = 1; cy <= ey; cy += MESH_CHUNK)
    for (int cz = 1; cz <= ez; cz += MESH_CHUNK)
      for (int cx = 1; cx <= ex; cx += MESH_CHUNK)
        for (const Side& s : SIDES) {
          for (int y = cy; y <= std::min(ey, cy + MESH_CHUNK - 1); ++y)
            for (int z = cz; z <= std::min(ez, cz + MESH_CHUNK - 1); ++z)
              for (int x = cx; x <= std::min(ex, cx + MESH_CHUNK - 1); ++x) {
                const uint8_t code = g[cellIndex(x, y, z)];
                if (cellKind(code).mesh == m && faceShows(g, code, x, y, z, s)) face(x, y, z, s, group);
              }
          ++group;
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
  const CellMesh kinds[3] = {CELL_MESH_BLOCK, CELL_MESH_GLASS, CELL_MESH_COUNTBLOCK};
  for (int i = 0; i < 3; ++i) {
    MeshBuild& b = builds[i];
    forEachMeshFace(w, kinds[i], [&](int, int, int, const Side&, int) { b.planned += 6; });
    setMeshMaterial(*b.mesh);
    if (b.mesh->vertexBuffer != -1) deleteVertexBuffer(b.mesh->vertexBuffer);
    b.mesh->vertexBuffer = -1;
    b.mesh->vertexCount = 0;
    b.mesh->groupCount = 0;
    // An empty mesh gets no buffer; drawing skips it, which shows the same.
    if (b.planned > 0) b.mesh->vertexBuffer = createVertexBuffer(b.planned, VERTEX_TYPE_PLAIN);
    b.window.resize(static_cast<size_t>(std::min(b.planned, STREAM_WINDOW)));

    StageMesh& mesh = *b.mesh;
    int lastGroup = -1;
    forEachMeshFace(w, kinds[i], [&](int x, int y, int z, const Side& s, int group) {
      MeshVertex* v = b.window.data() + (mesh.vertexCount - b.base);
      writeFace(x, y, z, *s.shape, v);
      if (kinds[i] != CELL_MESH_GLASS) {
        if (group != lastGroup) {
          KitFaceGroup& n = mesh.groups[mesh.groupCount++];
          n.first = mesh.vertexCount;
          n.count = 0;
          n.axis = static_cast<int8_t>(s.shape->normal[0] != 0 ? 0 : s.shape->normal[1] != 0 ? 1 : 2);
          n.sign = static_cast<int8_t>(s.shape->normal[n.axis] > 0 ? 1 : -1);
          std::copy(v[0].pos, v[0].pos + 3, n.lo);
          std::copy(v[0].pos, v[0].pos + 3, n.hi);
          lastGroup = group;
        }
        KitFaceGroup& n = mesh.groups[mesh.groupCount - 1];
        n.count += 6;
        for (int k = 0; k < 6; ++k)
          for (int a = 0; a < 3; ++a) {
            n.lo[a] = std::min(n.lo[a], v[k].pos[a]);
            n.hi[a] = std::max(n.hi[a], v[k].pos[a]);
          }
      }
      mesh.vertexCount += 6;
      if (mesh.vertexCount - b.base == STREAM_WINDOW) flushWindow(b);
    });
    flushWindow(b);
    b.window = {};
  }
}

void blockMeshVertices(const World& w, CellMesh mesh, std::vector<MeshVertex>& out) {
  out.clear();
  forEachMeshFace(w, mesh, [&](int x, int y, int z, const Side& s, int) {
    out.resize(out.size() + 6);
    writeFace(x, y, z, *s.shape, out.data() + out.size() - 6);
  });
}
