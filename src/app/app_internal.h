// Pieces of the application shell shared between its own source files.
#pragma once

#include <cstdint>

constexpr int APP_ICON_SIZE = 32;
// Fills APP_ICON_SIZE x APP_ICON_SIZE RGBA pixels with the window icon.
void makeWindowIcon(uint8_t* rgba);

// The "%.2fFPS" readout at the bottom right, in the kit's default font.
void drawFpsReadout();

// The loading screen of start-up: runs until no load is pending or the
// window closes; a failed load ends the process with its group's message.
void runLoadingScreen();

// One iteration's dispatch on `scene` (fixed order, with fall-through).
void runDispatchChain();
