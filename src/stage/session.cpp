// The cross-scene state of session.h, with its program-start values.
#include "stage/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int32_t scene = SCENE_TITLE;
int32_t tickCount = 0;

int32_t jumpLatch = 0;
int32_t cameraLatch = 0;
int32_t pauseLatch = 0;
int32_t quitLatch = 0;
int32_t slotUpLatch = 0;
int32_t slotDownLatch = 0;
int32_t fpsKeyLatch = 0;

int32_t fullScreen = 0;
int8_t selectedStage = 0;

void resetSessionState() {
  scene = SCENE_TITLE;
  tickCount = 0;
  jumpLatch = 0;
  cameraLatch = 0;
  pauseLatch = 0;
  quitLatch = 0;
  slotUpLatch = 0;
  slotDownLatch = 0;
  fpsKeyLatch = 0;
  fullScreen = 0;
  selectedStage = 0;
}

void reportScene() {
  static const bool wanted = [] {
    const char* v = std::getenv("POMPORO_REPORT");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  if (wanted) std::fprintf(stderr, "scene %d\n", static_cast<int>(scene));
}
