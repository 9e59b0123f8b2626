// The picture language of the texture sources (see picture.cpp).
#pragma once

#include <map>
#include <string>

#include "canvas.h"

struct Picture {
  Canvas canvas;
  DdsFormat format;
};

// `vars` replaces "$NAME" inside text values (the count-block number).
Picture renderPicture(const std::string& path, Font* font, const std::map<std::string, std::string>& vars = {});
