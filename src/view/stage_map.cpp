// The stage map: a panel, the columns of the player's layer, the dots of
// the cakes left, the keys and the enemies, and the player's arrow.
#include "view/stage_map.h"

#include <algorithm>
#include <cmath>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "platform/kit.h"
#include "view/view.h"

namespace {

constexpr int PANEL_X = 140, PANEL_Y = 60, PANEL_W = 520, PANEL_H = 480;
constexpr int MAP_TOP = PANEL_Y + 46;
constexpr int MAP_ROOM = 370;

int gridOf(float units) { return static_cast<int>(std::floor(units / CELL_SIZE + 0.5f)); }

// Column (x, z) is the square at (left + (sizeX - x) * cell, top + (sizeZ - z) * cell):
// grid x grows toward world -X, that is to the left of a map with +Z up.
struct Layout {
  int cell, left, top, sizeX, sizeZ;
  int cx(float worldX) const { return left + static_cast<int>((sizeX + 0.5f + worldX / CELL_SIZE) * cell); }
  int cy(float worldZ) const { return top + static_cast<int>((sizeZ + 0.5f - worldZ / CELL_SIZE) * cell); }
};

void dot(int x, int y, int r, uint32_t colour) { drawBox(x - r, y - r, x + r + 1, y + r + 1, colour, 1); }

}  // namespace

StageMapPlace playerCell(const World& w) {
  const PlayerState& p = w.player;
  return {gridOf(-p.posX), static_cast<int>(std::floor((p.posY + CELL_SIZE / 2) / CELL_SIZE)), gridOf(p.posZ)};
}

uint8_t mapColumn(const World& w, int x, int z, int layer) {
  auto solid = [&](int y) {
    return y >= 0 && y < GRID_NY && w.solidGrid[cellIndex(x, y, z)] != 0;
  };
  if (solid(layer)) return MAP_WALL;
  if (solid(layer - 1)) return MAP_FLOOR;
  return MAP_DROP;
}

void drawStageMap(const World& w) {
  setDrawBlendMode(BLEND_ALPHA, 160);
  drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(0, 0, 0), 1);
  setDrawBlendMode(BLEND_ALPHA, 220);
  drawBox(PANEL_X, PANEL_Y, PANEL_X + PANEL_W, PANEL_Y + PANEL_H, getColor(16, 24, 48), 1);
  setDrawBlendMode(BLEND_NONE, 0);
  const char* title = tr("ステージの地図");
  drawString(400 - getStringWidth(title, assets.fontSmall) / 2, PANEL_Y + 10, title, getColor(255, 255, 255),
             assets.fontSmall);

  const int sizeX = std::clamp<int>(w.sizeX, 1, MAX_STAGE_X), sizeZ = std::clamp<int>(w.sizeZ, 1, MAX_STAGE_Z);
  Layout l;
  l.sizeX = sizeX;
  l.sizeZ = sizeZ;
  l.cell = std::max(2, MAP_ROOM / std::max(sizeX, sizeZ));
  l.left = 400 - sizeX * l.cell / 2;
  l.top = MAP_TOP + (MAP_ROOM - sizeZ * l.cell) / 2;
  const StageMapPlace me = playerCell(w);
  const uint32_t floor = getColor(120, 190, 110), wall = getColor(150, 120, 90), drop = getColor(8, 8, 16);
  for (int z = 1; z <= sizeZ; ++z)
    for (int x = 1; x <= sizeX; ++x) {
      const uint8_t k = mapColumn(w, x, z, me.y);
      const int px = l.left + (sizeX - x) * l.cell, py = l.top + (sizeZ - z) * l.cell;
      drawBox(px, py, px + l.cell - 1, py + l.cell - 1, k == MAP_WALL ? wall : k == MAP_FLOOR ? floor : drop, 1);
    }
  // Things a layer away from the player's are drawn smaller.
  const int r = std::max(1, l.cell / 3);
  auto near = [&](float y) { return gridOf(y) >= me.y - 1 && gridOf(y) <= me.y; };
  auto at = [&](float x, float y, float z, uint32_t c) {
    dot(l.cx(x), l.cy(z), near(y) ? r : std::max(1, r / 2), c);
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
  const int cx = l.cx(w.player.posX), cy = l.cy(w.player.posZ);
  const double dx = std::sin(static_cast<double>(w.player.yaw)), dy = -std::cos(static_cast<double>(w.player.yaw));
  const int len = std::max(6, l.cell);
  for (int i = 0; i <= len; ++i)
    dot(cx + static_cast<int>(dx * i), cy + static_cast<int>(dy * i), i == len ? 2 : 1, getColor(255, 255, 255));
  dot(cx, cy, std::max(2, r), getColor(255, 255, 255));

  // The legend: what each dot is.
  struct Key {
    const char* name;
    uint32_t colour;
  };
  const Key legend[] = {{"あなた", getColor(255, 255, 255)},  {"ケーキ", getColor(255, 150, 200)},
                        {"鍵", getColor(255, 230, 60)},        {"敵", getColor(255, 50, 50)},
                        {"ふわふわ敵", getColor(200, 60, 255)}};
  int lx = PANEL_X + 24;
  for (const Key& k : legend) {
    dot(lx + 4, PANEL_Y + PANEL_H - 48, 4, k.colour);
    const char* name = tr(k.name);
    drawString(lx + 14, PANEL_Y + PANEL_H - 56, name, getColor(255, 255, 255), FONT_DEFAULT);
    lx += 14 + getStringWidth(name, FONT_DEFAULT) + 24;
  }

  const char* hint = tr("Mキーで閉じる");
  drawString(400 - getStringWidth(hint, FONT_DEFAULT) / 2, PANEL_Y + PANEL_H - 22, hint, getColor(255, 255, 255),
             FONT_DEFAULT);
}
