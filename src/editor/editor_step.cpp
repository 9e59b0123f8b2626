// The editor's step: the frame's actions become cursor moves, edits,
// settings, files and play-tests. It draws nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/catalogue.h"
#include "assets/lang.h"
#include "core/user_file.h"
#include "editor/editor.h"
#include "platform/kit.h"
#include "stage/stage.h"

const PaletteItem PALETTE[] = {
    {CELL_START, "スタート"},
    {CELL_BLOCK, "ブロック"},
    {CELL_GLASS, "ガラス"},
    {CELL_CAKE, "ケーキ"},
    {CELL_ENEMY_X, "敵 (X方向)"},
    {CELL_ENEMY_Z, "敵 (Z方向)"},
    {CELL_ENEMY_FAST_X, "速い敵 (X方向)"},
    {CELL_ENEMY_FAST_Z, "速い敵 (Z方向)"},
    {CELL_CLOCK, "時計"},
    {CELL_MOVEBLOCK_X, "動くブロック (X方向)"},
    {CELL_MOVEBLOCK_Z, "動くブロック (Z方向)"},
    {CELL_MOVEBLOCK_Y, "動くブロック (上下)"},
    {CELL_MOVEBLOCK_FAST_X, "速い動くブロック (X方向)"},
    {CELL_MOVEBLOCK_FAST_Z, "速い動くブロック (Z方向)"},
    {CELL_MOVEBLOCK_FAST_Y, "速い動くブロック (上下)"},
    {CELL_KEYBLOCK_1, "鍵ブロック 1"},
    {CELL_KEYBLOCK_2, "鍵ブロック 2"},
    {CELL_KEYBLOCK_3, "鍵ブロック 3"},
    {CELL_KEYBLOCK_4, "鍵ブロック 4"},
    {CELL_KEY_1, "鍵 1"},
    {CELL_KEY_2, "鍵 2"},
    {CELL_KEY_3, "鍵 3"},
    {CELL_KEY_4, "鍵 4"},
    {CELL_SWITCH, "スイッチ"},
    {CELL_COUNTBLOCK, "カウントブロック"},
    {CELL_ENEMY2_X, "浮かぶ敵 (X方向)"},
    {CELL_ENEMY2_Z, "浮かぶ敵 (Z方向)"},
    {CELL_ENEMY2_Y, "浮かぶ敵 (上下)"},
    {CELL_ENEMY2_FAST_X, "速い浮かぶ敵 (X方向)"},
    {CELL_ENEMY2_FAST_Z, "速い浮かぶ敵 (Z方向)"},
    {CELL_ENEMY2_FAST_Y, "速い浮かぶ敵 (上下)"},
    {CELL_ENEMY2_STILL, "止まった浮かぶ敵"},
    {CELL_BARRIER, "見えない壁"},
    // The timer zones, one per count of seconds (1..32).
    {48, "タイマーゾーン"}, {49, "タイマーゾーン"}, {50, "タイマーゾーン"}, {51, "タイマーゾーン"},
    {52, "タイマーゾーン"}, {53, "タイマーゾーン"}, {54, "タイマーゾーン"}, {55, "タイマーゾーン"},
    {56, "タイマーゾーン"}, {57, "タイマーゾーン"}, {58, "タイマーゾーン"}, {59, "タイマーゾーン"},
    {60, "タイマーゾーン"}, {61, "タイマーゾーン"}, {62, "タイマーゾーン"}, {63, "タイマーゾーン"},
    {64, "タイマーゾーン"}, {65, "タイマーゾーン"}, {66, "タイマーゾーン"}, {67, "タイマーゾーン"},
    {68, "タイマーゾーン"}, {69, "タイマーゾーン"}, {70, "タイマーゾーン"}, {71, "タイマーゾーン"},
    {72, "タイマーゾーン"}, {73, "タイマーゾーン"}, {74, "タイマーゾーン"}, {75, "タイマーゾーン"},
    {76, "タイマーゾーン"}, {77, "タイマーゾーン"}, {78, "タイマーゾーン"}, {79, "タイマーゾーン"},
};
const int PALETTE_COUNT = static_cast<int>(sizeof PALETTE / sizeof PALETTE[0]);

int paletteIndexOf(uint8_t code) {
  for (int i = 0; i < PALETTE_COUNT; ++i)
    if (PALETTE[i].code == code) return i;
  return -1;
}

