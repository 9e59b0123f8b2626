// Replays and the records files: bytes that read back to the same run,
// damaged and other-version bytes refused (as tables), the best-time rules
// and the bound on custom stages, and the files beside the save files.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "save/records.h"
#include "save/save.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the replay that most tests share. Its masks change at frames 0, 300, 3000, 3001 and 4000,
// so the encoded form stores five changes across 5000 frames. The clear frame 4321 falls inside
// that run.
std::unique_ptr<Replay> sampleReplay() {
  auto r = std::make_unique<Replay>();
  const uint8_t latches[4] = {1, 0, 1, 0};
  replayBegin(*r, 0x1122334455667788ull, latches);
  r->tickBase = 12345;
  // Frame 0 holds walk; a long hold; a mask with the high bits; let go.
  for (int f = 0; f < 5000; ++f) {
    // Worked values: f = 299 gives 0, f = 300 gives 0x4, f = 3000 alone gives 0x80000004, f = 3001
    // gives 0x14, and f = 4000 drops back to 0.
    uint32_t m = f < 300 ? 0u : f < 3000 ? 0x4u : f < 3001 ? 0x80000004u : f < 4000 ? 0x14u : 0u;
    replayAppend(*r, m);
  }
  r->clearFrames = 4321;
  return r;
}

Bytes encoded(const Replay& r) {
  Bytes b;
  encodeReplay(r, b);
  return b;
}

TEST(Replay, RoundTripKeepsEveryFrameAndIsSmall) {
  const auto r = sampleReplay();
  const Bytes b = encoded(*r);
  // Only the five changes are stored, not one mask per frame, so the whole encoding stays under 64
  // bytes.
  EXPECT_LT(b.size(), 64u);   // changes only: five of them
  auto back = std::make_unique<Replay>();
  ASSERT_EQ(decodeReplay(b.data(), b.size(), *back), REPLAY_OK);
  EXPECT_EQ(back->stageHash, r->stageHash);
  EXPECT_EQ(back->tickBase, 12345);
  EXPECT_EQ(back->frames, 5000);
  EXPECT_EQ(back->clearFrames, 4321);
  EXPECT_EQ(std::vector<uint8_t>(back->latches, back->latches + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
  // replayMaskAt moves the cursor it is given, so each replay needs its own cursor.
  int32_t c1 = 0, c2 = 0;
  for (int f = 0; f < 5000; ++f) ASSERT_EQ(replayMaskAt(*back, f, c1), replayMaskAt(*r, f, c2)) << f;
  // The cursor is reset to 0 before this lookup, so frame 3000 is found from the start of the
  // replay.
  EXPECT_EQ(replayMaskAt(*back, 3000, c1 = 0), 0x80000004u);
  // A walk backwards with the same cursor still finds the right frame.
  EXPECT_EQ(replayMaskAt(*back, 10, c1), 0u);
}

TEST(Replay, TooManyChangesIsMarkedIncomplete) {
  auto r = std::make_unique<Replay>();
  const uint8_t latches[4] = {};
  replayBegin(*r, 1, latches);
  // f & 1 alternates 0 and 1, so every frame is a change. Appending REPLAY_MAX_CHANGES + 10 frames
  // must stop the count at the limit and set overflowed.
  for (int f = 0; f < REPLAY_MAX_CHANGES + 10; ++f) replayAppend(*r, static_cast<uint32_t>(f & 1));
  EXPECT_TRUE(r->overflowed);
  EXPECT_EQ(r->changeCount, REPLAY_MAX_CHANGES);
}

// The spoilers rely on the replay header layout: the version byte at offset 4, the frame count at
// 24, the clear frame at 28 and the change count at 32. The low byte of each comes first.
TEST(Replay, DamagedAndOtherVersionBytesAreRefused) {
  const Bytes good = encoded(*sampleReplay());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    int32_t expect;
  };
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, REPLAY_DAMAGED},
      {"cut in the header", [](Bytes& b) { b.resize(20); }, REPLAY_DAMAGED},
      {"cut in the changes", [](Bytes& b) { b.pop_back(); }, REPLAY_DAMAGED},
      {"a byte too many", [](Bytes& b) { b.push_back(0); }, REPLAY_DAMAGED},
      {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, REPLAY_DAMAGED},
      {"newer version", [](Bytes& b) { b[4] = REPLAY_FORMAT_VERSION + 1; }, REPLAY_OTHER_VERSION},
      {"clear after the end", [](Bytes& b) { b[28] = 0xff; b[29] = 0xff; }, REPLAY_DAMAGED},
      {"more changes than frames", [](Bytes& b) { b[32] = 0xff; b[33] = 0xff; }, REPLAY_DAMAGED},
      {"change past the last frame",
       [](Bytes& b) {
         // 0x0DAC is 3500, below the change at frame 4000.
         b[24] = 0xAC, b[25] = 0x0D;   // 3500 frames, with a change at 4000
         // Zeroing the clear frame keeps 4321 from also exceeding 3500. The change at 4000 is then
         // the only fault left to detect.
         b[28] = b[29] = 0;
       },
       REPLAY_DAMAGED},
  };
  // One target is decoded into for every case.
  auto r = std::make_unique<Replay>();
  for (const Case& c : cases) {
    Bytes b = good;
    c.spoil(b);
    EXPECT_EQ(decodeReplay(b.data(), b.size(), *r), c.expect) << c.what;
  }
}

