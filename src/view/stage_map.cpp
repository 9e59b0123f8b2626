// The stage map: an opaque panel, the columns of the player's layer, the
// dots of the cakes left, the keys and the enemies, the player's arrow and
// a legend of the squares and the dots.
#include "view/stage_map.h"

#include <algorithm>
#include <cmath>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "platform/kit.h"
#include "stage/cells.h"
#include "view/view.h"

namespace {

constexpr int MAP_TOP = STAGE_MAP_PANEL.y1 + 46;
constexpr int MAP_ROOM = 370;

int gridOf(float units) { return static_cast<int>(std::floor(units / CELL_SIZE + 0.5f)); }

// A world position's point on the map.
int mapX(const StageMapLayout& l, float worldX) {
  return l.left + static_cast<int>((l.sizeX + 0.5f + worldX / CELL_SIZE) * l.cell);
}
int mapY(const StageMapLayout& l, float worldZ) {
  return l.top + static_cast<int>((l.sizeZ + 0.5f - worldZ / CELL_SIZE) * l.cell);
}

void dot(int x, int y, int r, uint32_t colour) { drawBox(x - r, y - r, x + r + 1, y + r + 1, colour, 1); }

uint32_t floorColour() { return getColor(120, 190, 110); }
uint32_t wallColour() { return getColor(150, 120, 90); }
uint32_t dropColour() { return getColor(8, 8, 16); }

// A square of `size` pixels at (x, y) as the map shows a column. Glass is a
// pale blue pane with a bright rim along its top and left and a glint
// across it from corner to corner, where a wall is a flat brown.
void drawColumn(int x, int y, int size, uint8_t kind) {
  const int inner = size - 1;   // one pixel between squares
  if (kind != MAP_GLASS) {
    drawBox(x, y, x + inner, y + inner, kind == MAP_WALL ? wallColour() : kind == MAP_FLOOR ? floorColour() : dropColour(),
            1);
    return;
  }
  drawBox(x, y, x + inner, y + inner, getColor(120, 190, 225), 1);
  if (inner < 3) return;
  const uint32_t shine = getColor(235, 250, 255);
  drawBox(x, y, x + inner, y + 1, shine, 1);
  drawBox(x, y, x + 1, y + inner, shine, 1);
  for (int i = 2; i < inner - 1; ++i) drawBox(x + i, y + inner - i, x + i + 1, y + inner - i + 1, shine, 1);
}

}  // namespace

StageMapPlace playerCell(const World& w) {
  const PlayerState& p = w.player;
  return {gridOf(-p.posX), static_cast<int>(std::floor((p.posY + CELL_SIZE / 2) / CELL_SIZE)), gridOf(p.posZ)};
}

uint8_t mapColumn(const World& w, int x, int z, int layer) {
  auto solid = [&](int y) {
    return y >= 0 && y < GRID_NY && w.solidGrid[cellIndex(x, y, z)] != 0;
  };
  if (solid(layer)) return cellKind(w.cellGrid[cellIndex(x, layer, z)]).id == KIND_GLASS ? MAP_GLASS : MAP_WALL;
  if (solid(layer - 1)) return MAP_FLOOR;
  return MAP_DROP;
}

StageMapLayout stageMapLayout(const World& w) {
  StageMapLayout l;
  l.sizeX = std::clamp<int>(w.sizeX, 1, MAX_STAGE_X);
  l.sizeZ = std::clamp<int>(w.sizeZ, 1, MAX_STAGE_Z);
  l.cell = std::max(2, MAP_ROOM / std::max(l.sizeX, l.sizeZ));
  l.left = 400 - l.sizeX * l.cell / 2;
  l.top = MAP_TOP + (MAP_ROOM - l.sizeZ * l.cell) / 2;
  return l;
}

