// --shot: a frame rendered for real with the game's Data.bin, written as a
// PNG, while the play itself stays exactly that of a logic-only run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario/scenario_support.h"

namespace {

using scenario::Map;
using scenario::SimRun;

Map busyStage() {
  Map m(7, 4, 12);
  m.floor(1);
  m.set(4, 2, 2, 1).set(4, 2, 6, 4).set(3, 2, 8, 5).set(5, 2, 9, 9).set(2, 2, 5, 2).set(6, 2, 7, 3)
      .set(4, 3, 10, 32).set(5, 2, 4, 20).set(3, 2, 11, 16).set(6, 2, 10, 10).set(4, 2, 3, 52).set(2, 2, 11, 24);
  return m;
}

// Width and height from a PNG's header, or 0 x 0.
void pngSize(const std::string& path, uint32_t& w, uint32_t& h) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  w = h = 0;
  const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 24 || !std::equal(sig, sig + 8, b.begin())) return;
  w = static_cast<uint32_t>(b[16]) << 24 | b[17] << 16 | b[18] << 8 | b[19];
  h = static_cast<uint32_t>(b[20]) << 24 | b[21] << 16 | b[22] << 8 | b[23];
}

TEST(Shot, RendersChosenFramesWithoutChangingThePlay) {
  const std::string dir = scenario::freshDir("shot");
  scenario::writeFile(dir + "/stage.map", busyStage().bytes());
  scenario::writeText(dir + "/keys.txt", "300 up\n340 up left\n");
  const std::vector<std::string> common = {dir + "/stage.map", "--keys", dir + "/keys.txt", "--trace",
                                           "--frames", "360"};
  const SimRun logic = scenario::runSim(common);
  std::vector<std::string> withShots = common;
  for (const char* s : {"--shot", "100:intro.png", "--shot", "350:play.png"}) withShots.push_back(s);
  // Relative picture paths are taken from where the runner was started.
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  // Run as a person runs it from a shell: no sound driver chosen. A
  // headless run then uses no sound device and has nothing to complain of.
  unsetenv("SDL_AUDIODRIVER");
  const SimRun shot = scenario::runSim(withShots);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(shot.err, "");

  ASSERT_EQ(logic.exitCode, 0) << logic.err;
  ASSERT_EQ(shot.exitCode, 0) << shot.err;
  ASSERT_EQ(logic.frames.size(), shot.frames.size());
  for (size_t f = 0; f < logic.frames.size(); ++f) {
    for (const char* m : {"px", "py", "pz", "yaw", "camPitchNow", "timeLeft", "sw", "swTimer"})
      ASSERT_EQ(logic.frames[f][m].number, shot.frames[f][m].number) << m << " in frame " << f;
    ASSERT_EQ(logic.frames[f]["enemy"][0][0].number, shot.frames[f]["enemy"][0][0].number) << f;
  }
  for (const char* png : {"intro.png", "play.png"}) {
    uint32_t w, h;
    pngSize(dir + "/" + png, w, h);
    EXPECT_EQ(w, 800u) << png;
    EXPECT_EQ(h, 600u) << png;
  }
}

TEST(Shot, UnwritablePictureIsAnError) {
  const std::string dir = scenario::freshDir("shot_unwritable");
  scenario::writeFile(dir + "/stage.map", busyStage().bytes());
  const SimRun run = scenario::runSim({dir + "/stage.map", "--frames", "3", "--shot", "1:" + dir + "/no/such/dir/x.png"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("x.png"), std::string::npos) << run.err;
}

}  // namespace
