// State shared across scenes by every layer above the stage: the scene
// number, the frame counter, the shared key latches, the full-screen flag and
// the stage chosen in stage select. The frame loop (app/) owns the flow; the
// menus, the HUD and the rules read and write these in place.
#pragma once

#include <cstdint>

constexpr int32_t SCENE_TITLE = 1;
constexpr int32_t SCENE_SLOT_SELECT = 2;
constexpr int32_t SCENE_NAME_ENTRY = 3;
constexpr int32_t SCENE_MAIN_MENU = 10;
constexpr int32_t SCENE_STORY_MENU = 11;
constexpr int32_t SCENE_RESTART_CONFIRM = 12;
constexpr int32_t SCENE_SELECT_LOCKED = 13;
constexpr int32_t SCENE_TO_STAGE_SELECT = 15;
constexpr int32_t SCENE_START_STORY = 20;
constexpr int32_t SCENE_OPEN_CUSTOM = 21;
constexpr int32_t SCENE_OPEN_NEXT_CUSTOM = 22;
constexpr int32_t SCENE_RETRY_CUSTOM = 23;
constexpr int32_t SCENE_STAGE_SELECT = 30;
constexpr int32_t SCENE_START_SELECTED = 31;
constexpr int32_t SCENE_SELECT_TO_TITLE = 32;
constexpr int32_t SCENE_PLAY = 100;
constexpr int32_t SCENE_PLAY_TO_TITLE = 101;
constexpr int32_t SCENE_RELOAD_STORY = 102;
constexpr int32_t SCENE_START_CREDITS = 103;
constexpr int32_t SCENE_RETRY_SELECTED = 104;
constexpr int32_t SCENE_BACK_TO_SELECT = 105;
constexpr int32_t SCENE_CREDITS = 110;
constexpr int32_t SCENE_CREDITS_DONE = 111;

extern int32_t scene;
extern int32_t tickCount;      // one per loop iteration; read by the rules

// Key latches: each holds its keys' state of the previous frame, and each is
// shared by several keys in different scenes, so that a key held across a
// change of screen does not act again.
extern int32_t jumpLatch;      // Z in play; Up and Left in the menus
extern int32_t cameraLatch;    // X in play; Down and Right in the menus
extern int32_t pauseLatch;     // Tab in play; Enter in the front end; R, N, S on results
extern int32_t quitLatch;      // T on pause and results; Tab on stage select
extern int32_t slotUpLatch;
extern int32_t slotDownLatch;
extern int32_t fpsKeyLatch;

extern int32_t fullScreen;     // 1 while the player chose full screen
extern int8_t selectedStage;   // 0..24, the stage chosen in stage select

// The caption of every message box.
inline constexpr const char* GAME_CAPTION = "ポムポロ ver.1.01";

void resetSessionState();

// With POMPORO_REPORT=1 in the environment, prints "scene N" (the current
// scene) on stderr; otherwise does nothing. The frame loops call it after
// every frame they show, so each line means that one more whole frame of
// scene N is on the screen. The end-to-end tests wait on these lines.
void reportScene();