void drawStageMap(const World& w) {
  const StageMapPanel& panel = STAGE_MAP_PANEL;
  setDrawBlendMode(BLEND_ALPHA, 160);
  drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(0, 0, 0), 1);
  // The panel is opaque: the pause screen under it does not show through.
  setDrawBlendMode(BLEND_NONE, 0);
  drawBox(panel.x1, panel.y1, panel.x2, panel.y2, getColor(96, 112, 168), 1);
  drawBox(panel.x1 + 2, panel.y1 + 2, panel.x2 - 2, panel.y2 - 2, getColor(14, 18, 36), 1);
  const uint32_t white = getColor(255, 255, 255);
  const char* title = tr("ステージの地図");
  drawString(400 - getStringWidth(title, assets.fontSmall) / 2, panel.y1 + 10, title, white, assets.fontSmall);

  const StageMapLayout l = stageMapLayout(w);
  const StageMapPlace me = playerCell(w);
  for (int z = 1; z <= l.sizeZ; ++z)
    for (int x = 1; x <= l.sizeX; ++x)
      drawColumn(l.left + (l.sizeX - x) * l.cell, l.top + (l.sizeZ - z) * l.cell, l.cell, mapColumn(w, x, z, me.y));
  // Things a layer away from the player's are drawn smaller.
  const int r = std::max(1, l.cell / 3);
  auto near = [&](float y) { return gridOf(y) >= me.y - 1 && gridOf(y) <= me.y; };
  auto at = [&](float x, float y, float z, uint32_t c) {
    dot(mapX(l, x), mapY(l, z), near(y) ? r : std::max(1, r / 2), c);
  };
  for (int i = 0; i < w.cakeTable.count; ++i)
    if (w.cakeTable.active[i]) at(w.cakeTable.x[i], w.cakeTable.y[i], w.cakeTable.z[i], getColor(255, 150, 200));
  for (int i = 0; i < w.keyTable.count; ++i)
    if (w.keyTable.kind[i] >= 1) at(w.keyTable.x[i], w.keyTable.y[i], w.keyTable.z[i], getColor(255, 230, 60));
  for (int i = 0; i < w.enemyTable.count; ++i)
    at(w.enemyTable.x[i], w.enemyTable.y[i], w.enemyTable.z[i], getColor(255, 50, 50));
  for (int i = 0; i < w.enemy2Table.count; ++i)
    at(w.enemy2Table.x[i], w.enemy2Table.y[i], w.enemy2Table.z[i], getColor(200, 60, 255));

  // The player: a white dot with its heading drawn out from it.
  const int cx = mapX(l, w.player.posX), cy = mapY(l, w.player.posZ);
  const double dx = std::sin(static_cast<double>(w.player.yaw)), dy = -std::cos(static_cast<double>(w.player.yaw));
  const int len = std::max(6, l.cell);
  for (int i = 0; i <= len; ++i)
    dot(cx + static_cast<int>(dx * i), cy + static_cast<int>(dy * i), i == len ? 2 : 1, white);
  dot(cx, cy, std::max(2, r), white);

  // The legend: a row for the squares, a row for the dots.
  struct Square {
    const char* name;
    uint8_t kind;
  };
  const Square squares[] = {{"壁", MAP_WALL}, {"ガラス", MAP_GLASS}, {"床", MAP_FLOOR}};
  int lx = panel.x1 + 24;
  const int squaresY = MAP_TOP + MAP_ROOM + 10;
  for (const Square& k : squares) {
    drawColumn(lx, squaresY + 1, 13, k.kind);
    const char* name = tr(k.name);
    drawString(lx + 18, squaresY, name, white, FONT_DEFAULT);
    lx += 18 + getStringWidth(name, FONT_DEFAULT) + 24;
  }
  struct Key {
    const char* name;
    uint32_t colour;
  };
  const Key legend[] = {{"あなた", white},  {"ケーキ", getColor(255, 150, 200)},
                        {"鍵", getColor(255, 230, 60)},        {"敵", getColor(255, 50, 50)},
                        {"ふわふわ敵", getColor(200, 60, 255)}};
  lx = panel.x1 + 24;
  const int dotsY = squaresY + 26;
  for (const Key& k : legend) {
    dot(lx + 6, dotsY + 8, 4, k.colour);
    const char* name = tr(k.name);
    drawString(lx + 18, dotsY, name, white, FONT_DEFAULT);
    lx += 18 + getStringWidth(name, FONT_DEFAULT) + 24;
  }

  const char* hint = tr("Mキーで閉じる");
  drawString(400 - getStringWidth(hint, FONT_DEFAULT) / 2, panel.y2 - 28, hint, white, FONT_DEFAULT);
}
