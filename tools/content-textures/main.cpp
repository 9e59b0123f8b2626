// pomporo-content-textures: builds the game's DDS textures.
//
//   pomporo-content-textures picture SRC.pic OUT.dds FONT [PREVIEW.png] [NAME=VALUE...]
//       a texture drawn from a picture source (see picture.cpp)
//   pomporo-content-textures stage MAP OUT.dds [PREVIEW.png]
//       the stage-select picture of a stage, drawn from its map file
//   pomporo-content-textures map N OUT.map
//       a small stand-in stage map (used while no stage sources exist)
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

// ---------------------------------------------------------------- stand-in maps

int standInMap(int n, const std::string& out) {
  const int sx = 9, sz = 9, sy = 4;
  std::vector<uint8_t> b(96 + sx * sy * sz, 0);
  std::memcpy(b.data(), "MAP0", 4);
  auto p16 = [&](size_t o, int v) { b[o] = static_cast<uint8_t>(v & 0xff); b[o + 1] = static_cast<uint8_t>((v >> 8) & 0xff); };
  p16(6, sx);
  p16(8, sz);
  p16(10, sy);
  p16(12, 120);
  p16(14, 0);
  std::u16string title = u"仮ステージ" + std::u16string(1, static_cast<char16_t>(u'０' + n / 10)) +
                         std::u16string(1, static_cast<char16_t>(u'０' + n % 10));
  for (size_t i = 0; i < title.size() && i < 20; ++i) p16(32 + 2 * i, title[i]);
  auto cell = [&](int x, int y, int z) -> uint8_t& { return b[96 + (y - 1) * sx * sz + (z - 1) * sx + (x - 1)]; };
  for (int z = 1; z <= sz; ++z)
    for (int x = 1; x <= sx; ++x) cell(x, 1, z) = 2;
  cell(5, 2, 2) = 1;
  for (int k = 0; k < 1 + n % 5; ++k) cell(2 + 2 * k % 8, 2, 6 + k % 3) = 4;
  cell(8, 2, 2) = 9;
  writeBytes(out, b);
  return 0;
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
  if (cmd == "map" && argc == 4) return standInMap(std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr,
               "usage: pomporo-content-textures picture SRC.pic OUT.dds FONT [PREVIEW.png] [NAME=VALUE...]\n"
               "       pomporo-content-textures stage MAP OUT.dds [PREVIEW.png]\n"
               "       pomporo-content-textures map N OUT.map\n");
  return 2;
}
