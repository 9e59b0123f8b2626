// The system layer as both backends share it (kit_window_core.cpp): start
// and end of the kit, the offscreen 800 x 600 game picture that every draw
// call renders into, the flip's bookkeeping, shaders and the draw counts.
// The backend's file (kit_window.cpp: an SDL window with OpenGL 3.3;
// web/kit_window_web.cpp: a page's canvas with WebGL 2) provides the hooks
// below.
#pragma once

#include <string>

#include "platform/kit_core.h"

// Windowed or full screen as the game last asked (isWindowed); kitEnd sets
// it back to windowed.
bool kitWindowedRequest();
void kitSetWindowedRequest(bool windowed);
// Where the largest 4:3 rectangle centred in a dw x dh area lies.
void kitLetterbox(int dw, int dh, int* x, int* y, int* w, int* h);
// The game picture's framebuffer (0 without video).
GLuint kitGamePictureFbo();
// Makes the game picture, cleared to black, in the context just made
// current; false (and said on stderr) when the driver cannot draw into it.
// kitFreeGamePicture deletes it while the context still exists.
bool kitMakeGamePicture();
void kitFreeGamePicture();

// ---------------------------------------------------------------- hooks of the backend

// What starts before everything else (the clock, the system's event layer);
// false fails kitInit.
bool kitSystemStart();
// Opens the window or canvas with its GL context and the game picture;
// false fails kitInit. Not called in the logic-only run mode.
bool kitVideoStart();
// Closes what kitVideoStart opened, whatever part of it did open.
void kitVideoStop();
// Called last in kitInit, when every module has started.
void kitSystemStarted();
// Called last in kitEnd, before the kit's settings return to their
// program-start values; `wasStarted` tells whether kitInit had run.
void kitSystemEnd(bool wasStarted);
// Shows the game picture (drawing is on, pending 2D quads are drawn).
void kitShowGamePicture();
// Called at the end of every flip.
void kitFlipDone();
// The shader text the backend's GL takes, from the OpenGL 3.3 core text
// the kit's shaders are written in.
std::string kitShaderText(const char* source);
// Hands the game's main loop over to whoever calls its turns (a browser,
// at every animation frame): true when it did, and runMainLoop returns at
// once; false to run the loop here.
bool kitHandOverMainLoop(const KitMainLoop& loop);
// Counting the samples that pass while draw counts are taken (where the GL
// can count them): starts the count, and ends it into `samples`.
void kitSampleCountBegin();
void kitSampleCountEnd(uint64_t* samples);
