// The test game folder: a stand-in Data.bin and every asset of the catalogue
// as a tiny valid file; the resets and the child runs the app tests share.
#include "app/game_folder.h"

#include "test_game_state.h"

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
#include "content_common.h"
#include "core/archive_key.h"
#include "menu/menu.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/world.h"
#include "view/view.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v little-endian, low byte first: 60 becomes 0x3C, 0x00. The caller must size b so that at
// + 1 is in range.
void put16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Parent folders are created first and any existing file is truncated, so a file can be written
// anywhere under a fresh folder.
void writeFile(const fs::path& path, const Bytes& b) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// An uncompressed 32-bit DDS of one colour.
Bytes dds(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Bytes rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, a});
  return encodeDds(w, h, rgba, DdsFormat::Argb8888);
}

// A short WAV of silence; the kit tells WAV from MP3 by the bytes.
Bytes wav() { return encodeWav(std::vector<float>(441, 0.0f), 1, 22050); }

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
  // A 96-byte header, then one byte per cell: 3 * 2 * 3 = 18, giving 114 bytes in all.
  Bytes d(96 + sx * sy * sz, 0);
  std::memcpy(d.data(), "MAP0", 4);
  put16(d, 6, sx);
  put16(d, 8, sz);
  put16(d, 10, sy);
  put16(d, 12, 60);
  put16(d, 14, 0);
  const char16_t title[] = u"テスト";
  for (int i = 0; title[i]; ++i) put16(d, 32 + 2 * i, title[i]);
  // The first sx * sz cell bytes make the bottom layer.
  for (int i = 0; i < sx * sz; ++i) d[96 + i] = 2;
  d[96 + sx * sz + 4] = 1;   // x 2, z 2, y 2
  d[96 + sx * sz + 0] = 4;   // x 1, z 1, y 2
  return d;
}

// Catalogue paths use backslashes. On POSIX these must become slashes to form subfolders, so
// "Data\\Stage\\stage1.map" becomes "Data/Stage/stage1.map".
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
  writeFile(path, d);
}

std::string makeGameFolder(const GameFolderOptions& options) {
  char tmpl[] = "/tmp/pomporo-game-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  const fs::path dir = tmpl;
  auto write = [&](const char* cataloguePath, const Bytes& b) {
    // A catalogue path named in options.omit is not written, so that asset is absent from the
    // folder.
    if (options.omit.count(cataloguePath)) return;
    writeFile(dir / nativePath(cataloguePath), b);
  };
  if (options.dataBin) writeFile(dir / "Data.bin", Bytes{'n', 'o', 't', ' ', 'a', 'r', 'c'});
  for (const AssetEntry& e : modelAssets) write(e.path, objModel());
  for (const AssetEntry& e : textureAssets) {
    // The title texture alone gets its own colour at 8 x 8; every other texture is a 4 x 4 block
    // of one colour.
    if (e.handle == &assets.texTitle) write(e.path, dds(8, 8, TITLE_R, TITLE_G, TITLE_B, 255));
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
  resetGameState(testGame());
  resetAssets();
  kitTestResetIo();
}

// The child sends stderr to a temporary file and runs body. If body returns, the child exits with
// 111; _exit skips static destructors, hence the flush. The parent returns the raw waitpid status
// and, when err is given, the captured stderr.
int runInChild(const std::function<void()>& body, std::string* err) {
  char tmpl[] = "/tmp/pomporo-stderr-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) std::abort();
  // Flushing before the fork keeps output that is still buffered from being written twice, once by
  // the parent and once by the child.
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

// The run mode is set before kitInit, and the folder and archive settings are set before the loads
// that read from them. It returns false only when kitInit fails.
bool startGameKit(const std::string& dir, KitRunMode mode) {
  kitTestSetRunMode(mode);
  if (kitInit() != 0) return false;
  kitTestUseVirtualClock(true);
  kitTestSetProgramFolder(dir.c_str());
  setArchiveExtension("bin");
  setArchiveKey(GAME_ARCHIVE_KEY);
  createGameFonts();
  loadModels();
  loadTextures();
  loadMusicAndSounds();
  applyModelScalesAndVolumes();
  seedTitleLetters(S);
  S.flow.stage = FLOW_SCENES;
  S.flow.next = 0;
  return true;
}
