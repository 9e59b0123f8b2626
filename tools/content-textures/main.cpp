// pomporo-content-textures: builds the game's DDS textures.
//
//   pomporo-content-textures picture SRC.pic OUT.dds FONT [PREVIEW.png] [NAME=VALUE...]
//       a texture drawn from a picture source (see picture.cpp)
//   pomporo-content-textures stage MAP OUT.dds [PREVIEW.png]
//       the stage-select picture of a stage, drawn from its map file
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "canvas.h"
#include "picture.h"
#include "stage_picture.h"

namespace {

void save(const Canvas& c, DdsFormat format, const std::string& out, const char* preview) {
  auto rgba = c.toRgba8();
  writeBytes(out, encodeDds(c.w, c.h, rgba, format));
  if (preview && !writePng(preview, c.w, c.h, rgba)) fatal(std::string("cannot write ") + preview);
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "picture" && argc >= 5) {
    Font* font = loadFont(argv[4]);
    const char* preview = nullptr;
    std::map<std::string, std::string> vars;
    for (int i = 5; i < argc; ++i) {
      std::string a = argv[i];
      size_t eq = a.find('=');
      if (eq != std::string::npos) vars[a.substr(0, eq)] = a.substr(eq + 1);
      else preview = argv[i];
    }
    Picture pic = renderPicture(argv[2], font, vars);
    save(pic.canvas, pic.format, argv[3], preview);
    return 0;
  }
  if (cmd == "stage" && (argc == 4 || argc == 5)) return stagePicture(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  std::fprintf(stderr,
               "usage: pomporo-content-textures picture SRC.pic OUT.dds FONT [PREVIEW.png] [NAME=VALUE...]\n"
               "       pomporo-content-textures stage MAP OUT.dds [PREVIEW.png]\n");
  return 2;
}
