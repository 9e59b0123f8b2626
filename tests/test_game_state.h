// The game state that the tests of one process work on, with short names
// for its two parts: W (the world) and S (the session).
#pragma once

#include "stage/game_state.h"

inline GameState& testGame() {
  static GameState* const g = [] {
    auto* p = new GameState;
    resetGameState(*p);
    return p;
  }();
  return *g;
}
inline World& W = testGame().world;
inline Session& S = testGame().session;

// The save slots alone back to empty (as before any file was read).
inline void resetSlots() { static_cast<SaveSlots&>(S) = SaveSlots{}; }
