// Pieces of the front end shared between its source files.
#pragma once

#include <cstdint>

#include "menu/menu.h"
#include "stage/input.h"
#include "stage/session.h"

// Our credit line in the footer of the front-end screens.
extern const char* const FOOTER_CREDIT;

uint32_t white();
uint32_t highlight();   // (63, 191, 255), the cursor row of a menu
// A text centred on the screen: x = 400 - width / 2, the halving toward zero.
void drawCentred(int y, const char* text, int font, uint32_t color);

// A page's opaque panel: a dark fill inside a lighter frame.
void drawPagePanel(const PageRect& r);

// The title picture over the whole screen, with the ten letters or without.
void drawTitleBackground(const Session& s, bool letters);
// The credit line (centred at y) and, unless left out, the version in the
// top right.
void drawFooterAt(int creditY, bool version = true);

// An action on its edge: held now while `latch` is 0. The caller sets the
// latch afterwards.
inline bool actionEdge(const Input& in, Action a, int32_t latch) { return in[a] && latch == 0; }

// Input of the play menus, in the order the front end runs them; each
// returns at once unless the scene is its own.
void mainMenuInput(Session& s, const Input& in);
void storyMenuInput(Session& s, const Input& in);
void restartConfirmInput(Session& s, const Input& in);
// The locked stage-select notice closes on a key pressed after the keys
// that opened it are let go, back to the story menu.
void selectLockedInput(Session& s, const Input& in);
void stageSelectInput(Session& s, const Input& in);
// The last stage (0..24) the stage select offers: the slot's cleared ones,
// all 25 once the story is complete.
int lastSelectableStage(const Session& s);

// The options screen and the how-to-play page as front-end screens; each
// returns at once unless the scene is its own. Leaving goes back to the main
// menu's row of the screen.
constexpr int32_t MAIN_MENU_OPTIONS_ROW = 3;
constexpr int32_t MAIN_MENU_HOW_TO_PLAY_ROW = 4;
void optionsInput(Session& s, const Input& in);
void howToPlayInput(Session& s, const Input& in);


// Drawing of the play menus' screens (after the background).
void drawMainMenu(const Session& s);
void drawStoryMenu(const Session& s);
void drawRestartConfirm(const Session& s);
void drawSelectLocked();
void drawStageSelect(const Session& s);
