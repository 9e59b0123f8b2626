// The story stages as built into Data.bin: each one is played through the
// headless runner with the key file of its route and must be cleared before
// its clock runs out. The frames used and the time left are printed per
// stage, so that a change to a stage or to the rules shows in the margins.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "platform/kit.h"
#include "stage/stage_text.h"

namespace {

std::string mapPath(int n) {
  return std::string(POMPORO_BINARY_DIR) + "/content/Data/Stage/stage" + std::to_string(n) + ".map";
}

std::string keysPath(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "stage%02d.keys", n);
  return std::string(POMPORO_SOURCE_DIR) + "/content/routes/" + name;
}

bool readStage(int n, StageImage& out, std::string& error) {
  std::ifstream in(mapPath(n), std::ios::binary);
  if (!in) {
    error = mapPath(n) + " cannot be read";
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodeStage(bytes, out, error);
}

std::u16string utf16(const std::string& s) {
  std::u16string out(s.size() + 1, u'\0');
  out.resize(static_cast<size_t>(utf8ToUtf16(s.c_str(), out.data(), static_cast<int>(out.size()))));
  return out;
}

// The value of an integer member of one trace line, or -1.
long member(const std::string& line, const char* name) {
  const std::string key = std::string("\"") + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + key.size(), nullptr, 10);
}

struct Replay {
  bool ran = false;
  std::string result;
  long clearFrame = -1;   // first frame with the stage cleared
  long timeLeft = -1;     // in that frame
  long subFrames = -1;
};

Replay replay(int n, const StageImage& st) {
  Replay r;
  // Room for the whole clock, every clock's five seconds and then some: a run
  // that does not clear ends timed out.
  long clocks = 0;
  for (uint8_t c : st.cells) clocks += c == 9;
  const long frames = 300 + 60L * (st.timeLimit + 5 * clocks) + 120;
  const std::string cmd = std::string("'") + POMPORO_SIM + "' '" + mapPath(n) + "' --keys '" + keysPath(n) +
                          "' --trace --frames " + std::to_string(frames) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string line;
  char buf[65536];
  while (std::fgets(buf, sizeof buf, p)) {
    line += buf;
    if (line.empty() || line.back() != '\n') continue;
    if (line.rfind("{\"result\"", 0) == 0) {
      const size_t q = line.find('"', 11);
      const size_t e = q == std::string::npos ? q : line.find('"', q + 1);
      if (e != std::string::npos) r.result = line.substr(q + 1, e - q - 1);
    } else if (r.clearFrame < 0 && member(line, "cleared") >= 1) {
      r.clearFrame = member(line, "f");
      r.timeLeft = member(line, "timeLeft");
      r.subFrames = member(line, "sub");
    }
    line.clear();
  }
  r.ran = pclose(p) == 0;
  return r;
}

TEST(Levels, EveryStageIsClearedByItsRouteInTime) {
  for (int n = 1; n <= STORY_STAGES; ++n) {
    StageImage st;
    std::string error;
    ASSERT_TRUE(readStage(n, st, error)) << error;
    const Replay r = replay(n, st);
    EXPECT_TRUE(r.ran) << "stage " << n << ": the runner failed";
    EXPECT_EQ(r.result, "cleared") << "stage " << n;
    EXPECT_GE(r.clearFrame, 0) << "stage " << n << " never cleared";
    EXPECT_GT(r.timeLeft, 0) << "stage " << n;
    if (r.clearFrame >= 0) {
      // Frames of play: the intro's 300 frames do not count on the clock.
      const long play = r.clearFrame + 1 - 300;
      std::printf("stage %2d: cleared in frame %5ld (%5.1f s of play), %3ld s left of %3d\n", n, r.clearFrame,
                  play / 60.0, r.timeLeft, static_cast<int>(st.timeLimit));
    }
  }
}

TEST(Levels, TitlesAreTheGamesOwnAndStagesFitTheWorld) {
  for (int n = 1; n <= STORY_STAGES; ++n) {
    StageImage st;
    std::string error;
    ASSERT_TRUE(readStage(n, st, error)) << error;
    EXPECT_EQ(st.title, utf16(stageTitle[n - 1])) << "stage " << n;
    EXPECT_LE(st.title.size(), 20u) << "stage " << n;
    EXPECT_TRUE(st.sizeX <= 64 && st.sizeY <= 32 && st.sizeZ <= 64) << "stage " << n;
    EXPECT_TRUE(st.startFacing >= 0 && st.startFacing <= 3) << "stage " << n;
    int starts = 0, cakes = 0;
    for (uint8_t c : st.cells) {
      starts += c == 1;
      cakes += c == 4;
    }
    EXPECT_EQ(starts, 1) << "stage " << n;
    EXPECT_GT(cakes, 0) << "stage " << n;
  }
}

// Every kind of cell the game knows appears in some story stage.
TEST(Levels, TheStoryUsesEveryCellCode) {
  std::set<int> seen;
  bool zone = false;
  for (int n = 1; n <= STORY_STAGES; ++n) {
    StageImage st;
    std::string error;
    ASSERT_TRUE(readStage(n, st, error)) << error;
    for (uint8_t c : st.cells) {
      seen.insert(c);
      zone = zone || (c >= 48 && c <= 79);
    }
  }
  for (int code = 1; code <= 33; ++code) EXPECT_TRUE(seen.count(code)) << "no stage uses cell code " << code;
  EXPECT_TRUE(zone) << "no stage has a timer zone";
}

}  // namespace
