// Set-up shared by the simulation's tests; see game_support.h.
#include "test_game_state.h"
#include "game/game_support.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/catalogue.h"
#include "content_common.h"
#include "game/game.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "save/save.h"
#include "stage/session.h"
#include "stage/stage.h"
#include "stage/world.h"

namespace gametest {

namespace {

// Pairs each effect's handle name with the catalogue slot that holds its sound. loadEffectSounds
// fills the slots, and takeSounds maps a played handle back to its name.
struct Effect {
  const char* name;
  int32_t* handle;
};
const Effect EFFECTS[] = {
    {"sndSelect1", &assets.sndSelect1},   {"sndSelect2", &assets.sndSelect2},   {"sndEat", &assets.sndEat},
    {"sndJump", &assets.sndJump},         {"sndSwitch", &assets.sndSwitch},     {"sndSwitchcount", &assets.sndSwitchcount},
    {"sndKey1", &assets.sndKey1},         {"sndKey2", &assets.sndKey2},         {"sndGameover", &assets.sndGameover},
    {"sndFall", &assets.sndFall},         {"sndTimeout", &assets.sndTimeout},   {"sndStageclear", &assets.sndStageclear},
};

// Written once per process under a name of its own, then renamed into
// place: ctest runs the test cases as processes side by side, and none may
// load the file while another is writing it.
std::string silentWav() {
  const std::filesystem::path dir = std::filesystem::path(POMPORO_BINARY_DIR) / "tests" / "game_fixtures";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "silence.wav";
  // The process id in the name gives each process its own part file, so two writers never write
  // into the same file.
  const std::filesystem::path part = dir / ("silence.wav." + std::to_string(getpid()));
  const std::vector<uint8_t> b = encodeWav(std::vector<float>(64, 0.0f), 1, 22050);
  std::ofstream(part, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // The rename puts the finished file in place and replaces any silence.wav left by another
  // process, so a reader only ever opens a complete file.
  std::filesystem::rename(part, path);
  return path.string();
}

}  // namespace

void startClean() {
  // The kit is started only by the first call in a process. Every later call only releases the
  // keys and resets the game state, the assets and the recorded sounds.
  static bool kitStarted = false;
  if (!kitStarted) {
    kitTestSetRunMode(KitRunMode::Logic);
    kitInit();
    kitStarted = true;
  }
  kitTestReleaseAllKeys();
  resetGameState(testGame());
  resetAssets();
  // Set after resetGameState, so it holds zero whatever the reset leaves in it.
  S.saveOnClear = 0;
  kitTestClearPlayedSounds();
}

void buildAndStart(const StageCells& s, int limit, int facing) {
  W.sizeX = static_cast<int16_t>(s.sx);
  W.sizeY = static_cast<int16_t>(s.sy);
  W.sizeZ = static_cast<int16_t>(s.sz);
  W.timeLimit = static_cast<int16_t>(limit);
  W.startFacing = static_cast<int16_t>(facing);
  // Copies every cell byte. W.cellData must hold at least sx*sy*sz bytes.
  std::memcpy(W.cellData, s.cells.data(), s.cells.size());
  W.cellDataSize = static_cast<int32_t>(s.cells.size());
  // buildWorld reads the sizes and cells written just above, so they must be set before the call.
  buildWorld(W);
  W.started = 1;
}

void loadEffectSounds() {
  // The static means the file is written at most once per process, however many tests call this.
  static const std::string wav = silentWav();
  // Every handle loads the same silent file. Handles are told apart only by the values loadSound
  // returns.
  for (const Effect& e : EFFECTS) *e.handle = loadSound(wav.c_str(), 3);
  kitTestClearPlayedSounds();
}

std::vector<std::string> takeSounds() {
  // Requests are carried out first, so that the sounds they start are counted too.
  carryOutStepRequests();
  std::vector<std::string> names;
  for (const KitSoundEvent& ev : kitTestPlayedSounds()) {
    // A handle that matches no effect is reported as "?". If two effects share a handle, the later
    // entry's name wins, because the loop keeps overwriting.
    std::string name = "?";
    for (const Effect& e : EFFECTS)
      if (*e.handle == ev.sound) name = e.name;
    names.push_back(name);
  }
  kitTestClearPlayedSounds();
  return names;
}

void holdKeys(const std::string& names) {
  // Everything is released first, so keys from an earlier call do not stay held. An unknown word
  // gives code 0, which is still passed to kitTestSetKey.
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
  Input in;
  gatherInput(in);
  updatePlayer(W, S, in);
  collidePlayerWithBlocks(W);
  // The rules run only while playRunning holds. The differential test instead clears the outcomes
  // and calls the rules every frame.
  if (playRunning(W)) updateRules(W, S);
  carryOutStepRequests();
}

}  // namespace gametest
