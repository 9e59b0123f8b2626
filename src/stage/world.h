// The world of the stage in play, as one object: the cell grids, the stage
// parameters, the player, the play status and counters, the object tables,
// the switch fields, the records of the three block meshes, the camera last
// placed and the decorative clouds. The stage loader rebuilds it in place at
// every load and retry; the frame step reads and writes it; the view only
// reads it.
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

// The float nearest to pi, and to its half: headings and turns are taken
// from these.
constexpr float PI_F = static_cast<float>(PI_D);
constexpr float HALF_PI_F = static_cast<float>(PI_D / 2);
static_assert(PI_F == 3.1415927f && HALF_PI_F == 1.5707964f);

// x fastest, then y, then z; 0 and size+1 on each axis are border cells.
constexpr int cellIndex(int x, int y, int z) { return x + 66 * y + 2244 * z; }

constexpr int32_t SOURCE_STORY = 0;
constexpr int32_t SOURCE_CUSTOM = 1;
constexpr int32_t SOURCE_SELECT = 2;
constexpr int CUSTOM_PATH_UNITS = 260;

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

// ---------------------------------------------------------------- enemy phases
// A patrolling enemy's phase says what it does in a frame. It walks its lane
// (along x or z, slow at 4 units a frame or fast at 8) toward + or -;
// bumping into a block, another enemy or a cake starts a half turn on the
// spot (100 frames when slow, 50 when fast), after which it walks the other
// way. One that has caught the player stands and turns toward them. A phase
// below the first is no enemy; the loader starts each one walking toward +.
constexpr int32_t ENEMY_SLOW_X_PLUS = 1;
constexpr int32_t ENEMY_SLOW_X_TURN_TO_MINUS = 2;
constexpr int32_t ENEMY_SLOW_X_MINUS = 3;
constexpr int32_t ENEMY_SLOW_X_TURN_TO_PLUS = 4;
constexpr int32_t ENEMY_SLOW_Z_PLUS = 5;
constexpr int32_t ENEMY_SLOW_Z_TURN_TO_MINUS = 6;
constexpr int32_t ENEMY_SLOW_Z_MINUS = 7;
constexpr int32_t ENEMY_SLOW_Z_TURN_TO_PLUS = 8;
constexpr int32_t ENEMY_FAST_X_PLUS = 9;
constexpr int32_t ENEMY_FAST_X_TURN_TO_MINUS = 10;
constexpr int32_t ENEMY_FAST_X_MINUS = 11;
constexpr int32_t ENEMY_FAST_X_TURN_TO_PLUS = 12;
constexpr int32_t ENEMY_FAST_Z_PLUS = 13;
constexpr int32_t ENEMY_FAST_Z_TURN_TO_MINUS = 14;
constexpr int32_t ENEMY_FAST_Z_MINUS = 15;
constexpr int32_t ENEMY_FAST_Z_TURN_TO_PLUS = 16;
constexpr int32_t ENEMY_CAUGHT = 17;
constexpr int32_t ENEMY_FIRST_PHASE = ENEMY_SLOW_X_PLUS;
constexpr int32_t ENEMY_PHASE_COUNT = ENEMY_CAUGHT + 1;   // rows of ENEMY_PHASES, 0 included

