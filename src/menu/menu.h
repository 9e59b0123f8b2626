// The front end: title, save-slot screen, name entry, the play menus, stage
// select, and the staff roll.
#pragma once

#include <cstdint>

struct TitleLetter { float x, y, vx, vy, gravity; };
extern TitleLetter titleLetter[10];
extern int32_t menuCursor;
extern int32_t noticeTimer;
extern int32_t slotUnnamed[3];
extern int32_t nameInputHandle;
extern float creditScroll;
extern int32_t creditVolume;

// Places the ten title letters above the screen (done once per run).
void seedTitleLetters();

// Phase 0 reads input and may change the scene; phase 1 draws the screen.
void runFrontEnd(int32_t phase);
// One frame of the staff roll; sets SCENE_CREDITS_DONE at its end.
void runCredits();

void resetMenuState();
