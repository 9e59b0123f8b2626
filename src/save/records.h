// Best clear times and replays. A replay is the actions of every frame of a
// run from the stage's load on (kept as the frames where they change), with
// what else the frame step reads that a load does not set: the key latches
// as play began and the tick the drifting enemies move by. A records file
// per save slot ("save1.rec" .. "save3.rec", beside the save files) keeps,
// for each story stage and for a bounded number of custom stages, the best
// clear time and the replay of that run. The save files themselves are
// never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- replays

// Bumped whenever a replay of the same stage and actions could play
// differently (the actions' meaning, the frame step's rules).
constexpr uint16_t REPLAY_FORMAT_VERSION = 1;
constexpr int REPLAY_MAX_CHANGES = 16384;

struct Replay {
  uint64_t stageHash;              // stageHashOf the stage played
  int32_t tickBase;                // frame n of play proper ran with tick tickBase + n
  uint8_t latches[4];              // jump, camera, pause and quit latch at frame 0
  int32_t frames;                  // frames recorded
  int32_t clearFrames;             // the clear time in frames (0: not cleared)
  int32_t changeCount;
  int32_t changeFrame[REPLAY_MAX_CHANGES];   // rising
  uint32_t changeMask[REPLAY_MAX_CHANGES];   // bit a: action a held from that frame on
  bool overflowed;                 // more changes than fit: the replay is incomplete
};

// Starts an empty replay.
void replayBegin(Replay& r, uint64_t stageHash, const uint8_t latches[4]);
// Adds the actions of the next frame.
void replayAppend(Replay& r, uint32_t mask);
// The actions of frame `frame`; `cursor` (start at 0) makes a forward walk cheap.
uint32_t replayMaskAt(const Replay& r, int32_t frame, int32_t& cursor);

constexpr int32_t REPLAY_OK = 0;
constexpr int32_t REPLAY_DAMAGED = 1;          // not a replay, or cut short
constexpr int32_t REPLAY_OTHER_VERSION = 2;    // a replay of another version of the game

// The compact bytes: a header, then each change as the frames since the
// last change and the mask, both as variable-length numbers.
void encodeReplay(const Replay& r, std::vector<uint8_t>& out);
int32_t decodeReplay(const uint8_t* bytes, size_t n, Replay& r);

// A 64-bit FNV-1a digest of bytes, chained from `h` (start with STAGE_HASH_START).
constexpr uint64_t STAGE_HASH_START = 14695981039346656037ull;
uint64_t hashBytes(uint64_t h, const void* bytes, size_t n);

// ---------------------------------------------------------------- the records file

constexpr uint16_t RECORDS_FORMAT_VERSION = 1;
constexpr int RECORDS_MAX_CUSTOM = 64;   // custom stages remembered; the oldest goes first
constexpr size_t RECORDS_FILE_LIMIT = size_t{16} << 20;

constexpr uint8_t RECORD_STORY = 0;
constexpr uint8_t RECORD_CUSTOM = 1;

struct RecordEntry {
  uint8_t kind;                    // RECORD_STORY or RECORD_CUSTOM
  uint8_t stage;                   // story: 0..24; custom: 0
  uint64_t stageHash;              // the stage the time was set on
  uint32_t bestFrames;
  uint32_t stamp;                  // when it was last set (larger: later)
  std::vector<uint8_t> replay;     // encodeReplay bytes; empty when none was kept
};

struct Records {
  std::vector<RecordEntry> entries;
  uint32_t nextStamp = 1;
};

constexpr int32_t RECORDS_OK = 0;
constexpr int32_t RECORDS_DAMAGED = 1;
constexpr int32_t RECORDS_OTHER_VERSION = 2;
constexpr int32_t RECORDS_UNREADABLE = 3;

void encodeRecords(const Records& rec, std::vector<uint8_t>& out);
// RECORDS_OK (rec filled) or RECORDS_DAMAGED / RECORDS_OTHER_VERSION (rec empty).
int32_t decodeRecords(const uint8_t* bytes, size_t n, Records& rec);

// The entry of a story stage (by number) or a custom stage (by hash); nullptr when none.
const RecordEntry* findRecord(const Records& rec, uint8_t kind, uint8_t stage, uint64_t hash);

// A clear of `frames` on the stage: true when it is a new best (no time yet,
// a faster one, or the stage has changed since the time was set), and the
// entry then holds it and `replay`. Custom entries past RECORDS_MAX_CUSTOM
// are forgotten oldest first.
bool offerRecord(Records& rec, uint8_t kind, uint8_t stage, uint64_t hash, uint32_t frames,
                 const std::vector<uint8_t>& replay);

// "save1.rec" .. "save3.rec" ("" outside 0..2).
const char* recordsFileName(int32_t slot);

// Reads the slot's records file from the save folder. A missing file is
// RECORDS_OK with no entries. A damaged one has its bytes kept in
// "saveN.rec.bad" first; `writable` says whether writing the slot's file
// later may replace what is there (false for another version's file, an
// unreadable one, or a damaged one whose bytes could not be kept).
int32_t readRecords(int32_t slot, Records& rec, bool& writable);
// Replaces the slot's records file atomically; false when it could not.
bool writeRecords(int32_t slot, const Records& rec);
