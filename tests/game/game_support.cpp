// Set-up shared by the simulation's tests; see game_support.h.
#include "game/game_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/catalogue.h"
#include "game/game.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"

namespace gametest {

namespace {

struct Effect {
  const char* name;
  int32_t* handle;
};
const Effect EFFECTS[] = {
    {"sndSelect1", &sndSelect1},   {"sndSelect2", &sndSelect2},   {"sndEat", &sndEat},
    {"sndJump", &sndJump},         {"sndSwitch", &sndSwitch},     {"sndSwitchcount", &sndSwitchcount},
    {"sndKey1", &sndKey1},         {"sndKey2", &sndKey2},         {"sndGameover", &sndGameover},
    {"sndFall", &sndFall},         {"sndTimeout", &sndTimeout},   {"sndStageclear", &sndStageclear},
};

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string silentWav() {
  const std::filesystem::path dir = std::filesystem::path(POMPORO_BINARY_DIR) / "tests" / "game_fixtures";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "silence.wav";
  const int samples = 64;
  std::vector<uint8_t> b(44 + samples * 2, 0);
  std::memcpy(b.data(), "RIFF", 4);
  put32(b, 4, static_cast<uint32_t>(b.size() - 8));
  std::memcpy(b.data() + 8, "WAVEfmt ", 8);
  put32(b, 16, 16);
  put16(b, 20, 1);
  put16(b, 22, 1);
  put32(b, 24, 22050);
  put32(b, 28, 22050 * 2);
  put16(b, 32, 2);
  put16(b, 34, 16);
  std::memcpy(b.data() + 36, "data", 4);
  put32(b, 40, samples * 2);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path.string();
}

}  // namespace

void startClean() {
  static bool started = false;
  if (!started) {
    kitTestSetRunMode(KitRunMode::Logic);
    kitInit();
    started = true;
  }
  kitTestReleaseAllKeys();
  resetWorldState();
  resetSessionState();
  resetSaveState();
  resetCatalogue();
  resetGameState();
  saveOnClear = 0;
  kitTestClearPlayedSounds();
}

void buildAndStart(const StageCells& s, int limit, int facing) {
  sizeX = static_cast<int16_t>(s.sx);
  sizeY = static_cast<int16_t>(s.sy);
  sizeZ = static_cast<int16_t>(s.sz);
  timeLimit = static_cast<int16_t>(limit);
  startFacing = static_cast<int16_t>(facing);
  std::memcpy(cellData, s.cells.data(), s.cells.size());
  cellDataSize = static_cast<int32_t>(s.cells.size());
  buildWorld();
  started = 1;
}

void loadEffectSounds() {
  const std::string wav = silentWav();
  for (const Effect& e : EFFECTS) *e.handle = loadSound(wav.c_str(), 3);
  kitTestClearPlayedSounds();
}

std::vector<std::string> takeSounds() {
  std::vector<std::string> names;
  for (const KitSoundEvent& ev : kitTestPlayedSounds()) {
    std::string name = "?";
    for (const Effect& e : EFFECTS)
      if (*e.handle == ev.sound) name = e.name;
    names.push_back(name);
  }
  kitTestClearPlayedSounds();
  return names;
}

void holdKeys(const std::string& names) {
  kitTestReleaseAllKeys();
  std::istringstream in(names);
  std::string w;
  while (in >> w) {
    int code = w == "left" ? KEY_LEFT : w == "right" ? KEY_RIGHT : w == "up" ? KEY_UP
             : w == "down" ? KEY_DOWN : w == "z" ? KEY_Z : w == "x" ? KEY_X : w == "tab" ? KEY_TAB : 0;
    kitTestSetKey(code, true);
  }
}

void stepLogic() {
  updatePlayer();
  collidePlayerWithBlocks();
  if (started == 1 && missState == 0 && stageCleared == 0 && timeUp == 0 && paused == 0) updateRules();
}

}  // namespace gametest
