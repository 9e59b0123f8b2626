// Checks of the content build itself: the generators give the same bytes
// every time, and every model shows when the game's kit draws it off-screen
// from the contact sheet's angles (a model wound the wrong way, or one that
// is empty, would vanish under back-face culling).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

const std::string buildDir = POMPORO_BINARY_DIR;
const std::string sourceDir = POMPORO_SOURCE_DIR;
const std::string tmpDir = buildDir + "/tests/content_tmp";
// The contact sheet and the composed previews stay in the build tree for a
// person to look at.
const std::string previewDir = buildDir + "/content/preview";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(ContentBuild, GeneratorsAreDeterministic) {
  run("mkdir -p '" + tmpDir + "'");
  const std::string bin = buildDir + "/bin/";
  const std::string data = buildDir + "/content/Data/";
  struct Case { std::string command, built, fresh; };
  const Case cases[] = {
      {bin + "pomporo-content-models '" + sourceDir + "/content/models/Tobble.shape' '" + tmpDir + "/Tobble.mv1'",
       data + "Model/Tobble.mv1", tmpDir + "/Tobble.mv1"},
      {bin + "pomporo-content-textures picture '" + sourceDir + "/content/textures/Countblock.pic' '" + tmpDir +
           "/Countblock07.dds' '" + POMPORO_FONT + "' N=7",
       data + "Texture/Countblock/Countblock07.dds", tmpDir + "/Countblock07.dds"},
      {bin + "pomporo-content-textures stage '" + data + "Stage/stage3.map' '" + tmpDir + "/Stage03.dds'",
       data + "Texture/Stagesample/Stage03.dds", tmpDir + "/Stage03.dds"},
      {bin + "pomporo-content-sound sfx '" + sourceDir + "/content/sounds/Eat.sfx' '" + tmpDir + "/Eat.wav' && lame --quiet --noreplaygain -m m -b 96 '" +
           tmpDir + "/Eat.wav' '" + tmpDir + "/Eat.mp3'",
       data + "Sound/Eat.mp3", tmpDir + "/Eat.mp3"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.command), 0) << c.command;
    std::string a = readAll(c.built), b = readAll(c.fresh);
    EXPECT_FALSE(a.empty()) << c.built;
    EXPECT_TRUE(a == b) << c.built << " differs when built again";
  }
}

TEST(ContentBuild, EveryModelShowsFromEveryAngle) {
  std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + buildDir + "/bin/pomporo-content-sheet' '" +
                    buildDir + "/bin' '" + previewDir + "'";
  run("mkdir -p '" + previewDir + "'");
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::map<std::string, int> cells;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    char name[64];
    int col, lit;
    if (std::sscanf(line, "cell %63s %d %d", name, &col, &lit) == 3) {
      ++cells[name];
      // a cell is 480 x 480 screen pixels; the smallest model (the key seen
      // edge-on) still covers a few thousand
      EXPECT_GT(lit, 3000) << name << " from angle " << col;
    }
  }
  ASSERT_EQ(pclose(p), 0);
  EXPECT_EQ(cells.size(), 11u);
  std::ifstream sheet(previewDir + "/contact_sheet.png");
  EXPECT_TRUE(sheet.good());
}

}  // namespace
