// The game state that the tests of one process work on, with short names
// for its two parts: W (the world) and S (the session).
#pragma once

#include "stage/game_state.h"
#include "stage/requests.h"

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

// Carries out the sounds the session's steps asked for, as the main loop
// does after a step (tests that run the parts of a step stand in for the
// loop), and empties the list.
inline void playRequestedSounds(Session& s = S) {
  for (int i = 0; i < s.requests.count; ++i) carryOutSound(s.requests.list[i]);
  clearRequests(s.requests);
}

// The save slots alone back to empty (as before any file was read).
inline void resetSlots() { static_cast<SaveSlots&>(S) = SaveSlots{}; }
