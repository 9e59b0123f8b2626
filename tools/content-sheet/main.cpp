// pomporo-content-sheet: looks at the built content through the game's own
// kit, off-screen, the way the game loads it (from Data.bin in the given
// folder), and writes pictures for a person to check:
//   contact_sheet.png  every model at the game's scale from three angles
//                      (Key and Keyblock: one cell per colour frame)
//   overlay_<Name>.png each overlay over a sample play view, with the key
//                      texts the game draws over it
//   title.png, stage_select.png  the front-end screens as composed
//
//   pomporo-content-sheet BIN_DIR OUT_DIR
//
// It also prints, for every contact-sheet cell, how many pixels differ from
// the background, so a test can tell a model that vanished (culled from
// the wrong side, or empty) from one that draws.
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content_common.h"
#include "core/archive_key.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"

namespace {

constexpr int CELL = 240;   // contact-sheet cell (the middle 480 x 480 of the screen, halved)
const uint8_t BG[3] = {70, 84, 104};

struct ModelView {
  const char* name;
  float scale[3];
  float radius;    // world units the view must hold
  float centreY;   // world height the camera aims at
  int frames;      // > 1: one cell per frame instead of per angle
  bool inside;     // the sky: looked at from its centre
};

const ModelView views[] = {
    {"Tobble", {0.7f, 0.7f, 0.7f}, 115, 20, 0, false},
    {"Cake", {0.65f, 0.65f, 0.65f}, 90, 40, 0, false},
    {"Enemy", {0.7f, 0.7f, 0.7f}, 95, 10, 0, false},
    {"Clock", {0.7f, 0.7f, 0.7f}, 85, 0, 0, false},
    {"Moveblock", {1, 1, 1}, 170, 0, 0, false},
    {"Surpriseswitch", {1, 1, 1}, 140, 60, 0, false},
    {"Back", {400, 800, 400}, 0, 0, 0, true},
    {"Enemy2", {0.5f, 0.5f, 0.5f}, 100, 0, 0, false},
    {"Cloud", {3, 2, 3}, 450, 0, 0, false},
    {"Keyblock", {1, 1, 1}, 170, 0, 4, false},
    {"Key", {0.5f, 0.5f, 0.5f}, 90, 0, 4, false},
};

void lookAt(float cx, float cy, float cz, float dist, float v, float h) {
  // The kit's camera looks along (sin h cos v, -sin v, cos h cos v).
  float dx = std::sin(h) * std::cos(v), dy = -std::sin(v), dz = std::cos(h) * std::cos(v);
  setCameraPositionAndAngle(cx - dx * dist, cy - dy * dist, cz - dz * dist, v, h, 0);
  setLightDirection(std::sin(h), 0, std::cos(h));
}

void background() {
  clearDrawScreen();
  drawBox(0, 0, SCREEN_W, SCREEN_H, getColor(BG[0], BG[1], BG[2]), 1);
}

// Copies the middle 480 x 480 of the screen, halved, into the sheet.
int grabCell(std::vector<uint8_t>& sheet, int sheetW, int col, int row) {
  std::vector<uint8_t> px;
  if (!kitTestReadPixels(px)) fatal("cannot read back pixels");
  int differing = 0;
  for (int y = 0; y < CELL; ++y)
    for (int x = 0; x < CELL; ++x) {
      int acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        int sx = 160 + x * 2 + (k & 1), sy = 60 + y * 2 + (k >> 1);
        const uint8_t* p = &px[(static_cast<size_t>(sy) * SCREEN_W + sx) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += p[c];
        if (std::abs(p[0] - BG[0]) + std::abs(p[1] - BG[1]) + std::abs(p[2] - BG[2]) > 24) ++differing;
      }
      uint8_t* d = &sheet[(static_cast<size_t>(row * CELL + y) * sheetW + col * CELL + x) * 4];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(acc[c] / 4);
      d[3] = 255;
    }
  return differing;
}

// A few blocks with the game's block texture, for the sample play view.
int sampleBlocks() {
  std::vector<KitVertex> v;
  auto face = [&](float cx, float cy, float cz, int dir) {
    // top, -Z side, +X side, -X side, as the stage mesh builds them
    static const float corners[4][4][3] = {
        {{-100, 100, 100}, {100, 100, 100}, {-100, 100, -100}, {100, 100, -100}},
        {{-100, 100, -100}, {100, 100, -100}, {-100, -100, -100}, {100, -100, -100}},
        {{100, 100, -100}, {100, 100, 100}, {100, -100, -100}, {100, -100, 100}},
        {{-100, 100, 100}, {-100, 100, -100}, {-100, -100, 100}, {-100, -100, -100}}};
    static const float normals[4][3] = {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    static const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int i : order) {
      KitVertex k{};
      k.pos[0] = cx + corners[dir][i][0];
      k.pos[1] = cy + corners[dir][i][1];
      k.pos[2] = cz + corners[dir][i][2];
      for (int c = 0; c < 3; ++c) k.norm[c] = normals[dir][c];
      k.dif[0] = k.dif[1] = k.dif[2] = k.dif[3] = 255;
      k.u = uv[i][0];
      k.v = uv[i][1];
      v.push_back(k);
    }
  };
  for (int x = -3; x <= 3; ++x)
    for (int z = 0; z <= 8; ++z) face(x * 200.0f, 0, z * 200.0f, 0);
  for (int y = 1; y <= 2; ++y) {
    face(-400, y * 200.0f, 1000, 0 + (y == 2 ? 0 : 1));
    face(-400, y * 200.0f, 1000, 1);
    face(-400, y * 200.0f, 1000, 2);
  }
  face(400, 200, 800, 0);
  face(400, 200, 800, 1);
  face(400, 200, 800, 3);
  int vb = createVertexBuffer(static_cast<int>(v.size()), VERTEX_TYPE_PLAIN);
  setVertexBufferData(0, v.data(), static_cast<int>(v.size()), vb);
  return vb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pomporo-content-sheet BIN_DIR OUT_DIR\n");
    return 2;
  }
  // The kit changes to BIN_DIR, so the output folder is fixed first.
  std::string out = std::filesystem::absolute(argv[2]).string();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  kitTestSetRunMode(KitRunMode::Offscreen);
  kitTestSetProgramFolder(argv[1]);
  if (kitInit() != 0) fatal("the kit did not start");
  setWorkingDirectoryToProgramFolder();
  setArchiveExtension("bin");
  setArchiveKey(GAME_ARCHIVE_KEY);
  setUseZBuffer3D(1);
  setWriteZBuffer3D(1);
  setUseBackCulling(1);
  setCameraNearFar(10, 100000);

