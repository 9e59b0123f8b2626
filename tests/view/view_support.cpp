// Shared set-up of the presentation tests.
#include "view/view_support.h"

#include "test_game_state.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "assets/catalogue.h"
#include "core/archive_key.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"
#include "view/view.h"

namespace viewtest {

namespace {
// Writes v as two little-endian bytes at b[at] and b[at + 1], keeping only its low 16 bits. The
// buffer must already reach at + 2, because nothing here grows it.
void put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xff);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
}
// Writes four little-endian bytes, low byte first. As with put16, the caller sizes the buffer
// beforehand.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xff);
}
}  // namespace

// writeIconSheet picks the entry as x / 50, so entry i fills columns 50*i to 50*i + 49 of the
// sheet.
const Rgb ICON_COLOURS[7] = {
    {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40},
    {200, 40, 200}, {40, 200, 200}, {120, 120, 120},
};

// Builds an uncompressed 32-bit DDS in memory: the "DDS " magic, a 124-byte header (128 bytes in
// all), then 50 rows of 350 pixels at a pitch of w * 4. It writes the result as icon.dds in dir,
// replacing any earlier file there.
std::filesystem::path writeIconSheet(const std::filesystem::path& dir) {
  const int w = 350, h = 50;
  std::vector<uint8_t> b(128 + w * h * 4, 0);
  std::memcpy(b.data(), "DDS ", 4);
  put32(b, 4, 124);
  put32(b, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);   // caps, height, width, pitch, pixel format
  put32(b, 12, h);
  put32(b, 16, w);
  put32(b, 20, w * 4);
  put32(b, 76, 32);                               // pixel format block
  put32(b, 80, 0x41);                             // RGB with alpha
  put32(b, 88, 32);
  put32(b, 92, 0x00ff0000);
  put32(b, 96, 0x0000ff00);
  put32(b, 100, 0x000000ff);
  put32(b, 104, 0xff000000);
  put32(b, 108, 0x1000);                          // a texture
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // For x = 175 the colour is entry 3. The icon's clear corner is where x % 50 >= 40 and y >=
      // 40, which here means columns 190..199 and rows 40..49.
      const Rgb c = ICON_COLOURS[x / 50];
      const bool clear = (x % 50) >= 40 && y >= 40;
      // The red mask 0x00ff0000 puts red in the third byte of each little-endian pixel, hence the
      // blue, green, red, alpha order.
      uint8_t* p = &b[128 + (y * w + x) * 4];   // blue, green, red, alpha
      p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = clear ? 0 : 255;
    }
  }
  const std::filesystem::path path = dir / "icon.dds";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
  return path;
}

// Fills W's extents, title and raw cells, then rebuilds the world from them through buildWorld.
// The memcpy does not check the size, so the cells must fit W.cellData.
void buildStage(int sx, int sy, int sz, int limit, int facing, const std::u16string& title,
                const std::vector<uint8_t>& cells) {
  W.sizeX = static_cast<int16_t>(sx);
  W.sizeY = static_cast<int16_t>(sy);
  W.sizeZ = static_cast<int16_t>(sz);
  W.timeLimit = static_cast<int16_t>(limit);
  W.startFacing = static_cast<int16_t>(facing);
  // Zeroes the whole name first so that a shorter title leaves no tail of an earlier one. Titles
  // stop at 20 units.
  std::fill(std::begin(W.stageName), std::end(W.stageName), u'\0');
  for (size_t i = 0; i < title.size() && i < 20; ++i) W.stageName[i] = title[i];
  std::memcpy(W.cellData, cells.data(), cells.size());
  W.cellDataSize = static_cast<int32_t>(cells.size());
  buildWorld(W);
}

