// The whole state of the game as one object: the world of the stage in play,
// the session around it, the picture the last frame step left for the draw,
// and the stage editor's state. The program holds one; tools and tests hold as many as they like.
// The loaded assets are apart (assets/catalogue.h): they are filled once and
// only read.
#pragma once

#include "stage/editor_state.h"
#include "stage/run_state.h"
#include "stage/session.h"
#include "stage/world.h"

// What a frame of play shows that the step changes after its moment in the
// frame: the draw takes these from here and everything else from the world.
struct PlayPicture {
  float skyX, skyY, skyZ;          // the player before this frame's move: the sky is centred there
  CameraPose cameraBefore;         // the camera of the frame before: the sky and the player model use it
  float modelX, modelY, modelZ, modelYaw;   // the player model as placed
  int32_t modelWhole;              // 1: all of the model (the intro camera is far enough)
  int16_t clockLeft;               // the clock as shown, before this frame counts it
  uint8_t clockSubFrames;
  int32_t pauseShown;              // the pause screen
  int32_t nameSlideX;              // the stage name sliding in, at this x (nameSliding 1)
  int32_t nameSliding;
  int32_t nameFadeX;               // and fading out at this x with this opacity (0: not drawn)
  int32_t nameFadeAlpha;
  int32_t failure;                 // RESULT_NONE, RESULT_GAMEOVER or RESULT_TIMEOUT
  int32_t cleared;                 // RESULT_NONE, RESULT_NEXT_STAGE, RESULT_ALL_CLEAR or RESULT_ANOTHER
  int32_t backToEditor;            // 1: a play-test, whose ways to the title lead back to the editor
};

// The notice of a slot whose last save did not reach the disk.
constexpr int32_t SAVE_NOTICE_NONE = 0;
constexpr int32_t SAVE_NOTICE_CORNER = 1;   // small, in a corner, while playing on
constexpr int32_t SAVE_NOTICE_CLEAR = 2;    // large, on a clear screen

constexpr int32_t RESULT_NONE = 0;
constexpr int32_t RESULT_GAMEOVER = 1;      // caught or fallen: retry or title
constexpr int32_t RESULT_TIMEOUT = 2;       // time up: retry or title
constexpr int32_t RESULT_NEXT_STAGE = 3;    // a story stage cleared: next stage or title
constexpr int32_t RESULT_ALL_CLEAR = 4;     // the last story stage: the staff roll
constexpr int32_t RESULT_ANOTHER = 5;       // a custom or selected stage: another one or title

constexpr int32_t PICTURE_NONE = 0;
constexpr int32_t PICTURE_LOADING = 1;
constexpr int32_t PICTURE_FRONT_END = 2;
constexpr int32_t PICTURE_NAME_ENTRY = 3;
constexpr int32_t PICTURE_PLAY = 4;
constexpr int32_t PICTURE_CREDITS = 5;
constexpr int32_t PICTURE_BLACK = 6;
constexpr int32_t PICTURE_EDITOR = 7;

// What the last step asks the draw to show.
struct Picture {
  int32_t kind;
  int32_t screen;                  // the front-end screen: the scene whose screen it is
  int32_t readout;                 // 1: the frame-rate readout
  int32_t veiled;                  // 1: a fade's black veil over everything, at opacity `veil`
  int32_t veil;
  float creditY;                   // the staff roll's first line
  PlayPicture play;
};

// The best run stepped alongside play for its ghost (game/replays.h): a
// copy of the stage as loaded and of the session, taking the best run's
// actions. What it asks to sound or write is never carried out.
struct GhostRun {
  int32_t active;                  // 1 while the best run has frames left to step
  int32_t frame;                   // the best run's next frame
  int32_t cursor;
  Replay best;
  World world;
  Session session;
  PlayPicture picture;
};

// The clear screen a best run was watched from, given back when the watch
// ends: the stage as it stood and what the screen said of the time.
struct KeptClear {
  World world;
  PlayPicture picture;
  uint8_t kind, stage;
  uint64_t stageHash;
  int32_t keepsRecords, clearShown, clearFrames, recordNotSaved, pageOpened;
  uint32_t clearBest;
};

struct GameState {
  World world;
  Session session;
  Picture picture;
  RunState run;                    // clear times, replays and the ghost (read by no rule)
  GhostRun ghostRun;
  KeptClear keptClear;
  // The stage editor, started anew each time it is opened; it outlives a play-test.
  EditorState editor;
};

// Back to the program-start values.
void resetGameState(GameState& g);
