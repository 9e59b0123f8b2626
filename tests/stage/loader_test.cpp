// The stage loader: reading both layouts, the modes and their clamping, the
// clearing of the previous stage, the object tables, the player's placing,
// retries, the file dialog, and the fatal end on a file that cannot be used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <filesystem>

#include "test_game_state.h"
#include "app/app.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/cells.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/stage_file.h"
#include "stage/world.h"
#include "stage_fixture.h"

using LoaderTest = StageFolderTest;

namespace {


// Builds a stage of extents sx, sy, sz whose bottom layer y = 1 is all CELL_BLOCK, with one
// CELL_START at the given 1-based cell; a start placed on y = 1 replaces that floor block.
StageCells floorWithStart(int sx, int sy, int sz, int startX, int startY, int startZ) {
  StageCells c(sx, sy, sz);
  for (int z = 1; z <= sz; ++z)
    for (int x = 1; x <= sx; ++x) c.at(x, 1, z) = CELL_BLOCK;
  c.at(startX, startY, startZ) = CELL_START;
  return c;
}

}  // namespace

// Every map file n carries time limit n, so W.timeLimit after a load names the map that was read,
// whatever number was asked for.
TEST_F(LoaderTest, StageNumbersAreClampedToTheTwentyFiveMaps) {
  for (int n = 1; n <= 25; ++n) writeMap(n, mapFileBytes(floorWithStart(2, 2, 2, 1, 2, 1), static_cast<int16_t>(n)));
  // loadStory takes a 0-based number, clamped to 0..24, and reads map number + 1: -3 and 0 give
  // map 1, 23 gives 24, and both 24 and 30 give map 25.
  const struct { int number, map; } cases[] = {{-3, 1}, {0, 1}, {1, 2}, {23, 24}, {24, 25}, {30, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // The source is set to something else before each load, so SOURCE_STORY afterwards can only
    // come from this load.
    W.playSource = SOURCE_CUSTOM;
    ASSERT_EQ(loadStory(c.number), 0);
    EXPECT_EQ(W.timeLimit, c.map);
    EXPECT_EQ(W.timeLeft, c.map);
    EXPECT_EQ(W.playSource, SOURCE_STORY);
  }
  // The selected stage is 0-based and the number argument is ignored.
  S.selectedStage = 6;
  // 6 reads map 7 and marks the play as SOURCE_SELECT.
  ASSERT_EQ(loadStage(W, S, LOAD_SELECTED), 0);
  EXPECT_EQ(W.timeLimit, 7);
  EXPECT_EQ(W.playSource, SOURCE_SELECT);
  // Out of range, 40 is clamped like a story number and reads map 25.
  S.selectedStage = 40;
  ASSERT_EQ(loadStage(W, S, LOAD_SELECTED), 0);
  EXPECT_EQ(W.timeLimit, 25);
}

TEST_F(LoaderTest, MapHeaderFieldsAndCellOrder) {
  // sizeX 2, sizeZ 3, sizeY 4: byte 7 of the cells is x = 2, z = 1, y = 2.
  std::vector<uint8_t> cells(24, 0);
  // The cell order is x fastest, then z, then y: index (x - 1) + sizeX * ((z - 1) + sizeZ * (y -
  // 1)) gives 1 + 2 * (0 + 3 * 1) = 7.
  cells[7] = CELL_CAKE;
  // StageCells takes its extents as (x, y, z), although the file lists them x, z, y; its bytes are
  // then replaced whole.
  StageCells c(2, 4, 3);
  c.bytes = cells;
  const std::u16string title = u"時間で消えるブロックと敵に注意しよう！！";   // 20 units, no terminator
  ASSERT_EQ(title.size(), 20u);
  // Time limit 321 and start facing 1 go into the header, and the title fills all 20 units the
  // header has for it.
  std::vector<uint8_t> file = mapFileBytes(c, 321, 1, title);
  file.resize(file.size() + 50, 0xEE);   // bytes after the cells are not read
  writeMap(1, file);

  ASSERT_EQ(loadStory(0), 0);
  EXPECT_EQ(W.sizeX, 2);
  EXPECT_EQ(W.sizeY, 4);
  EXPECT_EQ(W.sizeZ, 3);
  EXPECT_EQ(W.cellDataSize, 24);
  EXPECT_EQ(W.timeLimit, 321);
  EXPECT_EQ(W.startFacing, 1);
  EXPECT_EQ(std::u16string(W.stageName), title);
  // With no zero in the file's title, the loader ends it itself, so units 20 to 39 of stageName
  // must be zero.
  for (int i = 20; i < 40; ++i) EXPECT_EQ(W.stageName[i], 0);
  EXPECT_EQ(W.cellGrid[cellIndex(2, 2, 1)], CELL_CAKE);
  ASSERT_EQ(W.cakeTable.count, 1);
  // World positions are -200 per cell along x, 200 per cell along z, and 200 per cell along y less
  // an offset for each kind. A cake sits 90 below, so cell (2, 2, 1) gives (-400, 310, 200).
  EXPECT_EQ(W.cakeTable.x[0], -400);
  EXPECT_EQ(W.cakeTable.y[0], 400 - 90);
  EXPECT_EQ(W.cakeTable.z[0], 200);
}

TEST_F(LoaderTest, EveryObjectCodeFillsItsTable) {
  // One cell of each code 4..32 along x of one layer, in code order.
  StageCells c(29, 1, 1);
  // Codes 4 to 32 go to x = code - 3, cells 1 to 29, so the lambda below gives each code's world
  // x: code 4 at x = 1 is -200.
  for (int code = 4; code <= 32; ++code) c.at(code - 3, 1, 1) = static_cast<uint8_t>(code);
  buildFromCells(c);
  auto cx = [](int code) { return static_cast<float>(-200 * (code - 3)); };

  ASSERT_EQ(W.cakeTable.count, 1);
  EXPECT_EQ(W.cakeTable.x[0], cx(4));
  // Cell y = 1 is 200, less the cake's 90.
  EXPECT_EQ(W.cakeTable.y[0], 110);
  EXPECT_EQ(W.cakeTable.active[0], 1);

  // Codes 5 to 8 are the four enemies, which differ in axis (x or z) and speed (4 or 8).
  ASSERT_EQ(W.enemyTable.count, 4);
  const float enemyV[4][2] = {{4, 0}, {0, 4}, {8, 0}, {0, 8}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(W.enemyTable.x[i], cx(5 + i));
    // Enemies sit 30 below their cell's 200.
    EXPECT_EQ(W.enemyTable.y[i], 170);
    EXPECT_EQ(W.enemyTable.z[i], 200);
    EXPECT_EQ(W.enemyTable.vx[i], enemyV[i][0]);
    EXPECT_EQ(W.enemyTable.vy[i], 0);
    EXPECT_EQ(W.enemyTable.vz[i], enemyV[i][1]);
    // Ordinals follow scan order, and the starting phase steps by 4 per enemy: 1, 5, 9, 13.
    EXPECT_EQ(W.enemyTable.ordinal[i], i);
    EXPECT_EQ(W.enemyTable.phase[i], 1 + 4 * i);
    EXPECT_EQ(W.enemyTable.turnTimer[i], 0);
  }

  ASSERT_EQ(W.clockTable.count, 1);
  EXPECT_EQ(W.clockTable.y[0], 200);
  EXPECT_EQ(W.clockTable.active[0], 1);

  // Codes 10 to 15 are moving blocks: x, z and y at 3.5, then the same three axes at 6.5.
  ASSERT_EQ(W.moveblockTable.count, 6);
  const float moveV[6][3] = {{3.5f, 0, 0}, {0, 0, 3.5f}, {0, 3.5f, 0}, {6.5f, 0, 0}, {0, 0, 6.5f}, {0, 6.5f, 0}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(W.moveblockTable.x[i], cx(10 + i));
    EXPECT_EQ(W.moveblockTable.vx[i], moveV[i][0]);
    EXPECT_EQ(W.moveblockTable.vy[i], moveV[i][1]);
    EXPECT_EQ(W.moveblockTable.vz[i], moveV[i][2]);
    EXPECT_EQ(W.moveblockTable.active[i], 1);
  }

  // Four key blocks and four keys, kinds 1 to 4, and each colour is also marked as present in
  // W.keyColourInStage.
  ASSERT_EQ(W.keyblockTable.count, 4);
  ASSERT_EQ(W.keyTable.count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(W.keyblockTable.kind[i], i + 1);
    EXPECT_EQ(W.keyTable.kind[i], i + 1);
    EXPECT_EQ(W.keyColourInStage[i], 1);
  }

  // A switch in the stage starts up (state 1) and uncompressed, with its top at 200; the switch
  // itself sits at y 100.
  ASSERT_EQ(W.switchTable.count, 1);
  EXPECT_EQ(W.switchTable.y[0], 100);
  EXPECT_EQ(W.switchState, 1);
  EXPECT_EQ(W.switchSquash, 1.0f);
  EXPECT_EQ(W.switchTop, 200);

  // One count block yields one cube: 6 faces of 2 triangles of 3 vertices is 36. The cell of code
  // 25 (x = 22) is solid.
  EXPECT_EQ(W.countblockMesh.vertexCount, 36);
  EXPECT_EQ(W.solidGrid[cellIndex(25 - 3, 1, 1)], 1);

  // Codes 26 to 32 are the seven enemy2 entries: the three axes at 4, then the same at 8, then one
  // that stays still, all at phase 1 and at their cell's height of 200.
  ASSERT_EQ(W.enemy2Table.count, 7);
  const float driftV[7][3] = {{4, 0, 0}, {0, 0, 4}, {0, 4, 0}, {8, 0, 0}, {0, 0, 8}, {0, 8, 0}, {0, 0, 0}};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(W.enemy2Table.x[i], cx(26 + i));
    EXPECT_EQ(W.enemy2Table.y[i], 200);
    EXPECT_EQ(W.enemy2Table.vx[i], driftV[i][0]);
    EXPECT_EQ(W.enemy2Table.vy[i], driftV[i][1]);
    EXPECT_EQ(W.enemy2Table.vz[i], driftV[i][2]);
    EXPECT_EQ(W.enemy2Table.phase[i], 1);
  }
}

