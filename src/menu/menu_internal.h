// Pieces of the front end shared between its source files.
#pragma once

#include <cstdint>

// Our credit line in the footer of the front-end screens.
extern const char* const FOOTER_CREDIT;

uint32_t white();
uint32_t highlight();   // (63, 191, 255), the cursor row of a menu
// A text centred on the screen: x = 400 - width / 2, the halving toward zero.
void drawCentred(int y, const char* text, int font, uint32_t color);

// texTitle over the whole screen, then the ten letters moved and drawn.
void drawTitleBackground(bool moveLetters);
// The credit line (centred at y) and the version in the top right.
void drawFooterAt(int creditY);

// Acts on the edge of a held key: true when `key` is held now and `latch` is
// 0. The caller sets the latch afterwards.
bool keyEdge(int key, int32_t latch);

// Input blocks of the name entry (modal) and of the play menus, in the order
// runFrontEnd runs them; each returns at once unless the scene is its own.
void nameEntryInput();
void mainMenuInput();
void storyMenuInput();
void restartConfirmInput();
void stageSelectInput();

// Drawing of the play menus' screens (after the background).
void drawMainMenu();
void drawStoryMenu();
void drawRestartConfirm();
void drawSelectLocked();
void drawStageSelect();
