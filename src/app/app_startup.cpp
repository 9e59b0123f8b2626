// Start-up up to the loading screen: the full-screen question, the data
// archive's check, the kit with its settings and fonts, the icon, every
// asset load queued behind the loading screen. (The loading screen itself
// and what follows it are frames of the step, app_flow.cpp.)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/app_internal.h"
#include "assets/catalogue.h"
#include "assets/lang.h"
#include "core/archive_key.h"
#include "platform/kit.h"
#include "stage/settings.h"

namespace {

const char* const MSG_FULLSCREEN = "フルスクリーンモードにしますか？";
const char* const MSG_FULLSCREEN_FAILED = "フルスクリーンモードの切り替えに失敗しました。";
const char* const MSG_NO_ARCHIVE =
    "Data.bin ファイルが見つかりませんでした。\nゲームを動作させるにはData.bin のファイルが必要です。";
const char* const MSG_KIT_FAILED =
    "OpenGL 3.3の初期化に失敗しました。\nOpenGL 3.3に対応したウィンドウを作成できなかった可能性があります。";

bool archivePresent() {
  // Read-only wherever it lies (an installed game's files belong to the
  // system, and one beside the program may be read-only too); never waiting
  // on a pipe.
  const int fd = ::open("Data.bin", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The full-screen request of a player who chose one in the options screen;
// without a choice, the question of every start.
void chooseDisplay(Session& s) {
  if (s.settings.display == DISPLAY_WINDOW) {
    changeWindowMode(1);
    s.fullScreen = 0;
  } else if (s.settings.display == DISPLAY_FULL_SCREEN) {
    s.fullScreen = 1;
    if (changeWindowMode(0) == -1) {
      showErrorBox(MSG_FULLSCREEN_FAILED, GAME_CAPTION);
      s.fullScreen = 0;
    }
  }
}

void askFullScreen(Session& s) {
  if (s.settings.display != DISPLAY_ASK) {
    chooseDisplay(s);
    return;
  }
  const int answer = askYesNo(MSG_FULLSCREEN, GAME_CAPTION);
  if (answer == MSGBOX_YES) {
    s.fullScreen = 1;
    if (changeWindowMode(0) == -1) {
      showErrorBox(MSG_FULLSCREEN_FAILED, GAME_CAPTION);
      s.fullScreen = 0;
    }
  } else if (answer == MSGBOX_NO) {
    changeWindowMode(1);
    s.fullScreen = 0;
  }
  // Any other answer: the box could not be shown; the kit keeps its default.
}

}  // namespace

bool startGame(App& app, const char* stageFile, bool edit) {
  app.game = std::make_unique<GameState>();
  resetGameState(*app.game);
  setStartStageFile(app.game->session, stageFile);
  app.game->session.startInEditor = edit ? 1 : 0;
  app.game->session.escKeepsRunning = programCanEnd() ? 0 : 1;
  app.pacer = FramePacer{};
  app.steps = 0;
  app.result = STEP_FRAME;
  app.exitCode = 0;
  const char* report = std::getenv("POMPORO_REPORT");
  app.reportScenes = report != nullptr && std::strcmp(report, "1") == 0;
  Session& s = app.game->session;
  loadSettingsFile(settingsFilePath(), s.settings);
  setWindowScale(s.settings.windowScale);

  setWorkingDirectoryToProgramFolder();
  // The player's language, from the questions of start-up on.
  if (!setLanguage(s.settings.language)) std::memcpy(s.settings.language, "ja", 3);
  // Settings the kit takes before it starts.
  uint8_t icon[APP_ICON_SIZE * APP_ICON_SIZE * 4];
  makeWindowIcon(icon);
  setWindowIcon(icon, APP_ICON_SIZE, APP_ICON_SIZE);
  askFullScreen(s);
  setWindowTitle(GAME_CAPTION);

  if (!archivePresent()) {
    showErrorBox(MSG_NO_ARCHIVE, GAME_CAPTION);
    app.exitCode = -1;
    return false;
  }
  if (kitInit() == -1) {
    showErrorBox(MSG_KIT_FAILED, GAME_CAPTION);
    app.exitCode = -1;
    return false;
  }
  setUpKitForGame();
  for (int k = 0; k < 3; ++k) {
    s.slotProgress[k] = 0;
    s.slotCakes[k] = 0;
  }

  // Every load is queued before the first is awaited; the kit reads the
  // files in the background while the loading screen shows.
  setUseAsyncLoad(1);
  loadModels();
  loadTextures();
  loadMusicAndSounds();
  setUseAsyncLoad(0);
  s.loadTotal = getAsyncLoadCount();
  s.loadProgress = 0.0f;
  s.flow.stage = FLOW_LOADING;
  return true;
}
