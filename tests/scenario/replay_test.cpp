// Replays through the headless runner: a run's replay and key file, written
// with --record-replay and --record-keys, play the same trace again; the
// replay keeps the clear time the trace counts; replays of another stage,
// damaged ones and a replay given with a key file are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario/scenario_support.h"

namespace {

using scenario::Map;
using scenario::SimRun;
using scenario::cakeStrip;

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The trace without its closing line.
std::string framesOf(const SimRun& r) { return r.out.substr(0, r.out.rfind("{\"result\"")); }

TEST(Replay, RecordedReplayAndKeyFilePlayTheSameTrace) {
  const std::string dir = scenario::freshDir("replay_same");
  scenario::writeFile(dir + "/stage.map", cakeStrip(9).bytes());
  scenario::writeText(dir + "/keys.txt", "300 up\n340 up x\n344 up\n400 tab\n404 -\n450 tab\n454 up\n");
  const SimRun first = scenario::runSim({dir + "/stage.map", "--keys", dir + "/keys.txt", "--trace", "--frames",
                                         "900", "--record-replay", dir + "/run.rpl", "--record-keys",
                                         dir + "/run.keys"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(first.result, "cleared");

  // The replay plays the run back as play proper: its paused frames are
  // stepped but not shown; every other frame is the run's own, up to the
  // frame of the clear, where it ends.
  const SimRun replayed = scenario::runSim({dir + "/stage.map", "--replay", dir + "/run.rpl", "--trace"});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  int clearFrame = -1;
  for (size_t f = 0; f < first.frames.size() && clearFrame < 0; ++f)
    if (first.frames[f]["cleared"].i() != 0) clearFrame = static_cast<int>(f);
  ASSERT_GT(clearFrame, 450);
  EXPECT_EQ(replayed.framesRun, clearFrame + 1);   // not the 900 frames the replay holds
  EXPECT_EQ(replayed.result, "cleared");
  std::string unpaused;
  int pausedFrames = 0;
  int frame = 0;
  for (size_t at = 0, end; (end = first.out.find('\n', at)) != std::string::npos && frame <= clearFrame;
       at = end + 1, ++frame) {
    const std::string line = first.out.substr(at, end - at + 1);
    if (line.rfind("{\"result\"", 0) == 0) break;
    if (line.find("\"paused\":1") != std::string::npos) {
      ++pausedFrames;
      continue;
    }
    unpaused += line;
  }
  EXPECT_GT(pausedFrames, 40);   // the key file pauses from frame 400 to 450
  EXPECT_EQ(framesOf(replayed), unpaused);
  for (const auto& f : replayed.frames) EXPECT_EQ(f["paused"].i(), 0);

  const SimRun keyed =
      scenario::runSim({dir + "/stage.map", "--keys", dir + "/run.keys", "--trace", "--frames", "900"});
  ASSERT_EQ(keyed.exitCode, 0) << keyed.err;
  EXPECT_EQ(framesOf(keyed), framesOf(first));

  // The clear time kept with the replay is the count of frames of play
  // proper in the trace: started, no result, not paused.
  int counted = 0;
  for (const auto& f : first.frames)
    if (f["started"].i() == 1 && f["miss"].i() == 0 && f["cleared"].i() == 0 && f["timeUp"].i() == 0 &&
        f["paused"].i() == 0)
      ++counted;
  const std::vector<uint8_t> rpl = readBytes(dir + "/run.rpl");
  ASSERT_GE(rpl.size(), 36u);
  EXPECT_LT(rpl.size(), 120u);   // changes only
  const int kept = rpl[28] | rpl[29] << 8 | rpl[30] << 16 | rpl[31] << 24;
  EXPECT_GT(counted, 0);
  EXPECT_EQ(kept, counted);
}

TEST(Replay, ForeignDamagedOrDoubledInputIsRefused) {
  const std::string dir = scenario::freshDir("replay_refused");
  scenario::writeFile(dir + "/stage.map", cakeStrip(9).bytes());
  scenario::writeFile(dir + "/other.map", cakeStrip(10).bytes());
  scenario::writeText(dir + "/keys.txt", "300 up\n");
  ASSERT_EQ(scenario::runSim({dir + "/stage.map", "--keys", dir + "/keys.txt", "--frames", "400", "--record-replay",
                              dir + "/run.rpl"})
                .exitCode,
            0);
  const SimRun other = scenario::runSim({dir + "/other.map", "--replay", dir + "/run.rpl"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("another stage"), std::string::npos) << other.err;

  std::vector<uint8_t> cut = readBytes(dir + "/run.rpl");
  cut.pop_back();
  scenario::writeFile(dir + "/cut.rpl", cut);
  const SimRun damaged = scenario::runSim({dir + "/stage.map", "--replay", dir + "/cut.rpl"});
  EXPECT_EQ(damaged.exitCode, 1);
  EXPECT_NE(damaged.err.find("damaged"), std::string::npos) << damaged.err;

  std::vector<uint8_t> newer = readBytes(dir + "/run.rpl");
  newer[4] = 0x7f;
  scenario::writeFile(dir + "/newer.rpl", newer);
  const SimRun version = scenario::runSim({dir + "/stage.map", "--replay", dir + "/newer.rpl"});
  EXPECT_EQ(version.exitCode, 1);
  EXPECT_NE(version.err.find("another version"), std::string::npos) << version.err;

  EXPECT_EQ(scenario::runSim({dir + "/stage.map", "--replay", dir + "/run.rpl", "--keys", dir + "/keys.txt"}).exitCode,
            2);
}

}  // namespace
