// Runs as the records see them: replays recorded and watched, the ghost of
// the best run stepped alongside play, the title's demo from the story
// routes, clear times measured against the slot's records, and a replay
// stepped headless. The frame of play itself (with the pause screen's
// pages) is the caller's: the program wraps it in runFrameBefore and
// runFrameAfter. Nothing here changes what the rules do with the actions,
// and nothing here sounds or writes a file: those are requests.
#pragma once

#include <cstdint>

#include "save/records.h"
#include "stage/game_state.h"
#include "stage/input.h"

// The actions of a frame as replay bits (bit a: action a held), and back.
uint32_t actionMask(const Input& in);
void inputFromMask(uint32_t mask, Input& in);

// ---------------------------------------------------------------- a run

// A stage was loaded by a scene's transition: a new run begins (recorded,
// or watched when a watch was asked for), and the ghost of the slot's best
// run of the stage starts alongside it.
void beginRun(GameState& g);
// The work of a transition is about to run: a watched run ends here, giving
// back the slots as they were before it.
void endRunForTransition(GameState& g);

// A frame of play of a recorded run: before the step, the ghost's key and
// the frame's actions into the replay; after it, the clock of the clear
// time, the result, and the ghost moved on to the clock.
void runFrameBefore(GameState& g, const Input& in);
void runFrameAfter(GameState& g, const Input& in);
// A frame of a watched run (a best run or the title's demo): the actions
// come from the replay, fast-forward steps several frames, and any other
// key ends it.
void watchFrame(GameState& g, const Input& in);

// Offers the run just cleared to the slot's records `rec`: true when it is
// the stage's new best (rec then holds it).
bool offerRunRecord(const RunState& r, Records& rec);

// Keeps the clear screen in play now (the stage and what it says of the
// time), for the watch started from it to come back to.
void keepClearScreen(GameState& g);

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

// ---------------------------------------------------------------- the ghost

// Starts stepping `best` from the stage as loaded now, in the run's own
// copy of the world and session.
void startGhost(GameState& g, const Replay& best);
// Steps the best run on until its track holds `frames` frames of play
// proper (or the run ends), at most `maxSteps` steps.
void advanceGhost(GameState& g, int32_t frames, int32_t maxSteps);

// ---------------------------------------------------------------- the demo

// The title's part: left alone for DEMO_IDLE_FRAMES, it starts a demo of
// one of the story routes kept in the data archive ("Data\Demo\stageNN.keys").
constexpr int32_t DEMO_IDLE_FRAMES = 30 * 60;
void titleRecords(GameState& g, const Input& in);
// Builds the replay of a route's key file (lines "FRAME KEY ..." or
// "FRAME -", read as the headless runner reads them), its last line (the
// key that leaves the clear screen) left out. False on a line it cannot read.
bool replayOfRoute(const char* text, size_t n, Replay& r);

// ---------------------------------------------------------------- headless

// Sets the latches a replay starts with, on a stage already started as the
// headless runner starts one (the world loaded, tick 0).
void startReplay(Session& s, const Replay& r);
// One frame of a replay through the play step, at the tick it ran with.
void stepReplayFrame(GameState& g, const Replay& r, int32_t frame, int32_t& cursor);
