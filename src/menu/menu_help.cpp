// How to play: the controls as the player has bound them (keyboard, and the
// gamepad's buttons), and the things of a stage, each with its model and one
// line on what it does. A front-end screen from the main menu and an overlay
// of the pause screen.
#include <cstdio>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "stage/settings.h"

namespace {

// The objects' models stand in a column at the page's x 400, one row each.
constexpr int OBJECT_X = 400;
constexpr int OBJECT_TOP = 112;
constexpr int OBJECT_STEP = 42;
constexpr int TEXT_X = 440;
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

// Only the position is set for every model: play sets it again before each
// draw. A turn is given only to the models whose turn play also sets each
// time (the others keep the one play left them).
void place(int model, int row) {
  const float x = static_cast<float>(OBJECT_X - 400) * UNITS_PER_PIXEL;
  const float y = -static_cast<float>(OBJECT_TOP + OBJECT_STEP * row + 14 - 300) * UNITS_PER_PIXEL;
  setModelPosition(model, x, y - 60.0f, DEPTH);
}

void placeTurned(int model, int row, float turn) {
  place(model, row);
  setModelRotation(model, 0.3f, turn, 0.0f);
}

void drawModels() {
  setCameraNearFar(10.0f, 100000.0f);
  setCameraPositionAndAngle(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  setLightDirection(0.5f, -1.0f, 0.8f);
  placeTurned(assets.mdlCake, 0, 0.6f);
  drawModel(assets.mdlCake);
  placeTurned(assets.mdlClock, 1, 0.0f);
  drawModel(assets.mdlClock);
  place(assets.mdlSurpriseswitch, 2);
  drawModel(assets.mdlSurpriseswitch);
  placeTurned(assets.mdlKey, 4, 0.6f);
  drawModelFrame(assets.mdlKey, 0);
  // The blocks are a whole cube: drawn at half size, then given back the
  // size they are drawn at in play.
  setModelScale(assets.mdlKeyblock, 0.5f, 0.5f, 0.5f);
  place(assets.mdlKeyblock, 5);
  drawModelFrame(assets.mdlKeyblock, 0);
  setModelScale(assets.mdlKeyblock, 1.0f, 1.0f, 1.0f);
  setModelScale(assets.mdlMoveblock, 0.5f, 0.5f, 0.5f);
  place(assets.mdlMoveblock, 6);
  drawModel(assets.mdlMoveblock);
  setModelScale(assets.mdlMoveblock, 1.0f, 1.0f, 1.0f);
  placeTurned(assets.mdlEnemy, 7, 2.6f);
  drawModel(assets.mdlEnemy);
  place(assets.mdlEnemy2, 8);
  drawModel(assets.mdlEnemy2);
}

void control(int y, const char* what, const KeyBindings& k, Action a, Action b, bool pad) {
  char line[160];
  const char* ka = keyName(k.key[bindIndexOf(a)]);
  const char* kb = b == a ? nullptr : keyName(k.key[bindIndexOf(b)]);
  std::snprintf(line, sizeof line, "%s%s%s", ka ? ka : "?", kb ? "/" : "", kb ? kb : "");
  drawString(50, y, tr(what), white(), assets.fontSmall);
  drawString(200, y, line, highlight(), assets.fontSmall);
  if (!pad) return;
  const char* pa = padNameFor(a);
  const char* pb = b == a ? nullptr : padNameFor(b);
  std::snprintf(line, sizeof line, "%s%s%s", pa ? pa : "", pb ? "/" : "", pb ? pb : "");
  drawString(336, y, line, getColor(255, 220, 120), assets.fontSmall);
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

void drawHowToPlay(const Session& s) {
  const KeyBindings& k = s.settings.keys;
  const bool pad = s.settings.gamepad == 1;
  setDrawBlendMode(BLEND_ALPHA, 200);
  drawBox(30, 104, 770, 536, getColor(0, 0, 0), 1);
  setDrawBlendMode(BLEND_NONE, 0);
  drawString(50, 108, tr("あそびかた"), white(), assets.fontMedium);
  drawString(50, 152, tr("ケーキを全部食べよう！"), getColor(255, 220, 120), assets.fontSmall);
  int y = 190;
  control(y, "歩く", k, ACTION_WALK_FORWARD, ACTION_WALK_BACK, pad);
  control(y += 34, "向きを変える", k, ACTION_TURN_LEFT, ACTION_TURN_RIGHT, pad);
  control(y += 34, "ジャンプ", k, ACTION_JUMP, ACTION_JUMP, pad);
  control(y += 34, "カメラ", k, ACTION_TILT, ACTION_TILT, pad);
  control(y += 34, "ポーズ", k, ACTION_PAUSE, ACTION_PAUSE, pad);
  y += 40;
  drawString(50, y, tr("ポーズ中"), white(), assets.fontSmall);
  drawString(70, y += 30, tr("O : オプション"), white(), assets.fontSmall);
  drawString(70, y += 30, tr("H : あそびかた"), white(), assets.fontSmall);
  drawString(70, y += 30, tr("M : ステージの地図"), white(), assets.fontSmall);
  for (int i = 0; i < THING_COUNT; ++i) {
    const int ty = OBJECT_TOP + OBJECT_STEP * i;
    drawString(TEXT_X, ty, tr(THINGS[i].name), getColor(255, 220, 120), assets.fontSmall);
    drawString(TEXT_X, ty + 24, tr(THINGS[i].what), white(), FONT_DEFAULT);
  }
  // The count block's picture is its texture (the count it shows).
  drawExtendGraph(OBJECT_X - 18, OBJECT_TOP + OBJECT_STEP * 3 - 4, OBJECT_X + 18, OBJECT_TOP + OBJECT_STEP * 3 + 32,
                  assets.texCountblock[5], 0);
  drawModels();
  drawCentred(500, tr("Enterキーで戻る"), assets.fontSmall, white());
}
