// Start-up and shutdown: the full-screen question, the data-archive check,
// the kit's set-up, the fonts, the loading screen with its per-group failure
// messages, the seeding of the menu tables, the save slots and the title.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/app_internal.h"
#include "assets/archive_key.h"
#include "assets/catalogue.h"
#include "menu/menu.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/session.h"

int32_t loadTotal = 0;
float loadProgress = 0.0f;

namespace {

const char* const MSG_FULLSCREEN = "フルスクリーンモードにしますか？";
const char* const MSG_FULLSCREEN_FAILED = "フルスクリーンモードの切り替えに失敗しました。";
const char* const MSG_NO_ARCHIVE =
    "Data.bin ファイルが見つかりませんでした。\nゲームを動作させるにはData.bin のファイルが必要です。";
const char* const MSG_KIT_FAILED =
    "Direct3Dの初期化に失敗しました。\nDirect3Dデバイスが対応していないか、\nソフトが二重起動されている可能性があります。";
const char* const MSG_MODEL_FAILED = "モデルの読み込みに失敗しました。";
const char* const MSG_TEXTURE_FAILED = "テクスチャの読み込みに失敗しました。";
const char* const MSG_SOUND_FAILED = "サウンドの読み込みに失敗しました。";

[[noreturn]] void assetFailure(const char* message) {
  // Full screen would hide the box; the loaded graphics survive the switch.
  changeWindowMode(1);
  showErrorBox(message, GAME_CAPTION);
  kitEnd();
  std::exit(-1);
}

bool anyFailed(const AssetEntry* entries, int count) {
  for (int i = 0; i < count; ++i)
    if (getHandleLoadState(*entries[i].handle) == LOAD_STATE_FAILED) return true;
  return false;
}

// The first failed group decides the message: models, textures, then the
// effects together with the music.
void checkLoadedHandles() {
  if (anyFailed(modelAssets, MODEL_COUNT)) assetFailure(MSG_MODEL_FAILED);
  if (anyFailed(textureAssets, TEXTURE_COUNT)) assetFailure(MSG_TEXTURE_FAILED);
  if (anyFailed(effectAssets, EFFECT_COUNT) || anyFailed(musicAssets, MUSIC_COUNT))
    assetFailure(MSG_SOUND_FAILED);
}

bool archivePresent() {
  // Read-only wherever it lies (an installed game's files belong to the
  // system, and one beside the program may be read-only too); never waiting
  // on a pipe.
  const int fd = ::open("Data.bin", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void askFullScreen() {
  int answer = askYesNo(MSG_FULLSCREEN, GAME_CAPTION);
  if (answer == MSGBOX_YES) {
    fullScreen = 1;
    if (changeWindowMode(0) == -1) {
      showErrorBox(MSG_FULLSCREEN_FAILED, GAME_CAPTION);
      fullScreen = 0;
    }
  } else if (answer == MSGBOX_NO) {
    changeWindowMode(1);
    fullScreen = 0;
  }
  // Any other answer: the box could not be shown; the kit keeps its default.
}

}  // namespace

void createGameFonts() {
  fontLarge = createFont("ＭＳ ゴシック", 48, 9, FONT_TYPE_EDGE_AA, 2);
  fontMedium = createFont("ＭＳ ゴシック", 36, 9, FONT_TYPE_EDGE_AA, 2);
  fontSmall = createFont("ＭＳ ゴシック", 24, 9, FONT_TYPE_EDGE_AA, 2);
}

void setUpKitForGame() {
  setArchiveExtension(GAME_ARCHIVE_EXTENSION);
  setArchiveKey(GAME_ARCHIVE_KEY);
  setUseZBuffer3D(1);
  setWriteZBuffer3D(1);
  setUseBackCulling(1);
  setCameraNearFar(10.0f, 100000.0f);
  createGameFonts();
  setBilinearFiltering(1);
}

void runLoadingScreen() {
  const char* const text = "読み込み中...";
  while (true) {
    clearDrawScreen();
    int pending = getAsyncLoadCount();
    int finished = loadTotal - pending;
    drawString(400 - getStringWidth(text, fontMedium) / 2, 520, text, getColor(255, 255, 255),
               fontMedium, getColor(0, 0, 0));
    // With nothing queued there is nothing to wait for: show the bar full.
    loadProgress = loadTotal > 0 ? static_cast<float>(finished) / static_cast<float>(loadTotal) : 1.0f;
    drawBox(0, 568, static_cast<int>(loadProgress * 800), 600, getColor(0, 255, 192), 1);
    checkLoadedHandles();
    screenFlip();
    // The count read above decides: a load that ended after the checks is
    // checked on the next frame.
    if (pending == 0) break;
    if (processMessage() != 0) break;
  }
}

int runGame() {
  setWorkingDirectoryToProgramFolder();

  // Steps that configure the kit before it starts.
  uint8_t icon[APP_ICON_SIZE * APP_ICON_SIZE * 4];
  makeWindowIcon(icon);
  setWindowIcon(icon, APP_ICON_SIZE, APP_ICON_SIZE);
  askFullScreen();
  setWindowTitle(GAME_CAPTION);

  if (!archivePresent()) {
    showErrorBox(MSG_NO_ARCHIVE, GAME_CAPTION);
    return -1;
  }
  if (kitInit() == -1) {
    showErrorBox(MSG_KIT_FAILED, GAME_CAPTION);
    return -1;
  }

  setUpKitForGame();
  for (int k = 0; k < 3; ++k) {
    slotProgress[k] = 0;
    slotCakes[k] = 0;
  }

  setUseAsyncLoad(1);
  loadModels();
  loadTextures();
  loadMusicAndSounds();
  setUseAsyncLoad(0);
  loadTotal = getAsyncLoadCount();
  loadProgress = 0.0f;
  if (processMessage() == 0) runLoadingScreen();

  applyModelScalesAndVolumes();
  seedTitleLetters();
  scene = SCENE_TITLE;
  noticeTimer = 0;
  fpsVisible = 0;
  // A slot without a file is left empty; a damaged or unreadable one is
  // marked so, and the others stay usable.
  for (int k = 0; k < 3; ++k) saveSlotFile(SAVE_READ, k);
  jumpLatch = cameraLatch = pauseLatch = quitLatch = 0;
  slotUpLatch = slotDownLatch = fpsKeyLatch = 0;

  if (hasStartStageFile()) {
    startStageFileRun();
  } else {
    fade(FADE_IN);
    playSound(bgmTitle, PLAY_LOOP);
  }

  if (processMessage() == 0) {
    while (true) {
      if (keyHeld(KEY_ESCAPE)) break;
      runDispatchChain();
      reportScene();
      endStageFileRunAtTitle();
      int f = keyHeld(KEY_F);
      if (f && fpsKeyLatch == 0) fpsVisible = fpsVisible ? 0 : 1;
      fpsKeyLatch = f;
      ++tickCount;
      if (processMessage() != 0) break;
    }
  }
  kitEnd();
  return 0;
}
