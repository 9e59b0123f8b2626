// The session: everything that lasts across scenes. The scene number and the
// frame counter, the key latches shared by the screens, the save slots, the
// front end's cursors and title letters, the staff roll's scroll, the
// start-up loading and the frame loop's place in its order of scenes. One
// object; the frame step reads and writes it, the view only reads it.
#pragma once

#include <cstdint>

#include "save/save.h"
#include "stage/requests.h"
#include "stage/settings.h"

constexpr int32_t SCENE_TITLE = 1;
constexpr int32_t SCENE_SLOT_SELECT = 2;
constexpr int32_t SCENE_NAME_ENTRY = 3;
constexpr int32_t SCENE_MAIN_MENU = 10;
constexpr int32_t SCENE_STORY_MENU = 11;
constexpr int32_t SCENE_RESTART_CONFIRM = 12;
constexpr int32_t SCENE_SELECT_LOCKED = 13;
constexpr int32_t SCENE_TO_STAGE_SELECT = 15;
constexpr int32_t SCENE_OPTIONS = 16;        // from the main menu
constexpr int32_t SCENE_HOW_TO_PLAY = 17;    // from the main menu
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
constexpr int32_t SCENE_BACK_TO_CLEAR = 106;   // a best run watched from a clear screen ends: back to it
constexpr int32_t SCENE_CREDITS = 110;
constexpr int32_t SCENE_CREDITS_DONE = 111;
// The title left alone: a story route plays as a demo (the stage chosen in
// selectedStage, its actions from the route), and any key ends it.
constexpr int32_t SCENE_DEMO = 120;
// The stage editor (from the main menu, or `--edit`), a play-test from it
// and the way back.
constexpr int32_t SCENE_OPEN_EDITOR = 40;
constexpr int32_t SCENE_EDITOR = 41;
constexpr int32_t SCENE_EDITOR_PLAY = 42;
constexpr int32_t SCENE_PLAY_TO_EDITOR = 43;

constexpr int START_STAGE_FILE_BYTES = 4096;

// The caption of every message box.
inline constexpr const char* GAME_CAPTION = "ポムポロ ver.1.01";

// One letter of the title lettering, falling and bouncing into place.
struct TitleLetter { float x, y, vx, vy, gravity; };
constexpr int TITLE_LETTERS = 10;

constexpr int32_t FLOW_LOADING = 0;      // the start-up's loading screen (program start)
constexpr int32_t FLOW_STARTING = 1;     // the loads are done: the title comes next
constexpr int32_t FLOW_SCENES = 2;       // between frames, in the order of scenes
constexpr int32_t FLOW_TRANSITION = 3;   // in a transition (fades, a load, music)
constexpr int32_t FLOW_NAME_ENTRY = 4;   // in the name entry

// Where the frame loop stands in its order of scenes: which step of the
// order it tests next in the current pass, and the transition, name entry
// or start-up it is in the middle of. (See app/app_flow.cpp.)
struct FrameFlow {
  int32_t stage;               // FLOW_LOADING, FLOW_STARTING, FLOW_SCENES, FLOW_TRANSITION, FLOW_NAME_ENTRY
  int32_t next;                // the place in the scene order tested next; 0 starts a new pass
  int32_t transition;          // the row of the transition table that runs
  int32_t phase;               // where the transition stands
  int32_t veil;                // the opacity of the running fade
  int32_t nameEntryFrom;       // 1 while the name entry runs inside a front-end frame
};

// The save slots (saveSlot, slotName, slotProgress, slotCakes) are the
// session's own fields, so that the save file functions can take them.
struct Session : SaveSlots {
  int32_t scene;
  int32_t tickCount;           // one per pass through the scene order; read by the rules

  // Key latches: each holds its keys' state of the previous frame, and each
  // is shared by several keys in different scenes, so that a key held across
  // a change of screen does not act again.
  int32_t jumpLatch;           // Z in play; Up and Left in the menus
  int32_t cameraLatch;         // X in play; Down and Right in the menus
  int32_t pauseLatch;          // Tab in play; Enter in the front end; R, N, S on results
  int32_t quitLatch;           // T on pause and results; Tab on stage select
  int32_t slotUpLatch;
  int32_t slotDownLatch;
  int32_t fpsKeyLatch;
  int32_t retryLatch;          // R in play: retry on the pause and clear screens

  int32_t fullScreen;          // 1 while the player chose full screen
  int8_t selectedStage;        // 0..24, the stage chosen in stage select
  int32_t fpsVisible;          // 1 while the frame-rate readout is drawn

  // The front end.
  TitleLetter titleLetter[TITLE_LETTERS];
  int32_t menuCursor;
  int32_t noticeWait;          // 1 until the keys held as the locked stage-select notice opened are let go
  int32_t slotUnnamed[3];      // 1 once a slot was read with an empty name
  int32_t nameInputHandle;     // the kit text input of the name entry, -1 when none
  float creditScroll;          // screen y of the staff roll's first line
  int32_t creditVolume;        // the staff roll music's closing fade

  // Start-up loading.
  int32_t loadTotal;
  float loadProgress;

  FrameFlow flow;

  // 1: clearing a stage writes the slot's save file. Tools that must not
  // touch save files (the headless play runner) set it to 0.
  int32_t saveOnClear;

  // A custom stage file named on the command line, played straight after
  // start-up in place of the title (UTF-8, absolute). A path too long for
  // the field is kept as "" and fails to load.
  int32_t hasStartStageFile;
  char startStageFile[START_STAGE_FILE_BYTES];
  // 1 while that run lasts. No slot was chosen, so it is a guest's: clearing
  // saves nothing, and once the title is reached the slots in memory are
  // given back as start-up read them (keptSlots).
  int32_t guestRun;
  SaveSlots keptSlots;
  // 1: start-up opens the stage editor (on the start stage file, if any)
  // in place of the title, as a guest.
  int32_t startInEditor;
  // 1 where the program must not end itself (a web page): Esc then does
  // nothing where it would quit, and the page runs until its tab is closed.
  int32_t escKeepsRunning;

  // The player's settings (stage/settings.h), read from the settings file at
  // start-up and changed on the options screen.
  Settings settings;
  OptionsState options;

  // What this frame asks of the world outside: sounds, music, file writes.
  Requests requests;
};

// Names the stage file to play straight after start-up ("" or nullptr: none).
void setStartStageFile(Session& s, const char* path);

// Puts the session back to its program-start values.
void resetSession(Session& s);
