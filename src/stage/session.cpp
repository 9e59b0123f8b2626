// The session's reset to its program-start values.
#include "stage/session.h"

#include <cstring>

void resetSession(Session& s) {
  // Zeroes every field, so only the three set below start nonzero.
  std::memset(&s, 0, sizeof s);
  s.scene = SCENE_TITLE;
  s.nameInputHandle = -1;
  s.saveOnClear = 1;
}

void setStartStageFile(Session& s, const char* path) {
  s.hasStartStageFile = path != nullptr && path[0] != 0;
  s.startStageFile[0] = 0;
  // A path too long to fit with its terminator leaves the field empty, though hasStartStageFile
  // stays 1.
  if (s.hasStartStageFile && std::strlen(path) < sizeof s.startStageFile)
    std::memcpy(s.startStageFile, path, std::strlen(path) + 1);
}
