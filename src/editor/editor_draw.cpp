// The editor's picture: the layer from above or the 3D view of the world
// built from the cells, the palette, the stage's figures, the live checks,
// the panels and the key help. It reads the state and changes none of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "editor/editor.h"
#include "platform/kit.h"
#include "view/view.h"

namespace {

int drawWrapped(int x, int y, const std::string& text, int width, int maxLines, int lineHeight, uint32_t colour);

uint32_t rgb(int r, int g, int b) { return getColor(r, g, b); }
uint32_t whiteText() { return rgb(255, 255, 255); }
uint32_t cursorBlue() { return rgb(63, 191, 255); }
uint32_t pasteColour() { return rgb(255, 120, 230); }

// A copied box is shown where V would paste it while editing (not while a
// box is being marked).
bool pasteShown(const EditorState& e) { return !e.clip.cells.empty() && !e.marked && e.mode == EDITOR_EDITING; }

void drawCentred(int y, const char* text, int font, uint32_t color) {
  drawString(400 - getStringWidth(text, font) / 2, y, text, color, font);
}

// A translucent dark panel, as the menus draw behind their rows.
void panel(int x1, int y1, int x2, int y2, int alpha = 200) {
  setDrawBlendMode(BLEND_ALPHA, alpha);
  drawBox(x1, y1, x2, y2, rgb(0, 0, 0), 1);
  setDrawBlendMode(BLEND_NONE, 0);
}

// The colour a kind is marked with where no texture shows it.
uint32_t codeColour(uint8_t code) {
  switch (cellKind(code).id) {
    case KIND_START: return rgb(255, 255, 255);
    case KIND_CAKE: return rgb(255, 120, 180);
    case KIND_ENEMY: return rgb(230, 40, 40);
    case KIND_CLOCK: return rgb(255, 220, 40);
    case KIND_MOVEBLOCK: return rgb(120, 200, 255);
    case KIND_KEYBLOCK:
    case KIND_KEY: {
      static const int colour[4][3] = {{240, 60, 60}, {60, 120, 240}, {60, 200, 90}, {240, 200, 40}};
      const int* c = colour[cellVariant(code) & 3];
      return rgb(c[0], c[1], c[2]);
    }
    case KIND_SWITCH: return rgb(255, 150, 30);
    case KIND_ENEMY2: return rgb(170, 60, 220);
    case KIND_BARRIER: return rgb(160, 160, 160);
    case KIND_TIMER_ZONE: return rgb(90, 230, 200);
    default: return rgb(128, 128, 128);
  }
}

// Each kind's mark, five by five, so that kinds tell apart by shape as well
// as by colour: S for the start, a round cake, an X of spikes for an enemy,
// a diamond for a drifting one, a clock face, a key, a keyhole on a key
// block, arrows along a moving block's way, "!" for the switch, bars for a
// barrier, an hourglass for a timer zone.
const char* const* kindMark(uint8_t code) {
  static const char* const START[5] = {".###.", "#....", ".###.", "....#", ".###."};
  static const char* const CAKE[5] = {".###.", "#####", "#####", "#####", ".###."};
  static const char* const ENEMY[5] = {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"};
  static const char* const ENEMY2[5] = {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."};
  static const char* const CLOCK[5] = {".###.", "#.#.#", "#.###", "#...#", ".###."};
  static const char* const KEY[5] = {".##..", "#..#.", ".##..", "..#..", "..##."};
  static const char* const KEYHOLE[5] = {".....", "..#..", "..#..", ".###.", "....."};
  static const char* const ALONG_X[5] = {".....", ".#.#.", "#####", ".#.#.", "....."};
  static const char* const ALONG_Z[5] = {"..#..", ".###.", "..#..", ".###.", "..#.."};
  static const char* const UP_DOWN[5] = {"..#..", ".###.", ".....", ".###.", "..#.."};
  static const char* const SWITCH[5] = {"..#..", "..#..", "..#..", ".....", "..#.."};
  static const char* const BARRIER[5] = {"#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#"};
  static const char* const TIMER[5] = {"#####", ".###.", "..#..", ".###.", "#####"};
  switch (cellKind(code).id) {
    case KIND_START: return START;
    case KIND_CAKE: return CAKE;
    case KIND_ENEMY: return ENEMY;
    case KIND_ENEMY2: return ENEMY2;
    case KIND_CLOCK: return CLOCK;
    case KIND_KEY: return KEY;
    case KIND_KEYBLOCK: return KEYHOLE;
    case KIND_MOVEBLOCK: {
      const int axis = cellVariant(code) % 3;   // x, z, up and down; then the fast ones
      return axis == 0 ? ALONG_X : axis == 1 ? ALONG_Z : UP_DOWN;
    }
    case KIND_SWITCH: return SWITCH;
    case KIND_BARRIER: return BARRIER;
    case KIND_TIMER_ZONE: return TIMER;
    default: return nullptr;
  }
}

void drawMark(int x, int y, int size, const char* const* mark, uint32_t colour) {
  const int p = std::max(1, size / 7);
  const int ox = x + (size - 5 * p) / 2, oy = y + (size - 5 * p) / 2;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (mark[r][c] == '#') drawBox(ox + c * p, oy + r * p, ox + (c + 1) * p, oy + (r + 1) * p, colour, 1);
}

// A cell's picture in a square of `size` pixels: the block textures for
// cubes, and for everything else its kind's mark in its colour (on a tile
// of the colour, in dark, for the kinds that fill their cell).
void drawCellPicture(int x, int y, int size, uint8_t code, int alpha = 255) {
  if (code == CELL_EMPTY) return;
  if (alpha < 255) setDrawBlendMode(BLEND_ALPHA, alpha);
  const CellKind& k = cellKind(code);
  switch (k.mesh) {
    case CELL_MESH_BLOCK: drawExtendGraph(x, y, x + size, y + size, assets.texBlock, 0); break;
    case CELL_MESH_GLASS:
      drawBox(x, y, x + size, y + size, rgb(150, 220, 255), 1);
      drawExtendGraph(x, y, x + size, y + size, assets.texGlass, 1);
      break;
    case CELL_MESH_COUNTBLOCK: drawExtendGraph(x, y, x + size, y + size, assets.texCountblock[31], 0); break;
    default: {
      const uint32_t c = codeColour(code);
      const char* const* mark = kindMark(code);
      const bool tile = k.id == KIND_KEYBLOCK || k.id == KIND_BARRIER || k.id == KIND_TIMER_ZONE || k.id == KIND_MOVEBLOCK;
      if (tile) {
        drawBox(x + 1, y + 1, x + size - 1, y + size - 1, c, 1);
        if (mark) drawMark(x, y, size, mark, rgb(20, 24, 32));
      } else {
        drawBox(x + 1, y + 1, x + size - 1, y + size - 1, rgb(20, 24, 32), 1);
        if (mark) drawMark(x, y, size, mark, c);
      }
      drawBox(x + 1, y + 1, x + size - 1, y + size - 1, rgb(0, 0, 0), 0);
    }
  }
  if (alpha < 255) setDrawBlendMode(BLEND_NONE, 0);
}

// The model of an object kind, standing in front of a camera of its own so
// that it shows at screen point (px, py), `pixels` tall or so.
void drawKindModel(uint8_t code, int px, int py, float turn) {
  const CellKind& k = cellKind(code);
  int model = -1;
  int frame = -1;
  switch (k.id) {
    case KIND_START: model = assets.mdlTobble; break;
    case KIND_CAKE: model = assets.mdlCake; break;
    case KIND_ENEMY: model = assets.mdlEnemy; break;
    case KIND_CLOCK: model = assets.mdlClock; break;
    case KIND_MOVEBLOCK: model = assets.mdlMoveblock; break;
    case KIND_KEYBLOCK: model = assets.mdlKeyblock, frame = cellVariant(code); break;
    case KIND_KEY: model = assets.mdlKey, frame = cellVariant(code); break;
    case KIND_SWITCH: model = assets.mdlSurpriseswitch; break;
    case KIND_ENEMY2: model = assets.mdlEnemy2; break;
    default: return;
  }
  // The kit's camera looks along +z with a 60 degree field: a point at
  // depth d shows f * x / d to the right of the centre.
  const float f = 300.0f / 0.57735027f;
  const float depth = 1300.0f;
  setCameraNearFar(10.0f, 100000.0f);
  setCameraPositionAndAngle(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  setLightDirection(0.4f, -0.5f, 1.0f);
  const float x = (static_cast<float>(px) - 400.0f) * depth / f;
  const float y = (300.0f - static_cast<float>(py)) * depth / f - 60.0f;
  setModelPosition(model, x, y, depth);
  setModelRotation(model, 0.0f, turn, 0.0f);
  if (frame >= 0) drawModelFrame(model, frame);
  else drawModel(model);
}

// ---------------------------------------------------------------- the layer view

// What the cursor's cell holds, by name, fitted to `width` pixels; returns
// the width drawn.
int drawCursorName(const EditorState& e, int x, int y, int width) {
  const uint8_t code = editCell(e.edit, e.cx, e.cy, e.cz);
  const int index = paletteIndexOf(code);
  char text[96];
  if (code == CELL_EMPTY || index < 0) {
    std::snprintf(text, sizeof text, "%s", tr("(空)"));
  } else {
    char seconds[32] = "";
    if (isTimerZone(code)) std::snprintf(seconds, sizeof seconds, tr("%d秒"), timerZoneSeconds(code));
    std::snprintf(text, sizeof text, "%s %s", tr(PALETTE[index].name), seconds);
  }
  drawWrapped(x, y, text, width, 1, 16, code == CELL_EMPTY ? rgb(150, 150, 150) : rgb(255, 240, 160));
  return std::min(width, getStringWidth(text, FONT_DEFAULT));
}

void drawLayerView(const EditorState& e) {
  const int size = EDIT_EXTENT * EDITOR_CELL_PX;
  panel(EDITOR_GRID_X - 4, EDITOR_GRID_Y - 4, EDITOR_GRID_X + size + 4, EDITOR_GRID_Y + size + 4, 235);
  // The grid's lines, every fourth one brighter.
  for (int i = 0; i <= EDIT_EXTENT; ++i) {
    const uint32_t c = i % 4 == 0 ? rgb(90, 110, 140) : rgb(45, 55, 70);
    const int p = i * EDITOR_CELL_PX;
    drawBox(EDITOR_GRID_X + p, EDITOR_GRID_Y, EDITOR_GRID_X + p + 1, EDITOR_GRID_Y + size, c, 1);
    drawBox(EDITOR_GRID_X, EDITOR_GRID_Y + p, EDITOR_GRID_X + size, EDITOR_GRID_Y + p + 1, c, 1);
  }
  for (int z = 1; z <= EDIT_EXTENT; ++z)
    for (int x = 1; x <= EDIT_EXTENT; ++x) {
      const int sx = EDITOR_GRID_X + (EDIT_EXTENT - x) * EDITOR_CELL_PX + 1;
      const int sy = EDITOR_GRID_Y + (EDIT_EXTENT - z) * EDITOR_CELL_PX + 1;
      const uint8_t here = editCell(e.edit, x, e.cy, z);
      if (here != CELL_EMPTY) {
        drawCellPicture(sx, sy, EDITOR_CELL_PX - 1, here);
      } else if (e.cy > 1) {
        // The layer below, faint, to build on.
        const uint8_t below = editCell(e.edit, x, e.cy - 1, z);
        if (below != CELL_EMPTY) drawCellPicture(sx, sy, EDITOR_CELL_PX - 1, below, 60);
      }
    }
  // Where a paste would land: the clip's low corner at the cursor, so it
  // reaches left (x up) and up the screen (z up) from there; its cells on
  // the cursor's layer show faintly.
  if (pasteShown(e)) {
    for (int k = 0; k < e.clip.sz; ++k)
      for (int i = 0; i < e.clip.sx; ++i) {
        const int x = e.cx + i, z = e.cz + k;
        if (!editInside(x, e.cy, z)) continue;
        const uint8_t code = e.clip.cells[static_cast<size_t>(i + e.clip.sx * k)];
        const int sx = EDITOR_GRID_X + (EDIT_EXTENT - x) * EDITOR_CELL_PX + 1;
        const int sy = EDITOR_GRID_Y + (EDIT_EXTENT - z) * EDITOR_CELL_PX + 1;
        if (code != CELL_EMPTY) drawCellPicture(sx, sy, EDITOR_CELL_PX - 1, code, 110);
      }
    const int x1 = std::min(EDIT_EXTENT, e.cx + e.clip.sx - 1), z1 = std::min(EDIT_EXTENT, e.cz + e.clip.sz - 1);
    drawBox(EDITOR_GRID_X + (EDIT_EXTENT - x1) * EDITOR_CELL_PX, EDITOR_GRID_Y + (EDIT_EXTENT - z1) * EDITOR_CELL_PX,
            EDITOR_GRID_X + (EDIT_EXTENT - e.cx + 1) * EDITOR_CELL_PX + 1,
            EDITOR_GRID_Y + (EDIT_EXTENT - e.cz + 1) * EDITOR_CELL_PX + 1, pasteColour(), 0);
  }
  // The marked box, then the cursor.
  if (e.marked) {
    const int x0 = std::max(e.mx, e.cx), x1 = std::min(e.mx, e.cx);
    const int z0 = std::max(e.mz, e.cz), z1 = std::min(e.mz, e.cz);
    setDrawBlendMode(BLEND_ALPHA, 90);
    drawBox(EDITOR_GRID_X + (EDIT_EXTENT - x0) * EDITOR_CELL_PX, EDITOR_GRID_Y + (EDIT_EXTENT - z0) * EDITOR_CELL_PX,
            EDITOR_GRID_X + (EDIT_EXTENT - x1 + 1) * EDITOR_CELL_PX + 1,
            EDITOR_GRID_Y + (EDIT_EXTENT - z1 + 1) * EDITOR_CELL_PX + 1, rgb(255, 230, 60), 1);
    setDrawBlendMode(BLEND_NONE, 0);
  }
  const int cx = EDITOR_GRID_X + (EDIT_EXTENT - e.cx) * EDITOR_CELL_PX;
  const int cz = EDITOR_GRID_Y + (EDIT_EXTENT - e.cz) * EDITOR_CELL_PX;
  drawBox(cx - 1, cz - 1, cx + EDITOR_CELL_PX + 2, cz + EDITOR_CELL_PX + 2, cursorBlue(), 0);
  drawBox(cx, cz, cx + EDITOR_CELL_PX + 1, cz + EDITOR_CELL_PX + 1, cursorBlue(), 0);
}

// ---------------------------------------------------------------- the 3D view

CameraPose orbitPose(const EditorState& e) {
  const float tx = static_cast<float>(-CELL_SIZE * e.cx), ty = static_cast<float>(CELL_SIZE * e.cy),
              tz = static_cast<float>(CELL_SIZE * e.cz);
  const double h = e.orbit, v = 0.55, d = 2200.0;
  CameraPose c{};
  c.x = tx - static_cast<float>(d * std::sin(h) * std::cos(v));
  c.y = ty + static_cast<float>(d * std::sin(v));
  c.z = tz - static_cast<float>(d * std::cos(h) * std::cos(v));
  c.pitch = static_cast<float>(v);
  c.heading = static_cast<float>(h);
  c.lightX = static_cast<float>(std::sin(h));
  c.lightY = 0.0f;
  c.lightZ = static_cast<float>(std::cos(h));
  return c;
}

// Where a world point shows on the screen under `c` (false behind the camera).
bool project(const CameraPose& c, float x, float y, float z, int* sx, int* sy) {
  const double dx = x - c.x, dy = y - c.y, dz = z - c.z;
  const double sh = std::sin(c.heading), ch = std::cos(c.heading);
  const double sv = std::sin(c.pitch), cv = std::cos(c.pitch);
  // Into the camera's axes: right, up, forward.
  const double rx = dx * ch - dz * sh;
  const double fz0 = dx * sh + dz * ch;
  const double fwd = fz0 * cv - dy * sv;
  const double up = fz0 * sv + dy * cv;
  if (fwd < 1.0) return false;
  const double f = 300.0 / 0.57735027;
  *sx = static_cast<int>(400.0 + f * rx / fwd);
  *sy = static_cast<int>(300.0 - f * up / fwd);
  return true;
}

// The twelve edges of the box of cells from (x0, y0, z0) to (x1, y1, z1), projected.
void drawBoxEdges(const CameraPose& pose, int x0, int y0, int z0, int x1, int y1, int z1, uint32_t colour) {
  int px[8], py[8];
  for (int i = 0; i < 8; ++i) {
    const float x = static_cast<float>(-CELL_SIZE * ((i & 1) ? x1 : x0)) + ((i & 1) ? -100.0f : 100.0f);
    const float y = static_cast<float>(CELL_SIZE * ((i & 2) ? y1 : y0)) + ((i & 2) ? 100.0f : -100.0f);
    const float z = static_cast<float>(CELL_SIZE * ((i & 4) ? z1 : z0)) + ((i & 4) ? 100.0f : -100.0f);
    if (!project(pose, x, y, z, &px[i], &py[i])) return;
  }
  static const int edge[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& ed : edge) {
    // A line as a run of small squares.
    const int ax = px[ed[0]], ay = py[ed[0]], bx = px[ed[1]], by = py[ed[1]];
    const int n = std::max(1, std::max(std::abs(bx - ax), std::abs(by - ay)));
    for (int k = 0; k <= n; k += 1) {
      const int x = ax + (bx - ax) * k / n, y = ay + (by - ay) * k / n;
      drawBox(x - 1, y - 1, x + 1, y + 1, colour, 1);
    }
  }
}

void draw3DView(const GameState& g, const EditorState& e) {
  const World& w = g.world;
  const CameraPose pose = orbitPose(e);
  PlayPicture sky{};
  sky.skyX = pose.x, sky.skyY = pose.y, sky.skyZ = pose.z;
  placeCamera(pose);
  drawWorldObjects(w);
  drawOpaqueBlockMeshes(w);
  // Count blocks stand only while a switch counts in play; here they show
  // always, with their texture of 32.
  if (w.switchState != 2 && w.countblockMesh.vertexBuffer != -1)
    drawVertexBuffer(w.countblockMesh.vertexBuffer, assets.texCountblock[31], 0);
  drawSky(sky);
  drawGlassMesh(w);
  // The player where the stage starts (the start cell is empty in play).
  for (int y = 1; y <= EDIT_EXTENT; ++y)
    for (int z = 1; z <= EDIT_EXTENT; ++z)
      for (int x = 1; x <= EDIT_EXTENT; ++x) {
        if (editCell(e.edit, x, y, z) != CELL_START) continue;
        PlayPicture pic{};
        pic.modelX = static_cast<float>(-CELL_SIZE * x);
        pic.modelY = static_cast<float>(CELL_SIZE * y) - 30.0f;   // where the loader puts the player
        pic.modelZ = static_cast<float>(CELL_SIZE * z);
        static const float facingYaw[4] = {0.0f, 3.1415927f, -1.5707963f, 1.5707963f};
        const int f = e.edit.stage.startFacing;
        pic.modelYaw = (f >= 0 && f <= 3 ? facingYaw[f] : 0.0f) + 3.1415927f;   // as play turns the model
        pic.modelWhole = 1;
        drawPlayerModel(pic);
      }
  // Barriers and timer zones, which play never shows: their marks where they are.
  for (int y = 1; y <= EDIT_EXTENT; ++y)
    for (int z = 1; z <= EDIT_EXTENT; ++z)
      for (int x = 1; x <= EDIT_EXTENT; ++x) {
        const uint8_t code = editCell(e.edit, x, y, z);
        const CellKindId id = cellKind(code).id;
        if (id != KIND_BARRIER && id != KIND_TIMER_ZONE) continue;
        int mx, my;
        if (project(pose, static_cast<float>(-CELL_SIZE * x), static_cast<float>(CELL_SIZE * y), static_cast<float>(CELL_SIZE * z), &mx, &my))
          drawCellPicture(mx - 7, my - 7, 14, code, 200);
      }
  // Where a paste would land (the clip's low corner at the cursor), then
  // the cursor cell.
  if (pasteShown(e))
    drawBoxEdges(pose, e.cx, e.cy, e.cz, e.cx + e.clip.sx - 1, e.cy + e.clip.sy - 1, e.cz + e.clip.sz - 1, pasteColour());
  drawBoxEdges(pose, e.cx, e.cy, e.cz, e.cx, e.cy, e.cz, cursorBlue());
}

// ---------------------------------------------------------------- the panels

const char* facingName(int facing) {
  switch (facing) {
    case 0: return "奥 (+Z)";
    case 1: return "手前 (-Z)";
    case 2: return "左 (-X)";
    case 3: return "右 (+X)";
    default: return "?";
  }
}

std::string titleText(const StageEdit& e) {
  char buffer[128];
  utf16ToUtf8(e.stage.title.c_str(), static_cast<int>(e.stage.title.size()), buffer, sizeof buffer);
  return buffer;
}

// A line of texts, each at its own column or, when the text before it
// reaches that far (a longer language), a small gap after it.
class TextRow {
 public:
  TextRow(int y, int font) : y_(y), font_(font) {}
  void put(int column, const char* text, uint32_t colour) {
    const int x = column > end_ + GAP ? column : end_ + GAP;
    drawString(x, y_, text, colour, font_);
    end_ = x + getStringWidth(text, font_);
  }

 private:
  static constexpr int GAP = 8;
  int y_, font_;
  int end_ = -GAP;
};

void drawTopBar(const EditorState& e) {
  panel(0, 0, SCREEN_W, 56, 215);
  char text[96];
  TextRow top(6, assets.fontSmall);
  top.put(12, "ステージエディタ", whiteText());
  const std::string title = titleText(e.edit);
  if (!title.empty()) top.put(230, title.c_str(), rgb(255, 240, 160));
  else top.put(230, "(タイトルなし)", rgb(160, 160, 160));
  // In one row, each after the last: the cursor and what its cell holds,
  // the time limit, the facing, and the file (or the story stage) with
  // whether there are unsaved changes.
  int x = 12;
  std::snprintf(text, sizeof text, "x %d  y %d  z %d", e.cx, e.cy, e.cz);
  drawString(x, 34, text, whiteText(), FONT_DEFAULT);
  x += getStringWidth(text, FONT_DEFAULT) + 10;
  x += drawCursorName(e, x, 34, 150) + 16;
  std::snprintf(text, sizeof text, tr("制限時間 %d秒"), e.edit.stage.timeLimit);
  drawString(x, 34, text, whiteText(), FONT_DEFAULT);
  x += getStringWidth(text, FONT_DEFAULT) + 16;
  std::snprintf(text, sizeof text, "%s %s", tr("向き"), tr(facingName(e.edit.stage.startFacing)));
  drawString(x, 34, text, whiteText(), FONT_DEFAULT);
  x += getStringWidth(text, FONT_DEFAULT) + 16;
  const char* unsaved = tr("未保存");
  const int unsavedX = SCREEN_W - 12 - getStringWidth(unsaved, FONT_DEFAULT);
  if (e.readOnly) {
    drawWrapped(x, 34, tr("ストーリーのステージ (読み取り専用)"), SCREEN_W - 12 - x, 1, 16, rgb(255, 200, 120));
  } else {
    const size_t slash = e.path.rfind('/');
    const std::string name = e.path.empty() ? tr("新しいステージ") : e.path.substr(slash == std::string::npos ? 0 : slash + 1);
    drawWrapped(x, 34, name, (e.edit.dirty ? unsavedX - 8 : SCREEN_W - 12) - x, 1, 16,
                e.path.empty() ? rgb(180, 180, 180) : whiteText());
    if (e.edit.dirty) drawString(unsavedX, 34, unsaved, rgb(255, 200, 120), FONT_DEFAULT);
  }
  drawFormatString(690, 10, whiteText(), assets.fontSmall, "%d層", e.cy);
}

void drawPalette(const EditorState& e, bool models) {
  const int x = EDITOR_PALETTE_X;
  panel(x - 4, 60, SCREEN_W - 8, EDITOR_PALETTE_Y + EDITOR_PALETTE_ROWS * EDITOR_PALETTE_ROW + 4, 200);
  const PaletteItem& item = PALETTE[e.kind];
  // The chosen kind, large: its model, or its texture.
  const CellKind& k = cellKind(item.code);
  if (models && k.object) {
    drawKindModel(item.code, x + 46, 114, 0.6f);
  } else if (item.code == CELL_START && models) {
    drawKindModel(item.code, x + 46, 114, 0.6f);
  } else {
    drawCellPicture(x + 14, 72, 64, item.code);
  }
  drawString(x + 92, 80, item.name, whiteText(), FONT_DEFAULT);
  if (isTimerZone(item.code)) drawFormatString(x + 92, 100, whiteText(), FONT_DEFAULT, "%d秒", timerZoneSeconds(item.code));
  drawString(x + 92, 140, "A / D で選ぶ", rgb(180, 180, 180), FONT_DEFAULT);
  const int top = paletteTop(e.kind);
  for (int r = 0; r < EDITOR_PALETTE_ROWS && top + r < PALETTE_COUNT; ++r) {
    const int i = top + r;
    const int y = EDITOR_PALETTE_Y + r * EDITOR_PALETTE_ROW;
    if (i == e.kind) {
      setDrawBlendMode(BLEND_ADD, 80);
      drawBox(x, y, SCREEN_W - 12, y + EDITOR_PALETTE_ROW, rgb(0, 255, 0), 1);
      setDrawBlendMode(BLEND_NONE, 0);
    }
    drawCellPicture(x + 4, y + 2, EDITOR_PALETTE_ROW - 4, PALETTE[i].code);
    const uint32_t c = i == e.kind ? cursorBlue() : whiteText();
    drawString(x + 30, y + 3, PALETTE[i].name, c, FONT_DEFAULT);
    if (isTimerZone(PALETTE[i].code))
      drawFormatString(x + 160, y + 3, c, FONT_DEFAULT, "%d秒", timerZoneSeconds(PALETTE[i].code));
  }
}

// A message wrapped to lines of `width` pixels, `lineHeight` apart, at most
// `maxLines` (the last cut with an ellipsis when it runs over). Lines break after a
// space where there is one, else between any two characters (as Japanese
// does). Returns the lines drawn.
int drawWrapped(int x, int y, const std::string& text, int width, int maxLines, int lineHeight, uint32_t colour) {
  auto charEnd = [&](size_t i) {
    size_t j = i + 1;
    while (j < text.size() && (static_cast<uint8_t>(text[j]) & 0xC0) == 0x80) ++j;
    return j;
  };
  size_t start = 0;
  int lines = 0;
  while (start < text.size() && lines < maxLines) {
    size_t end = start, lastSpace = std::string::npos;
    while (end < text.size()) {
      const size_t next = charEnd(end);
      if (getStringWidth(text.substr(start, next - start).c_str(), FONT_DEFAULT) > width) break;
      if (text[end] == ' ') lastSpace = next;
      end = next;
    }
    if (end < text.size() && lastSpace != std::string::npos && lastSpace > start) end = lastSpace;
    if (end == start) end = charEnd(start);
    std::string line = text.substr(start, end - start);
    if (lines == maxLines - 1 && end < text.size()) {
      while (!line.empty() && getStringWidth((line + "\xE2\x80\xA6").c_str(), FONT_DEFAULT) > width) {
        size_t back = line.size() - 1;
        while (back > 0 && (static_cast<uint8_t>(line[back]) & 0xC0) == 0x80) --back;
        line.erase(back);
      }
      line += "\xE2\x80\xA6";   // an ellipsis
    }
    drawString(x, y + lines * lineHeight, line.c_str(), colour, FONT_DEFAULT);
    ++lines;
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return lines;
}

// The solver's answer, under the checks.
void drawClearCheck(const EditorState& e, int y) {
  const int x = EDITOR_PALETTE_X + 4;
  if (e.checkHandle >= 0) {
    drawFormatString(x, y, rgb(255, 240, 160), FONT_DEFAULT, tr("クリアできるか確認中… %d秒 (Kでやめる)"), e.checkMs / 1000);
    return;
  }
  // An answer about the stage as it was before later changes says so.
  if (e.checkOld && e.checkOutcome != CHECK_NONE) {
    drawString(x, y, tr("前の形のステージの結果 (Kで確かめ直す)"), rgb(200, 200, 200), FONT_DEFAULT);
    return;
  }
  switch (e.checkOutcome) {
    case CHECK_CLEARED:
      drawFormatString(x, y, rgb(120, 255, 140), FONT_DEFAULT, tr("クリアできます (%.2f秒)"),
                       static_cast<double>(e.checkSeconds));
      break;
    case CHECK_NOT_PROVEN:
      drawString(x, y, "クリアできると確かめられません", rgb(255, 150, 150), FONT_DEFAULT);
      break;
    case CHECK_UNAVAILABLE:
      drawString(x, y, "確認できませんでした", rgb(255, 150, 150), FONT_DEFAULT);
      break;
    default:
      drawString(x, y, "K: クリアできるか確認", rgb(200, 200, 200), FONT_DEFAULT);
      break;
  }
}

void drawChecks(const EditorState& e) {
  const int y0 = EDITOR_PALETTE_Y + EDITOR_PALETTE_ROWS * EDITOR_PALETTE_ROW + 12;
  panel(EDITOR_PALETTE_X - 4, y0 - 4, SCREEN_W - 8, 548, 200);
  drawClearCheck(e, 526);
  if (e.checks.empty()) {
    drawString(EDITOR_PALETTE_X + 4, y0, "チェック: 問題なし", rgb(120, 255, 140), FONT_DEFAULT);
    return;
  }
  drawString(EDITOR_PALETTE_X + 4, y0, "チェック:", rgb(255, 120, 120), FONT_DEFAULT);
  int y = y0 + 20;
  for (const std::string& c : e.checks) {
    if (y > 500) break;
    drawString(EDITOR_PALETTE_X + 4, y, c.c_str(), rgb(255, 150, 150), FONT_DEFAULT);
    y += 18;
  }
}

void drawHelp(const EditorState& e) {
  panel(0, 552, SCREEN_W, SCREEN_H, 215);
  const uint32_t c = rgb(220, 220, 220);
  drawString(10, 558, "矢印:移動 Q/E:層 Z:置く X:消す B:範囲 G:塗る C/V:コピー/貼る U/Y:戻す/やり直す", c,
             FONT_DEFAULT);
  drawString(10, 578, "Tab:表示切替 T:設定 P/L:テストプレイ F2:保存 F3:開く F4:テキスト書出 Esc:戻る", c,
             FONT_DEFAULT);
  // What the solver said, where there is room for it.
  if ((e.checkOutcome == CHECK_NOT_PROVEN || e.checkOutcome == CHECK_UNAVAILABLE) && e.checkHandle < 0 &&
      e.noticeFrames == 0) {
    panel(16, 508, 500, 548, 230);
    drawWrapped(24, 512, e.checkOutcome == CHECK_NOT_PROVEN ? solverWords(e.checkDetail) : e.checkDetail, 470, 2, 17,
                rgb(255, 180, 180));
  }
  if (e.noticeFrames > 0 && !e.notice.empty()) {
    panel(16, 476, 500, 548, 230);
    drawString(24, 480, tr(e.notice.c_str()), rgb(255, 240, 160), FONT_DEFAULT);
    if (!e.noticeDetail.empty()) drawWrapped(24, 498, e.noticeDetail, 470, 3, 16, rgb(220, 220, 220));
  }
}

void drawSettings(const EditorState& e) {
  panel(120, 120, 680, 470, 235);
  drawCentred(132, "ステージの設定", assets.fontMedium, whiteText());
  const char* const rows[6] = {"タイトル", "制限時間", "スタートの向き", "スタートをカーソルに置く",
                               "ストーリーのステージを開く", "閉じる"};
  for (int r = 0; r < 6; ++r) {
    const int y = 190 + r * 40;
    const uint32_t c = r == e.settingsRow ? cursorBlue() : whiteText();
    drawString(150, y, rows[r], c, assets.fontSmall);
    switch (r) {
      case 0: {
        if (e.mode == EDITOR_TITLE_INPUT) {
          drawBox(420, y + 2, 660, y + 24, rgb(255, 0, 0), 1);
          drawBox(422, y + 4, 658, y + 22, rgb(0, 0, 0), 1);
          drawKeyInputString(424, y + 5, e.titleInput);
        } else {
          drawString(420, y, titleText(e.edit).c_str(), c, assets.fontSmall);
        }
        break;
      }
      case 1: drawFormatString(420, y, c, assets.fontSmall, "< %d秒 >", e.edit.stage.timeLimit); break;
      case 2: drawString(420, y, facingName(e.edit.stage.startFacing), c, assets.fontSmall); break;
      case 4: drawFormatString(520, y, c, assets.fontSmall, "< %d >", e.storyStage); break;
      default: break;
    }
  }
  drawCentred(440, "上下で選び、左右で変え、Enterで決める (T / Escで閉じる)", FONT_DEFAULT, rgb(200, 200, 200));
}

void drawAskClose(const EditorState& e) {
  panel(140, 180, 660, 430, 235);
  drawCentred(200, tr("保存していない変更があります"), assets.fontSmall, whiteText());
  drawCentred(228, tr("変更は控えに残してあります"), FONT_DEFAULT, rgb(200, 200, 200));
  const char* const rows[3] = {tr("エディタに戻る"), tr("保存して終わる"), tr("保存せずに終わる")};
  for (int r = 0; r < 3; ++r) drawCentred(270 + r * 45, rows[r], assets.fontMedium, e.askRow == r ? cursorBlue() : whiteText());
}

void drawAskRecover(const EditorState& e) {
  panel(140, 200, 660, 400, 235);
  drawCentred(220, tr("保存されなかった変更が残っています"), assets.fontSmall, whiteText());
  drawCentred(250, tr("前回の変更を復元しますか？"), assets.fontSmall, whiteText());
  drawCentred(300, tr("復元する"), assets.fontMedium, e.askRow == 0 ? cursorBlue() : whiteText());
  drawCentred(345, tr("捨てる"), assets.fontMedium, e.askRow == 1 ? cursorBlue() : whiteText());
}

void drawAskLeave(const EditorState& e) {
  panel(160, 200, 640, 400, 235);
  drawCentred(220, "保存していない変更があります", assets.fontSmall, whiteText());
  drawCentred(250, "保存せずにエディタを終わりますか？", assets.fontSmall, whiteText());
  drawCentred(310, "いいえ", assets.fontMedium, e.askRow == 0 ? cursorBlue() : whiteText());
  drawCentred(350, "はい", assets.fontMedium, e.askRow == 1 ? cursorBlue() : whiteText());
}

}  // namespace

void drawEditor(const GameState& g) {
  if (!g.editor.opened) return;
  const EditorState& e = g.editor;
  if (e.view == EDITOR_VIEW_3D) {
    draw3DView(g, e);
  } else {
    // The sky's colours behind the layer, as the menus sit on the title picture.
    drawExtendGraph(0, 0, SCREEN_W, SCREEN_H, assets.texTitle, 0);
    drawLayerView(e);
  }
  drawTopBar(e);
  drawPalette(e, e.view == EDITOR_VIEW_LAYER && e.mode == EDITOR_EDITING);
  drawChecks(e);
  drawHelp(e);
  if (e.mode == EDITOR_SETTINGS || e.mode == EDITOR_TITLE_INPUT) drawSettings(e);
  if (e.mode == EDITOR_ASK_LEAVE) drawAskLeave(e);
  if (e.mode == EDITOR_ASK_CLOSE) drawAskClose(e);
  if (e.mode == EDITOR_ASK_RECOVER) drawAskRecover(e);
}
