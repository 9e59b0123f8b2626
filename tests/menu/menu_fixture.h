// The front end on the headless kit with the test game folder's assets.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/game_folder.h"
#include "assets/catalogue.h"
#include "test_game_state.h"
#include "platform/kit.h"
#include "platform/kit_testing.h"

// Gives each test a fresh game state inside its own new game folder, made the working directory in
// SetUp and removed in TearDown after the kit ends. A test calls startKit first, which starts the
// headless kit on a virtual clock, points it at that folder and loads fonts, textures, music and
// sounds. sounds() then reports and clears what was played.
class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAllGameState();
    dir_ = makeGameFolder();
    old_ = std::filesystem::current_path();
    // The tests' save files are opened by relative name such as "save1.dat", so they land in this
    // folder.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    kitEnd();
    std::filesystem::current_path(old_);
    removeFolder(dir_);
  }
  void startKit(KitRunMode mode = KitRunMode::Logic) {
    kitTestSetRunMode(mode);
    ASSERT_EQ(kitInit(), 0);
    kitTestUseVirtualClock(true);
    kitTestSetProgramFolder(dir_.c_str());
    createGameFonts();
    loadTextures();
    loadMusicAndSounds();
    ASSERT_NE(assets.sndSelect1, -1);
    ASSERT_NE(assets.sndSelect2, -1);
  }
  // The sounds started since the last call.
  std::vector<int> sounds() {
    std::vector<int> out;
    // Requests still pending are carried out first, so the sounds they start are counted in this
    // call.
    carryOutStepRequests();
    for (const KitSoundEvent& e : kitTestPlayedSounds()) out.push_back(e.sound);
    kitTestClearPlayedSounds();
    return out;
  }
  std::string dir_;
  std::filesystem::path old_;
};
