// The block mesh builder: which faces are built, in which order, with which
// corners, normals and texture coordinates.
#include <gtest/gtest.h>
#include <malloc.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "test_game_state.h"
#include "stage/cells.h"
#include "stage/mesh.h"
#include "stage/world.h"
#include "stage_fixture.h"

using MeshTest = StageFolderTest;

namespace {

struct CountCase {
  const char* name;
  std::vector<std::array<int, 4>> cubes;   // x, y, z, code
  int block, glass, count;
};

}  // namespace

TEST_F(MeshTest, VertexCountsFollowFaceCulling) {
  const CountCase cases[] = {
      {"one block", {{2, 2, 2, CELL_BLOCK}}, 36, 0, 0},
      {"two blocks side by side along x", {{2, 2, 2, CELL_BLOCK}, {3, 2, 2, CELL_BLOCK}}, 60, 0, 0},
      {"two glass stacked", {{2, 2, 2, CELL_GLASS}, {2, 3, 2, CELL_GLASS}}, 0, 60, 0},
      {"block beside glass", {{2, 2, 2, CELL_BLOCK}, {2, 2, 3, CELL_GLASS}}, 36, 36, 0},
      {"block beside count block", {{2, 2, 2, CELL_BLOCK}, {2, 2, 3, CELL_COUNTBLOCK}}, 36, 0, 36},
      {"block beside a cake", {{2, 2, 2, CELL_BLOCK}, {2, 3, 2, CELL_CAKE}}, 36, 0, 0},
      {"2x2x2 cube",
       {{1, 1, 1, 2}, {2, 1, 1, 2}, {1, 2, 1, 2}, {2, 2, 1, 2}, {1, 1, 2, 2}, {2, 1, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}},
       144, 0, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    resetWorld(W);
    StageCells cells(4, 4, 4);
    for (const auto& q : c.cubes) cells.at(q[0], q[1], q[2]) = static_cast<uint8_t>(q[3]);
    buildFromCells(cells);
    EXPECT_EQ(W.blockMesh.vertexCount, c.block);
    EXPECT_EQ(W.glassMesh.vertexCount, c.glass);
    EXPECT_EQ(W.countblockMesh.vertexCount, c.count);
  }
}

TEST_F(MeshTest, FullStageBuildsOnlyItsShell) {
  StageCells cells(64, 32, 64);
  std::fill(cells.bytes.begin(), cells.bytes.end(), CELL_BLOCK);
  buildFromCells(cells);
  const int faces = 2 * (64 * 64) + 2 * (64 * 32) + 2 * (32 * 64);
  EXPECT_EQ(W.blockMesh.vertexCount, faces * 6);
  EXPECT_EQ(W.glassMesh.vertexCount, 0);
  EXPECT_EQ(W.glassMesh.vertexBuffer, -1);   // an empty mesh has no buffer to draw
}

// The six faces of one block at (2, 3, 4), in build order, against the corner table.
TEST_F(MeshTest, FaceGeometryOrderAndTextureCoordinates) {
  StageCells cells(4, 4, 5);
  cells.at(2, 3, 4) = CELL_BLOCK;
  buildFromCells(cells);
  ASSERT_EQ(W.blockMesh.vertexCount, 36);
  std::vector<MeshVertex> vertices;
  blockMeshVertices(W, CELL_MESH_BLOCK, vertices);
  ASSERT_EQ(vertices.size(), 36u);

  struct Face { float n[3]; float c[4][3]; };
  const Face faces[6] = {
      {{0, 1, 0}, {{-100, 100, 100}, {100, 100, 100}, {-100, 100, -100}, {100, 100, -100}}},      // top
      {{0, -1, 0}, {{-100, -100, -100}, {100, -100, -100}, {-100, -100, 100}, {100, -100, 100}}},  // bottom
      {{0, 0, -1}, {{-100, 100, -100}, {100, 100, -100}, {-100, -100, -100}, {100, -100, -100}}},  // -Z
      {{0, 0, 1}, {{100, 100, 100}, {-100, 100, 100}, {100, -100, 100}, {-100, -100, 100}}},       // +Z
      {{1, 0, 0}, {{100, 100, -100}, {100, 100, 100}, {100, -100, -100}, {100, -100, 100}}},       // world +X
      {{-1, 0, 0}, {{-100, 100, 100}, {-100, 100, -100}, {-100, -100, 100}, {-100, -100, -100}}},  // world -X
  };
  const int corner[6] = {0, 1, 2, 3, 2, 1};
  const float uv[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 1}, {1, 0}};
  const float centre[3] = {-400, 600, 800};
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE("face " + std::to_string(f) + " vertex " + std::to_string(i));
      const MeshVertex& v = vertices[f * 6 + i];
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v.pos[k], centre[k] + faces[f].c[corner[i]][k]);
        EXPECT_EQ(v.norm[k], faces[f].n[k]);
      }
      EXPECT_EQ(v.u, uv[i][0]);
      EXPECT_EQ(v.v, uv[i][1]);
      EXPECT_EQ(v.su, 0);
      EXPECT_EQ(v.sv, 0);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v.dif[k], 255);
        EXPECT_EQ(v.spc[k], 0);
      }
    }
    // Both triangles wind the same way: (V1 - V0) x (V2 - V0) points out along the normal.
    for (int t = 0; t < 2; ++t) {
      const float* a = vertices[f * 6 + 3 * t].pos;
      const float* b = vertices[f * 6 + 3 * t + 1].pos;
      const float* c = vertices[f * 6 + 3 * t + 2].pos;
      float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      EXPECT_GT(cross[0] * faces[f].n[0] + cross[1] * faces[f].n[1] + cross[2] * faces[f].n[2], 0) << "face " << f;
    }
  }
}

