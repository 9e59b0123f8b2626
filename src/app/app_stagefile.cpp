// A stage file named on the command line (`pomporo FILE.pomst`, as a file
// manager opens one): after start-up the game goes straight into that custom
// stage instead of the title. No save slot has been chosen, so the run is a
// guest's: clearing the stage saves nothing, and once the player reaches the
// title the slots in memory are given back exactly as start-up read them.
#include <cstring>
#include <string>

#include "app/app.h"
#include "assets/catalogue.h"
#include "game/game.h"
#include "platform/kit.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "view/view.h"

namespace {

std::string stageFile;
bool guestRun = false;

struct SlotMemory {
  int32_t slot;
  char16_t name[3][SLOT_NAME_UNITS];
  int8_t progress[3];
  int32_t cakes[3];
} kept;

}  // namespace

void setStartStageFile(const char* path) { stageFile = path ? path : ""; }
bool hasStartStageFile() { return !stageFile.empty(); }
bool stageFileRunActive() { return guestRun; }

void startStageFileRun() {
  kept.slot = saveSlot;
  std::memcpy(kept.name, slotName, sizeof kept.name);
  std::memcpy(kept.progress, slotProgress, sizeof kept.progress);
  std::memcpy(kept.cakes, slotCakes, sizeof kept.cakes);
  guestRun = true;
  saveOnClear = 0;

  stageLoadCustomFile(stageFile.c_str());
  scatterClouds();
  scene = SCENE_PLAY;
  fade(FADE_IN);
  playSound(bgmGamemain, PLAY_LOOP);
}

void endStageFileRunAtTitle() {
  if (!guestRun || scene != SCENE_TITLE) return;
  saveSlot = kept.slot;
  std::memcpy(slotName, kept.name, sizeof kept.name);
  std::memcpy(slotProgress, kept.progress, sizeof kept.progress);
  std::memcpy(slotCakes, kept.cakes, sizeof kept.cakes);
  guestRun = false;
  saveOnClear = 1;
}

void resetStageFileRun() {
  stageFile.clear();
  guestRun = false;
}