// An EXPECT inside this helper reports its failure against whichever test called it. The two
// entries differ in kind, hash and replay: the story entry has the sample replay, and the custom
// entry has an empty one.
Records sampleRecords() {
  Records rec;
  const Bytes replay = encoded(*sampleReplay());
  EXPECT_TRUE(offerRecord(rec, RECORD_STORY, 3, 0xabc, 900, replay));
  EXPECT_TRUE(offerRecord(rec, RECORD_CUSTOM, 0, 0xdef, 1200, Bytes{}));
  return rec;
}

TEST(Records, RoundTrip) {
  const Records rec = sampleRecords();
  Bytes b;
  encodeRecords(rec, b);
  Records back;
  ASSERT_EQ(decodeRecords(b.data(), b.size(), back), RECORDS_OK);
  ASSERT_EQ(back.entries.size(), 2u);
  // A story entry is looked up by its stage number, here with hash 0. A custom entry is looked up
  // by its hash.
  const RecordEntry* story = findRecord(back, RECORD_STORY, 3, 0);
  ASSERT_NE(story, nullptr);
  EXPECT_EQ(story->bestFrames, 900u);
  EXPECT_EQ(story->stageHash, 0xabcu);
  EXPECT_EQ(story->replay, encoded(*sampleReplay()));
  const RecordEntry* custom = findRecord(back, RECORD_CUSTOM, 0, 0xdef);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->bestFrames, 1200u);
  EXPECT_TRUE(custom->replay.empty());
  // The story entry's hash 0xabc does not match a custom lookup, so the two kinds stay apart.
  EXPECT_EQ(findRecord(back, RECORD_CUSTOM, 0, 0xabc), nullptr);
  EXPECT_EQ(back.nextStamp, rec.nextStamp);
}

TEST(Records, DamagedAndOtherVersionFilesAreRefused) {
  Bytes good;
  encodeRecords(sampleRecords(), good);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    int32_t expect;
  };
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, RECORDS_DAMAGED},
      {"cut short", [](Bytes& b) { b.resize(b.size() / 2); }, RECORDS_DAMAGED},
      {"one byte changed", [](Bytes& b) { b[40] ^= 1; }, RECORDS_DAMAGED},
      {"a byte too many", [](Bytes& b) { b.push_back(0); }, RECORDS_DAMAGED},
      {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, RECORDS_DAMAGED},
      {"newer version", [](Bytes& b) { b[8] = RECORDS_FORMAT_VERSION + 1; }, RECORDS_OTHER_VERSION},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.spoil(b);
    // rec starts out full, so the check below shows that a refused decode leaves it empty.
    Records rec = sampleRecords();
    EXPECT_EQ(decodeRecords(b.data(), b.size(), rec), c.expect) << c.what;
    EXPECT_TRUE(rec.entries.empty()) << c.what;
  }
}

TEST(Records, BestTimesKeepTheFasterRunAndFollowAChangedStage) {
  Records rec;
  const Bytes a = {1}, b = {2}, c = {3}, d = {4};
  EXPECT_TRUE(offerRecord(rec, RECORD_STORY, 0, 100, 600, a));    // the first clear is a record
  // Equal frames do not replace the record, so replay a is kept.
  EXPECT_FALSE(offerRecord(rec, RECORD_STORY, 0, 100, 600, b));   // a tie is not
  EXPECT_FALSE(offerRecord(rec, RECORD_STORY, 0, 100, 700, b));   // slower is not
  EXPECT_EQ(findRecord(rec, RECORD_STORY, 0, 0)->replay, a);
  EXPECT_TRUE(offerRecord(rec, RECORD_STORY, 0, 100, 599, c));    // faster is
  EXPECT_EQ(findRecord(rec, RECORD_STORY, 0, 0)->bestFrames, 599u);
  // The stage of that number changed: the old time no longer counts.
  EXPECT_TRUE(offerRecord(rec, RECORD_STORY, 0, 200, 5000, d));
  EXPECT_EQ(findRecord(rec, RECORD_STORY, 0, 0)->stageHash, 200u);
  EXPECT_EQ(rec.entries.size(), 1u);
}

