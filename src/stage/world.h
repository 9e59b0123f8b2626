// The world state of the stage in play: cell grids, stage parameters, the
// player, the play-status flags, the object tables, the switch fields and the
// three block meshes. All of it is global, fixed-size and lives for the whole
// run; the stage loader overwrites it in place at every load and retry.
#pragma once

#include <cstdint>

#include "platform/kit.h"

// ---------------------------------------------------------------- grid

constexpr int GRID_NX = 66;
constexpr int GRID_NY = 34;
constexpr int GRID_NZ = 66;
constexpr int GRID_CELLS = GRID_NX * GRID_NY * GRID_NZ;   // 148,104
constexpr int CELL_SIZE = 200;
constexpr int MAX_STAGE_X = 64;
constexpr int MAX_STAGE_Y = 32;
constexpr int MAX_STAGE_Z = 64;
constexpr int MAX_OBJECTS = 1024;
constexpr int MESH_CAPACITY = GRID_CELLS * 6 * 6;           // 5,331,744

// x fastest, then y, then z; 0 and size+1 on each axis are border cells.
constexpr int cellIndex(int x, int y, int z) { return x + 66 * y + 2244 * z; }

extern uint8_t cellGrid[GRID_CELLS];
extern uint8_t solidGrid[GRID_CELLS];
extern uint8_t cellData[GRID_CELLS];   // cell bytes as read, in file order
extern int32_t cellDataSize;

// ---------------------------------------------------------------- stage parameters

extern int16_t sizeX, sizeY, sizeZ;    // extents in cells (grid x, y, z)
extern char16_t stageName[40];         // first 20 units from the file; the rest stay 0
extern int16_t timeLimit;              // seconds
extern int16_t timeLeft;               // seconds
extern uint8_t timeSubFrames;          // 0..59
extern int16_t startFacing;            // 0 +Z, 1 -Z, 2 -X, 3 +X

constexpr int32_t SOURCE_STORY = 0;
constexpr int32_t SOURCE_CUSTOM = 1;
constexpr int32_t SOURCE_SELECT = 2;
extern int32_t playSource;

constexpr int CUSTOM_PATH_UNITS = 260;
extern char16_t customStagePath[CUSTOM_PATH_UNITS];
extern uint8_t keyColourInStage[4];

// ---------------------------------------------------------------- player

struct PlayerState {
  float posX, posY, posZ;
  float walkVX, walkVZ;
  float carryVX, carryVZ;
  float velY;
  float yaw;
  float yawRate;
  float speed;
  float bobPhase;
  float bob;
  int32_t airborne;
  int32_t camMode;
  float camPitch;
  float camPitchNow;
};
extern PlayerState player;

// ---------------------------------------------------------------- play status and counters

extern int32_t started;
extern int32_t introFrames;
extern int32_t titleAlpha;
extern float introCamDist;
extern float introCamYaw;
extern int32_t missState;      // 0 none, 1 caught, 2 fell
extern int32_t stageCleared;   // 0 running, 1 cleared, 2 all-stages screen
extern int32_t timeUp;
extern int32_t paused;
extern int32_t cakesEaten;
extern int32_t keyCount[4];

// ---------------------------------------------------------------- object tables
// Parallel arrays filled in scan order by the loader; never shrunk in play.

struct CakeTable {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  float spin[MAX_OBJECTS];
  int32_t active[MAX_OBJECTS];
  int32_t count;
};
struct EnemyTable {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  float vx[MAX_OBJECTS], vy[MAX_OBJECTS], vz[MAX_OBJECTS];
  float heading[MAX_OBJECTS];
  int32_t ordinal[MAX_OBJECTS];
  int32_t turnTimer[MAX_OBJECTS];
  int32_t phase[MAX_OBJECTS];
  int32_t count;
};
struct ClockTable {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  float spin[MAX_OBJECTS];
  int32_t active[MAX_OBJECTS];
  int32_t count;
};
struct MoveblockTable {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  float vx[MAX_OBJECTS], vy[MAX_OBJECTS], vz[MAX_OBJECTS];
  int32_t active[MAX_OBJECTS];
  int32_t count;
};
struct KeyblockTable {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  int32_t kind[MAX_OBJECTS];
  int32_t count;
};
struct KeyTable {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  float spin[MAX_OBJECTS];
  int32_t kind[MAX_OBJECTS];
  int32_t count;
};
struct SwitchTable {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  int32_t count;
};
struct Enemy2Table {
  float x[MAX_OBJECTS], y[MAX_OBJECTS], z[MAX_OBJECTS];
  float vx[MAX_OBJECTS], vy[MAX_OBJECTS], vz[MAX_OBJECTS];
  float rotX[MAX_OBJECTS], rotY[MAX_OBJECTS], rotZ[MAX_OBJECTS];
  int32_t phase[MAX_OBJECTS];
  int32_t count;
};

extern CakeTable cakeTable;
extern EnemyTable enemyTable;
extern ClockTable clockTable;
extern MoveblockTable moveblockTable;
extern KeyblockTable keyblockTable;
extern KeyTable keyTable;
extern SwitchTable switchTable;
extern Enemy2Table enemy2Table;

// ---------------------------------------------------------------- switch fields

extern int32_t switchState;    // 0 no switch, 1 up, 2 pressed and counting
extern int32_t switchTimer;    // frames of count left
extern float switchSquash;
extern float switchTop;

// ---------------------------------------------------------------- block meshes

using MeshVertex = KitVertex;
using MeshMaterial = KitMaterial;

struct StageMesh {
  MeshVertex* vertices;        // room for MESH_CAPACITY vertices (see stage/mesh.cpp)
  MeshMaterial material;
  int32_t vertexBuffer;        // kit vertex-buffer handle, -1 when none
  int32_t vertexCount;         // a multiple of 6
};
extern StageMesh blockMesh;
extern StageMesh glassMesh;
extern StageMesh countblockMesh;

// Puts every field of this header back to its program-start value.
void resetWorldState();
