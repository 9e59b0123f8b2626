// The application shell: start-up and shutdown, the frame loop with its scene
// dispatch and pacing, and the fade transitions.
#pragma once

#include <cstdint>

constexpr int32_t FADE_OUT = 0;
constexpr int32_t FADE_IN = 1;

extern int32_t frameCount;
extern int32_t frameBaseTime;
extern float fpsValue;
extern int32_t fpsVisible;
extern int32_t loadTotal;
extern float loadProgress;

// The whole program: start-up, the frame loop, shutdown. Returns the exit code
// (0 after Esc or a closed window, -1 after a start-up failure); the fatal
// paths and a fade that ends with Esc held exit the process themselves.
int runGame();

// The program's entry with its command line (see app_args.cpp): --version,
// --help, --data-dir, --save-dir and a stage file, then runGame. With no
// arguments it is runGame with the game's folders resolved.
int gameMain(int argc, char** argv);

// A custom stage file to play straight after start-up, in place of the title
// (UTF-8, absolute; nullptr or "" for none). The run is a guest's until the
// title is reached: clearing saves nothing, and the slots in memory are then
// given back as start-up read them.
void setStartStageFile(const char* path);
bool hasStartStageFile();
bool stageFileRunActive();
// Start-up's last step when a stage file was given: loads it, fades into play.
void startStageFileRun();
// Once per loop iteration: ends the guest run when the title is reached.
void endStageFileRunAtTitle();
void resetStageFileRun();

// The game's icon (the window's, and the desktop's at every size): `size` x
// `size` RGBA pixels, drawn in code.
void makeGameIcon(uint8_t* rgba, int size);

// One whole 32-frame transition.
void fade(int32_t direction);
// The kit as start-up sets it once it runs: the archive's extension and key,
// the 3D switches and clip range, the three fonts and bilinear filtering.
// Tools that draw as the game draws call it too.
void setUpKitForGame();

// The body of an in-play frame (sky, player, camera, collision, rules,
// objects, meshes, HUD, readout): shared by the in-play frame and the fade.
void playFrameBody();
// Frame sampling and the pacing wait.
void sampleFrame();
void pacingWait();

// Creates fontLarge, fontMedium and fontSmall as start-up does (48, 36 and
// 24 px, outlined); needs a started kit.
void createGameFonts();

void resetAppState();