// None of these codes builds a solid cell, a mesh face or a table entry, and with no switch
// present the switch state stays 0.
TEST_F(LoaderTest, UnknownAndInertCodesBuildNothing) {
  StageCells c(6, 1, 1);
  const uint8_t codes[] = {40, 200, CELL_BARRIER, 48, 79, 34};
  for (int i = 0; i < 6; ++i) c.at(i + 1, 1, 1) = codes[i];
  buildFromCells(c);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(W.cellGrid[cellIndex(i + 1, 1, 1)], codes[i]);   // kept in the grid for the rules
    EXPECT_EQ(W.solidGrid[cellIndex(i + 1, 1, 1)], 0);
  }
  EXPECT_EQ(W.blockMesh.vertexCount + W.glassMesh.vertexCount + W.countblockMesh.vertexCount, 0);
  EXPECT_EQ(W.cakeTable.count + W.enemyTable.count + W.clockTable.count + W.moveblockTable.count + W.keyblockTable.count +
                W.keyTable.count + W.switchTable.count + W.enemy2Table.count,
            0);
  EXPECT_EQ(W.switchState, 0);
}

// 17 rows of 64 alternating enemy codes give 1088 enemies, one fewer after the key block. The
// enemy table keeps the first 1024 in scan order and ignores the rest.
TEST_F(LoaderTest, ObjectsBeyondTheTableLimitAreIgnored) {
  StageCells c(64, 1, 17);
  for (int z = 1; z <= 17; ++z)
    for (int x = 1; x <= 64; ++x) c.at(x, 1, z) = (x + z) % 2 ? CELL_ENEMY_X : CELL_ENEMY_FAST_Z;   // 1088 enemies
  c.at(64, 1, 17) = CELL_KEYBLOCK_3;   // a key block is its own kind and still fits
  buildFromCells(c);
  EXPECT_EQ(W.enemyTable.count, 1024);
  EXPECT_EQ(W.enemyTable.ordinal[1023], 1023);
  // The 1024th enemy in scan order: z = 16, x = 64.
  EXPECT_EQ(W.enemyTable.x[1023], -200 * 64);
  EXPECT_EQ(W.enemyTable.z[1023], 200 * 16);
  // A full enemy table does not stop other kinds: the key block in the last cell still enters its
  // own table.
  EXPECT_EQ(W.keyblockTable.count, 1);
}

