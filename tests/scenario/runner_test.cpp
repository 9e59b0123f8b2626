// The runner's own contract: stage files it refuses, key files with bad
// lines, the custom layout, the trace's members and the closing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario_support.h"

namespace {

using scenario::Map;
using scenario::SimRun;

// The runner's failed-load message; every refused stage below, and a missing file, must put it on
// stderr, where it is matched as a substring so other text may surround it.
const char* const LOAD_FAILED = "ステージの読み込みに失敗しました。";

// A floor on layer 1 and one code-1 cell at (2, 2, 2) just above it, which is the start code
// according to customStage's comment.
Map smallStage() {
  Map m(3, 2, 3);
  m.floor(1);
  m.set(2, 2, 2, 1);
  return m;
}

// A custom stage image: a 56-byte header whose first 12 bytes are three 4-byte magics, then a
// fixed 32 x 32 x 32 block of cells, with x varying fastest, then z, then the layer. Only the
// third magic varies, so a test can give it a wrong one.
std::vector<uint8_t> customStage(const char* magic3) {
  std::vector<uint8_t> b(56 + 32 * 32 * 32, 0);
  const char* magics[3] = {"PMP0", "USER", magic3};
  for (int m = 0; m < 3; ++m)
    for (int n = 0; n < 4; ++n) b[static_cast<size_t>(4 * m + n)] = static_cast<uint8_t>(magics[m][n]);
  // Only the low byte is set; CustomStageAndTheClosingLine expects timeLeft 100 on frame 0.
  b[12] = 100;   // time limit
  for (int z = 1; z <= 32; ++z)
    for (int x = 1; x <= 32; ++x) b[56 + static_cast<size_t>((x - 1) + 32 * (z - 1))] = 2;
  // (5 - 1) + 32 * (7 - 1) + 1024 * (2 - 1) = 4 + 192 + 1024 = 1220, so the cell is byte 1276.
  b[56 + static_cast<size_t>((5 - 1) + 32 * (7 - 1) + 32 * 32 * (2 - 1))] = 1;   // start at (5, 2, 7)
  return b;
}

// Each case corrupts one field of a valid Map::bytes() image. Byte 3 is the last magic character,
// 6 the low byte of sx, 8 the low byte of sz and 10 the low byte of sy, as Map::bytes writes them.
TEST(Runner, RefusesStageFilesLikeAFailedLoad) {
  const std::string dir = scenario::freshDir("runner_refused");
  std::vector<uint8_t> good = smallStage().bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong magic", good});
  cases.back().bytes[3] = '1';
  cases.push_back({"no extent", good});
  cases.back().bytes[6] = 0;
  cases.push_back({"too many layers", good});
  cases.back().bytes[10] = 33;
  cases.push_back({"too wide", good});
  cases.back().bytes[8] = 65;
  cases.push_back({"cells cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  // Twelve bytes keep the magic and the three extents but drop the rest of the 96-byte header.
  cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
  cases.push_back({"empty file", {}});
  cases.push_back({"custom with a wrong third magic", customStage("MAP1")});
  cases.push_back({"custom cut short", customStage("MAP0")});
  cases.back().bytes.pop_back();
  // Each case writes its own numbered file, so a failure names a file that still holds that case's
  // bytes.
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir + "/stage" + std::to_string(++n) + ".map";
    scenario::writeFile(path, c.bytes);
    const SimRun run = scenario::runSim({path, "--trace", "--frames", "10"});
    EXPECT_NE(run.exitCode, 0) << c.name;
    EXPECT_NE(run.err.find(LOAD_FAILED), std::string::npos) << c.name << ": " << run.err;
    // The refusal must come before any frame is stepped: there are no trace lines and no closing
    // line, so framesRun keeps the -1 that runSim leaves when no result line appears.
    EXPECT_TRUE(run.frames.empty()) << c.name;
    EXPECT_EQ(run.framesRun, -1) << c.name << ": no closing line either";
  }
  // The space in the name goes through runSim's shell quoting.
  const SimRun missing = scenario::runSim({dir + "/no such file.map", "--trace"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find(LOAD_FAILED), std::string::npos);
  EXPECT_TRUE(missing.frames.empty());
}

TEST(Runner, KeyFileWithABadLineRunsNoFrame) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"5 up\n3 down\n", 2},        // frames must increase
      {"5 up\n5 down\n", 2},
      {"up 5\n", 1},                // frame number first
      {"# start\n\n7 jump\n", 3},   // unknown key
      {"7 Up\n", 1},
      {"7\n", 1},                   // keys or '-' needed
      {"7 - up\n", 1},              // '-' stands alone
      {"99999999999 up\n", 1},
  };
  const std::string dir = scenario::freshDir("runner_keys");
  scenario::writeFile(dir + "/stage.map", smallStage().bytes());
  for (const Case& c : cases) {
    scenario::writeText(dir + "/keys.txt", c.text);
    const SimRun run = scenario::runSim({dir + "/stage.map", "--keys", dir + "/keys.txt", "--trace"});
    EXPECT_NE(run.exitCode, 0) << c.text;
    EXPECT_NE(run.err.find("keys.txt:" + std::to_string(c.line) + ":"), std::string::npos)
        << c.text << " -> " << run.err;
    EXPECT_TRUE(run.frames.empty()) << c.text;
    EXPECT_EQ(run.framesRun, -1) << c.text;
  }
  // A key file that cannot be opened must still be named in the message.
  const SimRun unreadable = scenario::runSim({dir + "/stage.map", "--keys", dir + "/none.txt"});
  EXPECT_NE(unreadable.exitCode, 0);
  EXPECT_NE(unreadable.err.find("none.txt"), std::string::npos);
}

