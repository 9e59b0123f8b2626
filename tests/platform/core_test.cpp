// The kit's system layer: asynchronous loading, the Logic run mode, the
// virtual clock, flips, the close request and the program folder.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform_support.h"

namespace {
class AsyncLoading : public KitTest {};

TEST_F(AsyncLoading, HundredFilesCompleteAndAMissingOneFails) {
  std::string dir = fixtureDir();
  for (int i = 0; i < 100; i++)
    writeFile(dir + "t" + std::to_string(i) + ".dds", ddsArgb(2, 2, std::vector<Rgba>(4, {i, 0, 0, 255})));
  setUseAsyncLoad(1);
  std::vector<int> handles;
  for (int i = 0; i < 100; i++) handles.push_back(loadGraph((dir + "t" + std::to_string(i) + ".dds").c_str()));
  int missing = loadGraph((dir + "absent.dds").c_str());
  setUseAsyncLoad(0);
  // Every handle is given at once, failing or not.
  for (int h : handles) ASSERT_NE(h, -1);
  ASSERT_NE(missing, -1);
  EXPECT_GT(getAsyncLoadCount(), 0);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int pending = 0;
  while ((pending = getAsyncLoadCount()) > 0 && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(processMessage(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(pending, 0);
  for (int h : handles) EXPECT_EQ(getHandleLoadState(h), LOAD_STATE_READY);
  EXPECT_EQ(getHandleLoadState(missing), LOAD_STATE_FAILED);
  EXPECT_EQ(getHandleLoadState(12345), LOAD_STATE_FAILED);   // never given

  // The loaded textures draw: the 51st file holds red 50.
  clearDrawScreen();
  drawGraph(0, 0, handles[50], 0);
  Picture p;
  ASSERT_TRUE(p.read());
  EXPECT_TRUE(colourIs(p.at(1, 1), 50, 0, 0, 0));
}

TEST_F(AsyncLoading, ModelsLoadInTheBackgroundToo) {
  std::string dir = fixtureDir();
  writeText(dir + "m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\no frame0\nf 1 2 3\no frame1\nf 1 2 3\n");
  writeText(dir + "bad.obj", "v 0 0 0\no frame0\nf 1 2 3\n");
  setUseAsyncLoad(1);
  int good = loadModel((dir + "m.obj").c_str());
  int bad = loadModel((dir + "bad.obj").c_str());
  setUseAsyncLoad(0);
  ASSERT_NE(good, -1);
  ASSERT_NE(bad, -1);
  // Placing a model that is still loading is kept for when it is ready.
  setModelScale(good, 2, 2, 2);
  while (getAsyncLoadCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(getHandleLoadState(good), LOAD_STATE_READY);
  EXPECT_EQ(getHandleLoadState(bad), LOAD_STATE_FAILED);
  EXPECT_EQ(getModelFrameCount(good), 2);
  EXPECT_EQ(getModelFrameCount(bad), -1);
}

class LogicMode : public KitTest {
 protected:
  KitRunMode mode() const override { return KitRunMode::Logic; }
};

TEST_F(LogicMode, DrawingIsSkippedButFilesAreStillReadAndChecked) {
  std::string dir = fixtureDir();
  writeFile(dir + "ok.dds", ddsArgb(3, 2, std::vector<Rgba>(6, {1, 2, 3, 255})));
  writeFile(dir + "bad.dds", std::vector<uint8_t>(200, 7));
  writeText(dir + "m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  int ok = loadGraph((dir + "ok.dds").c_str());
  ASSERT_NE(ok, -1);
  int w = 0, h = 0;
  EXPECT_EQ(getGraphSize(ok, &w, &h), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(loadGraph((dir + "bad.dds").c_str()), -1);
  EXPECT_EQ(loadGraph((dir + "absent.dds").c_str()), -1);
  int m = loadModel((dir + "m.obj").c_str());
  ASSERT_NE(m, -1);
  EXPECT_EQ(getModelFrameCount(m), 1);

  // Fonts still measure, so layouts come out the same.
  int font = createFont("ＭＳ ゴシック", 24, 9, FONT_TYPE_EDGE_AA, 2);
  ASSERT_NE(font, -1);
  EXPECT_GT(getStringWidth("ポムポロ", font), 80);

  // Every drawing call is harmless and flips are still counted.
  clearDrawScreen();
  drawBox(0, 0, 10, 10, getColor(1, 2, 3), 1);
  drawGraph(0, 0, ok, 1);
  drawString(0, 0, "x", getColor(255, 255, 255), font);
  int vb = createVertexBuffer(3, VERTEX_TYPE_PLAIN);
  KitVertex v[3] = {};
  EXPECT_EQ(setVertexBufferData(0, v, 3, vb), 0);
  drawVertexBuffer(vb, ok, 1);
  drawModel(m);
  screenFlip();
  screenFlip();
  EXPECT_EQ(kitTestFlipCount(), 2);
  std::vector<uint8_t> px;
  EXPECT_FALSE(kitTestReadPixels(px));
}

// The main loop turns until a turn says stop, sleeping between turns for as
// long as it is told, and ends with the finishing call's code.
TEST(KitCore, MainLoopTurnsSleepsBetweenTurnsAndEndsWithTheFinishCode) {
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  kitTestUseVirtualClock(true);
  struct Run {
    int turns = 0, finished = 0;
    std::vector<int> turnTimes;
  } run;
  const KitMainLoop loop{
      [](void* d) {
        Run& r = *static_cast<Run*>(d);
        r.turnTimes.push_back(getNowCount());
        return ++r.turns < 4;
      },
      [](void* d) { return static_cast<Run*>(d)->turns == 2 ? 0 : 10; },
      [](void* d) {
        ++static_cast<Run*>(d)->finished;
        return 7;
      },
      &run};
  const int start = getNowCount();
  EXPECT_EQ(runMainLoop(loop), 7);
  EXPECT_EQ(run.turns, 4);
  EXPECT_EQ(run.finished, 1);
  // Sleeps of 10, none, 10 between the four turns; none after the last.
  EXPECT_EQ(run.turnTimes, (std::vector<int>{start, start + 10, start + 10, start + 20}));
  EXPECT_EQ(kitTestSleepCalls(), 2);
  kitEnd();
}

TEST(KitCore, VirtualClockCountsSleepsAndFlipHookSeesEveryFlip) {
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  kitTestUseVirtualClock(true);
  int start = getNowCount();
  sleepMs(16);
  sleepMs(0);
  sleepMs(-5);
  sleepMs(17);
  EXPECT_EQ(getNowCount() - start, 33);
  EXPECT_EQ(kitTestTotalSleptMs(), 33);
  EXPECT_EQ(kitTestSleepCalls(), 2);
  kitTestAdvanceClock(100);
  EXPECT_EQ(getNowCount() - start, 133);

  std::vector<int> seen;
  kitTestSetFlipHook([&](int flip) { seen.push_back(flip); });
  for (int i = 0; i < 3; i++) screenFlip();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

  EXPECT_EQ(processMessage(), 0);
  kitTestRequestClose();
  EXPECT_EQ(processMessage(), -1);
  EXPECT_EQ(processMessage(), -1);   // stays closing
  kitEnd();

  // kitEnd puts the test state back: a new run is not closing and has no hook.
  EXPECT_EQ(kitTestRunMode(), KitRunMode::Window);
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  EXPECT_EQ(processMessage(), 0);
  screenFlip();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(kitTestFlipCount(), 1);
  kitEnd();
  kitEnd();   // twice is harmless
}

TEST(KitCore, RealClockAdvancesAndIsMaskedTo31Bits) {
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  int a = getNowCount();
  sleepMs(20);
  int b = getNowCount();
  EXPECT_GE(a, 0);
  EXPECT_GE(b - a, 19);
  kitEnd();
}

TEST(KitCore, WorkingDirectoryMovesToTheProgramFolder) {
  std::string before = std::filesystem::current_path();
  std::string dir = std::string(POMPORO_BINARY_DIR) + "/tests/platform-fixtures/folder/";
  std::filesystem::create_directories(dir);
  kitTestSetProgramFolder(dir.c_str());
  setWorkingDirectoryToProgramFolder();
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir));
  kitTestSetProgramFolder(nullptr);
  setWorkingDirectoryToProgramFolder();   // the folder of this test program
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical("/proc/self/exe").parent_path());
  ASSERT_EQ(chdir(before.c_str()), 0);
}
}  // namespace
