// The start of a headless run, shared by pomporo-sim and pomporo-autopilot:
// both must start a stage the same way, so that a key file the autopilot
// writes replays the same run in pomporo-sim.
#pragma once

#include <cstdint>
#include <string>

#include "core/user_file.h"
#include "stage/game_state.h"

// Reads the stage file (STAGE_LAYOUT_MAP or STAGE_LAYOUT_CUSTOM) and builds
// it as a custom stage, with the play flags cleared as the scene loop clears
// them before a load; scatters the clouds and enters the play scene with
// tickCount at 0. Returns false when the loader refuses the file.
bool startSimStage(GameState& g, const char* path, int32_t layout);

// Holds exactly the keys of `keys` (bit n: simKeyCodes()[n]) for the next frame.
void holdSimKeys(uint32_t keys);

// The whole file, through the guarded reader (core/user_file.h): a pipe, a
// device, a folder or a file past `cap` is refused at once. False when it
// cannot be read, with `why` (when given) saying so, naming the file.
bool readTextFile(const std::string& path, std::string& text, std::string* why = nullptr,
                  size_t cap = USER_FILE_TEXT_CAP);
