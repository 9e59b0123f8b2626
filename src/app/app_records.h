// Clear times, records files, replays and the ghost, as the frame step meets
// them: a run starts with every stage load by a scene, each frame of play
// goes through playFrame (which records its actions, or takes them from a
// best run being watched), and a clear is timed and measured against the
// slot's records. Nothing here changes what the rules do with the actions.
#pragma once

#include <cstdint>

#include "stage/game_state.h"
#include "stage/input.h"

// The actions of a frame as replay bits (bit a: action a held), and back.
uint32_t actionMask(const Input& in);
void inputFromMask(uint32_t mask, Input& in);

// A stage was loaded by a scene's transition: a new run begins (recorded,
// or watched when a watch was asked for).
void beginRun(GameState& g);
// The work of a transition is about to run: a watched run ends here, giving
// back the slots as they were before it.
void endRunForTransition(GameState& g);
// One frame of play (stepPlay), recorded or watched.
void playFrame(GameState& g, const Input& in);

// Asks to watch `replay` (the bytes of a best run) next; `how` says where
// it was asked from. Returns 0 when the watch starts (the scene is set), or
// the text to show when it cannot play.
constexpr int32_t WATCH_FROM_SELECT = 0;      // stage select: back to it
constexpr int32_t WATCH_FROM_CLEAR = 1;       // a clear screen: on as its key would go
const char* askToWatch(GameState& g, const uint8_t* replay, size_t n, uint64_t stageHash, int32_t how);

// The stage select's part: the best time of the chosen stage, and W to
// watch its best run. Runs after the stage select's own input.
void stageSelectRecords(GameState& g, const Input& in);
// A clear screen's W: watch the best run of the stage just cleared.
void clearScreenRecords(GameState& g, const Input& in);

// The title's part: left alone for DEMO_IDLE_FRAMES, it starts a demo of
// one of the story routes kept in the data archive ("Data\Demo\stageNN.keys").
constexpr int32_t DEMO_IDLE_FRAMES = 30 * 60;
void titleRecords(GameState& g, const Input& in);
// Builds the replay of a route's key file (lines "FRAME KEY ..." or
// "FRAME -"), its last line (the key that leaves the clear screen) left
// out. False on a line it cannot read.
bool replayOfRoute(const char* text, size_t n, Replay& r);

// Replays a run headless on a stage already started as the runner starts
// one (the world loaded, tick 0): the frame's actions from the replay,
// with its latches and tick. Used by pomporo-sim --replay.
void startReplayHeadless(GameState& g, const Replay& r);
void stepReplayHeadless(GameState& g, const Replay& r, int32_t frame, int32_t& cursor);