TEST_F(LoaderTest, PlayerIsPlacedOnTheLastStartCell) {
  StageCells c = floorWithStart(4, 3, 4, 4, 2, 1);
  c.at(1, 3, 1) = CELL_START;
  c.at(2, 3, 3) = CELL_START;   // highest y, then highest z: the one used
  c.at(1, 2, 4) = CELL_START;
  // Motion, keys and cakes are set beforehand so that the build's reset of each one shows.
  W.player.velY = 5;
  W.player.speed = 3;
  W.keyCount[2] = 4;
  W.cakesEaten = 9;
  // The second argument is the start facing; 3 gives yaw PI_F / 2.
  buildFromCells(c, 3);
  // Cell (2, 3, 3) gives x = -200 * 2, z = 200 * 3 and y = 200 * 3 - 30 = 570.
  EXPECT_EQ(W.player.posX, -400);
  EXPECT_EQ(W.player.posY, 570);
  EXPECT_EQ(W.player.posZ, 600);
  EXPECT_EQ(W.player.yaw, PI_F / 2);
  EXPECT_EQ(W.player.velY, 0);
  EXPECT_EQ(W.player.speed, 0);
  // The player starts airborne, with the intro camera 500 away and turned by PI_F.
  EXPECT_EQ(W.player.airborne, 1);
  EXPECT_EQ(W.player.camPitch, 0.125f);
  EXPECT_EQ(W.keyCount[2], 0);
  EXPECT_EQ(W.cakesEaten, 0);
  EXPECT_EQ(W.introCamDist, 500);
  EXPECT_EQ(W.introCamYaw, PI_F);
}

