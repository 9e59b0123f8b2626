// Loading the stage of a scene that starts or retries one: the built-in
// maps by number, a custom stage through the open-file dialog (out of full
// screen while it shows), or the last stage again.
#include "app/app.h"
#include "platform/kit.h"
#include "stage/stage.h"

namespace {

constexpr const char* DIALOG_TITLE = "ポムポロ ステージデータファイルを開く";
constexpr const char* DIALOG_FILTER_NAME = "ポムポロ ステージデータファイル(*.pomst)";
constexpr const char* DIALOG_FILTER_PATTERN = "*.pomst";

// A custom stage chosen in the open-file dialog, which full screen would
// hide: the game leaves full screen around it.
int32_t loadChosenStage(World& w, const Session& s) {
  if (s.fullScreen == 1) changeWindowMode(1);
  w.playSource = SOURCE_CUSTOM;
  if (openFileDialog(DIALOG_TITLE, DIALOG_FILTER_NAME, DIALOG_FILTER_PATTERN, w.customStagePath,
                     CUSTOM_PATH_UNITS) != 1) {
    if (s.fullScreen == 1) changeWindowMode(0);
    return STAGE_CANCELLED;
  }
  char path[CUSTOM_PATH_UNITS * 4];
  utf16ToUtf8(w.customStagePath, CUSTOM_PATH_UNITS, path, sizeof path);
  // A file the dialog chose but the kit cannot open is not an error: the
  // last stage read (or an empty world) is built again.
  if (stageReadFile(w, path, STAGE_LAYOUT_CUSTOM) == STAGE_READ_FAILED) return STEP_FAILED_STAGE;
  if (s.fullScreen == 1) changeWindowMode(0);
  buildWorld(w);
  return STAGE_LOADED;
}

}  // namespace

int32_t loadStage(World& w, const Session& s, int32_t how) {
  w.timeSubFrames = 0;
  setWorkingDirectoryToProgramFolder();
  switch (how) {
    case LOAD_STORY:
      return loadStoryStage(w, s.slotProgress[s.saveSlot], SOURCE_STORY) == STAGE_READ_OK ? STAGE_LOADED
                                                                                         : STEP_FAILED_STAGE;
    case LOAD_SELECTED:
      return loadStoryStage(w, s.selectedStage, SOURCE_SELECT) == STAGE_READ_OK ? STAGE_LOADED : STEP_FAILED_STAGE;
    case LOAD_CUSTOM:
      return loadChosenStage(w, s);
    default:
      buildWorld(w);
      return STAGE_LOADED;
  }
}

