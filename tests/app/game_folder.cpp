#include "app/game_folder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app.h"
#include "assets/catalogue.h"
#include "menu/menu.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/world.h"
#include "view/view.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void writeBytes(const fs::path& path, const Bytes& b) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// An uncompressed 32-bit DDS of one colour.
Bytes dds(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Bytes d(128 + size_t(4 * w * h), 0);
  std::memcpy(d.data(), "DDS ", 4);
  put32(d, 4, 124);
  put32(d, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);
  put32(d, 12, uint32_t(h));
  put32(d, 16, uint32_t(w));
  put32(d, 20, uint32_t(4 * w));
  put32(d, 76, 32);
  put32(d, 80, 0x41);   // RGB with alpha
  put32(d, 88, 32);
  put32(d, 92, 0x00ff0000);
  put32(d, 96, 0x0000ff00);
  put32(d, 100, 0x000000ff);
  put32(d, 104, 0xff000000);
  put32(d, 108, 0x1000);
  for (int i = 0; i < w * h; ++i) {
    d[128 + 4 * i + 0] = b;
    d[128 + 4 * i + 1] = g;
    d[128 + 4 * i + 2] = r;
    d[128 + 4 * i + 3] = a;
  }
  return d;
}

// A short WAV of silence; the kit tells WAV from MP3 by the bytes.
Bytes wav() {
  const int samples = 441;
  Bytes d(44 + 2 * samples, 0);
  std::memcpy(d.data(), "RIFF", 4);
  put32(d, 4, uint32_t(d.size() - 8));
  std::memcpy(d.data() + 8, "WAVEfmt ", 8);
  put32(d, 16, 16);
  put16(d, 20, 1);
  put16(d, 22, 1);
  put32(d, 24, 22050);
  put32(d, 28, 44100);
  put16(d, 32, 2);
  put16(d, 34, 16);
  std::memcpy(d.data() + 36, "data", 4);
  put32(d, 40, 2 * samples);
  return d;
}

Bytes objModel() {
  const char* text =
      "o frame0\n"
      "v -50 0 -50 1 1 1\nv 50 0 -50 1 1 1\nv 0 100 0 1 1 1\n"
      "vn 0 0 1\n"
      "f 1//1 2//1 3//1\n";
  return Bytes(text, text + std::strlen(text));
}

// A 3 x 2 x 3 built-in map: a floor of blocks, the start in the middle of the
// second layer and a cake in a corner.
Bytes stageMap() {
  const int sx = 3, sy = 2, sz = 3;
  Bytes d(96 + sx * sy * sz, 0);
  std::memcpy(d.data(), "MAP0", 4);
  put16(d, 6, sx);
  put16(d, 8, sz);
  put16(d, 10, sy);
  put16(d, 12, 60);
  put16(d, 14, 0);
  const char16_t title[] = u"テスト";
  for (int i = 0; title[i]; ++i) put16(d, 32 + 2 * i, title[i]);
  for (int i = 0; i < sx * sz; ++i) d[96 + i] = 2;
  d[96 + sx * sz + 4] = 1;   // x 2, z 2, y 2
  d[96 + sx * sz + 0] = 4;   // x 1, z 1, y 2
  return d;
}

std::string nativePath(const char* catalogue) {
  std::string p(catalogue);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

void writeCustomStage(const std::string& path) {
  Bytes d(56 + 32768, 0);
  std::memcpy(d.data(), "PMP0USERMAP0", 12);
  put16(d, 12, 90);
  const char16_t title[] = u"自作";
  for (int i = 0; title[i]; ++i) put16(d, 16 + 2 * i, title[i]);
  for (int i = 0; i < 32 * 32; ++i) d[56 + i] = 2;
  d[56 + 32 * 32 + 16 * 32 + 16] = 1;
  writeBytes(path, d);
}

std::string makeGameFolder(const GameFolderOptions& options) {
  char tmpl[] = "/tmp/pomporo-game-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  const fs::path dir = tmpl;
  auto write = [&](const char* cataloguePath, const Bytes& b) {
    if (options.omit.count(cataloguePath)) return;
    writeBytes(dir / nativePath(cataloguePath), b);
  };
  if (options.dataBin) writeBytes(dir / "Data.bin", Bytes{'n', 'o', 't', ' ', 'a', 'r', 'c'});
  for (const AssetEntry& e : modelAssets) write(e.path, objModel());
  for (const AssetEntry& e : textureAssets) {
    if (e.handle == &texTitle) write(e.path, dds(8, 8, TITLE_R, TITLE_G, TITLE_B, 255));
    else write(e.path, dds(4, 4, 250, 200, 40, 255));
  }
  for (const AssetEntry& e : musicAssets) write(e.path, wav());
  for (const AssetEntry& e : effectAssets) write(e.path, wav());
  for (int n = 1; n <= STORY_STAGES; ++n) {
    std::string p = "Data\\Stage\\stage" + std::to_string(n) + ".map";
    write(p.c_str(), stageMap());
  }
  return dir.string();
}

void removeFolder(const std::string& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void resetAllGameState() {
  resetAppState();
  resetMenuState();
  resetSaveState();
  resetSessionState();
  resetWorldState();
  resetViewState();
  resetCatalogue();
  kitTestResetIo();
}

int runInChild(const std::function<void()>& body, std::string* err) {
  char tmpl[] = "/tmp/pomporo-stderr-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) std::abort();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 2);
    body();
    std::fflush(nullptr);
    _exit(111);
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (err) {
    std::ifstream in(tmpl);
    err->assign(std::istreambuf_iterator<char>(in), {});
  }
  std::remove(tmpl);
  return status;
}