TEST_F(LoaderTest, StartFacingCodes) {
  // Facing codes 0 to 3 pick one of four yaws; any other code, 7 or -1 here, leaves the yaw as it
  // was, which is why 1.25 is set before each build.
  const struct { int16_t code; float yaw; } cases[] = {{0, 0}, {1, PI_F}, {2, -PI_F / 2}, {3, PI_F / 2}, {7, 1.25f}, {-1, 1.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    W.player.yaw = 1.25f;
    buildFromCells(floorWithStart(2, 2, 2, 1, 2, 1), c.code);
    EXPECT_EQ(W.player.yaw, c.yaw);
  }
}

TEST_F(LoaderTest, StageWithoutStartKeepsThePlayerButResetsTheRest) {
  // The first build gives a stage with a start. The second has none, so the player's position,
  // yaw, keys and cakes stay, while the play flags, the switch and the time are reset.
  buildFromCells(floorWithStart(3, 2, 3, 2, 2, 2));
  W.player.posX = 123;
  W.player.yaw = 2;
  W.keyCount[0] = 3;
  W.cakesEaten = 2;
  W.started = 1;
  W.missState = MISS_CAUGHT;
  W.stageCleared = CLEAR_DONE;
  W.timeUp = 1;
  W.switchState = 2;
  W.switchTimer = 100;
  W.paused = 1;

  StageCells none(3, 2, 3);
  none.at(1, 2, 1) = CELL_CAKE;
  // The build copies timeLimit into timeLeft, so the 50 set here must come back.
  W.timeLimit = 50;
  buildFromCells(none);
  EXPECT_EQ(W.player.posX, 123);
  EXPECT_EQ(W.player.yaw, 2);
  EXPECT_EQ(W.keyCount[0], 3);
  EXPECT_EQ(W.cakesEaten, 2);
  EXPECT_EQ(W.started, 0);
  EXPECT_EQ(W.missState, 0);
  EXPECT_EQ(W.stageCleared, 0);
  EXPECT_EQ(W.timeUp, 0);
  EXPECT_EQ(W.switchState, 0);
  EXPECT_EQ(W.switchTimer, 0);
  EXPECT_EQ(W.timeLeft, 50);
  EXPECT_EQ(W.cakeTable.count, 1);
  EXPECT_EQ(W.paused, 1);   // the loader leaves the pause alone
}

TEST_F(LoaderTest, SmallerStageLeavesNothingOfTheLargeOne) {
  // The first stage fills the whole grid, 64 x 32 x 64, with blocks and glass. Loading the 16 x 8
  // x 16 stage afterwards must clear every cell, solid flag and cellData byte outside the new box.
  StageCells big(64, 32, 64);
  // Every third byte, starting at index 0, is glass; the rest are blocks.
  for (size_t i = 0; i < big.bytes.size(); ++i) big.bytes[i] = i % 3 ? CELL_BLOCK : CELL_GLASS;
  writeMap(1, mapFileBytes(big));
  writeMap(2, mapFileBytes(floorWithStart(16, 8, 16, 3, 2, 3)));
  ASSERT_EQ(loadStory(0), 0);
  ASSERT_GT(W.blockMesh.vertexCount, 0);
  ASSERT_EQ(loadStory(1), 0);

  // The loops cover the whole grid, including index 0 on each axis, which lies outside the 1-based
  // stage box.
  int leftInGrid = 0, leftSolid = 0, leftData = 0;
  for (int z = 0; z < GRID_NZ; ++z)
    for (int y = 0; y < GRID_NY; ++y)
      for (int x = 0; x < GRID_NX; ++x) {
        bool inside = x >= 1 && x <= 16 && y >= 1 && y <= 8 && z >= 1 && z <= 16;
        if (inside) continue;
        leftInGrid += W.cellGrid[cellIndex(x, y, z)] != 0;
        leftSolid += W.solidGrid[cellIndex(x, y, z)] != 0;
      }
  // cellData holds only sizeX * sizeY * sizeZ = 2048 bytes of the new stage, so every byte past
  // that must be zero.
  for (int i = 16 * 8 * 16; i < GRID_CELLS; ++i) leftData += W.cellData[i] != 0;
  EXPECT_EQ(leftInGrid, 0);
  EXPECT_EQ(leftSolid, 0);
  EXPECT_EQ(leftData, 0);
  EXPECT_EQ(W.glassMesh.vertexCount, 0);
  EXPECT_EQ(W.glassMesh.vertexBuffer, -1);
  // Only the 16 x 16 floor is built: 256 top and 256 bottom faces plus 16 on each of the four
  // sides make 576 faces of 6 vertices, 3456.
  EXPECT_EQ(W.blockMesh.vertexCount, (2 * 16 * 16 + 4 * 16) * 6);
}

namespace {

// The world after a build, to compare a retry with the load it repeats. The
// block meshes' buffers are made anew, so only their handles may differ.
std::unique_ptr<World> snapshot() {
  // The copy goes through World's copy constructor, and the buffer handles are blanked on the copy
  // only, so W keeps its own.
  auto w = std::make_unique<World>(W);
  w->blockMesh.vertexBuffer = w->glassMesh.vertexBuffer = w->countblockMesh.vertexBuffer = -1;
  return w;
}

void expectSameWorld(const std::unique_ptr<World>& a, const std::unique_ptr<World>& b) {
  EXPECT_EQ(std::memcmp(a->cellGrid, b->cellGrid, sizeof a->cellGrid), 0);
  EXPECT_EQ(std::memcmp(a->solidGrid, b->solidGrid, sizeof a->solidGrid), 0);
  EXPECT_EQ(std::memcmp(&a->player, &b->player, sizeof a->player), 0);
  EXPECT_EQ(std::memcmp(&a->cakeTable, &b->cakeTable, sizeof a->cakeTable), 0);
  EXPECT_EQ(std::memcmp(&a->enemyTable, &b->enemyTable, sizeof a->enemyTable), 0);
  EXPECT_EQ(std::memcmp(&a->enemy2Table, &b->enemy2Table, sizeof a->enemy2Table), 0);
  EXPECT_EQ(std::memcmp(&a->switchTable, &b->switchTable, sizeof a->switchTable), 0);
  // After the field-by-field checks, which name the part that differs, the whole World is compared
  // byte for byte.
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(World)), 0) << "somewhere else in the world";
}

}  // namespace

