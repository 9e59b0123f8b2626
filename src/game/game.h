// The gameplay simulation: the frame of play with its parts, the player's
// control and motion, the camera, its collision with the grid blocks, the
// rules step (cakes, patrolling enemies, the count switch, moving blocks,
// drifting enemies, key blocks, keys, clocks) and the play status. Each step
// works in place on the state it is given and draws nothing.
#pragma once

#include <cstdint>

#include "stage/game_state.h"
#include "stage/input.h"

// One frame of play, in its order: the player's step, the player model's
// placing and the camera, the collision, the rules (while play runs), the
// catchers' pull and the play status. It draws nothing; what the draw needs
// of the moments in between is left in the picture.
void stepPlay(GameState& g, const Input& in);
// The same on the parts of a state (the ghost's copy has no GameState of its own).
void stepPlayOn(World& w, Session& s, PlayPicture& pic, const Input& in);

// The parts, in that order.
void updatePlayer(World& w, Session& s, const Input& in);
void placePlayerModel(const World& w, PlayPicture& pic);
void updateCamera(World& w);
void collidePlayerWithBlocks(World& w);
void updateRules(World& w, Session& s);
// An enemy that has caught the player turns the player's heading toward
// itself, 2% of the remaining angle a frame, whatever the play status.
void pullTowardCatchers(World& w);
void updatePlayStatus(World& w, Session& s, const Input& in, PlayPicture& pic);

// True while the player and the rules run: play started, no result, no pause.
inline bool playRunning(const World& w) {
  return w.started == 1 && w.missState == MISS_NONE && w.stageCleared == CLEAR_NONE && w.timeUp == 0 && w.paused == 0;
}