// Returns at the first problem it finds. Archive extension and key are set before any load call
// reads Data.bin. Loading is synchronous, so every handle can already be READY when the check
// below runs.
std::string loadGameAssets() {
  const std::filesystem::path bin = std::filesystem::path(POMPORO_BINARY_DIR) / "bin";
  if (!std::filesystem::exists(bin / "Data.bin")) return "no Data.bin in " + bin.string() + " (build the content first)";
  kitTestSetProgramFolder(bin.string().c_str());
  setWorkingDirectoryToProgramFolder();
  setArchiveExtension("bin");
  setArchiveKey(GAME_ARCHIVE_KEY);
  setUseZBuffer3D(1);
  setWriteZBuffer3D(1);
  setUseBackCulling(1);
  setCameraNearFar(10.0f, 100000.0f);
  assets.fontLarge = createFont("ＭＳ ゴシック", 48, 9, FONT_TYPE_EDGE_AA, 2);
  assets.fontMedium = createFont("ＭＳ ゴシック", 36, 9, FONT_TYPE_EDGE_AA, 2);
  assets.fontSmall = createFont("ＭＳ ゴシック", 24, 9, FONT_TYPE_EDGE_AA, 2);
  setUseAsyncLoad(0);
  loadModels();
  loadTextures();
  loadMusicAndSounds();
  applyModelScalesAndVolumes();
  // Checks only the model and texture tables; sounds are not checked. A handle of -1, or any state
  // but READY, gives the path of the first such entry.
  for (const AssetEntry* table : {modelAssets, textureAssets}) {
    const int n = table == modelAssets ? MODEL_COUNT : TEXTURE_COUNT;
    for (int i = 0; i < n; ++i)
      if (*table[i].handle == -1 || getHandleLoadState(*table[i].handle) != LOAD_STATE_READY)
        return std::string("could not load ") + table[i].path;
  }
  return "";
}

void resetAllState() {
  resetGameState(testGame());
  resetAssets();
}

// Deletes whatever an earlier run left under this name, so each caller starts with an empty
// folder.
std::filesystem::path freshDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(POMPORO_BINARY_DIR) / "tests" / "view-work" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Unlike freshDir, keeps the shots already there so they can be looked at after the run.
std::filesystem::path shotDir() {
  const std::filesystem::path dir = std::filesystem::path(POMPORO_BINARY_DIR) / "tests" / "view-shots";
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes a 44-byte RIFF/WAVE header followed by 441 zeroed samples. The RIFF size counts
// everything after its own field, so it is the total minus 8.
std::filesystem::path writeSilentWav(const std::filesystem::path& dir) {
  const int samples = 441;   // 10 ms, mono, 16-bit, 44.1 kHz
  std::vector<uint8_t> b(44 + samples * 2, 0);
  std::memcpy(b.data(), "RIFF", 4);
  put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  std::memcpy(b.data() + 8, "WAVEfmt ", 8);
  put32(b, 16, 16);
  // Format 1 (PCM), one channel. The byte rate is 44100 * 2 and the block align is 2 bytes per
  // frame.
  put16(b, 20, 1);
  put16(b, 22, 1);
  put32(b, 24, 44100);
  put32(b, 28, 44100 * 2);
  put16(b, 32, 2);
  put16(b, 34, 16);
  std::memcpy(b.data() + 36, "data", 4);
  put32(b, 40, samples * 2);
  const std::filesystem::path path = dir / "silence.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
  return path;
}

// Writes a 96-byte header and then the cells from offset 96. The header holds sizeX at 6, sizeZ at
// 8 and sizeY at 10 (z before y), the limit at 12, facing at 14, and up to 20 UTF-16LE title units
// from 32. All other bytes stay zero.
void writeStageMap(const std::filesystem::path& path, int sizeX, int sizeY, int sizeZ,
                   int timeLimit, int facing, const std::u16string& title,
                   const std::vector<uint8_t>& cells) {
  std::vector<uint8_t> b(96 + cells.size(), 0);
  std::memcpy(b.data(), "MAP0", 4);
  put16(b, 6, sizeX);
  put16(b, 8, sizeZ);
  put16(b, 10, sizeY);
  put16(b, 12, timeLimit);
  put16(b, 14, facing);
  for (size_t i = 0; i < title.size() && i < 20; ++i) put16(b, 32 + 2 * i, title[i]);
  std::memcpy(b.data() + 96, cells.data(), cells.size());
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

}  // namespace viewtest
