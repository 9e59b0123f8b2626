// The session's reset to its program-start values.
#include "stage/session.h"

#include <cstring>

void resetSession(Session& s) {
  std::memset(&s, 0, sizeof s);
  s.scene = SCENE_TITLE;
  s.nameInputHandle = -1;
  s.saveOnClear = 1;
}
