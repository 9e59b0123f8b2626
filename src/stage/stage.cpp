// The stage loader: picks and reads a stage file (built-in map, custom stage
// through the open-file dialog, or nothing for a retry), keeps its contents in
// the stage parameters and cellData, and rebuilds the whole world from them.
#include "stage/stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kit.h"
#include "stage/cells.h"
#include "stage/mesh.h"
#include "stage/stage_file.h"
#include "stage/world.h"

namespace {

int clampExtent(int v, int max) { return v < 0 ? 0 : (v > max ? max : v); }

// What the previous stage left: its cell bytes, and its box in cellGrid with
// the lower border. The upper border is never written, so it is still 0.
void clearPreviousStage(World& w) {
  int n = w.cellDataSize < 0 ? 0 : (w.cellDataSize > GRID_CELLS ? GRID_CELLS : w.cellDataSize);
  std::memset(w.cellData, 0, static_cast<size_t>(n));
  int ex = clampExtent(w.sizeX, MAX_STAGE_X), ey = clampExtent(w.sizeY, MAX_STAGE_Y), ez = clampExtent(w.sizeZ, MAX_STAGE_Z);
  for (int z = 0; z <= ez; ++z)
    for (int y = 0; y <= ey; ++y) std::memset(&w.cellGrid[cellIndex(0, y, z)], 0, static_cast<size_t>(ex + 1));
}

// After a read that failed half-way the kept stage is an empty one.
int32_t failEmpty(World& w) {
  std::memset(w.cellData, 0, sizeof w.cellData);
  w.cellDataSize = 0;
  w.sizeX = w.sizeY = w.sizeZ = 0;
  return STAGE_READ_FAILED;
}

// Takes what the decoder found, part by part: a wrong magic changes
// nothing; past the magics the previous stage is cleared, and each part
// read whole is kept before the next one may fail.
int32_t takeStage(World& w, int32_t got, const StageFileView& f) {
  if (got == STAGE_DECODE_NOT_THIS_LAYOUT) return STAGE_READ_FAILED;
  clearPreviousStage(w);
  if (got == STAGE_DECODE_NO_HEADER) return failEmpty(w);
  w.sizeX = f.sizeX;
  w.sizeY = f.sizeY;
  w.sizeZ = f.sizeZ;
  w.timeLimit = f.timeLimit;
  w.startFacing = f.startFacing;
  w.cellDataSize = f.cellCount;
  if (got == STAGE_DECODE_NO_TITLE) return failEmpty(w);
  // Only the first 20 units come from the file; the other 20 stay 0, so the
  // title is always terminated.
  for (int i = 0; i < TITLE_UNITS; ++i) w.stageName[i] = f.title[i];
  if (got == STAGE_DECODE_NO_CELLS) return failEmpty(w);
  std::memcpy(w.cellData, f.cells, static_cast<size_t>(f.cellCount));
  return STAGE_READ_OK;
}

// ---------------------------------------------------------------- building

float cellX(int x) { return static_cast<float>(-CELL_SIZE * x); }
float cellY(int y) { return static_cast<float>(CELL_SIZE * y); }
float cellZ(int z) { return static_cast<float>(CELL_SIZE * z); }

void placePlayer(World& w, int x, int y, int z) {
  w.player.posX = cellX(x);
  w.player.posY = cellY(y) - 30;
  w.player.posZ = cellZ(z);
  w.player.walkVX = w.player.walkVZ = 0;
  w.player.velY = 0;
  w.player.carryVX = w.player.carryVZ = 0;
  float yaw = 0;
  bool known = true;
  switch (w.startFacing) {
    case 0: yaw = 0; break;
    case 1: yaw = PI_F; break;
    case 2: yaw = -PI_F / 2; break;
    case 3: yaw = PI_F / 2; break;
    default: known = false; break;
  }
  if (known) {
    w.player.yaw = yaw;
    w.introCamYaw = PI_F;
    w.introCamDist = 500;
  }
  w.player.yawRate = 0;
  w.player.speed = 0;
  w.player.airborne = 1;
  w.cakesEaten = 0;
  w.player.camMode = 0;
  w.player.camPitch = 0.125f;
  w.player.camPitchNow = 0;
  for (int32_t& k : w.keyCount) k = 0;
  w.player.bobPhase = 0;

  setCameraPose(w.camera, w.player.posX, w.player.posY, w.player.posZ + w.introCamDist, 0,
                w.player.yaw + w.introCamYaw);
}

// Appends one object of the table `t` (when it has room) and gives its index, or -1.
template <typename Table>
int appendObject(Table& t, int x, int y, int z) {
  if (t.count >= MAX_OBJECTS) return -1;
  int i = t.count++;
  t.x[i] = cellX(x);
  t.y[i] = cellY(y);
  t.z[i] = cellZ(z);
  return i;
}

void addEnemy(World& w, uint8_t code, int x, int y, int z) {
  int i = appendObject(w.enemyTable, x, y, z);
  if (i < 0) return;
  // The four codes: slow along x, slow along z, fast along x, fast along z,
  // each walking toward + first.
  static constexpr int32_t PHASE[4] = {ENEMY_SLOW_X_PLUS, ENEMY_SLOW_Z_PLUS, ENEMY_FAST_X_PLUS, ENEMY_FAST_Z_PLUS};
  const EnemyPhase& phase = enemyPhase(PHASE[cellVariant(code)]);
  w.enemyTable.y[i] -= 30;
  w.enemyTable.vx[i] = phase.alongX ? phase.speed : 0;
  w.enemyTable.vy[i] = 0;
  w.enemyTable.vz[i] = phase.alongX ? 0 : phase.speed;
  w.enemyTable.heading[i] = 0;
  w.enemyTable.ordinal[i] = i;
  w.enemyTable.turnTimer[i] = 0;
  w.enemyTable.phase[i] = PHASE[cellVariant(code)];
}

void addMoveblock(World& w, uint8_t code, int x, int y, int z) {
  int i = appendObject(w.moveblockTable, x, y, z);
  if (i < 0) return;
  static constexpr float V[6][3] = {{3.5f, 0, 0}, {0, 0, 3.5f}, {0, 3.5f, 0}, {6.5f, 0, 0}, {0, 0, 6.5f}, {0, 6.5f, 0}};
  int k = cellVariant(code);
  w.moveblockTable.vx[i] = V[k][0];
  w.moveblockTable.vy[i] = V[k][1];
  w.moveblockTable.vz[i] = V[k][2];
  w.moveblockTable.active[i] = 1;
}

void addEnemy2(World& w, uint8_t code, int x, int y, int z) {
  int i = appendObject(w.enemy2Table, x, y, z);
  if (i < 0) return;
  static constexpr float V[7][3] = {{4, 0, 0}, {0, 0, 4}, {0, 4, 0}, {8, 0, 0}, {0, 0, 8}, {0, 8, 0}, {0, 0, 0}};
  int k = cellVariant(code);
  w.enemy2Table.vx[i] = V[k][0];
  w.enemy2Table.vy[i] = V[k][1];
  w.enemy2Table.vz[i] = V[k][2];
  w.enemy2Table.rotX[i] = w.enemy2Table.rotY[i] = w.enemy2Table.rotZ[i] = 0;
  w.enemy2Table.phase[i] = DRIFTER_DRIFTING;
}

void scanCell(World& w, int x, int y, int z) {
  const int idx = cellIndex(x, y, z);
  const uint8_t code = w.cellGrid[idx];
  const CellKind& kind = cellKind(code);
  if (kind.mesh != CELL_MESH_NONE) {
    w.solidGrid[idx] = 1;   // its faces go into its mesh after the scan
    return;
  }
  switch (kind.id) {
    case KIND_START:
      placePlayer(w, x, y, z);
      break;
    case KIND_CAKE: {
      int i = appendObject(w.cakeTable, x, y, z);
      if (i >= 0) {
        w.cakeTable.y[i] -= 90;
        w.cakeTable.spin[i] = 0;
        w.cakeTable.active[i] = 1;
      }
      break;
    }
    case KIND_ENEMY:
      addEnemy(w, code, x, y, z);
      break;
    case KIND_CLOCK: {
      int i = appendObject(w.clockTable, x, y, z);
      if (i >= 0) {
        w.clockTable.spin[i] = 0;
        w.clockTable.active[i] = 1;
      }
      break;
    }
    case KIND_MOVEBLOCK:
      addMoveblock(w, code, x, y, z);
      break;
    case KIND_KEYBLOCK: {
      int i = appendObject(w.keyblockTable, x, y, z);
      if (i >= 0) {
        w.keyblockTable.kind[i] = cellVariant(code) + 1;
        w.keyColourInStage[cellVariant(code)] = 1;
      }
      break;
    }
    case KIND_KEY: {
      int i = appendObject(w.keyTable, x, y, z);
      if (i >= 0) w.keyTable.kind[i] = cellVariant(code) + 1;
      break;
    }
    case KIND_SWITCH: {
      int i = appendObject(w.switchTable, x, y, z);
      if (i >= 0) {
        w.switchTable.y[i] -= 100;
        w.switchState = 1;
        w.switchSquash = 1.0f;
        w.switchTop = 200;
      }
      break;
    }
    case KIND_ENEMY2:
      addEnemy2(w, code, x, y, z);
      break;
    default:
      break;
  }
}

}  // namespace