TEST(Records, CustomStagesAreBoundedOldestFirst) {
  Records rec;
  offerRecord(rec, RECORD_STORY, 5, 1, 100, Bytes{});
  // This fills the custom limit with hashes 1000 onward, beside one story entry.
  for (int k = 0; k < RECORDS_MAX_CUSTOM; ++k) offerRecord(rec, RECORD_CUSTOM, 0, 1000 + k, 100, Bytes{});
  // Custom stage 1000 is set again, so 1001 is now the oldest.
  offerRecord(rec, RECORD_CUSTOM, 0, 1000, 50, Bytes{});
  // One custom entry over the limit: the oldest, 1001, is dropped.
  offerRecord(rec, RECORD_CUSTOM, 0, 5000, 100, Bytes{});
  // The total is the one story entry plus RECORDS_MAX_CUSTOM custom entries.
  EXPECT_EQ(rec.entries.size(), static_cast<size_t>(RECORDS_MAX_CUSTOM + 1));
  EXPECT_NE(findRecord(rec, RECORD_CUSTOM, 0, 1000), nullptr);
  EXPECT_EQ(findRecord(rec, RECORD_CUSTOM, 0, 1001), nullptr);
  EXPECT_NE(findRecord(rec, RECORD_CUSTOM, 0, 5000), nullptr);
  EXPECT_NE(findRecord(rec, RECORD_STORY, 5, 0), nullptr);   // story stages are never forgotten
}

class RecordsFile : public ::testing::Test {
 protected:
  // The records files are relative paths, so each test runs in a fresh folder. The lock is
  // released so that no lock held by an earlier test carries over.
  void SetUp() override {
    char tmpl[] = "/tmp/pomporo-rec-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    releaseSaveFolderLock();
  }
  void TearDown() override {
    // The test returns to the old folder before its own folder is removed.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static Bytes read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const char* path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  fs::path dir_, old_;
};

TEST_F(RecordsFile, WrittenBesideTheSavesAndReadBack) {
  Records rec;
  bool writable = false;
  // Slot 1 maps to save2.rec. When there is no file, the read counts as OK, gives no entries and
  // allows writing.
  EXPECT_EQ(readRecords(1, rec, writable), RECORDS_OK);   // none yet
  EXPECT_TRUE(writable);
  EXPECT_TRUE(rec.entries.empty());
  ASSERT_TRUE(writeRecords(1, sampleRecords()));
  EXPECT_TRUE(fs::exists("save2.rec"));
  EXPECT_FALSE(fs::exists("save2.dat"));   // the save file is not touched
  ASSERT_EQ(readRecords(1, rec, writable), RECORDS_OK);
  EXPECT_EQ(rec.entries.size(), 2u);
  // No temporary file is left behind.
  int files = 0;
  // Only save2.rec may remain; a leftover temporary file would make the count 2.
  for (const auto& e : fs::directory_iterator(".")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(RecordsFile, DamagedFileIsKeptAsideAndOtherVersionLeftAlone) {
  // Eleven bytes of magic and version with nothing after them is a damaged file.
  write("save1.rec", Bytes{'P', 'M', 'P', 'R', 'E', 'C', 0, 0, 1, 0, 0});
  Records rec;
  bool writable = false;
  EXPECT_EQ(readRecords(0, rec, writable), RECORDS_DAMAGED);
  EXPECT_TRUE(writable);
  EXPECT_EQ(read("save1.rec.bad").size(), 11u);
  // Other damaged bytes later are kept beside the first copy, not over it,
  // as a save file's are; the same bytes again make no new copy.
  write("save1.rec", Bytes{'P', 'M', 'P', 'R', 'E', 'C', 0, 0, 1, 0, 0, 2});
  EXPECT_EQ(readRecords(0, rec, writable), RECORDS_DAMAGED);
  EXPECT_TRUE(writable);
  EXPECT_EQ(read("save1.rec.bad").size(), 11u);
  EXPECT_EQ(read("save1.rec.bad2").size(), 12u);
  // These are the same bytes as save1.rec.bad, so that copy serves and no .bad3 is made.
  write("save1.rec", Bytes{'P', 'M', 'P', 'R', 'E', 'C', 0, 0, 1, 0, 0});
  EXPECT_EQ(readRecords(0, rec, writable), RECORDS_DAMAGED);
  EXPECT_TRUE(writable);
  EXPECT_FALSE(fs::exists("save1.rec.bad3"));

  Bytes newer;
  encodeRecords(sampleRecords(), newer);
  // Bumping the version byte makes the file read as coming from a newer game. Slot 2 reads
  // save3.rec.
  newer[8] = RECORDS_FORMAT_VERSION + 1;
  write("save3.rec", newer);
  EXPECT_EQ(readRecords(2, rec, writable), RECORDS_OTHER_VERSION);
  EXPECT_FALSE(writable);   // a newer game's records are not written over
  EXPECT_TRUE(rec.entries.empty());
}

}  // namespace
