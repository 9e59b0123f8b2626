// Files a player or a stage maker may be handed, against every program and
// call that reads one: a pipe, a folder, a 1 GB sparse file and /dev/zero
// are refused at once, with bounded memory and a message naming the file. A
// replay claiming two billion frames ends with its stage; the tools end on
// SIGINT and SIGTERM; the solver keeps to its wall-clock time and its memory.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "hostile_files.h"
#include "scenario/scenario_support.h"
#include "stage/settings.h"
#include "stage_edit.h"

namespace {

using hostile::Outcome;
using scenario::Map;
using scenario::cakeStrip;

const std::string BIN = std::string(POMPORO_BINARY_DIR) + "/bin/";
const std::string SIM = BIN + "pomporo-sim";
const std::string STAGE_TOOL = BIN + "pomporo-stage";
const std::string AUTOPILOT = BIN + "pomporo-autopilot";

// Under AddressSanitizer every program is slower and its shadow memory
// counts as resident.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SANITIZER_FACTOR = 3;
#else
constexpr int SANITIZER_FACTOR = 1;
#endif

// What "at once" allows on a busy machine; a reader that waits or swallows
// the file is killed at the deadline, far beyond it.
constexpr double PROMPT_SECONDS = 3.0 * SANITIZER_FACTOR;
constexpr double DEADLINE_SECONDS = 15.0 * SANITIZER_FACTOR;
constexpr long MEMORY_KB = 128 * 1024 * SANITIZER_FACTOR;

std::string describe(const Outcome& o) {
  return std::string(o.finished ? "finished" : "killed at the deadline") + " after " + std::to_string(o.seconds) +
         " s, exit " + std::to_string(o.exitCode) + ", signal " + std::to_string(o.signal) + ", peak " +
         std::to_string(o.peakKb) + " KB; stderr: " + o.err.substr(0, 300);
}

TEST(HostileFiles, EveryToolRefusesThemAtOnceNamingTheFile) {
  const std::string dir = scenario::freshDir("hostile_tools");
  const std::string stage = dir + "/stage.map";
  scenario::writeFile(stage, cakeStrip(9).bytes());
  for (const hostile::File& f : hostile::makeFiles(dir)) {
    const struct {
      const char* reader;
      std::vector<std::string> argv;
    } readers[] = {
        {"pomporo-stage info", {STAGE_TOOL, "info", f.path}},
        {"pomporo-stage solve", {STAGE_TOOL, "solve", f.path, "--seconds", "5"}},
        {"pomporo-sim STAGE", {SIM, f.path}},
        {"pomporo-sim --keys", {SIM, stage, "--keys", f.path}},
        {"pomporo-sim --replay", {SIM, stage, "--replay", f.path}},
        {"pomporo-sim --bindings", {SIM, stage, "--bindings", f.path}},
        {"pomporo-autopilot ROUTE", {AUTOPILOT, stage, f.path, "-o", dir + "/out.keys"}},
    };
    for (const auto& r : readers) {
      SCOPED_TRACE(std::string(r.reader) + " on " + f.name);
      const Outcome o = hostile::runProgram(r.argv, DEADLINE_SECONDS);
      ASSERT_TRUE(o.finished) << describe(o);
      EXPECT_EQ(o.exitCode, 1) << describe(o);
      EXPECT_LT(o.seconds, PROMPT_SECONDS) << describe(o);
      EXPECT_LT(o.peakKb, MEMORY_KB) << describe(o);
      EXPECT_NE(o.err.find(f.path + ": "), std::string::npos) << describe(o);
    }
  }
}

// The editor's open and the settings file, each called in a child process
// that the test can kill should it wait.
TEST(HostileFiles, TheEditorAndTheSettingsRefuseThemAtOnce) {
  const std::string dir = scenario::freshDir("hostile_calls");
  for (const hostile::File& f : hostile::makeFiles(dir)) {
    SCOPED_TRACE(f.name);
    const Outcome edit = hostile::runCall(
        [&] {
          StageEdit e;
          editNew(e);
          std::string cut, error;
          if (editOpen(e, f.path, cut, error)) return 2;
          std::fprintf(stderr, "%s\n", error.c_str());
          return 0;
        },
        DEADLINE_SECONDS);
    ASSERT_TRUE(edit.finished) << describe(edit);
    EXPECT_EQ(edit.exitCode, 0) << describe(edit);
    EXPECT_LT(edit.seconds, PROMPT_SECONDS) << describe(edit);
    EXPECT_LT(edit.peakKb, MEMORY_KB) << describe(edit);
    EXPECT_EQ(edit.err.rfind(f.path + ": ", 0), 0u) << describe(edit);

    const Outcome settings = hostile::runCall(
        [&] {
          Settings s;
          loadSettingsFile(f.path, s);
          return s.musicVolume == 100 ? 0 : 2;
        },
        DEADLINE_SECONDS);
    ASSERT_TRUE(settings.finished) << describe(settings);
    EXPECT_EQ(settings.exitCode, 0) << describe(settings);
    EXPECT_LT(settings.seconds, PROMPT_SECONDS) << describe(settings);
    EXPECT_LT(settings.peakKb, MEMORY_KB) << describe(settings);
    EXPECT_NE(settings.err.find(f.path + ": "), std::string::npos) << describe(settings);
  }
}

void setFrames(std::vector<uint8_t>& replay, uint32_t frames) {
  for (int i = 0; i < 4; ++i) replay[24 + i] = static_cast<uint8_t>(frames >> (8 * i));
}

std::vector<uint8_t> readBytes(const std::string& path) {
  const std::string s = hostile::slurp(path);
  return {s.begin(), s.end()};
}

int framesOf(const Outcome& o) {
  const size_t at = o.out.rfind("\"frames\": ");
  return at == std::string::npos ? -1 : std::atoi(o.out.c_str() + at + 10);
}

// A replay that claims 2,147,483,647 frames: played to the frame where its
// stage is cleared; one that pauses for good: to the stage's time limit and
// ten minutes more.
TEST(HostileReplays, AReplayEndsWithItsStageWhateverItClaims) {
  const std::string dir = scenario::freshDir("hostile_replay");
  Map m = cakeStrip(9);
  m.timeLimit = 20;
  scenario::writeFile(dir + "/stage.map", m.bytes());
  scenario::writeText(dir + "/clear.txt", "300 up\n");
  scenario::writeText(dir + "/pause.txt", "310 tab\n");
  const scenario::SimRun cleared = scenario::runSim({dir + "/stage.map", "--keys", dir + "/clear.txt", "--trace",
                                                     "--frames", "900", "--record-replay", dir + "/clear.rpl"});
  ASSERT_EQ(cleared.result, "cleared") << cleared.err;
  int clearFrame = -1;
  for (size_t f = 0; f < cleared.frames.size() && clearFrame < 0; ++f)
    if (cleared.frames[f]["cleared"].i() != 0) clearFrame = static_cast<int>(f);
  ASSERT_GT(clearFrame, 300);
  ASSERT_EQ(scenario::runSim({dir + "/stage.map", "--keys", dir + "/pause.txt", "--frames", "400", "--record-replay",
                              dir + "/pause.rpl"})
                .exitCode,
            0);

  const struct {
    const char* name;
    const char* result;
    int frames;
  } cases[] = {
      {"clear", "cleared", clearFrame + 1},
      {"pause", "running", (20 + 600) * 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rpl = readBytes(dir + "/" + c.name + ".rpl");
    ASSERT_GE(rpl.size(), 36u);
    setFrames(rpl, 2147483647u);
    const std::string huge = dir + "/" + c.name + "-huge.rpl";
    scenario::writeFile(huge, rpl);
    const Outcome o = hostile::runProgram({SIM, dir + "/stage.map", "--replay", huge}, 60 * SANITIZER_FACTOR);
    ASSERT_TRUE(o.finished) << describe(o);
    EXPECT_EQ(o.exitCode, 0) << describe(o);
    EXPECT_NE(o.out.find(std::string("\"result\": \"") + c.result + "\""), std::string::npos) << o.out;
    EXPECT_EQ(framesOf(o), c.frames) << o.out;
    EXPECT_LT(o.peakKb, MEMORY_KB) << describe(o);
  }
}

// A run of two billion frames, asked to stop by the signals a terminal, a
// service manager or timeout(1) sends.
TEST(HostileReplays, SigintAndSigtermEndTheRunner) {
  const std::string dir = scenario::freshDir("hostile_signal");
  scenario::writeFile(dir + "/stage.map", cakeStrip(9).bytes());
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    const auto t0 = std::chrono::steady_clock::now();
    double sentAt = 0;
    const Outcome o = hostile::runProgram(
        {SIM, dir + "/stage.map", "--frames", "2000000000"}, DEADLINE_SECONDS,
        [&](pid_t pid) {
          sentAt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          ::kill(pid, sig);
        },
        1.0);
    ASSERT_TRUE(o.finished) << describe(o);
    EXPECT_EQ(o.signal, sig) << describe(o);
    EXPECT_LT(o.seconds - sentAt, PROMPT_SECONDS) << describe(o);
  }
}

// A 32 x 32 x 32 stage of many floors, steps and 200 cakes: more than the
// solver can search in a few seconds.
std::string openStage() {
  std::string t = "size 32 32 32\ntime 999\nfacing +z\n";
  uint32_t seed = 35;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000;
  };
  for (int y = 1; y <= 32; ++y) {
    t += "layer " + std::to_string(y) + "\n";
    for (int z = 0; z < 32; ++z) {
      for (int x = 0; x < 32; ++x) {
        const uint32_t r = next();
        char c = '.';
        if (y % 3 == 1) c = r < 920 ? '#' : '.';
        if (y % 3 == 2) c = r < 120 ? '#' : r < 140 ? '*' : '.';
        if (y == 2 && x == 16 && z == 16) c = 'S';
        t += c;
      }
      t += '\n';
    }
  }
  return t;
}

