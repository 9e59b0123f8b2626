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

bool inX(const PlayerState& p, int i) { return -180 - 200 * i < p.posX && p.posX < 180 - 200 * i; }
bool inZ(const PlayerState& p, int k) { return 200 * k - 180 < p.posZ && p.posZ < 200 * k + 180; }
bool inYSide(const PlayerState& p, int j) { return 200 * j - 170 < p.posY && p.posY < 200 * j + 170; }

}  // namespace

void clampTopFace(PlayerState& p, int i, int j, int k) {
  if (!(static_cast<double>(p.velY) < -0.02)) return;
  if (!inX(p, i)) return;
  if (!(200 * j + 150 < p.posY && p.posY < 200 * j + 170)) return;
  if (!inZ(p, k)) return;
  p.posY = static_cast<float>(200 * j + 170);
  p.velY = 0.0f;
  p.airborne = 0;
}

void clampBottomFace(PlayerState& p, int i, int j, int k) {
  if (!(static_cast<double>(p.velY) > 0.02)) return;
  if (!inX(p, i)) return;
  if (!(200 * j - 170 < p.posY && p.posY < 200 * j - 150)) return;
  if (!inZ(p, k)) return;
  p.posY = static_cast<float>(200 * j - 170);
  p.velY = -5.0f;
  p.airborne = 1;
}

void clampMinusZFace(PlayerState& p, int i, int j, int k) {
  if (!(static_cast<double>(p.walkVZ) > 0.02)) return;
  if (!inX(p, i)) return;
  if (!inYSide(p, j)) return;
  if (!(200 * k - 180 < p.posZ && p.posZ < 200 * k - 160)) return;
  p.posZ = static_cast<float>(200 * k - 180);
}

void clampPlusZFace(PlayerState& p, int i, int j, int k) {
  if (!(static_cast<double>(p.walkVZ) < -0.02)) return;
  if (!inX(p, i)) return;
  if (!inYSide(p, j)) return;
  if (!(200 * k + 160 < p.posZ && p.posZ < 200 * k + 180)) return;
  p.posZ = static_cast<float>(200 * k + 180);
}

void clampPlusXFace(PlayerState& p, int i, int j, int k) {
  if (!(static_cast<double>(p.walkVX) < -0.02)) return;
  if (!(160 - 200 * i < p.posX && p.posX < 180 - 200 * i)) return;
  if (!inYSide(p, j)) return;
  if (!inZ(p, k)) return;
  p.posX = static_cast<float>(180 - 200 * i);
}

void clampMinusXFace(PlayerState& p, int i, int j, int k) {
  if (!(static_cast<double>(p.walkVX) > 0.02)) return;
  if (!(-180 - 200 * i < p.posX && p.posX < -160 - 200 * i)) return;
  if (!inYSide(p, j)) return;
  if (!inZ(p, k)) return;
  p.posX = static_cast<float>(-180 - 200 * i);
}

void collideCell(World& w, int i, int j, int k) {
  const int c = cellIndex(i, j, k);
  const uint8_t code = w.cellGrid[c];
  if (w.solidGrid[c] != 1) return;
  // A count block is there only while the switch counts.
  const CellMesh mesh = cellKind(code).mesh;
  if (mesh == CELL_MESH_NONE || (mesh == CELL_MESH_COUNTBLOCK && w.switchState != 2)) return;

  const bool below = w.solidGrid[cellIndex(i, j - 1, k)] == 0;
  const bool above = w.solidGrid[cellIndex(i, j + 1, k)] == 0;
  const bool minusZ = w.solidGrid[cellIndex(i, j, k - 1)] == 0;
  const bool plusZ = w.solidGrid[cellIndex(i, j, k + 1)] == 0;
  const bool towardLowerI = w.solidGrid[cellIndex(i - 1, j, k)] == 0;
  const bool towardHigherI = w.solidGrid[cellIndex(i + 1, j, k)] == 0;

  // A block roofed over, open below and walled in on both X sides, but open
  // along Z: a rising player is stopped by the Z side before the head bump.
  const bool zBeforeBottom = !above && below && !towardLowerI && !towardHigherI && (minusZ || plusZ);
  // A count block stays in the solid grid while the switch is up, but the
  // player can stand in its cell then: the floor beneath it must hold.
  const bool openCountBlockAbove =
      cellKind(w.cellGrid[cellIndex(i, j + 1, k)]).id == KIND_COUNTBLOCK && w.switchState != 2;

  if (above || openCountBlockAbove) clampTopFace(w.player, i, j, k);
  if (zBeforeBottom) {
    if (minusZ) clampMinusZFace(w.player, i, j, k);
    if (plusZ) clampPlusZFace(w.player, i, j, k);
    clampBottomFace(w.player, i, j, k);
    return;
  }
  if (below) clampBottomFace(w.player, i, j, k);
  if (minusZ) clampMinusZFace(w.player, i, j, k);
  if (plusZ) clampPlusZFace(w.player, i, j, k);
  if (towardLowerI) clampPlusXFace(w.player, i, j, k);
  if (towardHigherI) clampMinusXFace(w.player, i, j, k);
}

void timerZoneCell(World& w, int i, int j, int k) {
  const uint8_t code = w.cellGrid[cellIndex(i, j, k)];
  if (!isTimerZone(code)) return;
  if (-200 - 200 * i < w.player.posX && w.player.posX < 200 - 200 * i && 200 * j - 200 < w.player.posY &&
      w.player.posY < 200 * j + 200 && 200 * k - 200 < w.player.posZ && w.player.posZ < 200 * k + 200 &&
      w.switchState == 1) {
    w.switchTimer = timerZoneSeconds(code) * 60;
  }
}

void collidePlayerWithBlocks(World& w) {
  nearcells::visitNear(w, &w.player.posX, &w.player.posY, &w.player.posZ, REACH_XZ, REACH_Y, REACH_XZ,
                       [&](int i, int j, int k) { collideCell(w, i, j, k); });
  // The zones read the position the sweep left; they move nothing.
  nearcells::visitNear(w, &w.player.posX, &w.player.posY, &w.player.posZ, ZONE_REACH, ZONE_REACH, ZONE_REACH,
                       [&](int i, int j, int k) { timerZoneCell(w, i, j, k); });
}
