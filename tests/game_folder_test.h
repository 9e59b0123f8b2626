// The fixture of the tests that run the built game in a real window: the
// program and its Data.bin copied into a fresh folder of the test's own (its
// save folder too), and a private X server. Skipped when no Data.bin was built.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "xvfb_support.h"

class GameFolderTest : public ::testing::Test {
 protected:
  // `folderPrefix`: the start of the folder's name under /tmp.
  explicit GameFolderTest(const char* folderPrefix) : prefix_(folderPrefix) {}

  void SetUp() override {
    namespace fs = std::filesystem;
    const fs::path bin = POMPORO_BINARY_DIR "/bin";
    if (!fs::exists(bin / "Data.bin")) GTEST_SKIP() << "no Data.bin built";
    std::string tmpl = "/tmp/" + prefix_ + "-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::copy_file(bin / "pomporo", dir_ + "/pomporo");
    fs::copy_file(bin / "Data.bin", dir_ + "/Data.bin");
    ASSERT_TRUE(xs_.start("1024x768x24")) << xs_.error();
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  XServer xs_;
  std::string dir_;

 private:
  std::string prefix_;
};