TEST(BoundedSolver, KeepsToItsWallClockTimeAndItsMemory) {
  const std::string dir = scenario::freshDir("hostile_solver");
  scenario::writeText(dir + "/open.txt", openStage());
  const std::string map = dir + "/open.map";
  ASSERT_EQ(hostile::runProgram({STAGE_TOOL, "compile", dir + "/open.txt", "-o", map}, 30).exitCode, 0);

  // Stopped for three seconds of its two: processor time stands still
  // meanwhile, the wall clock does not, so the search it reports took at
  // least those three seconds, and it ends as soon as it runs again.
  const Outcome timed = hostile::runProgram(
      {STAGE_TOOL, "solve", map, "--seconds", "2"}, 60,
      [](pid_t pid) {
        ::kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ::kill(pid, SIGCONT);
      },
      0.3);
  ASSERT_TRUE(timed.finished) << describe(timed);
  EXPECT_EQ(timed.exitCode, 1) << describe(timed);
  EXPECT_NE(timed.out.find("not proven: out of search time (2 s)"), std::string::npos) << timed.out;
  const size_t searched = timed.out.find("searched ");
  ASSERT_NE(searched, std::string::npos) << timed.out;
  EXPECT_GE(std::atof(timed.out.c_str() + searched + 9), 3.0) << timed.out;
  EXPECT_LT(timed.seconds, 15.0 * SANITIZER_FACTOR) << describe(timed);

  const Outcome capped = hostile::runProgram({STAGE_TOOL, "solve", map, "--seconds", "120", "--memory", "48"}, 150);
  ASSERT_TRUE(capped.finished) << describe(capped);
  EXPECT_EQ(capped.exitCode, 1) << describe(capped);
  EXPECT_NE(capped.out.find("not proven: out of search memory (48 MB)"), std::string::npos) << capped.out;
  EXPECT_LT(capped.peakKb, 80 * 1024 * SANITIZER_FACTOR) << describe(capped);
}

}  // namespace
