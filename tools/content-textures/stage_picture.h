// The stage-select picture of a stage map (see stage_picture.cpp).
#pragma once

#include <string>

#include "canvas.h"

// Writes the picture of the map at mapPath as a DDS, and as a PNG when
// preview is given. Returns the process's exit status.
int stagePicture(const std::string& mapPath, const std::string& out, const char* preview);
