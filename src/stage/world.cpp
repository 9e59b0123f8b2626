// The world state of world.h: every global of the stage in play, zero at
// program start (the block meshes and their vertex storage live in mesh.cpp).
#include "stage/world.h"

#include <cstring>

uint8_t cellGrid[GRID_CELLS];
uint8_t solidGrid[GRID_CELLS];
uint8_t cellData[GRID_CELLS];
int32_t cellDataSize;

int16_t sizeX, sizeY, sizeZ;
char16_t stageName[40];
int16_t timeLimit;
int16_t timeLeft;
uint8_t timeSubFrames;
int16_t startFacing;
int32_t playSource;
char16_t customStagePath[CUSTOM_PATH_UNITS];
uint8_t keyColourInStage[4];

PlayerState player;

int32_t started;
int32_t introFrames;
int32_t titleAlpha;
float introCamDist;
float introCamYaw;
int32_t missState;
int32_t stageCleared;
int32_t timeUp;
int32_t paused;
int32_t cakesEaten;
int32_t keyCount[4];

CakeTable cakeTable;
EnemyTable enemyTable;
ClockTable clockTable;
MoveblockTable moveblockTable;
KeyblockTable keyblockTable;
KeyTable keyTable;
SwitchTable switchTable;
Enemy2Table enemy2Table;

int32_t switchState;
int32_t switchTimer;
float switchSquash;
float switchTop;

// Defined in mesh.cpp: puts the three mesh records back to "no buffer, no
// vertices" and hands the vertex pages back to the system.
void resetMeshState();

void resetWorldState() {
  std::memset(cellGrid, 0, sizeof cellGrid);
  std::memset(solidGrid, 0, sizeof solidGrid);
  std::memset(cellData, 0, sizeof cellData);
  cellDataSize = 0;

  sizeX = sizeY = sizeZ = 0;
  std::memset(stageName, 0, sizeof stageName);
  timeLimit = 0;
  timeLeft = 0;
  timeSubFrames = 0;
  startFacing = 0;
  playSource = 0;
  std::memset(customStagePath, 0, sizeof customStagePath);
  std::memset(keyColourInStage, 0, sizeof keyColourInStage);

  player = PlayerState{};

  started = 0;
  introFrames = 0;
  titleAlpha = 0;
  introCamDist = 0;
  introCamYaw = 0;
  missState = 0;
  stageCleared = 0;
  timeUp = 0;
  paused = 0;
  cakesEaten = 0;
  std::memset(keyCount, 0, sizeof keyCount);

  cakeTable = CakeTable{};
  enemyTable = EnemyTable{};
  clockTable = ClockTable{};
  moveblockTable = MoveblockTable{};
  keyblockTable = KeyblockTable{};
  keyTable = KeyTable{};
  switchTable = SwitchTable{};
  enemy2Table = Enemy2Table{};

  switchState = 0;
  switchTimer = 0;
  switchSquash = 0;
  switchTop = 0;

  resetMeshState();
}