TEST(Runner, KeyFileAcceptsCommentsBlankLinesAndReleases) {
  const std::string dir = scenario::freshDir("runner_keys_ok");
  scenario::writeFile(dir + "/stage.map", smallStage().bytes());
  // This covers a CRLF ending, a blank line, runs of spaces, a tab before an inline comment, a '-'
  // release and three keys on one line.
  scenario::writeText(dir + "/keys.txt", "# walk, then stop\r\n\n300   up\t# forward\n310 -\n320 left right z\n");
  const SimRun run = scenario::runSim({dir + "/stage.map", "--keys", dir + "/keys.txt", "--trace", "--frames", "330"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // This is compared exactly, so any change to the movement step on frame 300, where up is first
  // held, shows here.
  EXPECT_EQ(run.at(300)["speed"].f(), 0.26125f);
  EXPECT_LT(run.at(311)["speed"].f(), run.at(310)["speed"].f());   // released
  EXPECT_EQ(run.at(320)["yawRate"].f(), 0.0f);                      // left and right cancel
  EXPECT_EQ(run.at(320)["vy"].f(), 15.8f);                          // z held: a jump
}

TEST(Runner, CustomStageAndTheClosingLine) {
  const std::string dir = scenario::freshDir("runner_custom");
  scenario::writeFile(dir + "/stage.pomst", customStage("MAP0"));
  // The .pomst name with a custom image checks that the runner accepts the USER layout from this
  // file.
  const SimRun run = scenario::runSim({dir + "/stage.pomst", "--trace", "--frames", "5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 5u);
  EXPECT_EQ(run.result, "running");
  EXPECT_EQ(run.framesRun, 5);
  const scenario::Json& f0 = run.at(0);
  EXPECT_EQ(f0["f"].i(), 0);
  EXPECT_EQ(f0["scene"].i(), 100);
  EXPECT_EQ(f0["px"].f(), -1000.0f);
  EXPECT_EQ(f0["py"].f(), 370.0f);
  EXPECT_EQ(f0["pz"].f(), 1400.0f);
  EXPECT_EQ(f0["timeLeft"].i(), 100);
  EXPECT_EQ(run.at(4)["f"].i(), 4);
  // A name missing from the frame reads as NULL_JSON rather than throwing, so this loop reports
  // each absent member by name.
  for (const char* m : {"f", "scene", "px", "py", "pz", "vy", "wvx", "wvz", "cvx", "cvz", "yaw", "yawRate", "speed",
                        "bob", "airborne", "camMode", "camPitch", "camPitchNow", "started", "miss", "cleared",
                        "timeUp", "paused", "introDist", "introYaw", "introFrames", "titleAlpha", "cakes",
                        "timeLeft", "sub", "sw", "swTimer", "swSquash", "swTop", "keys", "cake", "enemy", "clock",
                        "move", "keyblock", "key", "enemy2"})
    EXPECT_NE(f0[m].kind, scenario::Json::Null) << m;
  EXPECT_EQ(f0["keys"].size(), 4u);

  // Without --trace only the closing line is printed, exactly so.
  const SimRun quiet = scenario::runSim({dir + "/stage.pomst", "--frames", "0"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_TRUE(quiet.frames.empty());
  EXPECT_EQ(quiet.result, "running");
  EXPECT_EQ(quiet.framesRun, 0);
}

TEST(Runner, TableEntriesInTheTrace) {
  Map m(4, 3, 4);
  m.floor(1);
  // Each code lands on its own cell of layer 2 or 3. The trace must then hold exactly one entry in
  // each table below and in "key".
  m.set(2, 2, 2, 1).set(1, 2, 1, 4).set(4, 2, 4, 8).set(3, 2, 4, 9).set(1, 2, 4, 14).set(4, 2, 1, 19)
      .set(3, 2, 1, 23).set(1, 3, 3, 31);
  // Empty keys means play passes no --keys, and the run is a single frame.
  const SimRun run = scenario::play("runner_tables", m, "", 1);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const scenario::Json& f = run.at(0);
  struct Expect {
    const char* table;
    std::vector<float> first;
  };
  const Expect expects[] = {
      {"cake", {-200, 310, 200, 0, 1}},
      {"enemy", {-800, 370, 800, 0, 0, 8, 0, 0, 13}},
      {"clock", {-600, 400, 800, 0, 1}},
      {"move", {-200, 400, 800, 0, 0, 6.5f}},
      {"keyblock", {-800, 400, 200, 4}},
      {"enemy2", {-200, 600, 600, 0, 8, 0, 0, 0, 0, 1}},
  };
  for (const Expect& e : expects) {
    ASSERT_EQ(f[e.table].size(), 1u) << e.table;
    ASSERT_EQ(f[e.table][0].size(), e.first.size()) << e.table;
    // Every field of the first entry is compared exactly as a float, including the integer-valued
    // ones.
    for (size_t n = 0; n < e.first.size(); ++n) EXPECT_EQ(f[e.table][0][n].f(), e.first[n]) << e.table << " " << n;
  }
  ASSERT_EQ(f["key"].size(), 1u);
  EXPECT_EQ(f["key"][0][4].i(), 4);
}

// Misuse exits 2, unlike the 1 of a refused file. a.map does not exist, so these cases show that
// arguments are checked before any stage is loaded.
TEST(Runner, BadCommandLine) {
  EXPECT_EQ(scenario::runSim({}).exitCode, 2);
  EXPECT_EQ(scenario::runSim({"a.map", "--frames"}).exitCode, 2);
  EXPECT_EQ(scenario::runSim({"a.map", "--frames", "x"}).exitCode, 2);
  EXPECT_EQ(scenario::runSim({"a.map", "--bogus"}).exitCode, 2);
  EXPECT_EQ(scenario::runSim({"a.map", "b.map"}).exitCode, 2);
}

}  // namespace
