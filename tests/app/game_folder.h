// A game folder for tests: a stand-in Data.bin (so the archive check passes;
// it is not an archive, so the kit reads the plain Data/ tree beside it) and
// every asset of the catalogue as a tiny valid file, with the 25 story maps
// and a custom stage. Files can be left out to make a load fail.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/kit_testing.h"

struct GameFolderOptions {
  std::set<std::string> omit;        // catalogue paths ("Data\\Model\\Key.mv1") not to write
  bool dataBin = true;               // write the stand-in Data.bin
};

// Creates a fresh folder under /tmp and returns its path.
std::string makeGameFolder(const GameFolderOptions& options = {});
void removeFolder(const std::string& dir);

// The colour of the title background picture of the folder (the title screen
// is recognised by it).
constexpr int TITLE_R = 40, TITLE_G = 160, TITLE_B = 220;

// A custom stage file (.pomst) with one start cell on a floor.
void writeCustomStage(const std::string& path);

// Puts every module's globals back to their program-start values and the
// kit's input/output records to theirs.
void resetAllGameState();

// Runs `body` in a forked child with standard error going to a file; returns
// the wait status and fills `err` with what the child wrote there.
int runInChild(const std::function<void()>& body, std::string* err);

// The kit started as start-up leaves it (on the kit's virtual clock, the
// program folder `dir`), the whole catalogue loaded at once, and the test's
// game state at the top of a pass of the scene order. False when the kit
// could not start.
bool startGameKit(const std::string& dir, KitRunMode mode);