TEST_F(MeshTest, CulledFacesAreSkippedInOrderAndCellsComeInScanOrder) {
  StageCells cells(3, 3, 3);
  cells.at(2, 2, 2) = CELL_GLASS;
  cells.at(2, 3, 2) = CELL_GLASS;   // above: the lower cube loses its top, the upper one its bottom
  buildFromCells(cells);
  ASSERT_EQ(W.glassMesh.vertexCount, 60);
  std::vector<MeshVertex> glass;
  blockMeshVertices(W, CELL_MESH_GLASS, glass);
  ASSERT_EQ(glass.size(), 60u);
  // Lower cube first (y is the outermost loop); its first face is the bottom.
  EXPECT_EQ(glass[0].norm[1], -1);
  // The upper cube starts after the lower cube's five faces, with its top.
  EXPECT_EQ(glass[30].norm[1], 1);
  EXPECT_EQ(glass[30].pos[1], 700);
  // The upper cube's second face is -Z, its bottom being culled.
  EXPECT_EQ(glass[36].norm[2], -1);
}

TEST_F(MeshTest, CubesOnTheLastLayerDrawTheirOuterFaces) {
  StageCells cells(64, 32, 64);
  cells.at(64, 32, 64) = CELL_BLOCK;
  cells.at(1, 1, 1) = CELL_BLOCK;
  buildFromCells(cells);
  EXPECT_EQ(W.blockMesh.vertexCount, 72);
}

TEST_F(MeshTest, MaterialAndBuffers) {
  StageCells cells(2, 2, 2);
  cells.at(1, 1, 1) = CELL_BLOCK;
  cells.at(2, 1, 1) = CELL_COUNTBLOCK;
  buildFromCells(cells);
  for (StageMesh* m : {&W.blockMesh, &W.glassMesh, &W.countblockMesh}) {
    EXPECT_EQ(m->material.diffuse.r, 1);
    EXPECT_EQ(m->material.diffuse.a, 0);
    EXPECT_EQ(m->material.ambient.r, 0);
    EXPECT_EQ(m->material.emissive.g, 0.75f);
    EXPECT_EQ(m->material.emissive.a, 0);
    EXPECT_EQ(m->material.power, 0);
  }
  EXPECT_NE(W.blockMesh.vertexBuffer, -1);
  EXPECT_NE(W.countblockMesh.vertexBuffer, -1);
  EXPECT_EQ(W.glassMesh.vertexBuffer, -1);
}

// The vertices pass through storage of the build's own, given back when it
// ends: a large stage leaves nothing on the heap but its buffers.
TEST_F(MeshTest, VertexStorageIsGivenBackAfterTheBuild) {
  StageCells big(32, 16, 32);
  for (int y = 1; y <= 16; ++y)
    for (int z = 1; z <= 32; ++z)
      for (int x = 1; x <= 32; ++x) big.at(x, y, z) = (x + y + z) % 2 ? CELL_BLOCK : CELL_GLASS;
  const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
  buildFromCells(big);
  ASSERT_EQ(W.blockMesh.vertexCount, 8192 * 36);
  const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
  // Without video the kit keeps no copy of its own; 64 KB of slack for the
  // allocator's bookkeeping, against 28 MB of vertices built.
  EXPECT_LT(after, before + 65536);
}

