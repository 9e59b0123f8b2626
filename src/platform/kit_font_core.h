// Fonts and strings as both backends share them (kit_font_core.cpp): the
// font handles, the widths remembered per font and text, and the atlas that
// keeps every string drawn. The faces themselves (opening, measuring and
// rasterising text) are the backend's: kit_font.cpp with fontconfig and
// SDL_ttf, web/kit_font_web.cpp with the page's canvas text.
#pragma once

#include <cstdint>
#include <vector>

// A string rasterised for the atlas: w x h pixels of two bytes each,
// interior coverage then outline coverage, and where its top-left corner
// lies from the draw position.
struct KitTextImage {
  int w = 0, h = 0;
  int offsetX = 0, offsetY = 0;
  std::vector<uint8_t> coverage;
};

// ---------------------------------------------------------------- hooks of the backend

// Readies the backend's text drawing (kitFontInit); false fails kitInit.
bool kitFaceStart();
// Closes every face and forgets what the backend looked up (kitFontEnd).
void kitFaceEndAll();
// Opens the face named `face` at `size` pixels, bold or not, with an
// outline `edge` pixels wide (0 for none). Gives the face's number or -1.
int kitFaceOpen(const char* face, int size, bool bold, int edge);
// The width of `text` in face `face`, in pixels.
int kitFaceWidth(int face, const char* text);
// Rasterises `text` in face `face`; false when it cannot.
bool kitFaceRaster(int face, const char* text, KitTextImage* image);
// Called for every string drawn.
void kitFaceDrawn(const char* text);