TEST_F(LoaderTest, RetryRebuildsEveryTableWithoutReading) {
  // A 32 x 32 x 32 custom stage with a floor, a start, two cakes, a switch and two kinds of enemy
  // is loaded through the file dialog, then played on and retried.
  StageCells c(32, 32, 32);
  for (int z = 1; z <= 32; ++z)
    for (int x = 1; x <= 32; ++x) c.at(x, 1, z) = CELL_BLOCK;
  c.at(5, 2, 5) = CELL_START;
  c.at(6, 2, 5) = CELL_CAKE;
  c.at(7, 2, 5) = CELL_CAKE;
  c.at(8, 2, 5) = CELL_SWITCH;
  c.at(9, 2, 5) = CELL_ENEMY_Z;
  c.at(9, 3, 9) = CELL_ENEMY2_Y;
  // Time limit 90, facing 2, and a title the retry must keep.
  writeFile("my.pomst", customFileBytes(c, 90, 2, u"じぶんのステージ"));
  kitTestQueueFileDialogAnswer(path("my.pomst").c_str());
  ASSERT_EQ(loadStage(W, S, LOAD_CUSTOM), 0);
  const auto loaded = snapshot();
  EXPECT_EQ(W.cakeTable.count, 2);
  EXPECT_EQ(W.switchState, 1);
  EXPECT_EQ(W.playSource, SOURCE_CUSTOM);

  // Play changes the world; the file disappears so that a read would show.
  W.cakeTable.active[0] = W.cakeTable.active[1] = 0;
  W.cakesEaten = 2;
  W.switchState = 2;
  W.switchTimer = 300;
  W.switchSquash = 0.2f;
  W.switchTop = 80;
  W.timeLeft = 3;
  W.timeSubFrames = 40;
  W.started = 1;
  W.player.posX += 777;
  W.player.yaw = 0.5f;
  W.enemyTable.x[0] += 50;
  W.enemy2Table.phase[0] = 3;
  W.introCamDist = 0;
  std::filesystem::remove(path("my.pomst"));
  // The dialog count before the retry; a retry that opened the dialog would raise it.
  const int dialogs = kitTestFileDialogCount();

  // LOAD_RETRY rebuilds from the data kept from the last read, undoing every change above, and
  // zeroes timeSubFrames.
  ASSERT_EQ(loadStage(W, S, LOAD_RETRY), 0);
  EXPECT_EQ(kitTestFileDialogCount(), dialogs);
  EXPECT_EQ(W.timeSubFrames, 0);
  EXPECT_EQ(W.playSource, SOURCE_CUSTOM);
  expectSameWorld(loaded, snapshot());
  EXPECT_EQ(std::u16string(W.stageName), u"じぶんのステージ");

  // Any mode other than 0, 1 and 3 is a retry too.
  W.started = 1;
  // Mode 99 takes the retry path and gives the same world.
  ASSERT_EQ(loadStage(W, S, 99), 0);
  expectSameWorld(loaded, snapshot());
}

TEST_F(LoaderTest, CustomStageDialog) {
  StageCells c(32, 32, 32);
  c.at(16, 1, 16) = CELL_START;
  // Only the start cell and no floor, so there is nothing to mesh. Time limit 60, facing 0.
  writeFile("empty.pomst", customFileBytes(c, 60, 0));
  S.fullScreen = 1;
  // Full screen before the dialogs; each load must leave isWindowed() at 0.
  changeWindowMode(0);

  // An all-empty custom stage loads as an empty 32 x 32 x 32 box.
  kitTestQueueFileDialogAnswer(path("empty.pomst").c_str());
  ASSERT_EQ(loadStage(W, S, LOAD_CUSTOM), 0);
  EXPECT_EQ(W.sizeX, 32);
  EXPECT_EQ(W.sizeY, 32);
  EXPECT_EQ(W.sizeZ, 32);
  EXPECT_EQ(W.cellDataSize, 32768);
  EXPECT_EQ(W.blockMesh.vertexCount, 0);
  // Start (16, 1, 16) gives x = -200 * 16.
  EXPECT_EQ(W.player.posX, -3200);
  EXPECT_EQ(isWindowed(), 0);   // back to full screen

  // The next dialog opens on the last chosen file; a cancel touches nothing
  // but the source and the sub-second frames.
  W.timeSubFrames = 30;
  W.timeLeft = 12;
  W.playSource = SOURCE_STORY;
  // A null answer is the cancel.
  kitTestQueueFileDialogAnswer(nullptr);
  EXPECT_EQ(loadStage(W, S, LOAD_CUSTOM), STAGE_CANCELLED);
  // The cancelled dialog was opened at the path chosen by the previous one.
  EXPECT_EQ(kitTestLastFileDialogInitialPath(), path("empty.pomst"));
  EXPECT_EQ(W.playSource, SOURCE_CUSTOM);
  EXPECT_EQ(W.timeSubFrames, 0);
  EXPECT_EQ(W.timeLeft, 12);
  EXPECT_EQ(isWindowed(), 0);

  // A chosen file that cannot be opened rebuilds the stage kept from the last read.
  W.player.posX = 5;
  W.timeLeft = 12;
  // The path names no file. The load still returns 0, and timeLeft 60 with x -3200 shows the empty
  // stage rebuilt.
  kitTestQueueFileDialogAnswer(path("gone.pomst").c_str());
  EXPECT_EQ(loadStage(W, S, LOAD_CUSTOM), 0);
  EXPECT_EQ(W.timeLeft, 60);
  EXPECT_EQ(W.player.posX, -3200);
  EXPECT_EQ(isWindowed(), 0);
  changeWindowMode(1);
}

