// The stage loader: picks and reads a stage file (built-in map, custom stage
// through the open-file dialog, or nothing for a retry), keeps its contents in
// the stage parameters and cellData, and rebuilds the whole world from them.
#include "stage/stage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kit.h"
#include "stage/cells.h"
#include "stage/mesh.h"
#include "stage/session.h"
#include "stage/world.h"

namespace {

constexpr const char* LOAD_FAILED_TEXT = "ステージの読み込みに失敗しました。";
constexpr const char* DIALOG_TITLE = "ポムポロ ステージデータファイルを開く";
constexpr const char* DIALOG_FILTER_NAME = "ポムポロ ステージデータファイル(*.pomst)";
constexpr const char* DIALOG_FILTER_PATTERN = "*.pomst";

constexpr float PI_F = static_cast<float>(M_PI);

[[noreturn]] void stageLoadFailed() {
  showErrorBox(LOAD_FAILED_TEXT, GAME_CAPTION);   // the kit also prints it on stderr
  kitEnd();
  std::exit(-1);
}

bool readAt(int handle, int64_t offset, void* buffer, int64_t size) {
  return fileSeek(handle, offset) == 0 && fileRead(buffer, size, handle) == size;
}

bool readInt16At(int handle, int64_t offset, int16_t& value) {
  uint8_t b[2];
  if (!readAt(handle, offset, b, 2)) return false;
  value = static_cast<int16_t>(b[0] | b[1] << 8);
  return true;
}

uint32_t wordOf(const uint8_t b[4]) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

bool readMagic(int handle, uint32_t expected) {
  uint8_t b[4];
  return fileRead(b, 4, handle) == 4 && wordOf(b) == expected;
}

bool readTitle(int handle, int64_t offset) {
  uint8_t b[TITLE_BYTES];
  if (!readAt(handle, offset, b, TITLE_BYTES)) return false;
  // Only the first 20 units come from the file; the other 20 stay 0, so the
  // title is always terminated.
  for (int i = 0; i < TITLE_UNITS; ++i) stageName[i] = static_cast<char16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return true;
}

int clampExtent(int v, int max) { return v < 0 ? 0 : (v > max ? max : v); }

// What the previous stage left: its cell bytes, and its box in cellGrid with
// the lower border. The upper border is never written, so it is still 0.
void clearPreviousStage() {
  int n = cellDataSize < 0 ? 0 : (cellDataSize > GRID_CELLS ? GRID_CELLS : cellDataSize);
  std::memset(cellData, 0, static_cast<size_t>(n));
  int ex = clampExtent(sizeX, MAX_STAGE_X), ey = clampExtent(sizeY, MAX_STAGE_Y), ez = clampExtent(sizeZ, MAX_STAGE_Z);
  for (int z = 0; z <= ez; ++z)
    for (int y = 0; y <= ey; ++y) std::memset(&cellGrid[cellIndex(0, y, z)], 0, static_cast<size_t>(ex + 1));
}

// After a read that failed half-way the kept stage is an empty one.
int32_t failEmpty(int handle) {
  fileClose(handle);
  std::memset(cellData, 0, sizeof cellData);
  cellDataSize = 0;
  sizeX = sizeY = sizeZ = 0;
  return STAGE_READ_FAILED;
}

int32_t readMap(int handle) {
  uint8_t magic[4];
  if (!readAt(handle, MAP_MAGIC_AT, magic, 4) || wordOf(magic) != MAGIC_MAP0) {
    fileClose(handle);
    return STAGE_READ_FAILED;
  }
  clearPreviousStage();
  int16_t sx, sz, sy, limit, facing;
  if (!readInt16At(handle, MAP_SIZE_X_AT, sx) || !readInt16At(handle, MAP_SIZE_Z_AT, sz) ||
      !readInt16At(handle, MAP_SIZE_Y_AT, sy) || !readInt16At(handle, MAP_TIME_LIMIT_AT, limit) ||
      !readInt16At(handle, MAP_FACING_AT, facing))
    return failEmpty(handle);
  if (sx < 1 || sx > MAX_STAGE_X || sy < 1 || sy > MAX_STAGE_Y || sz < 1 || sz > MAX_STAGE_Z) return failEmpty(handle);
  sizeX = sx;
  sizeY = sy;
  sizeZ = sz;
  timeLimit = limit;
  startFacing = facing;
  cellDataSize = sizeZ * sizeX * sizeY;
  if (!readTitle(handle, MAP_TITLE_AT) || !readAt(handle, MAP_CELLS_AT, cellData, cellDataSize))
    return failEmpty(handle);
  fileClose(handle);
  return STAGE_READ_OK;
}

int32_t readCustom(int handle) {
  // The three magics are read one after the other; the first mismatch refuses the file.
  if (fileSeek(handle, 0) != 0 || !readMagic(handle, MAGIC_PMP0) || !readMagic(handle, MAGIC_USER) ||
      !readMagic(handle, MAGIC_MAP0)) {
    fileClose(handle);
    return STAGE_READ_FAILED;
  }
  clearPreviousStage();
  int16_t limit, facing;
  if (!readInt16At(handle, CUSTOM_TIME_LIMIT_AT, limit) || !readInt16At(handle, CUSTOM_FACING_AT, facing))
    return failEmpty(handle);
  timeLimit = limit;
  startFacing = facing;
  sizeX = sizeY = sizeZ = CUSTOM_EXTENT;
  cellDataSize = CUSTOM_CELL_COUNT;
  if (!readTitle(handle, CUSTOM_TITLE_AT) || !readAt(handle, CUSTOM_CELLS_AT, cellData, cellDataSize))
    return failEmpty(handle);
  fileClose(handle);
  return STAGE_READ_OK;
}

// ---------------------------------------------------------------- building

float cellX(int x) { return static_cast<float>(-CELL_SIZE * x); }
float cellY(int y) { return static_cast<float>(CELL_SIZE * y); }
float cellZ(int z) { return static_cast<float>(CELL_SIZE * z); }

void placePlayer(int x, int y, int z) {
  player.posX = cellX(x);
  player.posY = cellY(y) - 30;
  player.posZ = cellZ(z);
  player.walkVX = player.walkVZ = 0;
  player.velY = 0;
  player.carryVX = player.carryVZ = 0;
  float yaw = 0;
  bool known = true;
  switch (startFacing) {
    case 0: yaw = 0; break;
    case 1: yaw = PI_F; break;
    case 2: yaw = -PI_F / 2; break;
    case 3: yaw = PI_F / 2; break;
    default: known = false; break;
  }
  if (known) {
    player.yaw = yaw;
    introCamYaw = PI_F;
    introCamDist = 500;
  }
  player.yawRate = 0;
  player.speed = 0;
  player.airborne = 1;
  cakesEaten = 0;
  player.camMode = 0;
  player.camPitch = 0.125f;
  player.camPitchNow = 0;
  for (int32_t& k : keyCount) k = 0;
  player.bobPhase = 0;

  float a = player.yaw + introCamYaw;
  setCameraPositionAndAngle(player.posX, player.posY, player.posZ + introCamDist, 0, a, 0);
  setLightDirection(static_cast<float>(std::sin(static_cast<double>(a))), 0,
                    static_cast<float>(std::cos(static_cast<double>(a))));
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

void addEnemy(uint8_t code, int x, int y, int z) {
  int i = appendObject(enemyTable, x, y, z);
  if (i < 0) return;
  static constexpr float VX[4] = {4, 0, 8, 0};
  static constexpr float VZ[4] = {0, 4, 0, 8};
  static constexpr int32_t PHASE[4] = {1, 5, 9, 13};
  int k = code - CELL_ENEMY_X;
  enemyTable.y[i] -= 30;
  enemyTable.vx[i] = VX[k];
  enemyTable.vy[i] = 0;
  enemyTable.vz[i] = VZ[k];
  enemyTable.heading[i] = 0;
  enemyTable.ordinal[i] = i;
  enemyTable.turnTimer[i] = 0;
  enemyTable.phase[i] = PHASE[k];
}

void addMoveblock(uint8_t code, int x, int y, int z) {
  int i = appendObject(moveblockTable, x, y, z);
  if (i < 0) return;
  static constexpr float V[6][3] = {{3.5f, 0, 0}, {0, 0, 3.5f}, {0, 3.5f, 0}, {6.5f, 0, 0}, {0, 0, 6.5f}, {0, 6.5f, 0}};
  int k = code - CELL_MOVEBLOCK_X;
  moveblockTable.vx[i] = V[k][0];
  moveblockTable.vy[i] = V[k][1];
  moveblockTable.vz[i] = V[k][2];
  moveblockTable.active[i] = 1;
}

void addEnemy2(uint8_t code, int x, int y, int z) {
  int i = appendObject(enemy2Table, x, y, z);
  if (i < 0) return;
  static constexpr float V[7][3] = {{4, 0, 0}, {0, 0, 4}, {0, 4, 0}, {8, 0, 0}, {0, 0, 8}, {0, 8, 0}, {0, 0, 0}};
  int k = code - CELL_ENEMY2_X;
  enemy2Table.vx[i] = V[k][0];
  enemy2Table.vy[i] = V[k][1];
  enemy2Table.vz[i] = V[k][2];
  enemy2Table.rotX[i] = enemy2Table.rotY[i] = enemy2Table.rotZ[i] = 0;
  enemy2Table.phase[i] = 1;
}

void scanCell(int x, int y, int z) {
  const int idx = cellIndex(x, y, z);
  const uint8_t code = cellGrid[idx];
  if (code == CELL_START) {
    placePlayer(x, y, z);
  } else if (code == CELL_BLOCK || code == CELL_GLASS || code == CELL_COUNTBLOCK) {
    solidGrid[idx] = 1;
    addCubeFaces(x, y, z, code == CELL_BLOCK ? blockMesh : code == CELL_GLASS ? glassMesh : countblockMesh);
  } else if (code == CELL_CAKE) {
    int i = appendObject(cakeTable, x, y, z);
    if (i >= 0) {
      cakeTable.y[i] -= 90;
      cakeTable.spin[i] = 0;
      cakeTable.active[i] = 1;
    }
  } else if (code >= CELL_ENEMY_X && code <= CELL_ENEMY_FAST_Z) {
    addEnemy(code, x, y, z);
  } else if (code == CELL_CLOCK) {
    int i = appendObject(clockTable, x, y, z);
    if (i >= 0) {
      clockTable.spin[i] = 0;
      clockTable.active[i] = 1;
    }
  } else if (code >= CELL_MOVEBLOCK_X && code <= CELL_MOVEBLOCK_FAST_Y) {
    addMoveblock(code, x, y, z);
  } else if (code >= CELL_KEYBLOCK_1 && code <= CELL_KEYBLOCK_4) {
    int i = appendObject(keyblockTable, x, y, z);
    if (i >= 0) {
      keyblockTable.kind[i] = code - 15;
      keyColourInStage[code - CELL_KEYBLOCK_1] = 1;
    }
  } else if (code >= CELL_KEY_1 && code <= CELL_KEY_4) {
    int i = appendObject(keyTable, x, y, z);
    if (i >= 0) keyTable.kind[i] = code - 19;
  } else if (code == CELL_SWITCH) {
    int i = appendObject(switchTable, x, y, z);
    if (i >= 0) {
      switchTable.y[i] -= 100;
      switchState = 1;
      switchSquash = 1.0f;
      switchTop = 200;
    }
  } else if (code >= CELL_ENEMY2_X && code <= CELL_ENEMY2_STILL) {
    addEnemy2(code, x, y, z);
  }
}

}  // namespace

void stageMapPath(int32_t mapNumber, char* dst, int dstSize) {
  std::snprintf(dst, static_cast<size_t>(dstSize), "Data\\Stage\\stage%d.map", static_cast<int>(mapNumber));
}

int32_t stageReadFile(const char* path, int32_t layout) {
  // Inside the data archive no stage file is larger than the largest map;
  // the loader reads nothing beyond it.
  constexpr int64_t STAGE_FILE_LIMIT = MAP_CELLS_AT + int64_t{MAX_STAGE_X} * MAX_STAGE_Y * MAX_STAGE_Z;
  int handle = fileOpen(path, STAGE_FILE_LIMIT);
  if (handle == 0) return STAGE_READ_NOT_OPENED;
  return layout == STAGE_LAYOUT_CUSTOM ? readCustom(handle) : readMap(handle);
}

int32_t buildWorld() {
  timeLeft = timeLimit;

  // Extents beyond the limits never come from a read; they are clamped all
  // the same, so that nothing here can reach outside the grids.
  const int ex = clampExtent(sizeX, MAX_STAGE_X), ey = clampExtent(sizeY, MAX_STAGE_Y),
            ez = clampExtent(sizeZ, MAX_STAGE_Z);
  int cells = ex * ey * ez;
  if (cellDataSize < cells) cells = cellDataSize < 0 ? 0 : cellDataSize;
  for (int n = 0; n < cells; ++n) {
    int x = n % ex + 1, z = (n / ex) % ez + 1, y = n / (ex * ez) + 1;
    cellGrid[cellIndex(x, y, z)] = cellData[n];
  }
  std::memset(solidGrid, 0, sizeof solidGrid);

  switchState = 0;
  switchTimer = 0;
  missState = 0;
  started = 0;
  stageCleared = 0;
  timeUp = 0;
  introFrames = 0;
  titleAlpha = 0;
  cakeTable.count = 0;
  enemyTable.count = 0;
  clockTable.count = 0;
  moveblockTable.count = 0;
  keyblockTable.count = 0;
  keyTable.count = 0;
  switchTable.count = 0;
  enemy2Table.count = 0;
  std::memset(keyColourInStage, 0, sizeof keyColourInStage);
  blockMesh.vertexCount = 0;
  glassMesh.vertexCount = 0;
  countblockMesh.vertexCount = 0;
  introCamDist = 500;
  introCamYaw = PI_F;

  prepareMeshes(ex, ey, ez);
  for (int y = 1; y <= ey; ++y)
    for (int z = 1; z <= ez; ++z)
      for (int x = 1; x <= ex; ++x) scanCell(x, y, z);

  uploadMeshes();
  setCameraNearFar(10, 100000);
  return 0;
}

int32_t stageLoad(int32_t number, int32_t mode) {
  timeSubFrames = 0;
  setWorkingDirectoryToProgramFolder();

  if (mode == LOAD_STORY || mode == LOAD_SELECTED) {
    int32_t n = mode == LOAD_STORY ? number : selectedStage;
    playSource = mode == LOAD_STORY ? SOURCE_STORY : SOURCE_SELECT;
    if (n < 0) n = 0;
    if (n > 24) n = 24;
    char path[64];
    stageMapPath(n + 1, path, sizeof path);
    if (stageReadFile(path, STAGE_LAYOUT_MAP) != STAGE_READ_OK) stageLoadFailed();
    return buildWorld();
  }

  if (mode == LOAD_CUSTOM) {
    if (fullScreen == 1) changeWindowMode(1);
    playSource = SOURCE_CUSTOM;
    if (openFileDialog(DIALOG_TITLE, DIALOG_FILTER_NAME, DIALOG_FILTER_PATTERN, customStagePath,
                       CUSTOM_PATH_UNITS) != 1) {
      if (fullScreen == 1) changeWindowMode(0);
      return -1;
    }
    char path[CUSTOM_PATH_UNITS * 4];
    utf16ToUtf8(customStagePath, CUSTOM_PATH_UNITS, path, sizeof path);
    // A file the dialog chose but the kit cannot open is not an error: the
    // last stage read (or an empty world) is built again.
    int32_t result = stageReadFile(path, STAGE_LAYOUT_CUSTOM);
    if (result == STAGE_READ_FAILED) stageLoadFailed();
    if (fullScreen == 1) changeWindowMode(0);
    return buildWorld();
  }

  return buildWorld();
}

int32_t stageLoadCustomFile(const char* path) {
  timeSubFrames = 0;
  setWorkingDirectoryToProgramFolder();
  playSource = SOURCE_CUSTOM;
  // Converted whole into a roomy buffer first, so that a cut path is never kept.
  static char16_t units[8192];
  const int n = utf8ToUtf16(path, units, 8192);
  if (n < CUSTOM_PATH_UNITS && n < 8192 - 2) std::memcpy(customStagePath, units, sizeof customStagePath);
  if (stageReadFile(path, STAGE_LAYOUT_CUSTOM) != STAGE_READ_OK) stageLoadFailed();
  return buildWorld();
}
