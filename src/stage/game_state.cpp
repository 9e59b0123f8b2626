// The reset of the whole game state.
#include "stage/game_state.h"

#include <cstring>

void resetGameState(GameState& g) {
  resetWorld(g.world);
  resetSession(g.session);
  std::memset(&g.picture, 0, sizeof g.picture);
  std::memset(&g.run, 0, sizeof g.run);
  g.run.ghostOn = 1;
  g.run.ghostSetting = 1;
  g.editor = EditorState{};
}