// What each phase does; the rules and the drawing read it.
struct EnemyPhase {
  int32_t shown;        // 1: an enemy in play (drawn)
  int32_t walks;        // 1: walks its lane this frame
  int32_t turns;        // 1: turns on the spot this frame
  int32_t alongX;       // 1: its lane runs along x (and its model faces along x), else along z
  float speed;          // walking: its velocity along the lane
  int32_t next;         // walking: the turn a bump starts; turning: the walk it ends in
  int32_t turnFrames;   // walking: how long the turn a bump starts lasts
  float turnStep;       // turning: the change of its heading each frame
};
constexpr float ENEMY_SLOW_TURN = 0.03141593f;
constexpr float ENEMY_FAST_TURN = 0.06283186f;
inline constexpr EnemyPhase ENEMY_PHASES[ENEMY_PHASE_COUNT] = {
    // shown walks turns alongX speed next turnFrames turnStep
    {0, 0, 0, 0, 0.0f, 0, 0, 0.0f},                                   // no enemy
    {1, 1, 0, 1, 4.0f, ENEMY_SLOW_X_TURN_TO_MINUS, 100, 0.0f},
    {1, 0, 1, 1, 0.0f, ENEMY_SLOW_X_MINUS, 0, ENEMY_SLOW_TURN},
    {1, 1, 0, 1, -4.0f, ENEMY_SLOW_X_TURN_TO_PLUS, 100, 0.0f},
    {1, 0, 1, 1, 0.0f, ENEMY_SLOW_X_PLUS, 0, -ENEMY_SLOW_TURN},
    {1, 1, 0, 0, 4.0f, ENEMY_SLOW_Z_TURN_TO_MINUS, 100, 0.0f},
    {1, 0, 1, 0, 0.0f, ENEMY_SLOW_Z_MINUS, 0, ENEMY_SLOW_TURN},
    {1, 1, 0, 0, -4.0f, ENEMY_SLOW_Z_TURN_TO_PLUS, 100, 0.0f},
    {1, 0, 1, 0, 0.0f, ENEMY_SLOW_Z_PLUS, 0, -ENEMY_SLOW_TURN},
    {1, 1, 0, 1, 8.0f, ENEMY_FAST_X_TURN_TO_MINUS, 50, 0.0f},
    {1, 0, 1, 1, 0.0f, ENEMY_FAST_X_MINUS, 0, ENEMY_FAST_TURN},
    {1, 1, 0, 1, -8.0f, ENEMY_FAST_X_TURN_TO_PLUS, 50, 0.0f},
    {1, 0, 1, 1, 0.0f, ENEMY_FAST_X_PLUS, 0, -ENEMY_FAST_TURN},
    {1, 1, 0, 0, 8.0f, ENEMY_FAST_Z_TURN_TO_MINUS, 50, 0.0f},
    {1, 0, 1, 0, 0.0f, ENEMY_FAST_Z_MINUS, 0, ENEMY_FAST_TURN},
    {1, 1, 0, 0, -8.0f, ENEMY_FAST_Z_TURN_TO_PLUS, 50, 0.0f},
    {1, 0, 1, 0, 0.0f, ENEMY_FAST_Z_PLUS, 0, -ENEMY_FAST_TURN},
    {1, 0, 0, 0, 0.0f, ENEMY_CAUGHT, 0, 0.0f},                        // caught the player
};
// The row of any phase number: row 0 (no enemy) outside 1..17.
constexpr const EnemyPhase& enemyPhase(int32_t phase) {
  return ENEMY_PHASES[phase >= 0 && phase < ENEMY_PHASE_COUNT ? phase : 0];
}

// A drifting enemy drifts until it catches the player, then holds still
// (keeping the last turn of its model).
constexpr int32_t DRIFTER_DRIFTING = 1;
constexpr int32_t DRIFTER_CAUGHT = 3;

// ---------------------------------------------------------------- block meshes

using MeshVertex = KitVertex;
using MeshMaterial = KitMaterial;

// A block mesh lives in its kit vertex buffer; the vertices are built into
// storage of the loader's that is given back once they are uploaded.
//
// The opaque meshes (blocks, count blocks) are built in chunks of
// MESH_CHUNK cells on each axis, and within a chunk face direction by face
// direction; each such run is a group, so the view can leave out what
// cannot show and draw the rest nearest first. The glass mesh, whose faces
// blend in the order they come, is one run in scan order and has no groups.
// Chunks of 4 keep every story stage's pixels written per frame within
// 1.2 times the screen; chunks of 8 let the far walls of stage 24's maze
// come before the near ones too often (1.31 times).
constexpr int MESH_CHUNK = 4;
constexpr int MAX_MESH_GROUPS = (MAX_STAGE_X / MESH_CHUNK) * (MAX_STAGE_Y / MESH_CHUNK) * (MAX_STAGE_Z / MESH_CHUNK) * 6;
struct StageMesh {
  MeshMaterial material;
  int32_t vertexBuffer;        // kit vertex-buffer handle, -1 when none
  int32_t vertexCount;         // a multiple of 6
  int32_t groupCount;          // 0 for glass
  KitFaceGroup groups[MAX_MESH_GROUPS];
};

