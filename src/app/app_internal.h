// Pieces of the application shared between its own source files: the order
// of scenes and the transition table, and the window icon.
#pragma once

#include <cstdint>

#include "stage/game_state.h"
#include "stage/input.h"

constexpr int APP_ICON_SIZE = 32;
// Fills APP_ICON_SIZE x APP_ICON_SIZE RGBA pixels with the window icon.
void makeWindowIcon(uint8_t* rgba);

// Shows the message of a fatal result (leaving full screen first after a
// failed asset load, so the box is seen); false when the result is none.
bool reportFailure(int32_t result);

// ---------------------------------------------------------------- the order of scenes

// What a place in the order does with the scenes it serves.
constexpr int32_t ORDER_FRONT_END = 0;    // one front-end frame
constexpr int32_t ORDER_NAME_ENTRY = 1;   // the name entry
constexpr int32_t ORDER_PLAY = 2;         // one frame of play
constexpr int32_t ORDER_CREDITS = 3;      // one frame of the staff roll
constexpr int32_t ORDER_TRANSITION = 4;   // a transition (its row of the table)
constexpr int32_t ORDER_EDITOR = 5;       // one frame of the stage editor

// Each pass of the frame loop tests the scene against these places in this
// order, each against the scene as the places before it left it: a scene
// set by an earlier place runs in the same pass, one set by a later place
// waits for the next pass (which first counts a tick and toggles the readout).
struct ScenePlace {
  int32_t kind;
  int32_t scenes[8];
  int32_t sceneCount;
  int32_t transition;       // for ORDER_TRANSITION: its row
};
extern const ScenePlace SCENE_ORDER[];
extern const int SCENE_ORDER_COUNT;

// What a fade shows of the scene under its veil.
constexpr int32_t VEIL_OVER_NOTHING = 0;
constexpr int32_t VEIL_OVER_FRONT_END = 1;   // the scene's front-end screen, no input read
constexpr int32_t VEIL_OVER_PLAY = 2;        // a whole frame of play, its rules included
constexpr int32_t VEIL_OVER_EDITOR = 3;      // the editor's picture, no input read
int32_t underVeil(int32_t scene);

// ---------------------------------------------------------------- transitions

constexpr int32_t MUSIC_NONE = 0;
constexpr int32_t MUSIC_TITLE = 1;
constexpr int32_t MUSIC_PLAY = 2;
constexpr int32_t MUSIC_CREDITS = 3;

constexpr int32_t LOAD_NOTHING = -1;

// One transition: a fade out over the scene left (unless fadeOut is false),
// the work between the fades, a fade in over the scene entered, the music.
struct Transition {
  int32_t scene;            // the scene that asks for it
  bool fadeOut;
  bool stopTitleMusic;
  bool stopPlayMusic;
  bool clearPlayStatus;     // the play flags and counters, before a load
  int32_t load;             // LOAD_STORY, LOAD_CUSTOM, LOAD_RETRY, LOAD_SELECTED or LOAD_NOTHING
  int32_t cancelMusic;      // music at once when the custom stage's dialog is cancelled
  bool scatterClouds;
  int32_t enter;            // the scene entered
  bool enterIfStill;        // only if the scene is still `scene` (a key under the veil may have changed it)
  bool enterAfterFade;      // after the fade-in rather than before it
  bool startCredits;
  struct Music {
    int32_t music;
    int32_t ifScene;        // 0: whatever the scene
  } after[3];               // music once the fade-in is over
};
extern const Transition TRANSITIONS[];
// The row that shows the title after the loading screen (a fade-in alone,
// then the first pass).
extern const int TRANSITION_START_UP;
// The row that plays a stage file named on the command line after the
// loading screen, in place of the title.
extern const int TRANSITION_STAGE_FILE;

// ---------------------------------------------------------------- the pause screen's overlays

// A frame of play: the options screen, the how-to-play page or the stage
// map over the pause screen when one is open (O, H, M on the pause screen),
// else the play step.
void stepPlayWithOverlays(GameState& g, const Input& in);
// A frame of play as the scenes run it: a watched run's, or the player's
// with the overlays, recorded for the records.
void playFrame(GameState& g, const Input& in);
// The overlay over the drawn frame of play, if one is open.
void drawPauseOverlay(const GameState& g);
