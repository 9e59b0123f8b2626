// The application: start-up and shutdown, the main loop (gather the actions,
// step the game at 60 steps a second with a bounded catch-up, draw, pace),
// the frame step with its order of scenes and their transitions, the draw,
// and the one way the program ends on a fatal error.
#pragma once

#include <cstdint>
#include <memory>

#include "stage/game_state.h"
#include "stage/input.h"

// ---------------------------------------------------------------- the frame step

// What a step gives: a frame to draw, the end of the program (exit code 0),
// or a fatal error (its message, then exit code -1).
constexpr int32_t STEP_FRAME = 0;
constexpr int32_t STEP_QUIT = 1;
constexpr int32_t STEP_FAILED_MODELS = 2;
constexpr int32_t STEP_FAILED_TEXTURES = 3;
constexpr int32_t STEP_FAILED_SOUNDS = 4;
constexpr int32_t STEP_FAILED_STAGE = 6;

// Advances the game by exactly one frame of 60 a second: start-up loading,
// the front end, play with its overlays, the fades and loads between scenes,
// the name entry and the staff roll, each rule at its moment of the frame.
// It draws nothing: it leaves the frame's picture in g.picture, and what it
// asks to sound or write in g.session.requests (stage/requests.h).
int32_t stepFrame(GameState& g, const Input& in);
// Carries out the requests the last step left, in order, and empties the
// list: sounds and music through the kit, save and records files through
// the save layer. The main loop calls it after every step; a silent run
// never does.
void carryOutRequests(GameState& g);

// Loads the stage of a scene that starts or retries one, as the scene's
// transition does: LOAD_STORY (the slot's next story stage), LOAD_SELECTED
// (the stage chosen in stage select), LOAD_CUSTOM (a file chosen in the
// open-file dialog) or anything else (the last stage read, again).
// STAGE_LOADED, STAGE_CANCELLED (the dialog) or STEP_FAILED_STAGE.
constexpr int32_t STAGE_LOADED = 0;
constexpr int32_t STAGE_CANCELLED = 1;
int32_t loadStage(World& w, const Session& s, int32_t how);

// Draws the picture the last step left (with the frame-rate readout showing
// `fpsValue`); changes nothing of the state. The caller flips.
void drawFrame(const GameState& g, float fpsValue);

// ---------------------------------------------------------------- pacing

constexpr int MAX_CATCH_UP = 4;   // steps run before one draw at most

// The schedule of steps: step n is due n * 1000 / 60 ms after `start`. A turn
// of the main loop runs the steps that are due, at most MAX_CATCH_UP; when
// more are due than that, the schedule starts again from now, so a stalled
// machine slows the game down rather than making it jump.
struct FramePacer {
  bool started;
  int32_t start;              // clock reading of the schedule's step 0
  int32_t done;               // steps run since then
  // The readout: drawn frames per second, measured over 60 draws.
  int32_t draws;
  int32_t drawsSince;
  float fpsValue;             // 0 until the first 60 draws
};

// The steps due at `now` (0 .. MAX_CATCH_UP), counted as run.
int32_t pacerStepsDue(FramePacer& p, int32_t now);
// A frame was drawn at `now`.
void pacerNoteDraw(FramePacer& p, int32_t now);
// Milliseconds from `now` until the next step is due (0 when it is).
int32_t pacerWait(const FramePacer& p, int32_t now);

// ---------------------------------------------------------------- the program

struct App {
  std::unique_ptr<GameState> game;
  FramePacer pacer;
  int32_t steps;              // steps run in all
  int32_t result;             // STEP_FRAME while the program runs
  int32_t exitCode;
  // With POMPORO_REPORT=1 in the environment: "scene N" on standard error
  // after every frame drawn that shows scene N taking its keys (not the
  // loading screen, not a fade). The end-to-end tests wait on these lines.
  bool reportScenes = false;
};

// Start-up up to the loading screen: the full-screen question, the data
// archive, the kit with its settings and fonts, every asset load queued.
// `stageFile` (UTF-8, absolute; nullptr or "" for none) is a custom stage
// to play straight after start-up in place of the title, as a guest: no
// slot is used, clearing saves nothing, and the slots in memory are given
// back as start-up read them once the title is reached.
// Returns false when the program cannot start (its message shown; the exit
// code is app.exitCode).
// With `edit` the stage editor opens in place of the title (on `stageFile`
// when one is named), as a guest too.
bool startGame(App& app, const char* stageFile = nullptr, bool edit = false);

// One turn of the main loop, the function a browser calls once per
// animation frame: handles the window's messages, gathers the actions, runs
// the steps that are due and draws one frame if any ran. Never blocks.
// Returns false once the program ends.
bool runFrame(App& app);

// Shows a fatal error's message if the program ends on one, shuts the kit
// down, and gives the exit code.
int32_t endGame(App& app);

// The whole program: startGame, then runFrame with a sleep until the next
// step is due, then endGame. Returns the exit code.
int runGame(const char* stageFile = nullptr, bool edit = false);

// The program's entry with its command line (see app_args.cpp): --version,
// --help, --data-dir, --save-dir and a stage file, then runGame. With no
// arguments it is runGame with the game's folders resolved.
int gameMain(int argc, char** argv);

// The game's icon (the window's, and the desktop's at every size): `size` x
// `size` RGBA pixels, drawn in code.
void makeGameIcon(uint8_t* rgba, int size);

// ---------------------------------------------------------------- shared with tools

// setUpKitForGame and createGameFonts: assets/catalogue.h.
