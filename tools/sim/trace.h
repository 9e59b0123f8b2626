// One line of the runner's JSON trace: the whole play state after a frame.
#pragma once

#include <cstdint>
#include <string>

#include "stage/game_state.h"

// Appends the trace object of frame `frame` (no newline) to out. Floats are
// written in the shortest form that reads back to the same 32-bit float.
void appendTraceLine(std::string& out, const GameState& g, int32_t frame);

// The closing line's outcome: "caught", "fell", "timeup", "cleared" or "running".
const char* simResult(const World& w);
