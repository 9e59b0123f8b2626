// The options screen: the volumes (heard at once), the display and the
// window's size, the language, the gamepad, the ghost, and a key for every action,
// with the keys' defaults one row away. Reached from the main menu and from
// the pause screen; leaving writes the settings file when something changed.
#include <cstdio>
#include <cstring>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "platform/kit.h"
#include "stage/settings.h"

namespace {

constexpr int ROW_MUSIC = 0;
constexpr int ROW_EFFECTS = 1;
constexpr int ROW_DISPLAY = 2;
constexpr int ROW_SCALE = 3;
constexpr int ROW_LANGUAGE = 4;
constexpr int ROW_GAMEPAD = 5;
constexpr int ROW_GHOST = 6;
constexpr int ROW_FIRST_KEY = 7;
constexpr int ROW_DEFAULT_KEYS = ROW_FIRST_KEY + BIND_COUNT;
constexpr int ROW_BACK = ROW_DEFAULT_KEYS + 1;
constexpr int ROWS = ROW_BACK + 1;
constexpr int SHOWN_ROWS = 11;
constexpr int ROW_TOP_Y = 152;
constexpr int ROW_STEP = 31;
constexpr int VOLUME_STEP = 10;
constexpr int NOTICE_FRAMES = 150;

constexpr int32_t NOTICE_NONE = 0;
constexpr int32_t NOTICE_TAKEN = 1;       // another action's key
constexpr int32_t NOTICE_FIXED = 2;       // a key that keeps its own meaning
constexpr int32_t NOTICE_DEFAULTS = 3;
constexpr int32_t NOTICE_NOT_SAVED = 4;
constexpr int32_t NOTICE_NO_LANGUAGE = 5;

const char* const BIND_LABELS[BIND_COUNT] = {
    "前へ歩く",       "後ろへ歩く",   "左を向く",     "右を向く",       "ジャンプ",     "カメラの傾き",
    "ポーズ",         "メニュー : 上", "メニュー : 下", "メニュー : 左",  "メニュー : 右", "決定",
    "戻る",           "リトライ",     "次のステージ", "スタッフロール・ステージ選択", "タイトル画面へ戻る",
};

const char* displayName(int32_t d) {
  return d == DISPLAY_WINDOW ? "ウィンドウ" : d == DISPLAY_FULL_SCREEN ? "フルスクリーン" : "起動時に聞く";
}
const char* scaleName(int32_t s) { return s == SCALE_2X ? "2倍" : s == SCALE_FIT ? "画面に合わせる" : "1倍"; }

// An action on its edge against one of the screen's own latches.
bool pressed(const Input& in, Action a, int32_t& latch) {
  const int held = in[a] ? 1 : 0;
  const bool edge = held && latch == 0;
  latch = held;
  return edge;
}

void notice(OptionsState& o, int32_t what, int32_t other = -1) {
  o.notice = what;
  o.noticeOther = other;
  o.noticeTimer = NOTICE_FRAMES;
}

void applyDisplay(Session& s) {
  const Settings& st = s.settings;
  if (st.display == DISPLAY_WINDOW) {
    changeWindowMode(1);
    s.fullScreen = 0;
  } else if (st.display == DISPLAY_FULL_SCREEN) {
    s.fullScreen = changeWindowMode(0) == 0 ? 1 : 0;
  }
}

// Left (-1) or right (+1) on a row with values.
void change(Session& s, int row, int dir) {
  Settings& st = s.settings;
  OptionsState& o = s.options;
  auto cycle = [dir](int32_t v, int32_t count) { return (v + dir + count) % count; };
  switch (row) {
    case ROW_MUSIC:
    case ROW_EFFECTS: {
      int32_t& v = row == ROW_MUSIC ? st.musicVolume : st.effectsVolume;
      const int32_t before = v;
      v += dir * VOLUME_STEP;
      if (v < 0) v = 0;
      if (v > 100) v = 100;
      if (v == before) return;
      // Heard at once: the music that plays, and the move sound below.
      request(s.requests, REQUEST_PLAYER_VOLUMES, st.musicVolume, st.effectsVolume);
      break;
    }
    case ROW_DISPLAY:
      st.display = cycle(st.display, 3);
      applyDisplay(s);
      break;
    case ROW_SCALE: {
      // 1x, 2x, fit in that order, from the size the window has, over the
      // ones the desktop has no room for.
      const int32_t next = nextWindowScale(st.windowScale, dir, o.roomW, o.roomH);
      if (next == windowScaleInRoom(st.windowScale, o.roomW, o.roomH)) return;
      st.windowScale = next;
      setWindowScale(st.windowScale);
      break;
    }
    case ROW_LANGUAGE:
    {
      // On to the next language there is a catalogue of.
      char codes[16][8];
      const int n = availableLanguages(codes, 16);
      int at = 0;
      for (int i = 0; i < n; ++i)
        if (std::strcmp(codes[i], st.language) == 0) at = i;
      const int next = ((at + dir) % n + n) % n;
      if (n < 2 || !setLanguage(codes[next])) {
        setLanguage(st.language);
        notice(o, NOTICE_NO_LANGUAGE);
        return;
      }
      std::memcpy(st.language, codes[next], sizeof st.language);
      break;
    }
    case ROW_GAMEPAD: st.gamepad = st.gamepad ? 0 : 1; break;
    case ROW_GHOST: st.ghost = st.ghost ? 0 : 1; break;
    default: return;
  }
  o.dirty = 1;
  requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
}

// The new key of a binding: first every key let go, then the first pressed.
void waitForKey(Session& s) {
  OptionsState& o = s.options;
  const int key = firstHeldKey();
  if (o.waitingKey == 1) {
    if (key == 0) o.waitingKey = 2;
    return;
  }
  if (o.waitingKey == 3) {
    // Taken back with Esc: the wait (which keeps Esc from ending the game)
    // lasts until Esc is let go.
    if (!keyHeld(KEY_ESCAPE)) o.waitingKey = 0;
    return;
  }
  if (key == 0) return;
  if (key == KEY_ESCAPE) {
    o.waitingKey = 3;
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
    return;
  }
  const int index = o.row - ROW_FIRST_KEY;
  int other = -1;
  if (bindingAllowed(s.settings.keys, index, key, &other)) {
    s.settings.keys.key[index] = key;
    o.dirty = 1;
    o.notice = NOTICE_NONE;
    requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
  } else {
    notice(o, other >= 0 ? NOTICE_TAKEN : NOTICE_FIXED, other);
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  o.waitingKey = 0;
  // The key is still held: it must not act on the screen as well.
  o.upLatch = o.downLatch = o.leftLatch = o.rightLatch = o.backLatch = 1;
  s.pauseLatch = 1;
}

}  // namespace

void openOptions(Session& s, const Input& in) {
  OptionsState& o = s.options;
  o.row = 0;
  o.top = 0;
  o.waitingKey = 0;
  o.notice = NOTICE_NONE;
  o.noticeTimer = 0;
  o.dirty = 0;
  int roomW, roomH;
  getWindowRoom(&roomW, &roomH);
  o.roomW = roomW;
  o.roomH = roomH;
  // Keys held as the screen opens act only once let go.
  o.upLatch = in[ACTION_MENU_UP];
  o.downLatch = in[ACTION_MENU_DOWN];
  o.leftLatch = in[ACTION_MENU_LEFT];
  o.rightLatch = in[ACTION_MENU_RIGHT];
  o.backLatch = in[ACTION_BACK];
}

int32_t stepOptions(Session& s, const Input& in) {
  OptionsState& o = s.options;
  if (o.noticeTimer > 0 && --o.noticeTimer == 0) o.notice = NOTICE_NONE;
  if (o.waitingKey != 0) {
    waitForKey(s);
    return 0;
  }
  if (pressed(in, ACTION_MENU_UP, o.upLatch) && o.row > 0) {
    --o.row;
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  if (pressed(in, ACTION_MENU_DOWN, o.downLatch) && o.row < ROWS - 1) {
    ++o.row;
    requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
  }
  if (o.row < o.top) o.top = o.row;
  if (o.row >= o.top + SHOWN_ROWS) o.top = o.row - SHOWN_ROWS + 1;
  if (pressed(in, ACTION_MENU_LEFT, o.leftLatch)) change(s, o.row, -1);
  if (pressed(in, ACTION_MENU_RIGHT, o.rightLatch)) change(s, o.row, +1);

  bool leave = pressed(in, ACTION_BACK, o.backLatch);
  const int confirm = in[ACTION_CONFIRM] ? 1 : 0;
  if (confirm && s.pauseLatch == 0) {
    if (o.row >= ROW_FIRST_KEY && o.row < ROW_DEFAULT_KEYS) {
      o.waitingKey = 1;
      requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    } else if (o.row == ROW_DEFAULT_KEYS) {
      defaultBindings(s.settings.keys);
      o.dirty = 1;
      notice(o, NOTICE_DEFAULTS);
      requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
    } else if (o.row == ROW_BACK) {
      leave = true;
    } else {
      change(s, o.row, +1);
    }
  }
  s.pauseLatch = confirm;
  if (!leave) return 0;
  if (o.dirty && !saveSettingsFile(settingsFilePath(), s.settings)) {
    std::fprintf(stderr, "pomporo: the settings could not be written to %s\n", settingsFilePath().c_str());
    // Said once; leaving again leaves with the settings kept for this run.
    if (o.notice != NOTICE_NOT_SAVED) {
      notice(o, NOTICE_NOT_SAVED);
      requestPlay(s.requests, assets.sndSelect1, PLAY_BACK);
      return 0;
    }
  }
  o.dirty = 0;
  requestPlay(s.requests, assets.sndSelect2, PLAY_BACK);
  return 1;
}

void optionsInput(Session& s, const Input& in) {
  if (s.scene != SCENE_OPTIONS) return;
  if (stepOptions(s, in) == 0) return;
  s.scene = SCENE_MAIN_MENU;
  s.menuCursor = MAIN_MENU_OPTIONS_ROW;
  // The menu's own latches see the keys as held, so nothing acts twice.
  s.jumpLatch = in[ACTION_MENU_UP];
  s.cameraLatch = in[ACTION_MENU_DOWN];
}

void drawOptions(const Session& s) {
  const OptionsState& o = s.options;
  const Settings& st = s.settings;
  drawPagePanel(OPTIONS_PANEL);
  drawCentred(108, tr("オプション"), assets.fontMedium, white());
  char value[160];
  for (int i = 0; i < SHOWN_ROWS && o.top + i < ROWS; ++i) {
    const int row = o.top + i;
    const int y = ROW_TOP_Y + ROW_STEP * i;
    const uint32_t colour = row == o.row ? highlight() : white();
    const char* label = "";
    value[0] = 0;
    switch (row) {
      case ROW_MUSIC: label = "音楽の音量"; std::snprintf(value, sizeof value, "< %d%% >", st.musicVolume); break;
      case ROW_EFFECTS: label = "効果音の音量"; std::snprintf(value, sizeof value, "< %d%% >", st.effectsVolume); break;
      case ROW_DISPLAY: label = "画面"; std::snprintf(value, sizeof value, "< %s >", tr(displayName(st.display))); break;
      case ROW_SCALE: {
        // The size the window has: a saved one the desktop has no room for
        // shows as the one taken instead.
        const int32_t scale = windowScaleInRoom(st.windowScale, o.roomW, o.roomH);
        label = "ウィンドウの大きさ";
        std::snprintf(value, sizeof value, "< %s >", tr(scaleName(scale)));
        break;
      }
      case ROW_LANGUAGE: label = "言語"; std::snprintf(value, sizeof value, "< %s >", languageName(st.language)); break;
      case ROW_GAMEPAD: label = "ゲームパッド"; std::snprintf(value, sizeof value, "< %s >", tr(st.gamepad ? "使う" : "使わない")); break;
      case ROW_GHOST: label = "ゴースト"; std::snprintf(value, sizeof value, "< %s >", tr(st.ghost ? "表示する" : "表示しない")); break;
      case ROW_DEFAULT_KEYS: label = "キー設定を元に戻す"; break;
      case ROW_BACK: label = "戻る"; break;
      default: {
        const int b = row - ROW_FIRST_KEY;
        label = BIND_LABELS[b];
        const char* name = keyName(st.keys.key[b]);
        const char* pad = padNameFor(BIND_ACTIONS[b]);
        if ((o.waitingKey == 1 || o.waitingKey == 2) && row == o.row)
          std::snprintf(value, sizeof value, "%s", tr("キーを押してください"));
        else if (pad != nullptr && st.gamepad)
          std::snprintf(value, sizeof value, "%s  (%s)", name ? name : "?", pad);
        else
          std::snprintf(value, sizeof value, "%s", name ? name : "?");
        break;
      }
    }
    drawString(70, y, tr(label), colour, assets.fontSmall);
    if (value[0]) drawString(430, y, value, colour, assets.fontSmall);
  }
  // More rows above or below.
  if (o.top > 0) drawString(740, ROW_TOP_Y, "▲", white(), assets.fontSmall);
  if (o.top + SHOWN_ROWS < ROWS) drawString(740, ROW_TOP_Y + ROW_STEP * (SHOWN_ROWS - 1), "▼", white(), assets.fontSmall);

  char line[200];
  line[0] = 0;
  switch (o.notice) {
    case NOTICE_TAKEN:
      std::snprintf(line, sizeof line, tr("「%s」と同じキーなので使えません"), tr(BIND_LABELS[o.noticeOther]));
      break;
    case NOTICE_FIXED: std::snprintf(line, sizeof line, "%s", tr("そのキーは使えません")); break;
    case NOTICE_DEFAULTS: std::snprintf(line, sizeof line, "%s", tr("キー設定を元に戻しました")); break;
    case NOTICE_NOT_SAVED: std::snprintf(line, sizeof line, "%s", tr("設定を保存できませんでした")); break;
    case NOTICE_NO_LANGUAGE: std::snprintf(line, sizeof line, "%s", tr("ほかの言語のデータが見つかりません")); break;
    default:
      std::snprintf(line, sizeof line, "%s",
                    tr(o.waitingKey != 0 ? "Escキーで取り消し" : "上下で選ぶ　左右で変える　Enterで決定　Tabで戻る"));
      break;
  }
  drawCentred(500, line, assets.fontSmall, o.notice == NOTICE_NONE ? white() : getColor(255, 96, 96));
}
