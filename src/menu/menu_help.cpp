// How to play: the controls as the player has bound them (keyboard, and the
// gamepad's buttons), and the things of a stage, each with its model and one
// line on what it does. A front-end screen from the main menu and an overlay
// of the pause screen.
#include <algorithm>
#include <cstdio>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "stage/settings.h"

namespace {

// The things' pictures stand in a column, one row each.
constexpr int OBJECT_TOP = HowToPlayLayout::ROW_TOP;
constexpr int OBJECT_STEP = HowToPlayLayout::ROW_STEP;
constexpr int CONTROLS_X = 50;
constexpr int COLUMN_GAP = 16;
// The camera looks along +Z from the origin; a model this far away is about
// 40 pixels tall for a block's 200 units.
constexpr float DEPTH = 2400.0f;
constexpr float UNITS_PER_PIXEL = 0.57735f * DEPTH / 300.0f;

struct Thing {
  const char* name;
  const char* what;
};
const Thing THINGS[] = {
    {"ケーキ", "全部食べるとステージクリア"},
    {"時計", "制限時間がふえる"},
    {"スイッチ", "踏むとカウントブロックが出る"},
    {"カウントブロック", "数字が0になると消える"},
    {"鍵", "同じ色の鍵ブロックをあける"},
    {"鍵ブロック", "同じ色の鍵で消える"},
    {"動くブロック", "乗ると運んでくれる"},
    {"敵", "見回りをしている。ふれるとミス"},
    {"ふわふわ敵", "ただよっている。ふれるとミス"},
};
constexpr int THING_COUNT = static_cast<int>(sizeof THINGS / sizeof THINGS[0]);
static_assert(THING_COUNT == HowToPlayLayout::ROWS);

// A control line: what it does, the keys (and gamepad buttons) of one or
// two actions.
struct Control {
  const char* what;
  Action a, b;
};
const Control CONTROLS[] = {
    {"歩く", ACTION_WALK_FORWARD, ACTION_WALK_BACK},
    {"向きを変える", ACTION_TURN_LEFT, ACTION_TURN_RIGHT},
    {"ジャンプ", ACTION_JUMP, ACTION_JUMP},
    {"カメラ", ACTION_TILT, ACTION_TILT},
    {"ポーズ", ACTION_PAUSE, ACTION_PAUSE},
};
constexpr int CONTROL_TOP = 190;
constexpr int CONTROL_STEP = 34;

// "A/B" of two names, or one name when both actions are the same.
void pairText(char* out, size_t size, const char* a, const char* b, bool one) {
  std::snprintf(out, size, "%s%s%s", a ? a : "?", one ? "" : "/", one ? "" : (b ? b : "?"));
}

void keyText(char* out, size_t size, const KeyBindings& k, const Control& c) {
  pairText(out, size, keyName(k.key[bindIndexOf(c.a)]), keyName(k.key[bindIndexOf(c.b)]), c.a == c.b);
}

void padText(char* out, size_t size, const Control& c) {
  const char* pa = padNameFor(c.a);
  const char* pb = padNameFor(c.b);
  std::snprintf(out, size, "%s%s%s", pa ? pa : "", c.a != c.b && pb ? "/" : "", c.a != c.b && pb ? pb : "");
}

// The page draws its models where it wants them and gives every handle,
// the camera and the light back as it found them: play places its models
// from what the handles hold, and the page draws the same whatever play
// left there.
void drawThing(int model, int frame, int x, int row, float turnX, float turnY, float scale) {
  const KitPlacement before = getModelPlacement(model);
  KitPlacement p{};
  p.pos[0] = static_cast<float>(x - 400) * UNITS_PER_PIXEL;
  p.pos[1] = -static_cast<float>(OBJECT_TOP + OBJECT_STEP * row + 14 - 300) * UNITS_PER_PIXEL - 60.0f;
  p.pos[2] = DEPTH;
  p.rot[0] = turnX;
  p.rot[1] = turnY;
  p.scale[0] = p.scale[1] = p.scale[2] = scale;
  p.frame = frame;
  drawModelPlacements(model, &p, 1);
  setModelPosition(model, before.pos[0], before.pos[1], before.pos[2]);
  setModelRotation(model, before.rot[0], before.rot[1], before.rot[2]);
  setModelScale(model, before.scale[0], before.scale[1], before.scale[2]);
}

void drawModels(int x) {
  const KitView view = getView();
  // The page's pictures stand in front of whatever was drawn under it in
  // 3D (a paused stage): the depth that drawing left must not hide them.
  clearDrawDepth();
  setCameraNearFar(10.0f, 100000.0f);
  setCameraPositionAndAngle(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  setLightDirection(0.5f, -1.0f, 0.8f);
  constexpr int ALL_FRAMES = -1;
  drawThing(assets.mdlCake, ALL_FRAMES, x, 0, 0.3f, 0.6f, 1.0f);
  drawThing(assets.mdlClock, ALL_FRAMES, x, 1, 0.3f, 0.0f, 1.0f);
  drawThing(assets.mdlSurpriseswitch, ALL_FRAMES, x, 2, 0.0f, 0.0f, 1.0f);
  drawThing(assets.mdlKey, 0, x, 4, 0.3f, 0.6f, 1.0f);
  // The blocks are a whole cube: drawn at half size.
  drawThing(assets.mdlKeyblock, 0, x, 5, 0.0f, 0.0f, 0.5f);
  drawThing(assets.mdlMoveblock, ALL_FRAMES, x, 6, 0.0f, 0.0f, 0.5f);
  drawThing(assets.mdlEnemy, ALL_FRAMES, x, 7, 0.3f, 2.6f, 1.0f);
  // Its spikes reach out twice as far as the others' bodies.
  drawThing(assets.mdlEnemy2, ALL_FRAMES, x, 8, 0.0f, 0.0f, 0.55f);
  setView(view);
}

}  // namespace

int32_t stepHowToPlay(Session& s, const Input& in) {
  OptionsState& o = s.options;
  const int confirm = in[ACTION_CONFIRM] ? 1 : 0;
  const int back = in[ACTION_BACK] ? 1 : 0;
  const bool leave = (confirm && s.pauseLatch == 0) || (back && o.backLatch == 0);
  s.pauseLatch = confirm;
  o.backLatch = back;
  if (!leave) return 0;
  requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
  return 1;
}

void howToPlayInput(Session& s, const Input& in) {
  if (s.scene != SCENE_HOW_TO_PLAY) return;
  if (stepHowToPlay(s, in) == 0) return;
  s.scene = SCENE_MAIN_MENU;
  s.menuCursor = MAIN_MENU_HOW_TO_PLAY_ROW;
}

HowToPlayLayout howToPlayLayout(const Session& s) {
  const KeyBindings& k = s.settings.keys;
  int labels = 0, keys = 0, pads = 0;
  char line[160];
  for (const Control& c : CONTROLS) {
    labels = std::max(labels, getStringWidth(tr(c.what), assets.fontSmall));
    keyText(line, sizeof line, k, c);
    keys = std::max(keys, getStringWidth(line, assets.fontSmall));
    padText(line, sizeof line, c);
    pads = std::max(pads, getStringWidth(line, assets.fontSmall));
  }
  HowToPlayLayout l{};
  l.keyX = CONTROLS_X + labels + COLUMN_GAP;
  l.padX = l.keyX + keys + COLUMN_GAP;
  // The pad column is measured whether it shows or not: the page keeps its
  // shape when the gamepad is switched on.
  l.controlsRight = l.padX + pads;
  // The pause keys' lines stand under the controls, in the same column.
  for (const char* t : {"ポーズ中", "O : オプション", "H : あそびかた", "M : ステージの地図"})
    l.controlsRight = std::max(l.controlsRight, CONTROLS_X + 20 + getStringWidth(tr(t), assets.fontSmall));
  int texts = 0;
  for (const Thing& t : THINGS)
    texts = std::max({texts, getStringWidth(tr(t.name), assets.fontSmall), getStringWidth(tr(t.what), FONT_DEFAULT)});
  // The pictures go as far right as the widest thing's text lets them, and
  // never nearer the controls than a gap.
  const int panelRight = HOW_TO_PLAY_PANEL.x2 - COLUMN_GAP;
  l.pictureX = std::max(l.controlsRight + COLUMN_GAP + HowToPlayLayout::PICTURE_HALF_WIDTH,
                        std::min(400, panelRight - texts - COLUMN_GAP - HowToPlayLayout::PICTURE_HALF_WIDTH));
  l.textX = l.pictureX + HowToPlayLayout::PICTURE_HALF_WIDTH + COLUMN_GAP;
  l.textRight = l.textX + texts;
  return l;
}

void drawHowToPlay(const Session& s) {
  const KeyBindings& k = s.settings.keys;
  const bool pad = s.settings.gamepad == 1;
  const HowToPlayLayout l = howToPlayLayout(s);
  drawPagePanel(HOW_TO_PLAY_PANEL);
  drawString(CONTROLS_X, 108, tr("あそびかた"), white(), assets.fontMedium);
  drawString(CONTROLS_X, 152, tr("ケーキを全部食べよう！"), getColor(255, 220, 120), assets.fontSmall);
  char line[160];
  int y = CONTROL_TOP;
  for (const Control& c : CONTROLS) {
    drawString(CONTROLS_X, y, tr(c.what), white(), assets.fontSmall);
    keyText(line, sizeof line, k, c);
    drawString(l.keyX, y, line, highlight(), assets.fontSmall);
    if (pad) {
      padText(line, sizeof line, c);
      drawString(l.padX, y, line, getColor(255, 220, 120), assets.fontSmall);
    }
    y += CONTROL_STEP;
  }
  y += 6;
  drawString(CONTROLS_X, y, tr("ポーズ中"), white(), assets.fontSmall);
  drawString(CONTROLS_X + 20, y += 30, tr("O : オプション"), white(), assets.fontSmall);
  drawString(CONTROLS_X + 20, y += 30, tr("H : あそびかた"), white(), assets.fontSmall);
  drawString(CONTROLS_X + 20, y += 30, tr("M : ステージの地図"), white(), assets.fontSmall);
  for (int i = 0; i < THING_COUNT; ++i) {
    const int ty = OBJECT_TOP + OBJECT_STEP * i;
    drawString(l.textX, ty, tr(THINGS[i].name), getColor(255, 220, 120), assets.fontSmall);
    drawString(l.textX, ty + 24, tr(THINGS[i].what), white(), FONT_DEFAULT);
  }
  // The count block's picture is its texture (the count it shows).
  const int countTop = OBJECT_TOP + OBJECT_STEP * 3;
  drawExtendGraph(l.pictureX - 18, countTop - 4, l.pictureX + 18, countTop + 32, assets.texCountblock[5], 0);
  drawModels(l.pictureX);
  drawCentred(500, tr("Enterキーで戻る"), assets.fontSmall, white());
}
