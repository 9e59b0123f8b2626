// pomporo-icons: writes the game's icon, the one its window shows, as PNG
// files for the desktop's icon theme.
//
//   pomporo-icons OUTDIR NAME SIZE...
//
// writes OUTDIR/SIZExSIZE/apps/NAME.png for each SIZE (16 to 512).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "content_common.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pomporo-icons OUTDIR NAME SIZE...\n");
    return 2;
  }
  for (int a = 3; a < argc; ++a) {
    const int size = std::atoi(argv[a]);
    if (size < 16 || size > 512) {
      std::fprintf(stderr, "pomporo-icons: size %s is not 16 to 512\n", argv[a]);
      return 2;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    makeGameIcon(rgba.data(), size);
    const std::string s = std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / (s + "x" + s) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string out = (dir / (std::string(argv[2]) + ".png")).string();
    if (ec || !writePng(out, size, size, rgba)) {
      std::fprintf(stderr, "pomporo-icons: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