// A stage file that cannot be used is a failure that ends the program (its
// message comes from the application's end, tests/app), whatever was loaded
// before.
TEST_F(LoaderTest, UnusableStageFilesFailTheLoad) {
  StageCells good(2, 2, 2);
  std::vector<uint8_t> okMap = mapFileBytes(good);
  std::vector<uint8_t> okCustom = customFileBytes(StageCells(32, 32, 32));

  // Each case is a good file with one thing broken. Going by the offsets used, the map's magic is
  // bytes 0 to 3 and its extents are x at 6, z at 8 and y at 10, while the custom layout has three
  // magics. Extents in range are x and z from 1 to 64 and y from 1 to 32, so 0, 65, 33 and -4 are
  // all out.
  struct Case { const char* name; std::vector<uint8_t> bytes; bool custom; };
  std::vector<Case> cases;
  auto bad = [&](const char* name, std::vector<uint8_t> b, bool custom) { cases.push_back({name, std::move(b), custom}); };
  { auto b = okMap; b[3] = '1'; bad("map magic", b, false); }
  { auto b = okMap; put16(b, 6, 0); bad("sizeX 0", b, false); }
  { auto b = okMap; put16(b, 8, 65); bad("sizeZ 65", b, false); }
  { auto b = okMap; put16(b, 10, 33); bad("sizeY 33", b, false); }
  { auto b = okMap; put16(b, 6, -4); bad("negative sizeX", b, false); }
  { auto b = okMap; b.pop_back(); bad("map one byte short", b, false); }
  { auto b = okMap; b.resize(40); bad("map header cut", b, false); }
  { auto b = okCustom; b[3] = 'X'; bad("first custom magic", b, true); }
  { auto b = okCustom; b[4] = 'u'; bad("second custom magic", b, true); }
  { auto b = okCustom; b[11] = '1'; bad("third custom magic", b, true); }
  { auto b = okCustom; b.pop_back(); bad("custom one byte short", b, true); }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Map 1 is written good in every round, so a stage is in play before every failing load.
    writeMap(1, okMap);
    if (c.custom) writeFile("bad.pomst", c.bytes);
    else writeMap(2, c.bytes);
    ASSERT_EQ(loadStory(0), 0);   // a stage already in play
    if (c.custom) {
      kitTestQueueFileDialogAnswer(path("bad.pomst").c_str());
      // The custom file is read once the dialog answers with it.
      EXPECT_EQ(loadStage(W, S, LOAD_CUSTOM), STEP_FAILED_STAGE);
    } else {
      // loadStory(1) reads map 2, the broken one.
      EXPECT_EQ(loadStory(1), STEP_FAILED_STAGE);
    }
  }
  // A map that is not there at all.
  std::filesystem::remove(path("Data/Stage/stage3.map"));
  // Number 2 reads map 3, removed above, so a file that cannot be opened fails the same way.
  EXPECT_EQ(loadStory(2), STEP_FAILED_STAGE);
}

// stageReadFile reports OK, NOT_OPENED or FAILED and ends nothing; the world changes only as far
// as the read got.
TEST_F(LoaderTest, ReadingWithoutTheFatalEnd) {
  StageCells c(3, 3, 3);
  c.at(1, 1, 1) = CELL_BLOCK;
  writeMap(1, mapFileBytes(c));
  std::vector<uint8_t> shortMap = mapFileBytes(c);
  // Five bytes short, so the cells are cut.
  shortMap.resize(shortMap.size() - 5);
  writeMap(2, shortMap);
  std::vector<uint8_t> badMagic = mapFileBytes(c);
  // The first magic byte is wrong.
  badMagic[0] = 'N';
  writeMap(3, badMagic);
  setWorkingDirectoryToProgramFolder();

  ASSERT_EQ(stageReadFile(W, "Data\\Stage\\stage1.map", STAGE_LAYOUT_MAP), STAGE_READ_OK);
  // The read fills the stage data; buildWorld is what puts it into cellGrid.
  buildWorld(W);
  EXPECT_EQ(W.cellGrid[cellIndex(1, 1, 1)], CELL_BLOCK);
  // No stage9.map was written, so the file is not opened and the 3 x 3 x 3 stage stays.
  EXPECT_EQ(stageReadFile(W, "Data\\Stage\\stage9.map", STAGE_LAYOUT_MAP), STAGE_READ_NOT_OPENED);
  EXPECT_EQ(W.sizeX, 3);
  EXPECT_EQ(stageReadFile(W, "Data\\Stage\\stage3.map", STAGE_LAYOUT_MAP), STAGE_READ_FAILED);
  EXPECT_EQ(W.sizeX, 3);   // a wrong magic changes nothing
  EXPECT_EQ(stageReadFile(W, "Data\\Stage\\stage2.map", STAGE_LAYOUT_MAP), STAGE_READ_FAILED);
  EXPECT_EQ(W.sizeX, 0);   // a short file leaves an empty stage
  EXPECT_EQ(W.cellGrid[cellIndex(1, 1, 1)], 0);
  EXPECT_EQ(W.cellDataSize, 0);
}

