// collidePlayerWithBlocks: keeps the player out of the grid blocks, face by
// exposed face, then lets the timer zones arm the switch count.
#include "game/collision.h"

#include "game/game.h"
#include "game/near_cells.h"
#include "stage/cells.h"
#include "stage/world.h"

namespace {

// The player's box (half 80, 70, 80) plus the block's half-size 100: a block
// can only act on a player whose centre lies strictly inside this reach.
constexpr float REACH_XZ = 180.0f;
constexpr float REACH_Y = 170.0f;
// A timer zone catches the player's centre within 200 of the zone cell's
// centre on each axis.
constexpr float ZONE_REACH = 200.0f;

bool inX(int i) { return -180 - 200 * i < player.posX && player.posX < 180 - 200 * i; }
bool inZ(int k) { return 200 * k - 180 < player.posZ && player.posZ < 200 * k + 180; }
bool inYSide(int j) { return 200 * j - 170 < player.posY && player.posY < 200 * j + 170; }

}  // namespace

void clampTopFace(int i, int j, int k) {
  if (!(static_cast<double>(player.velY) < -0.02)) return;
  if (!inX(i)) return;
  if (!(200 * j + 150 < player.posY && player.posY < 200 * j + 170)) return;
  if (!inZ(k)) return;
  player.posY = static_cast<float>(200 * j + 170);
  player.velY = 0.0f;
  player.airborne = 0;
}

void clampBottomFace(int i, int j, int k) {
  if (!(static_cast<double>(player.velY) > 0.02)) return;
  if (!inX(i)) return;
  if (!(200 * j - 170 < player.posY && player.posY < 200 * j - 150)) return;
  if (!inZ(k)) return;
  player.posY = static_cast<float>(200 * j - 170);
  player.velY = -5.0f;
  player.airborne = 1;
}

void clampMinusZFace(int i, int j, int k) {
  if (!(static_cast<double>(player.walkVZ) > 0.02)) return;
  if (!inX(i)) return;
  if (!inYSide(j)) return;
  if (!(200 * k - 180 < player.posZ && player.posZ < 200 * k - 160)) return;
  player.posZ = static_cast<float>(200 * k - 180);
}

void clampPlusZFace(int i, int j, int k) {
  if (!(static_cast<double>(player.walkVZ) < -0.02)) return;
  if (!inX(i)) return;
  if (!inYSide(j)) return;
  if (!(200 * k + 160 < player.posZ && player.posZ < 200 * k + 180)) return;
  player.posZ = static_cast<float>(200 * k + 180);
}

void clampPlusXFace(int i, int j, int k) {
  if (!(static_cast<double>(player.walkVX) < -0.02)) return;
  if (!(160 - 200 * i < player.posX && player.posX < 180 - 200 * i)) return;
  if (!inYSide(j)) return;
  if (!inZ(k)) return;
  player.posX = static_cast<float>(180 - 200 * i);
}

void clampMinusXFace(int i, int j, int k) {
  if (!(static_cast<double>(player.walkVX) > 0.02)) return;
  if (!(-180 - 200 * i < player.posX && player.posX < -160 - 200 * i)) return;
  if (!inYSide(j)) return;
  if (!inZ(k)) return;
  player.posX = static_cast<float>(-180 - 200 * i);
}

void collideCell(int i, int j, int k) {
  const int c = cellIndex(i, j, k);
  const uint8_t code = cellGrid[c];
  if (solidGrid[c] != 1) return;
  if (!(code == 2 || code == 3 || (code == 25 && switchState == 2))) return;

  const bool below = solidGrid[cellIndex(i, j - 1, k)] == 0;
  const bool above = solidGrid[cellIndex(i, j + 1, k)] == 0;
  const bool minusZ = solidGrid[cellIndex(i, j, k - 1)] == 0;
  const bool plusZ = solidGrid[cellIndex(i, j, k + 1)] == 0;
  const bool towardLowerI = solidGrid[cellIndex(i - 1, j, k)] == 0;
  const bool towardHigherI = solidGrid[cellIndex(i + 1, j, k)] == 0;

  // A block roofed over, open below and walled in on both X sides, but open
  // along Z: a rising player is stopped by the Z side before the head bump.
  const bool zBeforeBottom = !above && below && !towardLowerI && !towardHigherI && (minusZ || plusZ);
  // A count block stays in the solid grid while the switch is up, but the
  // player can stand in its cell then: the floor beneath it must hold.
  const bool openCountBlockAbove = cellGrid[cellIndex(i, j + 1, k)] == CELL_COUNTBLOCK && switchState != 2;

  if (above || openCountBlockAbove) clampTopFace(i, j, k);
  if (zBeforeBottom) {
    if (minusZ) clampMinusZFace(i, j, k);
    if (plusZ) clampPlusZFace(i, j, k);
    clampBottomFace(i, j, k);
    return;
  }
  if (below) clampBottomFace(i, j, k);
  if (minusZ) clampMinusZFace(i, j, k);
  if (plusZ) clampPlusZFace(i, j, k);
  if (towardLowerI) clampPlusXFace(i, j, k);
  if (towardHigherI) clampMinusXFace(i, j, k);
}

void timerZoneCell(int i, int j, int k) {
  const uint8_t code = cellGrid[cellIndex(i, j, k)];
  if (code < 48 || code > 79) return;
  if (-200 - 200 * i < player.posX && player.posX < 200 - 200 * i && 200 * j - 200 < player.posY &&
      player.posY < 200 * j + 200 && 200 * k - 200 < player.posZ && player.posZ < 200 * k + 200 &&
      switchState == 1) {
    switchTimer = (code - 47) * 60;
  }
}

void collidePlayerWithBlocks() {
  nearcells::visitNear(&player.posX, &player.posY, &player.posZ, REACH_XZ, REACH_Y, REACH_XZ,
                       [](int i, int j, int k) { collideCell(i, j, k); });
  // The zones read the position the sweep left; they move nothing.
  nearcells::visitNear(&player.posX, &player.posY, &player.posZ, ZONE_REACH, ZONE_REACH, ZONE_REACH,
                       [](int i, int j, int k) { timerZoneCell(i, j, k); });
}
