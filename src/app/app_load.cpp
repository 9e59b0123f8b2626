// Loading the stage of a scene that starts or retries one: the built-in
// maps by number, a custom stage through the open-file dialog (out of full
// screen while it shows) or named on the command line, or the last stage
// again.
#include <cstring>
#include <vector>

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

// The stage file named on the command line, read as if the dialog had
// chosen it: its path becomes the dialog's next starting point when it fits.
int32_t loadStartFile(World& w, const Session& s) {
  w.playSource = SOURCE_CUSTOM;
  // Converted whole into a roomy buffer first, so that a cut path is never kept.
  std::vector<char16_t> units(START_STAGE_FILE_BYTES + 2);
  const int n = utf8ToUtf16(s.startStageFile, units.data(), static_cast<int>(units.size()));
  if (n < CUSTOM_PATH_UNITS) std::memcpy(w.customStagePath, units.data(), sizeof w.customStagePath);
  if (stageReadFile(w, s.startStageFile, STAGE_LAYOUT_CUSTOM) != STAGE_READ_OK) return STEP_FAILED_STAGE;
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
    case LOAD_START_FILE:
      return loadStartFile(w, s);
    default:
      buildWorld(w);
      return STAGE_LOADED;
  }
}