// A file that stops part-way keeps what was read before the cut: a cut in
// a magic changes nothing; a cut in the header leaves an empty stage with
// the old time and facing; a cut in the title takes the new time and facing
// but keeps the old title; a cut in the cells takes the new title too.
TEST_F(LoaderTest, AFileCutShortKeepsWhatWasReadBeforeTheCut) {
  // The old stage in play is 2 x 2 x 2 with a block at (1, 1, 1), time 10, facing 1 and title OLD,
  // read as map 1.
  StageCells oldCells(2, 2, 2);
  oldCells.at(1, 1, 1) = CELL_BLOCK;
  writeMap(1, mapFileBytes(oldCells, 10, 1, u"OLD"));
  StageCells mapCells(3, 2, 4);
  mapCells.at(2, 1, 3) = CELL_CAKE;
  StageCells customCells(32, 32, 32);
  customCells.at(5, 1, 5) = CELL_CAKE;
  // From the cut lengths: a map's time and facing lie before byte 16, its title fills bytes 32 to
  // 71 and its cells start at 72. A custom file's three magics fill bytes 0 to 11, its title ends
  // at byte 55 and its cells start at 56.
  const std::vector<uint8_t> map = mapFileBytes(mapCells, 77, 2, u"NEW");
  const std::vector<uint8_t> custom = customFileBytes(customCells, 77, 2, u"NEW");

  // How much of the new file each cut lets through, from nothing to the whole stage.
  enum Kept { NOTHING_CHANGED, EMPTY_OLD_TIME, EMPTY_NEW_TIME, EMPTY_NEW_TITLE, WHOLE };
  struct Case { const char* name; bool custom; size_t length; int32_t read; Kept kept; };
  const Case cases[] = {
      {"map: no byte", false, 0, STAGE_READ_FAILED, NOTHING_CHANGED},
      {"map: in the magic", false, 3, STAGE_READ_FAILED, NOTHING_CHANGED},
      {"map: before the extents", false, 6, STAGE_READ_FAILED, EMPTY_OLD_TIME},
      {"map: in the facing", false, 15, STAGE_READ_FAILED, EMPTY_OLD_TIME},
      {"map: before the title", false, 32, STAGE_READ_FAILED, EMPTY_NEW_TIME},
      {"map: in the title's last unit", false, 71, STAGE_READ_FAILED, EMPTY_NEW_TIME},
      {"map: title whole, no cell", false, 72, STAGE_READ_FAILED, EMPTY_NEW_TITLE},
      {"map: one cell short", false, map.size() - 1, STAGE_READ_FAILED, EMPTY_NEW_TITLE},
      {"map: whole", false, map.size(), STAGE_READ_OK, WHOLE},
      {"custom: in the second magic", true, 6, STAGE_READ_FAILED, NOTHING_CHANGED},
      {"custom: in the third magic", true, 11, STAGE_READ_FAILED, NOTHING_CHANGED},
      {"custom: magics only", true, 12, STAGE_READ_FAILED, EMPTY_OLD_TIME},
      {"custom: in the facing", true, 15, STAGE_READ_FAILED, EMPTY_OLD_TIME},
      {"custom: in the title", true, 40, STAGE_READ_FAILED, EMPTY_NEW_TIME},
      {"custom: title whole, no cell", true, 56, STAGE_READ_FAILED, EMPTY_NEW_TITLE},
      {"custom: one cell short", true, custom.size() - 1, STAGE_READ_FAILED, EMPTY_NEW_TITLE},
      {"custom: whole", true, custom.size(), STAGE_READ_OK, WHOLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t>& file = c.custom ? custom : map;
    // Only the first c.length bytes of the file are written.
    writeFile("cut.bin", std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.length)));
    ASSERT_EQ(loadStory(0), 0);   // the old stage in play
    ASSERT_EQ(stageReadFile(W, path("cut.bin").c_str(), c.custom ? STAGE_LAYOUT_CUSTOM : STAGE_LAYOUT_MAP), c.read);

    // For example, "map: before the title" is EMPTY_NEW_TIME, so the extents and cellDataSize must
    // be 0, the time and facing 77 and 2, and the title still OLD.
    const bool oldStage = c.kept == NOTHING_CHANGED;
    const bool newTime = c.kept == EMPTY_NEW_TIME || c.kept == EMPTY_NEW_TITLE || c.kept == WHOLE;
    const bool newTitle = c.kept == EMPTY_NEW_TITLE || c.kept == WHOLE;
    const StageCells& read = c.custom ? customCells : mapCells;
    // The extents are the old 2s, the new ones for a whole file, and 0 for any other cut.
    const int sizeX = oldStage ? 2 : c.kept == WHOLE ? read.sx : 0;
    const int sizeY = oldStage ? 2 : c.kept == WHOLE ? read.sy : 0;
    const int sizeZ = oldStage ? 2 : c.kept == WHOLE ? read.sz : 0;
    EXPECT_EQ(W.sizeX, sizeX);
    EXPECT_EQ(W.sizeY, sizeY);
    EXPECT_EQ(W.sizeZ, sizeZ);
    EXPECT_EQ(W.cellDataSize, sizeX * sizeY * sizeZ);
    EXPECT_EQ(W.timeLimit, newTime ? 77 : 10);
    EXPECT_EQ(W.startFacing, newTime ? 2 : 1);
    EXPECT_EQ(std::u16string(W.stageName), newTitle ? u"NEW" : u"OLD");
    if (c.kept == WHOLE) {
      EXPECT_EQ(std::memcmp(W.cellData, read.bytes.data(), read.bytes.size()), 0);
    } else {
      EXPECT_EQ(W.cellData[0], oldStage ? CELL_BLOCK : 0);
      // The old stage's box in the grid is cleared once a magic was right.
      EXPECT_EQ(W.cellGrid[cellIndex(1, 1, 1)], oldStage ? CELL_BLOCK : 0);
    }
  }
}

