// The front end: title, save-slot screen, name entry, the play menus, stage
// select and the staff roll. Each screen has its step, which reads the
// frame's actions and changes the session (the scene number above all), and
// its drawing, which only reads the session.
#pragma once

#include <cstdint>

#include "stage/input.h"
#include "stage/session.h"

// Places the ten title letters above the screen (done once per run).
void seedTitleLetters(Session& s);

// The front end's input, screen by screen in a fixed order: title, slot
// screen, name entry, main menu, story menu, the locked stage-select notice,
// restart question, stage select.
// Each screen's part runs only while the scene is its own when it is
// reached, so a screen entered on the way takes its input in the same frame.
// `from` is the first part to run.
constexpr int32_t FRONT_END_FROM_TITLE = 0;
constexpr int32_t FRONT_END_FROM_MAIN_MENU = 3;   // on from the name entry
// Results: all parts ran, or the slot screen handed over to the name entry
// (the parts after it wait for its end).
constexpr int32_t FRONT_END_DONE = 0;
constexpr int32_t FRONT_END_NAME_ENTRY = 1;
int32_t stepFrontEnd(Session& s, const Input& in, int32_t from);

// What a front-end frame does to the state besides its input: the title
// letters fall on every screen with the title picture behind it.
// Returns the screen to draw, the scene as it stood.
int32_t stepFrontEndScreen(Session& s);
// The screen of `screen` (a scene number): the title picture with its
// letters and footer, or the stage select, and the screen's own texts.
void drawFrontEnd(const Session& s, int32_t screen);

// One frame of the name entry of a new slot: 1 while the name is typed; 0
// once it is confirmed, its slot's file made and the scene the main menu.
int32_t stepNameEntry(Session& s);
void drawNameEntry(const Session& s);

// One frame of the staff roll. Returns the screen y at which the first line
// stands in this frame; at the end the scene becomes SCENE_CREDITS_DONE.
float stepCredits(Session& s, const Input& in);
void drawCredits(float firstLineY);

// ---------------------------------------------------------------- options and how to play
// Both are screens of the front end (SCENE_OPTIONS, SCENE_HOW_TO_PLAY, from
// the main menu) and overlays of the pause screen.

// Opens the options screen (keys held now act only once let go).
void openOptions(Session& s, const Input& in);
// One frame of the options screen's input; 1 once the player leaves it
// (the settings file written when something changed).
int32_t stepOptions(Session& s, const Input& in);
void drawOptions(const Session& s);
// One frame of the how-to-play page's input; 1 once the player leaves it.
int32_t stepHowToPlay(Session& s, const Input& in);
void drawHowToPlay(const Session& s);

// The pages' panels. Each is opaque: whatever lies under a page (the title
// picture, or a paused stage and its pause screen) never shows through, and
// a page looks the same wherever it is opened.
struct PageRect {
  int x1, y1, x2, y2;   // x2 and y2 just outside
};
constexpr PageRect OPTIONS_PANEL{40, 104, 760, 536};
constexpr PageRect HOW_TO_PLAY_PANEL{30, 104, 770, 536};

// Where the how-to-play page puts its columns, measured from its texts in
// the language now chosen: the controls' names, their keys and their
// gamepad buttons on the left, the things' pictures in a column to the
// right of those, and the things' names and lines to the right of the
// pictures. The pictures are drawn within PICTURE_HALF_WIDTH of their x,
// one thing a row from ROW_TOP down.
struct HowToPlayLayout {
  int keyX, padX, controlsRight;   // controlsRight: the right end of the widest control line
  int pictureX, textX, textRight;  // textRight: the right end of the widest thing's text
  static constexpr int PICTURE_HALF_WIDTH = 26;
  static constexpr int ROW_TOP = 116, ROW_STEP = 42, ROWS = 9;
};
HowToPlayLayout howToPlayLayout(const Session& s);