std::vector<std::string> editorChecks(const StageEdit& e) {
  int count[256] = {};
  for (uint8_t c : e.stage.cells) ++count[c];
  std::vector<std::string> out;
  if (count[CELL_START] == 0) out.push_back("スタート地点がありません");
  if (count[CELL_START] > 1) out.push_back("スタート地点が2つ以上あります");
  // A start with nothing to stand on drops the player at once.
  for (int y = 1; y <= EDIT_EXTENT && count[CELL_START] == 1; ++y)
    for (int z = 1; z <= EDIT_EXTENT; ++z)
      for (int x = 1; x <= EDIT_EXTENT; ++x) {
        if (editCell(e, x, y, z) != CELL_START) continue;
        const CellKind& below = cellKind(editCell(e, x, y - 1, z));
        const bool floor = below.mesh != CELL_MESH_NONE || below.id == KIND_KEYBLOCK || below.id == KIND_SWITCH ||
                           below.id == KIND_MOVEBLOCK;
        if (!floor) out.push_back("スタート地点の下に床がありません");
      }
  if (count[CELL_CAKE] == 0) out.push_back("ケーキがないのでクリアできません");
  for (const CellKind& k : CELL_KINDS) {
    if (!k.object) continue;
    int n = 0;
    for (int code = k.first; code <= k.last; ++code) n += count[code];
    if (n > MAX_OBJECTS) out.push_back("同じ種類の物が多すぎます (1024個まで)");
  }
  return out;
}

void buildWorldFromEdit(World& w, const StageEdit& e, int sx, int sy, int sz) {
  // As reading a custom stage does: the old cells go, then the file's.
  std::memset(w.cellGrid, 0, sizeof w.cellGrid);
  std::memset(w.cellData, 0, sizeof w.cellData);
  w.sizeX = w.sizeY = w.sizeZ = EDIT_EXTENT;
  const int cells = EDIT_EXTENT * EDIT_EXTENT * EDIT_EXTENT;
  std::memcpy(w.cellData, e.stage.cells.data(), cells);
  w.cellDataSize = cells;
  if (sx > 0) {
    for (int n = 0; n < cells; ++n)
      if (w.cellData[n] == CELL_START) w.cellData[n] = CELL_EMPTY;
    w.cellData[stageCellOffset(e.stage, sx, sy, sz)] = CELL_START;
  }
  std::memset(w.stageName, 0, sizeof w.stageName);
  const size_t units = std::min<size_t>(e.stage.title.size(), 20);
  std::memcpy(w.stageName, e.stage.title.data(), units * sizeof(char16_t));
  w.timeLimit = e.stage.timeLimit;
  w.startFacing = e.stage.startFacing;
  w.playSource = SOURCE_CUSTOM;
  w.timeSubFrames = 0;
  buildWorld(w);
}

