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

// One whole 32-frame transition.
void fade(int32_t direction);
// The kit as start-up sets it once it runs: the archive's extension and key,
// the 3D switches and clip range, the three fonts and bilinear filtering.
// Tools that draw as the game draws call it too.
void setUpKitForGame();

// Steps 3 to 11 of the in-play frame (sky, player, camera, collision, rules,
// objects, meshes, HUD, readout): shared by the in-play frame and the fade.
void playFrameBody();
// Frame sampling and the pacing wait.
void sampleFrame();
void pacingWait();

// Creates fontLarge, fontMedium and fontSmall as start-up does (48, 36 and
// 24 px, outlined); needs a started kit.
void createGameFonts();

void resetAppState();