// ---------------------------------------------------------------- camera and clouds

// Where the kit camera was last placed and where the light shines, as the
// loader and the camera step leave them; the view puts the kit's camera there.
struct CameraPose {
  float x, y, z;
  float pitch, heading;        // vertical and horizontal angle; the twist is always 0
  float lightX, lightY, lightZ;
};

constexpr int CLOUD_COUNT = 50;
struct CloudTable {
  float x[CLOUD_COUNT], y[CLOUD_COUNT], z[CLOUD_COUNT];
  float scaleX[CLOUD_COUNT], scaleY[CLOUD_COUNT], scaleZ[CLOUD_COUNT];
  float turn[CLOUD_COUNT];     // about the vertical axis, radians
};

// ---------------------------------------------------------------- the world


// How a run was lost (missState).
constexpr int32_t MISS_NONE = 0;
constexpr int32_t MISS_CAUGHT = 1;      // an enemy caught the player
constexpr int32_t MISS_FELL = 2;        // the player fell out of the stage

// How a stage was cleared (stageCleared).
constexpr int32_t CLEAR_NONE = 0;       // not yet
constexpr int32_t CLEAR_DONE = 1;       // every cake eaten
constexpr int32_t CLEAR_ALL_STAGES = 2; // the last story stage's screen, the slot saved as complete

struct World {
  // Cells: the code of every cell, 1 where a cube stands, and the cell bytes
  // of the stage file as read (kept for a retry).
  uint8_t cellGrid[GRID_CELLS];
  uint8_t solidGrid[GRID_CELLS];
  uint8_t cellData[GRID_CELLS];
  int32_t cellDataSize;

  // Stage parameters.
  int16_t sizeX, sizeY, sizeZ;          // extents in cells (grid x, y, z)
  char16_t stageName[40];               // first 20 units from the file; the rest stay 0
  int16_t timeLimit;                    // seconds
  int16_t timeLeft;                     // seconds
  uint8_t timeSubFrames;                // 0..59
  int16_t startFacing;                  // 0 +Z, 1 -Z, 2 -X, 3 +X
  int32_t playSource;                   // SOURCE_STORY, SOURCE_CUSTOM or SOURCE_SELECT
  char16_t customStagePath[CUSTOM_PATH_UNITS];
  uint8_t keyColourInStage[4];

  PlayerState player;

  // Play status and counters.
  int32_t started;
  int32_t introFrames;
  int32_t titleAlpha;
  float introCamDist;
  float introCamYaw;
  int32_t missState;                    // MISS_*
  int32_t stageCleared;                 // CLEAR_*
  int32_t timeUp;
  int32_t paused;
  int32_t cakesEaten;
  int32_t keyCount[4];
  // 1 while the clock stands on its last frame before 00:00 and the time-out
  // sound has already been started for it, so that a clock held there (pause,
  // a result raised on that frame, a fade) does not start it again every frame.
  int32_t timeoutSoundLatch;

  // Object tables: parallel arrays filled in scan order by the loader, never
  // shrunk in play.
  CakeTable cakeTable;
  EnemyTable enemyTable;
  ClockTable clockTable;
  MoveblockTable moveblockTable;
  KeyblockTable keyblockTable;
  KeyTable keyTable;
  SwitchTable switchTable;
  Enemy2Table enemy2Table;

  // Switch fields, one set for all switches of the stage.
  int32_t switchState;                  // 0 no switch, 1 up, 2 pressed and counting
  int32_t switchTimer;                  // frames of count left
  float switchSquash;
  float switchTop;

  StageMesh blockMesh;
  StageMesh glassMesh;
  StageMesh countblockMesh;

  CameraPose camera;
  CloudTable cloudTable;                // kept across loads; scattered by the scenes that start a stage
};

// Places the camera (twist 0) with the light shining along its horizontal
// direction, (sin heading, 0, cos heading).
void setCameraPose(CameraPose& c, float x, float y, float z, float pitch, float heading);

// Puts the world back to its program-start state: everything 0, no buffers.
// (The kit may already be gone, so the buffers are forgotten, not deleted.)
void resetWorld(World& w);