// The opaque meshes come chunk by chunk and side by side: every face the
// scan finds is there once, and the group records cover the mesh in order,
// each run one side of one chunk, its box holding its vertices.
TEST_F(MeshTest, OpaqueMeshesAreTheScannedFacesInChunkAndSideRuns) {
  const int SX = 20, SY = 11, SZ = 17;
  StageCells cells(SX, SY, SZ);
  uint32_t seed = 7;
  for (int y = 1; y <= SY; ++y)
    for (int z = 1; z <= SZ; ++z)
      for (int x = 1; x <= SX; ++x) {
        seed = seed * 1103515245u + 12345u;
        static const uint8_t codes[5] = {CELL_EMPTY, CELL_BLOCK, CELL_BLOCK, CELL_GLASS, CELL_COUNTBLOCK};
        cells.at(x, y, z) = codes[(seed >> 16) % 5];
      }
  buildFromCells(cells);
  ASSERT_GT(W.blockMesh.groupCount, 6);
  EXPECT_EQ(W.glassMesh.groupCount, 0);

  // Sides in build order, with the step to the neighbour each borders.
  const int step[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
  // The cube (x, y, z) and side of the face whose six vertices start at `f`,
  // from the face's centre and normal.
  auto faceOf = [&](const MeshVertex* f) {
    float c[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) c[a] += f[k].pos[a] / 4;
    int s = 0;
    while (s < 6 && !(f->norm[0] == -step[s][0] && f->norm[1] == step[s][1] && f->norm[2] == step[s][2])) ++s;
    return std::array<int, 4>{static_cast<int>(std::lround(-(c[0] - 100 * f->norm[0]) / 200)),
                              static_cast<int>(std::lround((c[1] - 100 * f->norm[1]) / 200)),
                              static_cast<int>(std::lround((c[2] - 100 * f->norm[2]) / 200)), s};
  };

  const std::pair<CellMesh, const StageMesh*> meshes[2] = {{CELL_MESH_BLOCK, &W.blockMesh},
                                                            {CELL_MESH_COUNTBLOCK, &W.countblockMesh}};
  for (const auto& [kind, mesh] : meshes) {
    SCOPED_TRACE(kind);
    std::vector<MeshVertex> v;
    blockMeshVertices(W, kind, v);
    ASSERT_EQ(static_cast<int>(v.size()), mesh->vertexCount);

    // The same faces as a scan of the cells finds, each once.
    const uint8_t code = kind == CELL_MESH_BLOCK ? CELL_BLOCK : CELL_COUNTBLOCK;
    std::vector<std::array<int, 4>> scanned, built;
    for (int y = 1; y <= SY; ++y)
      for (int z = 1; z <= SZ; ++z)
        for (int x = 1; x <= SX; ++x) {
          if (cells.at(x, y, z) != code) continue;
          for (int s = 0; s < 6; ++s) {
            const int nx = x + step[s][0], ny = y + step[s][1], nz = z + step[s][2];
            const bool inside = nx >= 1 && nx <= SX && ny >= 1 && ny <= SY && nz >= 1 && nz <= SZ;
            if (!inside || cells.at(nx, ny, nz) != code) scanned.push_back({x, y, z, s});
          }
        }
    for (size_t f = 0; f < v.size(); f += 6) built.push_back(faceOf(&v[f]));
    std::vector<std::array<int, 4>> inBuildOrder = built;
    std::sort(scanned.begin(), scanned.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, scanned);

    // The runs: in order, without gaps, one side of one chunk each.
    int next = 0;
    for (int g = 0; g < mesh->groupCount; ++g) {
      const KitFaceGroup& r = mesh->groups[g];
      ASSERT_EQ(r.first, next) << g;
      ASSERT_GT(r.count, 0);
      next += r.count;
      const std::array<int, 4> first = inBuildOrder[static_cast<size_t>(r.first / 6)];
      for (int i = r.first; i < r.first + r.count; ++i) {
        for (int a = 0; a < 3; ++a) {
          EXPECT_EQ(v[i].norm[a], a == r.axis ? r.sign : 0) << g;
          EXPECT_GE(v[i].pos[a], r.lo[a]);
          EXPECT_LE(v[i].pos[a], r.hi[a]);
        }
        const std::array<int, 4> face = inBuildOrder[static_cast<size_t>(i / 6)];
        for (int a = 0; a < 3; ++a)
          EXPECT_EQ((face[a] - 1) / MESH_CHUNK, (first[a] - 1) / MESH_CHUNK) << "group " << g << " spans chunks";
      }
    }
    EXPECT_EQ(next, mesh->vertexCount);
  }
}
