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

// Carries out what the session's steps asked for, as the main loop does
// after a step (tests that run the parts of a step stand in for the loop):
// the sounds through the kit, the save files through the save layer. A
// records file is the program's to write (carryOutRequests). Empties the list.
inline void carryOutStepRequests(Session& s = S) {
  for (int i = 0; i < s.requests.count; ++i) {
    const Request& r = s.requests.list[i];
    if (!carryOutSound(r) && r.kind == REQUEST_WRITE_SAVE) saveSlotFile(s, r.value, r.target);
  }
  s.requests = Requests{};
}

// The save slots alone back to empty (as before any file was read).
inline void resetSlots() { static_cast<SaveSlots&>(S) = SaveSlots{}; }