// pomporo-stage and the editor read stage files with the loader's decoder:
// whatever the bytes, the tool takes a file exactly when the game does, and
// then sees the same stage (its title up to the first zero unit).
TEST_F(LoaderTest, TheToolsTakeAStageFileExactlyWhenTheGameDoes) {
  // A map with odd content: a code 200 kept as it is, a negative time of -7, facing 9 and a
  // two-unit title.
  StageCells mapCells(3, 2, 4);
  mapCells.at(2, 1, 3) = CELL_CAKE;
  mapCells.at(3, 2, 4) = 200;   // a code the game does not know is kept as it is
  StageCells customCells(32, 32, 32);
  customCells.at(5, 1, 5) = CELL_CAKE;
  const std::vector<uint8_t> map = mapFileBytes(mapCells, -7, 9, u"ab");
  const std::vector<uint8_t> custom = customFileBytes(customCells, 300, 3, u"T");

  struct Case { std::string name; std::vector<uint8_t> bytes; bool custom; };
  std::vector<Case> cases;
  // Each length cuts the map, or pads it past its end with 0xEE. 96 is 72 header bytes plus 3 * 2
  // * 4 = 24 cells, which is the whole map.
  for (size_t n : {size_t{0}, size_t{4}, size_t{15}, size_t{16}, size_t{72}, size_t{96}, map.size() - 1, map.size(), map.size() + 9}) {
    std::vector<uint8_t> b = map;
    b.resize(n, 0xEE);
    cases.push_back({"map of " + std::to_string(n) + " bytes", b, false});
  }
  // For the custom file: inside the third magic, the magics alone, the header without cells, one
  // byte short, whole, and padded.
  for (size_t n : {size_t{11}, size_t{12}, size_t{56}, custom.size() - 1, custom.size(), custom.size() + 3}) {
    std::vector<uint8_t> b = custom;
    b.resize(n, 0xEE);
    cases.push_back({"custom stage of " + std::to_string(n) + " bytes", b, true});
  }
  // Each extent edit asks only that the two readers agree, whether the value is in range or not.
  const struct { const char* name; size_t at; int16_t value; } fields[] = {
      {"x extent 0", 6, 0}, {"x extent 65", 6, 65}, {"z extent 64", 8, 64}, {"y extent 33", 10, 33}, {"y extent -1", 10, -1}};
  for (const auto& f : fields) {
    std::vector<uint8_t> b = map;
    put16(b, f.at, f.value);
    cases.push_back({f.name, b, false});
  }
  {
    std::vector<uint8_t> b = map;
    // The title "ab" ends with a zero at unit 2. Unit 5, at byte 32 + 2 * 5, lies past it, and
    // both readers must end the title at that zero.
    put16(b, 32 + 2 * 5, 'z');   // after the zero that ends the title
    cases.push_back({"units after the title's end", b, false});
  }
  {
    std::vector<uint8_t> b = custom;
    // One byte of the second magic is changed.
    b[5] = 'u';
    cases.push_back({"second custom magic", b, true});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("s.bin", c.bytes);
    // A fresh world for each case, so a field left by an earlier read cannot match by chance.
    resetWorld(W);
    const int32_t read = stageReadFile(W, path("s.bin").c_str(), c.custom ? STAGE_LAYOUT_CUSTOM : STAGE_LAYOUT_MAP);
    StageImage image;
    std::string error;
    const bool decoded = decodeStage(c.bytes, image, error);
    // The decoder accepts exactly when the game's read returns STAGE_READ_OK.
    ASSERT_EQ(decoded, read == STAGE_READ_OK) << error;
    if (!decoded) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(image.custom, c.custom);
    EXPECT_EQ(image.sizeX, W.sizeX);
    EXPECT_EQ(image.sizeY, W.sizeY);
    EXPECT_EQ(image.sizeZ, W.sizeZ);
    EXPECT_EQ(image.timeLimit, W.timeLimit);
    EXPECT_EQ(image.startFacing, W.startFacing);
    // The game's title as a string ends at its first zero unit, so the tool's title is compared
    // only up to that point.
    EXPECT_EQ(image.title, std::u16string(W.stageName));
    ASSERT_EQ(image.cells.size(), static_cast<size_t>(W.cellDataSize));
    EXPECT_EQ(std::memcmp(image.cells.data(), W.cellData, image.cells.size()), 0);
  }
}