namespace {

constexpr const char* FILE_FILTER_NAME = "ポムポロ ステージデータファイル(*.pomst)";
constexpr const char* OPEN_FILTER_NAME = "ステージ (*.pomst, *.map, *.txt)";
constexpr const char* TEXT_FILTER_NAME = "ステージのテキスト(*.txt)";

// Key repeat: an action acts when pressed, then after 18 frames held every
// 4 frames. A count below 0 waits for the key to be let go.
bool fires(int32_t& hold, bool held, bool repeats = true) {
  if (!held) {
    hold = 0;
    return false;
  }
  if (hold < 0) return false;
  ++hold;
  return hold == 1 || (repeats && hold > 18 && (hold - 18) % 4 == 0);
}

bool editFires(EditorState& e, const Input& in, EditAction a, bool repeats = false) {
  return fires(e.hold[a], in.edit[a] != 0, repeats);
}

// Every key held now waits to be let go (on entering a panel or the editor).
void latchAll(EditorState& e, const Input& in) {
  for (int a = 0; a < EDIT_ACTION_COUNT; ++a) e.hold[a] = in.edit[a] ? -1 : 0;
  const Action arrows[4] = {ACTION_MENU_UP, ACTION_MENU_DOWN, ACTION_MENU_LEFT, ACTION_MENU_RIGHT};
  for (int i = 0; i < 4; ++i) e.menuHold[i] = in[arrows[i]] ? -1 : 0;
  e.hold[EDIT_LEAVE] = -1;   // Esc or Enter that led here
  // Enter confirms as well as places: the Enter that closed a panel or the
  // title's entry must not act again in the next frame.
  if (in[ACTION_CONFIRM]) e.hold[EDIT_PLACE] = -1;
  e.pointerLatch = static_cast<uint8_t>((in.pointer.left ? 1 : 0) | (in.pointer.right ? 2 : 0));
}

// A text of the game, and what the file layer said (shown as it is).
void tell(EditorState& e, const char* text, const std::string& detail = std::string()) {
  e.notice = text;
  e.noticeDetail = detail;
  e.noticeFrames = 240;
}

void changed(EditorState& e) {
  ++e.changes;
  e.checks = editorChecks(e.edit);
  // An answer about other cells is dropped; one still on its way is marked
  // old when it comes.
  if (e.checkHandle < 0) e.checkOutcome = CHECK_NONE;
  e.worldStale = true;
}

// ---------------------------------------------------------------- the recovery copy

constexpr int32_t RECOVERY_FRAMES = 60 * 60;   // a minute of frames between copies

std::string inSaveFolder(const char* name) {
  std::string path = gameSaveFolder();
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

std::string recoveryPath() { return inSaveFolder(EDITOR_RECOVERY_FILE); }

// The copy, then the name of the file it belongs to (a story stage, which
// only "save as" writes, has none), so a restored stage saves back there.
void writeRecovery(EditorState& e) {
  std::string error;
  if (makeGameSaveFolder() != 0) return;
  if (editWriteFile(recoveryPath(), editPomstBytes(e.edit), error)) e.recoveryChanges = e.changes;
  const std::string owner = e.readOnly ? std::string() : e.path;
  if (owner.empty()) std::remove(inSaveFolder(EDITOR_RECOVERY_PATH_FILE).c_str());
  else editWriteFile(inSaveFolder(EDITOR_RECOVERY_PATH_FILE), std::vector<uint8_t>(owner.begin(), owner.end()), error);
  e.recoveryFrames = 0;
}

// The path the recovery copy's changes were made to, or "" when none was kept.
std::string recoveredOwner() {
  std::string owner;
  if (!readUserFile(inSaveFolder(EDITOR_RECOVERY_PATH_FILE), 4096, owner).ok()) return "";
  return owner;
}

void dropRecovery(EditorState& e) {
  std::remove(recoveryPath().c_str());
  std::remove(inSaveFolder(EDITOR_RECOVERY_PATH_FILE).c_str());
  e.recoveryChanges = e.changes;
  e.recoveryFrames = 0;
}

// While there are unsaved changes that the copy does not hold, a new copy
// every minute or so; once they are saved or given up, no copy.
void keepRecovery(EditorState& e) {
  if (!e.edit.dirty) {
    e.recoveryFrames = 0;
    return;
  }
  if (++e.recoveryFrames >= RECOVERY_FRAMES && e.recoveryChanges != e.changes) writeRecovery(e);
}

std::string utf8Of(const char16_t* units, int count) {
  std::vector<char> buffer(static_cast<size_t>(count) * 4 + 1);
  utf16ToUtf8(units, count, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data());
}

// The file a chooser suggests: the stage's own file with `extension`, or,
// for a stage never saved, a file named after its title in the save folder
// (where the game keeps the player's files).
std::string suggestedPath(const EditorState& e, const char* extension) {
  std::string path = e.path;
  if (path.empty()) {
    std::string name = utf8Of(e.edit.stage.title.c_str(), static_cast<int>(e.edit.stage.title.size()));
    for (char& c : name)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    if (name.empty()) name = "stage";
    path = gameSaveFolder();
    if (!path.empty() && path.back() != '/') path += '/';
    path += name + ".pomst";
  }
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + extension;
}

// The chooser, out of full screen while it shows (as the custom stage's).
bool choosePath(const Session& s, bool forSaving, const char* title, const char* filterName,
                const char* pattern, const std::string& suggested, std::string& chosen) {
  char16_t path[CUSTOM_PATH_UNITS] = {};
  utf8ToUtf16(suggested.c_str(), path, CUSTOM_PATH_UNITS);
  if (s.fullScreen == 1) changeWindowMode(1);
  const int ok = forSaving ? saveFileDialog(title, filterName, pattern, path, CUSTOM_PATH_UNITS)
                           : openFileDialog(title, filterName, pattern, path, CUSTOM_PATH_UNITS);
  if (s.fullScreen == 1) changeWindowMode(0);
  if (ok != 1) return false;
  chosen = utf8Of(path, CUSTOM_PATH_UNITS);
  return true;
}

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// What opening a larger stage cut, in the player's language.
std::string cutWords(const std::string& cut) {
  int sx, sy, sz, lost;
  if (std::sscanf(cut.c_str(), "the stage is %d x %d x %d; kept x, y, z 1..32, cut %d", &sx, &sy, &sz, &lost) != 4) return cut;
  char text[256];
  std::snprintf(text, sizeof text, tr("ステージは %d×%d×%d です。1〜32 の範囲を残し、空でないセル %d 個を切りました"), sx, sy, sz,
                lost);
  return text;
}

// An opened stage shows where it starts.
void cursorToStart(EditorState& e) {
  for (int y = 1; y <= EDIT_EXTENT; ++y)
    for (int z = 1; z <= EDIT_EXTENT; ++z)
      for (int x = 1; x <= EDIT_EXTENT; ++x)
        if (editCell(e.edit, x, y, z) == CELL_START) {
          e.cx = x, e.cy = y, e.cz = z;
          return;
        }
}

void openPath(EditorState& e, const std::string& path) {
  std::string cut, error;
  if (!editOpen(e.edit, path, cut, error)) {
    tell(e, "開けませんでした", error);
    return;
  }
  e.readOnly = false;
  e.path = endsWith(path, ".pomst") ? path : std::string();
  cursorToStart(e);
  changed(e);
  if (cut.empty()) tell(e, "開きました");
  else tell(e, "32×32×32 に入らない部分を切りました", cutWords(cut));
}

// A story stage from the data archive, read-only until saved as a custom stage.
void openStoryStage(EditorState& e, int number) {
  char path[64];
  stageMapPath(number, path, sizeof path);
  std::uint8_t* data = nullptr;
  int64_t size = 0;
  StageImage image;
  std::string error, cut;
  if (!readWholeFile(path, &data, &size)) {
    tell(e, "ステージを読み込めませんでした");
    return;
  }
  const std::vector<uint8_t> bytes(data, data + size);
  freeWholeFile(data);
  if (!decodeStage(bytes, image, error)) {
    tell(e, "ステージを読み込めませんでした");
    return;
  }
  editLoadImage(e.edit, image, cut);
  e.readOnly = true;
  e.path.clear();
  cursorToStart(e);
  changed(e);
  if (cut.empty()) tell(e, "ストーリーのステージです (保存すると自作ステージになります)");
  else tell(e, "32×32×32 に入らない部分は保存されません", cutWords(cut));
}

void saveAs(const Session& s, EditorState& e) {
  std::string path;
  if (!choosePath(s, true, "ステージを保存", FILE_FILTER_NAME, "*.pomst", suggestedPath(e, ".pomst"), path)) return;
  if (!endsWith(path, ".pomst")) path += ".pomst";
  std::string error;
  if (!editSave(e.edit, path, error)) {
    tell(e, "保存できませんでした", error);
    return;
  }
  e.path = path;
  e.readOnly = false;
  dropRecovery(e);
  tell(e, "保存しました");
}

void save(const Session& s, EditorState& e) {
  if (e.readOnly || e.path.empty()) {
    saveAs(s, e);
    return;
  }
  std::string error;
  if (editSave(e.edit, e.path, error)) {
    dropRecovery(e);
    tell(e, "保存しました");
  } else {
    tell(e, "保存できませんでした", error);
  }
}

void exportText(const Session& s, EditorState& e) {
  std::string path;
  if (!choosePath(s, true, "テキストで書き出す", TEXT_FILTER_NAME, "*.txt", suggestedPath(e, ".txt"), path)) return;
  if (!endsWith(path, ".txt")) path += ".txt";
  std::string error;
  if (editExportText(e.edit, path, error)) tell(e, "書き出しました");
  else tell(e, "書き出せませんでした", error);
}

EditBox markedBox(const EditorState& e) { return {e.mx, e.my, e.mz, e.cx, e.cy, e.cz}; }

// The arrows move the cursor over the layer; in the 3D view they move as
// the view is turned, by quarter turns.
void moveCursor(EditorState& e, int right, int up) {
  int dx = -right, dz = up;   // grid x grows to the left of the screen
  if (e.view == EDITOR_VIEW_3D) {
    const float quarter = 1.5707963f;
    int q = static_cast<int>(std::lround(e.orbit / quarter)) % 4;
    if (q < 0) q += 4;
    for (int i = 0; i < q; ++i) {
      const int ndx = -dz, ndz = dx;   // a quarter turn of the view turns the arrows with it
      dx = ndx;
      dz = ndz;
    }
  }
  e.cx = std::clamp(e.cx + dx, 1, EDIT_EXTENT);
  e.cz = std::clamp(e.cz + dz, 1, EDIT_EXTENT);
}

void placeAt(EditorState& e, int x, int y, int z) {
  const uint8_t code = PALETTE[e.kind].code;
  const bool done = code == CELL_START ? editSetStart(e.edit, x, y, z) : editPlace(e.edit, x, y, z, code);
  if (done) changed(e);
}

void eraseAt(EditorState& e, int x, int y, int z) {
  if (editErase(e.edit, x, y, z)) changed(e);
}

// Where the layer view shows cell (x, z), and the cell under a point of it.
bool cellUnderPoint(int px, int py, int* x, int* z) {
  if (px < EDITOR_GRID_X || py < EDITOR_GRID_Y || px >= EDITOR_GRID_X + EDIT_EXTENT * EDITOR_CELL_PX ||
      py >= EDITOR_GRID_Y + EDIT_EXTENT * EDITOR_CELL_PX)
    return false;
  *x = EDIT_EXTENT - (px - EDITOR_GRID_X) / EDITOR_CELL_PX;
  *z = EDIT_EXTENT - (py - EDITOR_GRID_Y) / EDITOR_CELL_PX;
  return true;
}

void pointerInput(EditorState& e, const Input& in) {
  const uint8_t buttons = static_cast<uint8_t>((in.pointer.left ? 1 : 0) | (in.pointer.right ? 2 : 0));
  const uint8_t pressed = buttons & ~e.pointerLatch;
  e.pointerLatch = buttons;
  if (in.pointer.wheel != 0) e.cy = std::clamp(e.cy + in.pointer.wheel, 1, EDIT_EXTENT);
  // The palette's rows pick a kind.
  if ((pressed & 1) && in.pointer.x >= EDITOR_PALETTE_X && in.pointer.y >= EDITOR_PALETTE_Y) {
    const int row = (in.pointer.y - EDITOR_PALETTE_Y) / EDITOR_PALETTE_ROW;
    if (row < EDITOR_PALETTE_ROWS) e.kind = std::clamp(paletteTop(e.kind) + row, 0, PALETTE_COUNT - 1);
    return;
  }
  if (e.view != EDITOR_VIEW_LAYER) return;
  int x, z;
  if (!cellUnderPoint(in.pointer.x, in.pointer.y, &x, &z)) return;
  // Held and dragged, a button paints cell after cell.
  if (buttons & 1) {
    e.cx = x, e.cz = z;
    placeAt(e, x, e.cy, z);
  } else if (buttons & 2) {
    e.cx = x, e.cz = z;
    eraseAt(e, x, e.cy, z);
  }
}

void startPlayTest(GameState& g, EditorState& e, bool fromCursor) {
  buildWorldFromEdit(g.world, e.edit, fromCursor ? e.cx : 0, e.cy, e.cz);
  e.playTesting = true;
  e.worldStale = true;
  e.slotsBefore = static_cast<const SaveSlots&>(g.session);
  e.saveOnClearBefore = g.session.saveOnClear;
  g.session.saveOnClear = 0;
  g.session.scene = SCENE_EDITOR_PLAY;
}

// ---------------------------------------------------------------- the solver

constexpr int CHECK_SECONDS = 60;

void stopCheck(EditorState& e) {
  if (e.checkHandle >= 0) stopHelperProgram(e.checkHandle);
  e.checkHandle = -1;
}

void startCheck(EditorState& e) {
  stopCheck(e);
  e.checkOutcome = CHECK_NONE;
  e.checkDetail.clear();
  std::string path = gameSaveFolder();
  if (!path.empty() && path.back() != '/') path += '/';
  path += "editor-check.pomst";
  std::string error;
  if (!editWriteFile(path, editPomstBytes(e.edit), error)) {
    e.checkOutcome = CHECK_UNAVAILABLE;
    e.checkDetail = error;
    return;
  }
  const std::string seconds = std::to_string(CHECK_SECONDS);
  const char* const args[] = {"solve", path.c_str(), "--seconds", seconds.c_str()};
  e.checkHandle = startHelperProgram("pomporo-stage", args, 4);
  e.checkStartMs = getNowCount();
  e.checkMs = 0;
  e.checkChanges = e.changes;
  e.checkOld = false;
  if (e.checkHandle < 0) {
    e.checkOutcome = CHECK_UNAVAILABLE;
    e.checkDetail = "pomporo-stage cannot be run";
  }
}

// The solver's last line: "cleared S" or "not proven: why".
void pollCheck(EditorState& e) {
  if (e.checkHandle < 0) return;
  e.checkMs = (getNowCount() - e.checkStartMs) & 0x7fffffff;
  int code = -1;
  char output[2048];
  if (pollHelperProgram(e.checkHandle, &code, output, sizeof output) == 0) return;
  stopCheck(e);
  e.checkOld = e.checkChanges != e.changes;
  std::string text(output);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t cut = text.rfind('\n');
  const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
  if (code == 0 && last.rfind("cleared ", 0) == 0) {
    e.checkOutcome = CHECK_CLEARED;
    e.checkSeconds = std::strtof(last.c_str() + 8, nullptr);
  } else if (last.rfind("not proven", 0) == 0) {
    e.checkOutcome = CHECK_NOT_PROVEN;
    e.checkDetail = last;
  } else {
    e.checkOutcome = CHECK_UNAVAILABLE;
    e.checkDetail = last;
  }
}

void leave(GameState& g, EditorState& e) {
  stopCheck(e);
  e.escapeLatch = true;
  if (e.titleInput >= 0) deleteKeyInput(e.titleInput);
  e.titleInput = -1;
  g.session.scene = e.backScene;
  g.session.menuCursor = e.backScene == SCENE_MAIN_MENU ? MAIN_MENU_EDITOR_ROW : 0;
  // The menus' Enter and arrows must not act on the keys that left.
  g.session.pauseLatch = g.session.jumpLatch = g.session.cameraLatch = 1;
  request(g.session.requests, REQUEST_PLAY_IF_SILENT, assets.bgmTitle, PLAY_LOOP);
}

// ---------------------------------------------------------------- panels

constexpr int SETTINGS_ROWS = 6;   // title, time, facing, start here, story stage, close

void settingsInput(GameState& g, EditorState& e, const Input& in) {
  if (fires(e.menuHold[0], in[ACTION_MENU_UP])) e.settingsRow = std::max(0, e.settingsRow - 1);
  if (fires(e.menuHold[1], in[ACTION_MENU_DOWN])) e.settingsRow = std::min(SETTINGS_ROWS - 1, e.settingsRow + 1);
  const int step = (fires(e.menuHold[3], in[ACTION_MENU_RIGHT], true) ? 1 : 0) -
                   (fires(e.menuHold[2], in[ACTION_MENU_LEFT], true) ? 1 : 0);
  const bool enter = fires(e.hold[EDIT_PLACE], in[ACTION_CONFIRM] || in.edit[EDIT_PLACE], false);
  EditSettings s = editSettings(e.edit);
  switch (e.settingsRow) {
    case 0:
      if (enter) {
        e.titleInput = makeKeyInput(20, 1, 0, 0, 0);
        setActiveKeyInput(e.titleInput);
        setKeyInputCursorBlink(1);
        e.mode = EDITOR_TITLE_INPUT;
      }
      break;
    case 1:
      if (step != 0) {
        s.timeLimit = static_cast<int16_t>(std::clamp(s.timeLimit + step * 5, 5, 999));
        if (editSetSettings(e.edit, s)) changed(e);
      }
      break;
    case 2:
      if (step != 0) {
        s.startFacing = static_cast<int16_t>(((s.startFacing < 0 || s.startFacing > 3 ? 0 : s.startFacing) + step + 4) % 4);
        if (editSetSettings(e.edit, s)) changed(e);
      }
      break;
    case 3:
      if (enter && editSetStart(e.edit, e.cx, e.cy, e.cz)) changed(e);
      break;
    case 4:
      if (step != 0) e.storyStage = std::clamp(e.storyStage + step, 1, STORY_STAGES);
      if (enter) {
        openStoryStage(e, e.storyStage);
        e.mode = EDITOR_EDITING;
      }
      break;
    default:
      if (enter) e.mode = EDITOR_EDITING;
      break;
  }
  if (editFires(e, in, EDIT_SETTINGS) || editFires(e, in, EDIT_LEAVE)) e.mode = EDITOR_EDITING;
  if (e.mode == EDITOR_EDITING) latchAll(e, in);
  (void)g;
}

void titleInputFrame(EditorState& e, const Input& in) {
  const int state = checkKeyInput(e.titleInput);
  if (state == 0) return;
  if (state == 1) {
    char16_t units[24] = {};
    getKeyInputString(units, 21, e.titleInput);
    EditSettings s = editSettings(e.edit);
    s.title = units;
    if (editSetSettings(e.edit, s)) changed(e);
  }
  deleteKeyInput(e.titleInput);
  e.titleInput = -1;
  e.mode = EDITOR_SETTINGS;
  latchAll(e, in);
}

// A question's rows: Up and Down move the choice; Enter (or the place key)
// answers with the chosen row, Esc with ASK_BACK. Either answer returns the
// editor to editing with every key latched; ASK_OPEN while it still asks.
constexpr int ASK_OPEN = -2;
constexpr int ASK_BACK = -1;
int askAnswer(EditorState& e, const Input& in, int rows) {
  if (fires(e.menuHold[0], in[ACTION_MENU_UP])) e.askRow = std::max(0, e.askRow - 1);
  if (fires(e.menuHold[1], in[ACTION_MENU_DOWN])) e.askRow = std::min(rows - 1, e.askRow + 1);
  int answer = ASK_OPEN;
  if (fires(e.hold[EDIT_PLACE], in[ACTION_CONFIRM] || in.edit[EDIT_PLACE], false)) answer = e.askRow;
  else if (editFires(e, in, EDIT_LEAVE)) answer = ASK_BACK;
  if (answer != ASK_OPEN) {
    e.mode = EDITOR_EDITING;
    latchAll(e, in);
  }
  return answer;
}

// Leaving with unsaved changes: stay, or leave without saving.
void askInput(GameState& g, EditorState& e, const Input& in) {
  if (askAnswer(e, in, 2) == 1) {
    dropRecovery(e);
    leave(g, e);
  }
}

// The window is closing with unsaved changes: back to the editor, save and
// end, or end without saving (the recovery copy is given up then).
void askCloseInput(GameState& g, EditorState& e, const Input& in) {
  const int answer = askAnswer(e, in, 3);
  if (answer == 1) save(g.session, e);
  if ((answer == 1 && !e.edit.dirty) || answer == 2) {
    if (answer == 2) dropRecovery(e);
    stopCheck(e);
    e.quitNow = true;
  }
}

// A recovery copy was found: edit it (as unsaved changes), or give it up.
// Esc keeps it for next time and starts on the stage that was opened.
void askRecoverInput(EditorState& e, const Input& in) {
  const int answer = askAnswer(e, in, 2);
  if (answer == 1) dropRecovery(e);
  if (answer != 0) return;
  std::string cut, error;
  if (!editOpen(e.edit, recoveryPath(), cut, error)) {
    tell(e, "復元できませんでした", error);
    return;
  }
  e.path = recoveredOwner();
  e.readOnly = false;
  e.edit.dirty = true;
  cursorToStart(e);
  changed(e);
  e.recoveryChanges = e.changes;   // the copy holds these
  tell(e, "前回の変更を復元しました (保存すると残ります)");
}

// ---------------------------------------------------------------- editing

void editingInput(GameState& g, EditorState& e, const Input& in) {
  Session& s = g.session;
  const int right = (fires(e.menuHold[3], in[ACTION_MENU_RIGHT], true) ? 1 : 0) -
                    (fires(e.menuHold[2], in[ACTION_MENU_LEFT], true) ? 1 : 0);
  const int up = (fires(e.menuHold[0], in[ACTION_MENU_UP], true) ? 1 : 0) -
                 (fires(e.menuHold[1], in[ACTION_MENU_DOWN], true) ? 1 : 0);
  if (right != 0 || up != 0) moveCursor(e, right, up);
  if (editFires(e, in, EDIT_LAYER_UP, true)) e.cy = std::min(EDIT_EXTENT, e.cy + 1);
  if (editFires(e, in, EDIT_LAYER_DOWN, true)) e.cy = std::max(1, e.cy - 1);
  if (editFires(e, in, EDIT_NEXT_KIND, true)) e.kind = (e.kind + 1) % PALETTE_COUNT;
  if (editFires(e, in, EDIT_PREV_KIND, true)) e.kind = (e.kind + PALETTE_COUNT - 1) % PALETTE_COUNT;
  if (editFires(e, in, EDIT_ORBIT_LEFT, true)) e.orbit -= 0.2617994f;
  if (editFires(e, in, EDIT_ORBIT_RIGHT, true)) e.orbit += 0.2617994f;
  if (editFires(e, in, EDIT_VIEW)) e.view = e.view == EDITOR_VIEW_LAYER ? EDITOR_VIEW_3D : EDITOR_VIEW_LAYER;
  if (editFires(e, in, EDIT_PLACE, true)) placeAt(e, e.cx, e.cy, e.cz);
  if (editFires(e, in, EDIT_ERASE, true)) eraseAt(e, e.cx, e.cy, e.cz);
  if (editFires(e, in, EDIT_MARK)) {
    e.marked = !e.marked;
    e.mx = e.cx, e.my = e.cy, e.mz = e.cz;
  }
  if (editFires(e, in, EDIT_FILL) && e.marked) {
    if (editFill(e.edit, markedBox(e), PALETTE[e.kind].code)) changed(e);
    e.marked = false;
  }
  if (editFires(e, in, EDIT_COPY) && e.marked) {
    e.clip = editCopy(e.edit, markedBox(e));
    e.marked = false;
    tell(e, "コピーしました");
  }
  if (editFires(e, in, EDIT_PASTE) && !e.clip.cells.empty() && editPaste(e.edit, e.clip, e.cx, e.cy, e.cz))
    changed(e);
  if (editFires(e, in, EDIT_UNDO, true) && editUndo(e.edit)) changed(e);
  if (editFires(e, in, EDIT_REDO, true) && editRedo(e.edit)) changed(e);
  pointerInput(e, in);

  if (editFires(e, in, EDIT_SETTINGS)) {
    e.mode = EDITOR_SETTINGS;
    e.settingsRow = 0;
    latchAll(e, in);
    return;
  }
  if (editFires(e, in, EDIT_SAVE)) save(s, e);
  if (editFires(e, in, EDIT_EXPORT)) exportText(s, e);
  if (editFires(e, in, EDIT_OPEN)) {
    std::string path;
    if (choosePath(s, false, "ステージを開く", OPEN_FILTER_NAME, "*.pomst;*.map;*.txt", e.path, path)) openPath(e, path);
  }
  if (editFires(e, in, EDIT_CHECK)) {
    // K again while it runs gives it up.
    if (e.checkHandle >= 0) {
      stopCheck(e);
      e.checkOutcome = CHECK_NONE;
      tell(e, "確認をやめました");
    } else {
      startCheck(e);
    }
  }
  if (editFires(e, in, EDIT_PLAY_START)) {
    startPlayTest(g, e, false);
    return;
  }
  if (editFires(e, in, EDIT_PLAY_CURSOR)) {
    startPlayTest(g, e, true);
    return;
  }
  if (editFires(e, in, EDIT_LEAVE)) {
    if (e.edit.dirty) {
      e.mode = EDITOR_ASK_LEAVE;
      e.askRow = 0;
      latchAll(e, in);
    } else {
      leave(g, e);
    }
  }
}

}  // namespace

// The solver's "not proven: WHY; N cakes not reached: (x, y, z) ... (E of C
// cakes eaten, ...)" in the player's language: why, how many cakes were
// left and where the first few are.
std::string solverWords(const std::string& line) {
  static const char* const WHY[][2] = {
      {"out of search time", "時間内に道が見つかりませんでした"},
      {"no way found", "届くケーキへの道が見つかりませんでした"},
      {"no cake left can be reached", "残りのケーキに届きません"},
      {"the player stands nowhere", "プレイヤーの立つ場所がわかりませんでした"},
      {"the stage has no cake", "ケーキがありません"},
  };
  std::string out;
  for (const auto& w : WHY)
    if (line.find(w[0]) != std::string::npos) {
      out = tr(w[1]);
      break;
    }
  const size_t at = line.find(" not reached: ");
  if (at != std::string::npos) {
    const size_t numberAt = line.rfind("; ", at);
    const int left = std::atoi(line.c_str() + (numberAt == std::string::npos ? 0 : numberAt + 2));
    size_t end = line.rfind(" (");   // the closing "(E of C cakes eaten, ...)"
    if (end != std::string::npos && end < at + 14) end = std::string::npos;
    const std::string cells = line.substr(at + 14, end == std::string::npos ? std::string::npos : end - at - 14);
    char text[256];
    std::snprintf(text, sizeof text, tr("届かなかったケーキ %d個: %s"), left, cells.c_str());
    out += out.empty() ? "" : " ";
    out += text;
  }
  return out.empty() ? line : out;
}

int paletteTop(int kind) {
  return std::clamp(kind - EDITOR_PALETTE_ROWS / 2, 0, std::max(0, PALETTE_COUNT - EDITOR_PALETTE_ROWS));
}

void openEditor(GameState& g, const char* path) {
  EditorState& e = g.editor;
  e = EditorState{};
  e.opened = true;
  editNew(e.edit);
  e.backScene = g.session.guestRun ? SCENE_TITLE : SCENE_MAIN_MENU;
  if (path && path[0]) openPath(e, path);
  e.edit.dirty = false;
  changed(e);
  // Changes a closed window or a crash left behind are offered first.
  if (std::FILE* f = std::fopen(recoveryPath().c_str(), "rb")) {
    std::fclose(f);
    e.mode = EDITOR_ASK_RECOVER;
    e.askRow = 0;
  }
  for (int32_t& h : e.hold) h = -1;
  for (int32_t& h : e.menuHold) h = -1;
  e.pointerLatch = 3;
  g.session.scene = SCENE_EDITOR;
}

bool editorPlayTesting(const GameState& g) { return g.editor.opened && g.editor.playTesting; }

void stepEditor(GameState& g, const Input& in) {
  if (!g.editor.opened) openEditor(g, nullptr);
  EditorState& e = g.editor;
  if (e.playTesting) returnFromPlayTest(g);
  if (e.closeAsked) {
    e.closeAsked = false;
    if (e.titleInput >= 0) deleteKeyInput(e.titleInput);
    e.titleInput = -1;
    e.mode = EDITOR_ASK_CLOSE;
    e.askRow = 0;
    latchAll(e, in);
  }
  switch (e.mode) {
    case EDITOR_SETTINGS: settingsInput(g, e, in); break;
    case EDITOR_TITLE_INPUT: titleInputFrame(e, in); break;
    case EDITOR_ASK_LEAVE: askInput(g, e, in); break;
    case EDITOR_ASK_CLOSE: askCloseInput(g, e, in); break;
    case EDITOR_ASK_RECOVER: askRecoverInput(e, in); break;
    default: editingInput(g, e, in); break;
  }
  if (e.noticeFrames > 0) --e.noticeFrames;
  pollCheck(e);
  keepRecovery(e);
  // The checks follow every change, whatever made it.
  e.checks = editorChecks(e.edit);
  // The 3D view shows the world built from the cells, as play would.
  if (e.view == EDITOR_VIEW_3D && e.worldStale && g.session.scene == SCENE_EDITOR) {
    buildWorldFromEdit(g.world, e.edit, 0, 0, 0);
    e.worldStale = false;
  }
}

void stepPlayTestExits(GameState& g, const Input& in) {
  if (!g.editor.opened || !g.editor.playTesting) return;
  Session& s = g.session;
  // The result screens' "another stage" and the ways to the title go back
  // to the editor instead; so does Esc.
  if (s.scene == SCENE_OPEN_NEXT_CUSTOM || s.scene == SCENE_PLAY_TO_TITLE || in.edit[EDIT_LEAVE] || g.editor.closeAsked)
    s.scene = SCENE_PLAY_TO_EDITOR;
}

void returnFromPlayTest(GameState& g) {
  if (!g.editor.opened) return;
  EditorState& e = g.editor;
  e.playTesting = false;
  e.worldStale = true;
  static_cast<SaveSlots&>(g.session) = e.slotsBefore;
  g.session.saveOnClear = e.saveOnClearBefore;
  for (int32_t& h : e.hold) h = -1;
  for (int32_t& h : e.menuHold) h = -1;
  e.pointerLatch = 3;
  g.session.scene = SCENE_EDITOR;
}

bool editorHoldsWindowClose(GameState& g) {
  EditorState& e = g.editor;
  const int32_t scene = g.session.scene;
  const bool inEditor = scene == SCENE_EDITOR || scene == SCENE_OPEN_EDITOR || e.playTesting;
  // A second close while the question shows ends the program: the copy is kept.
  if (!e.opened || !inEditor || !e.edit.dirty || e.quitNow || e.mode == EDITOR_ASK_CLOSE) return false;
  writeRecovery(e);
  e.closeAsked = true;
  return true;
}

bool editorQuits(const GameState& g) { return g.editor.opened && g.editor.quitNow; }
