// The stage tests' fixture: stage files written to a folder of their own and
// built or loaded as the game does; see stage_fixture.h.
#include "stage_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/kit.h"
#include "platform/kit_testing.h"
#include "stage/session.h"
#include "stage/world.h"
#include "app/app.h"
#include "stage/stage.h"
#include "test_game_state.h"

// Writes v little-endian, low byte first, from its unsigned bit pattern, so -2 (0xFFFE) becomes
// 0xFE at `at` and 0xFF at `at + 1`.
void put16(std::vector<uint8_t>& b, size_t at, int16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

// Writes at most 20 UTF-16 code units, two bytes apart from `at`, so a longer title is cut at 20.
// Units not written keep the zeros the callers' buffers start with.
static void putTitle(std::vector<uint8_t>& b, size_t at, const std::u16string& title) {
  for (size_t i = 0; i < title.size() && i < 20; ++i) put16(b, at + 2 * i, static_cast<int16_t>(title[i]));
}

// Builds a 96-byte header followed by the cells as they are. The sizes go at 6, 8 and 10 in the
// order x, z, y, the time at 12, the facing at 14 and the title at 32. A 2 x 2 x 2 stage gives 104
// bytes.
std::vector<uint8_t> mapFileBytes(const StageCells& c, int16_t timeLimit, int16_t facing, const std::u16string& title) {
  std::vector<uint8_t> b(96 + c.bytes.size(), 0);
  std::memcpy(b.data(), "MAP0", 4);
  put16(b, 6, static_cast<int16_t>(c.sx));
  put16(b, 8, static_cast<int16_t>(c.sz));
  put16(b, 10, static_cast<int16_t>(c.sy));
  put16(b, 12, timeLimit);
  put16(b, 14, facing);
  putTitle(b, 32, title);
  std::memcpy(b.data() + 96, c.bytes.data(), c.bytes.size());
  return b;
}

// Always 56 + 32768 bytes whatever the cell count, with no size fields and the title at 16. At
// most 32768 cell bytes are copied and the rest stay zero.
std::vector<uint8_t> customFileBytes(const StageCells& c, int16_t timeLimit, int16_t facing, const std::u16string& title) {
  std::vector<uint8_t> b(56 + 32768, 0);
  std::memcpy(b.data(), "PMP0USERMAP0", 12);
  put16(b, 12, timeLimit);
  put16(b, 14, facing);
  putTitle(b, 16, title);
  std::memcpy(b.data() + 56, c.bytes.data(), std::min<size_t>(c.bytes.size(), 32768));
  return b;
}

// The run mode is set before kitInit, and the whole suite shares this one kit until
// TearDownTestSuite calls kitEnd.
void StageFolderTest::SetUpTestSuite() {
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
}

void StageFolderTest::TearDownTestSuite() { kitEnd(); }

// World and session are globals, so they are reset first to keep one test's stage from reaching
// the next.
void StageFolderTest::SetUp() {
  resetWorld(W);
  resetSession(S);
  // One folder per test, named after it: a death test's child process runs
  // the test again from the start and must find the same files.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  folder = std::string(POMPORO_BINARY_DIR) + "/tests/stage-fixtures/" + info->test_suite_name() + "." + info->name();
  std::error_code ec;
  // The error code lets a folder that isn't there pass silently. create_directories without one
  // throws if the folder can't be made.
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  kitTestSetProgramFolder(folder.c_str());
}

void StageFolderTest::TearDown() {
  // Loading made the folder the working directory; step out before removing it.
  std::error_code ec;
  // Failure to change directory is ignored so that the removal is still attempted.
  std::filesystem::current_path(std::string(POMPORO_BINARY_DIR) + "/tests", ec);
  std::filesystem::remove_all(folder, ec);
}

void StageFolderTest::writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
  std::filesystem::path p = path(relative);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // In a void helper ASSERT_TRUE only returns from writeFile, so the calling test goes on after a
  // failed write.
  ASSERT_TRUE(out.good());
}

// The stage's sizes and cells go into W as a load would leave them. A 4 x 4 x 4 stage sets
// cellDataSize to 64 before buildWorld.
void buildFromCells(const StageCells& c, int16_t facing) {
  W.sizeX = static_cast<int16_t>(c.sx);
  W.sizeY = static_cast<int16_t>(c.sy);
  W.sizeZ = static_cast<int16_t>(c.sz);
  W.startFacing = facing;
  W.cellDataSize = static_cast<int32_t>(c.bytes.size());
  std::memcpy(W.cellData, c.bytes.data(), c.bytes.size());
  buildWorld(W);
}

// The stage number goes in as the current save slot's progress, so loadStory(0) loads stage1.map.
int32_t loadStory(int number) {
  S.slotProgress[S.saveSlot] = static_cast<int8_t>(number);
  return loadStage(W, S, LOAD_STORY);
}
