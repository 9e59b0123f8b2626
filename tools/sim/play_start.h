// The start of a headless run, shared by pomporo-sim and pomporo-autopilot:
// both must start a stage the same way, so that a key file the autopilot
// writes replays the same run in pomporo-sim.
#pragma once

#include <cstdint>
#include <string>

#include "stage/game_state.h"

// Reads the stage file (STAGE_LAYOUT_MAP or STAGE_LAYOUT_CUSTOM) and builds
// it as a custom stage, with the play flags cleared as the scene loop clears
// them before a load; scatters the clouds and enters the play scene with
// tickCount at 0. Returns false when the loader refuses the file.
bool startSimStage(GameState& g, const char* path, int32_t layout);

// Holds exactly the keys of `keys` (bit n: simKeyCodes()[n]) for the next frame.
void holdSimKeys(uint32_t keys);

// The whole file; false when it cannot be opened or read.
bool readTextFile(const std::string& path, std::string& text);