  // ------------------------------------------------------------ contact sheet
  const int rows = sizeof views / sizeof views[0];
  const int cols = 4;
  std::vector<uint8_t> sheet(static_cast<size_t>(cols * CELL) * rows * CELL * 4, 255);
  int handles[rows];
  for (int r = 0; r < rows; ++r) {
    const ModelView& mv = views[r];
    std::string path = std::string("Data\\Model\\") + mv.name + ".mv1";
    handles[r] = loadModel(path.c_str());
    if (handles[r] < 0) fatal("cannot load " + path);
    setModelScale(handles[r], mv.scale[0], mv.scale[1], mv.scale[2]);
    setModelPosition(handles[r], 0, 0, 0);
    setModelRotation(handles[r], 0, 0, 0);
    // angles: front (the model faces -Z), three-quarter from above, behind and below
    const float angles[cols][2] = {{0.15f, 0.0f}, {0.6f, 2.3f}, {-0.35f, 3.6f}, {0.25f, -0.9f}};
    for (int c = 0; c < cols; ++c) {
      background();
      if (mv.inside) {
        const float skyAngles[cols][2] = {{0.0f, 0.0f}, {-0.9f, 1.0f}, {0.9f, 2.0f}, {-1.5f, 0.0f}};
        setCameraPositionAndAngle(0, 0, 0, skyAngles[c][0], skyAngles[c][1], 0);
        setLightDirection(std::sin(skyAngles[c][1]), 0, std::cos(skyAngles[c][1]));
        drawModel(handles[r]);
      } else if (mv.frames > 1) {
        lookAt(0, mv.centreY, 0, mv.radius * 2.3f, angles[1][0], angles[1][1]);
        drawModelFrame(handles[r], c);
      } else {
        lookAt(0, mv.centreY, 0, mv.radius * 2.3f, angles[c][0], angles[c][1]);
        drawModel(handles[r]);
      }
      int lit = grabCell(sheet, cols * CELL, c, r);
      std::printf("cell %s %d %d\n", mv.name, c, lit);
    }
  }
  if (!writePng(out + "/contact_sheet.png", cols * CELL, rows * CELL, sheet)) fatal("cannot write the contact sheet");

