// The end of the program, and the one way it ends on a fatal error: the
// message box (which also goes to standard error), the kit shut down, exit
// code -1. Lower layers only report what failed; this is where the program
// stops.
#include "app/app.h"
#include "app/app_internal.h"
#include "platform/kit.h"
#include "stage/session.h"

namespace {

const char* failureMessage(int32_t result) {
  switch (result) {
    case STEP_FAILED_MODELS: return "モデルの読み込みに失敗しました。";
    case STEP_FAILED_TEXTURES: return "テクスチャの読み込みに失敗しました。";
    case STEP_FAILED_SOUNDS: return "サウンドの読み込みに失敗しました。";
    case STEP_FAILED_STAGE: return "ステージの読み込みに失敗しました。";
    default: return nullptr;
  }
}

}  // namespace

bool reportFailure(int32_t result) {
  const char* message = failureMessage(result);
  if (message == nullptr) return false;
  // Full screen would hide the box after a failed asset load; the loaded
  // graphics survive the switch.
  if (result == STEP_FAILED_MODELS || result == STEP_FAILED_TEXTURES || result == STEP_FAILED_SOUNDS)
    changeWindowMode(1);
  showErrorBox(message, GAME_CAPTION);
  return true;
}

int32_t endGame(App& app) {
  if (reportFailure(app.result)) app.exitCode = -1;
  kitEnd();
  return app.exitCode;
}