void stageMapPath(int32_t mapNumber, char* dst, int dstSize) {
  std::snprintf(dst, static_cast<size_t>(dstSize), "Data\\Stage\\stage%d.map", static_cast<int>(mapNumber));
}

int32_t stageReadFile(World& w, const char* path, int32_t layout) {
  // Inside the data archive no stage file is larger than the largest map;
  // the loader reads nothing beyond it.
  constexpr int64_t STAGE_FILE_LIMIT = MAP_CELLS_AT + int64_t{MAX_STAGE_X} * MAX_STAGE_Y * MAX_STAGE_Z;
  int handle = fileOpen(path, STAGE_FILE_LIMIT);
  if (handle == 0) return STAGE_READ_NOT_OPENED;
  const int64_t size = std::min(fileSize(handle), STAGE_FILE_LIMIT);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  const int64_t got = fileSeek(handle, 0) == 0 ? fileRead(bytes.data(), size, handle) : 0;
  fileClose(handle);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return stageReadBytes(w, bytes.data(), bytes.size(), layout);
}

int32_t stageReadBytes(World& w, const uint8_t* bytes, size_t size, int32_t layout) {
  StageFileView f;
  return takeStage(w, decodeStageFile(bytes, size, layout, f), f);
}

int32_t buildWorld(World& w) {
  w.timeLeft = w.timeLimit;

  // Extents beyond the limits never come from a read; they are clamped all
  // the same, so that nothing here can reach outside the grids.
  const int ex = clampExtent(w.sizeX, MAX_STAGE_X), ey = clampExtent(w.sizeY, MAX_STAGE_Y),
            ez = clampExtent(w.sizeZ, MAX_STAGE_Z);
  int cells = ex * ey * ez;
  if (w.cellDataSize < cells) cells = w.cellDataSize < 0 ? 0 : w.cellDataSize;
  for (int n = 0; n < cells; ++n) {
    int x = n % ex + 1, z = (n / ex) % ez + 1, y = n / (ex * ez) + 1;
    w.cellGrid[cellIndex(x, y, z)] = w.cellData[n];
  }
  std::memset(w.solidGrid, 0, sizeof w.solidGrid);

  w.switchState = 0;
  w.switchTimer = 0;
  w.missState = MISS_NONE;
  w.started = 0;
  w.stageCleared = CLEAR_NONE;
  w.timeUp = 0;
  w.introFrames = 0;
  w.titleAlpha = 0;
  w.cakeTable.count = 0;
  w.enemyTable.count = 0;
  w.clockTable.count = 0;
  w.moveblockTable.count = 0;
  w.keyblockTable.count = 0;
  w.keyTable.count = 0;
  w.switchTable.count = 0;
  w.enemy2Table.count = 0;
  std::memset(w.keyColourInStage, 0, sizeof w.keyColourInStage);
  w.blockMesh.vertexCount = 0;
  w.glassMesh.vertexCount = 0;
  w.countblockMesh.vertexCount = 0;
  w.blockMesh.groupCount = 0;
  w.glassMesh.groupCount = 0;
  w.countblockMesh.groupCount = 0;
  w.introCamDist = 500;
  w.introCamYaw = PI_F;

  for (int y = 1; y <= ey; ++y)
    for (int z = 1; z <= ez; ++z)
      for (int x = 1; x <= ex; ++x) scanCell(w, x, y, z);
  buildBlockMeshes(w);
  return 0;
}

int32_t loadStoryStage(World& w, int32_t number, int32_t source) {
  w.playSource = source;
  const int32_t n = number < 0 ? 0 : (number > 24 ? 24 : number);
  char path[64];
  stageMapPath(n + 1, path, sizeof path);
  if (stageReadFile(w, path, STAGE_LAYOUT_MAP) != STAGE_READ_OK) return STAGE_READ_FAILED;
  buildWorld(w);
  return STAGE_READ_OK;
}