  // ------------------------------------------------------------ overlays over a play view
  int texBlockH = loadGraph("Data\\Texture\\Block.dds");
  int font = createFont("ＭＳ ゴシック", 48, 6, FONT_TYPE_EDGE_AA, 2);
  int fontMid = createFont("ＭＳ ゴシック", 36, 6, FONT_TYPE_EDGE_AA, 2);
  int fontSmall = createFont("ＭＳ ゴシック", 24, 6, FONT_TYPE_EDGE_AA, 2);
  int vb = sampleBlocks();
  // The block mesh's material, as the stage upload sets it.
  KitMaterial blockMaterial{{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.75f, 0.75f, 0.75f, 0}, 0};
  auto playView = [&]() {
    background();
    const float px = 0, py = 170, pz = 0, yaw = 0.25f, pitch = 0.3f;
    setCameraPositionAndAngle(px, py, pz, pitch, yaw, 0);
    setLightDirection(std::sin(yaw), 0, std::cos(yaw));
    setModelScale(handles[6], 400, 800, 400);
    setModelPosition(handles[6], px, py, pz);
    drawModel(handles[6]);
    setMaterial(blockMaterial);
    drawVertexBuffer(vb, texBlockH, 0);
    struct Put { int model; float x, y, z, ry; int frame; };
    const Put puts[] = {{1, -150, 110, 700, 0.4f, -1}, {2, 150, 170, 1000, -2.2f, -1}, {3, -300, 250, 500, 0.8f, -1},
                        {10, 250, 300, 800, 0.6f, 0}, {9, 0, 300, 1400, 0, 2}, {7, -600, 500, 1600, 0.5f, -1},
                        {5, 200, 100, 500, 0, 1}, {5, 200, 100, 500, 0, 0}, {8, 600, 2600, 3000, 0.3f, -1}};
    for (const Put& p : puts) {
      setModelPosition(handles[p.model], p.x, p.y, p.z);
      setModelRotation(handles[p.model], 0, p.ry, 0);
      if (p.frame >= 0) drawModelFrame(handles[p.model], p.frame);
      else drawModel(handles[p.model]);
    }
  };
  playView();
  kitTestSaveScreenshot((out + "/play_view.png").c_str());
  struct Overlay { const char* name; const char* line1; const char* line2; };
  const Overlay overlays[] = {
      {"Gameover", "Rキー : リトライ", "Tキー : タイトル画面へ戻る"},
      {"Timeout", "Rキー : リトライ", "Tキー : タイトル画面へ戻る"},
      {"Stageclear", "Nキー : 次のステージ", "Tキー : タイトル画面へ戻る"},
      {"Allstageclear", "Sキー : スタッフロール", nullptr},
      {"Pause", "Tabキー : ポーズ解除", "Tキー : タイトル画面へ戻る"},
  };
  uint32_t white = getColor(255, 255, 255);
  for (const Overlay& o : overlays) {
    int g = loadGraph((std::string("Data\\Texture\\") + o.name + ".dds").c_str());
    playView();
    drawExtendGraph(0, 0, 800, 600, g, 1);
    drawString(400 - getStringWidth(o.line1, font) / 2, 400, o.line1, white, font);
    if (o.line2) drawString(400 - getStringWidth(o.line2, font) / 2, 460, o.line2, white, font);
    kitTestSaveScreenshot((out + "/overlay_" + o.name + ".png").c_str());
  }

  // ------------------------------------------------------------ front end
  int title = loadGraph("Data\\Texture\\Title.dds");
  int moji = loadGraph("Data\\Texture\\Titlemoji.dds");
  int icon = loadGraph("Data\\Texture\\Icon.dds");
  const int lx[10] = {0, 90, 165, 245, 325, 400, 480, 555, 635, 710};
  const int lw[10] = {90, 75, 80, 80, 75, 80, 75, 80, 75, 90};
  clearDrawScreen();
  drawExtendGraph(0, 0, 800, 600, title, 0);
  for (int i = 0; i < 10; ++i) drawRectGraphF(static_cast<float>(lx[i]), 0, lx[i], 0, lw[i], 100, moji, 1);
  const char* start = "Enterキーでスタート!!";
  drawString(400 - getStringWidth(start, fontMid) / 2, 480, start, white, fontMid);
  const char* credit = "©2026 ポムポロ開発チーム";
  drawString(400 - getStringWidth(credit, font) / 2, 544, credit, white, font);
  drawString(656, 96, "ver.1.01", white, fontSmall);
  kitTestSaveScreenshot((out + "/title.png").c_str());

  clearDrawScreen();
  int sample = loadGraph("Data\\Texture\\Stagesample\\Stage01.dds");
  const char* pick = "ステージを選んでください。";
  drawString(400 - getStringWidth(pick, fontMid) / 2, 20, pick, white, fontMid);
  drawGraph(160, 80, sample, 0);
  drawString(400 - getStringWidth("ステージ : 1", fontSmall) / 2, 450, "ステージ : 1", white, fontSmall);
  kitTestSaveScreenshot((out + "/stage_select.png").c_str());

  playView();
  drawRectGraphF(10, 10, 0, 0, 50, 50, icon, 1);
  drawRectGraphF(300, 10, 50, 0, 50, 50, icon, 1);
  drawRectGraphF(590, 10, 100, 0, 50, 50, icon, 1);
  for (int c = 0; c < 4; ++c) {
    drawRectGraphF(10.0f + 130 * c, 540, 150 + 50 * c, 0, 50, 50, icon, 1);
    drawString(70 + 130 * c, 540, "1", white, font);
  }
  drawString(70, 10, "1", white, font);
  drawString(360, 10, "0/5", white, font);
  drawString(650, 10, "01:30", white, font);
  kitTestSaveScreenshot((out + "/hud.png").c_str());
  kitEnd();
  return 0;
}
