// Replays and the records files; see records.h.
//
// A replay's bytes, little-endian:
//   "PRPL", u16 format version, u16 0, u64 stage hash, i32 tick base,
//   4 latch bytes, u32 frames, u32 clear frames, u32 changes, then each
//   change as varint(frames since the previous change) varint(mask).
// A records file:
//   "PMPREC\0\0", u16 format version, u16 0, u32 next stamp, u32 entries,
//   then each entry: u8 kind, u8 stage, u64 hash, u32 best frames,
//   u32 stamp, u32 replay bytes, the replay; last a u64 digest of all
//   that came before, so that a file cut short or changed is seen.
#include "save/records.h"

#include <algorithm>
#include <cstring>

#include "save/save.h"

namespace {

constexpr char REPLAY_MAGIC[4] = {'P', 'R', 'P', 'L'};
constexpr char RECORDS_MAGIC[8] = {'P', 'M', 'P', 'R', 'E', 'C', 0, 0};
// 4 magic bytes, 2 version, 2 zero, 8 stage hash, 4 tick base, 4 latches and three 4-byte counts
// make 36 bytes; every header read in decodeReplay stays inside them once n is at least this.
constexpr size_t REPLAY_HEADER = 36;
// 8 magic bytes, 2 version, 2 zero, 4 next stamp and 4 entry count make 20 bytes; the 8-byte
// digest comes on top of them.
constexpr size_t RECORDS_HEADER = 20;
// Kind, stage, 8-byte hash, best frames, stamp and replay size: 1+1+8+4+4+4 = 22 bytes, checked at
// once so that the field reads of an entry cannot fail singly.
constexpr size_t ENTRY_HEADER = 22;

void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& o, uint64_t v) {
  for (int i = 0; i < 8; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Seven bits per byte, lowest first, with the top bit set on every byte but the last: 300 is
// written as 0xAC then 0x02.
void putVar(std::vector<uint8_t>& o, uint32_t v) {
  while (v >= 0x80) {
    o.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  o.push_back(static_cast<uint8_t>(v));
}

// A bounded reader: every read past the end fails and stays failed.
struct Reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool bad = false;
  // Only checks room and never moves `at`; the callers advance it. Since `at` never passes `n`, `n
  // - at` cannot wrap.
  bool take(size_t k) {
    if (bad || n - at < k) {
      bad = true;
      return false;
    }
    return true;
  }
  // Gives 0 and leaves `at` where it was when the bytes are not there.
  uint64_t le(int bytes) {
    if (!take(static_cast<size_t>(bytes))) return 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[at + i]) << (8 * i);
    at += static_cast<size_t>(bytes);
    return v;
  }
  // Takes at most five bytes; the fifth may carry only the top four bits of a 32-bit value, and
  // one with higher bits or a further continuation byte marks the reader bad.
  uint32_t var() {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (!take(1)) return 0;
      const uint8_t b = p[at++];
      if (shift == 28 && (b & 0x70) != 0) break;   // more than 32 bits
      v |= static_cast<uint32_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return v;
    }
    bad = true;
    return 0;
  }
};

}  // namespace

// One FNV-1a step per byte, so pieces may be hashed one after another by passing the last result
// back in.
uint64_t hashBytes(uint64_t h, const void* bytes, size_t n) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// ---------------------------------------------------------------- replays

void replayBegin(Replay& r, uint64_t stageHash, const uint8_t latches[4]) {
  r.stageHash = stageHash;
  r.tickBase = 0;
  std::memcpy(r.latches, latches, 4);
  r.frames = 0;
  r.clearFrames = 0;
  r.changeCount = 0;
  r.overflowed = false;
}

// Frame 0 always stores a change, even an all-zero mask; afterwards only a mask that differs from
// the last stored one does. Past REPLAY_MAX_CHANGES the change is dropped but frames still counts,
// so the replay stays its full length and is marked overflowed.
void replayAppend(Replay& r, uint32_t mask) {
  const uint32_t last = r.changeCount > 0 ? r.changeMask[r.changeCount - 1] : 0;
  if (r.frames == 0 || mask != last) {
    if (r.changeCount == REPLAY_MAX_CHANGES) {
      r.overflowed = true;
    } else {
      r.changeFrame[r.changeCount] = r.frames;
      r.changeMask[r.changeCount] = mask;
      ++r.changeCount;
    }
  }
  ++r.frames;
}

// `cursor` is the number of changes already passed. With changes at frames 0, 5 and 9, frame 7
// moves it to 2 and gives the mask set at frame 5. A frame earlier than the last passed change, or
// a cursor out of range, starts the walk again from 0.
uint32_t replayMaskAt(const Replay& r, int32_t frame, int32_t& cursor) {
  if (cursor < 0 || cursor > r.changeCount || (cursor > 0 && r.changeFrame[cursor - 1] > frame)) cursor = 0;
  while (cursor < r.changeCount && r.changeFrame[cursor] <= frame) ++cursor;
  return cursor > 0 ? r.changeMask[cursor - 1] : 0;
}

// Each change is stored as its distance from the one before, the first as its distance from frame
// 0.
void encodeReplay(const Replay& r, std::vector<uint8_t>& out) {
  out.clear();
  out.insert(out.end(), REPLAY_MAGIC, REPLAY_MAGIC + 4);
  put16(out, REPLAY_FORMAT_VERSION);
  put16(out, 0);
  put64(out, r.stageHash);
  put32(out, static_cast<uint32_t>(r.tickBase));
  out.insert(out.end(), r.latches, r.latches + 4);
  put32(out, static_cast<uint32_t>(r.frames));
  put32(out, static_cast<uint32_t>(r.clearFrames));
  put32(out, static_cast<uint32_t>(r.changeCount));
  int32_t prev = 0;
  for (int32_t i = 0; i < r.changeCount; ++i) {
    putVar(out, static_cast<uint32_t>(r.changeFrame[i] - prev));
    putVar(out, r.changeMask[i]);
    prev = r.changeFrame[i];
  }
}

// On any failure changeCount and frames stay 0, so no partly read changes are ever used.
int32_t decodeReplay(const uint8_t* bytes, size_t n, Replay& r) {
  r.changeCount = 0;
  r.frames = 0;
  if (n < REPLAY_HEADER || std::memcmp(bytes, REPLAY_MAGIC, 4) != 0) return REPLAY_DAMAGED;
  Reader in{bytes, n};
  in.at = 4;
  // The version is checked before the counts, so another version's replay is reported as such even
  // when its body would not parse.
  if (in.le(2) != REPLAY_FORMAT_VERSION) return REPLAY_OTHER_VERSION;
  in.le(2);
  r.stageHash = in.le(8);
  r.tickBase = static_cast<int32_t>(in.le(4));
  for (uint8_t& l : r.latches) l = static_cast<uint8_t>(in.le(1));
  const uint32_t frames = static_cast<uint32_t>(in.le(4));
  const uint32_t clear = static_cast<uint32_t>(in.le(4));
  const uint32_t changes = static_cast<uint32_t>(in.le(4));
  // Each change sits on its own frame below `frames`, so there can be no more changes than frames.
  if (frames > INT32_MAX || clear > frames || changes > REPLAY_MAX_CHANGES || changes > frames)
    return REPLAY_DAMAGED;
  // 64 bits, so that a sum of large 32-bit deltas cannot wrap before it is compared with `frames`.
  int64_t frame = 0;
  for (uint32_t i = 0; i < changes; ++i) {
    const uint32_t delta = in.var();
    const uint32_t mask = in.var();
    frame += delta;
    // Frames rise strictly (the first change may stand at frame 0) and stay inside the run.
    if (in.bad || (i > 0 && delta == 0) || frame >= static_cast<int64_t>(frames)) return REPLAY_DAMAGED;
    r.changeFrame[i] = static_cast<int32_t>(frame);
    r.changeMask[i] = mask;
  }
  // Bytes left over after the last change make the replay damaged too.
  if (in.at != n) return REPLAY_DAMAGED;
  r.frames = static_cast<int32_t>(frames);
  r.clearFrames = static_cast<int32_t>(clear);
  r.changeCount = static_cast<int32_t>(changes);
  r.overflowed = false;
  return REPLAY_OK;
}

// ---------------------------------------------------------------- records

void encodeRecords(const Records& rec, std::vector<uint8_t>& out) {
  out.clear();
  out.insert(out.end(), RECORDS_MAGIC, RECORDS_MAGIC + 8);
  put16(out, RECORDS_FORMAT_VERSION);
  put16(out, 0);
  put32(out, rec.nextStamp);
  put32(out, static_cast<uint32_t>(rec.entries.size()));
  for (const RecordEntry& e : rec.entries) {
    out.push_back(e.kind);
    out.push_back(e.stage);
    put64(out, e.stageHash);
    put32(out, e.bestFrames);
    put32(out, e.stamp);
    put32(out, static_cast<uint32_t>(e.replay.size()));
    out.insert(out.end(), e.replay.begin(), e.replay.end());
  }
  // The digest covers every byte written before it, header included.
  put64(out, hashBytes(STAGE_HASH_START, out.data(), out.size()));
}

int32_t decodeRecords(const uint8_t* bytes, size_t n, Records& rec) {
  rec = Records{};
  if (n < RECORDS_HEADER + 8 || std::memcmp(bytes, RECORDS_MAGIC, 8) != 0) return RECORDS_DAMAGED;
  // This reader ends where the digest begins, so no entry can read into it.
  Reader in{bytes, n - 8};
  in.at = 8;
  // The version comes before the digest check: a file of another version is reported as such even
  // if its digest does not match.
  if (in.le(2) != RECORDS_FORMAT_VERSION) return RECORDS_OTHER_VERSION;
  Reader tail{bytes, n, n - 8};
  if (tail.le(8) != hashBytes(STAGE_HASH_START, bytes, n - 8)) return RECORDS_DAMAGED;
  in.le(2);
  Records r;
  r.nextStamp = static_cast<uint32_t>(in.le(4));
  const uint32_t count = static_cast<uint32_t>(in.le(4));
  // An entry whose replay size runs past the digest ends the loop with the reader bad.
  for (uint32_t i = 0; i < count && !in.bad; ++i) {
    if (!in.take(ENTRY_HEADER)) break;
    RecordEntry e;
    e.kind = static_cast<uint8_t>(in.le(1));
    e.stage = static_cast<uint8_t>(in.le(1));
    e.stageHash = in.le(8);
    e.bestFrames = static_cast<uint32_t>(in.le(4));
    e.stamp = static_cast<uint32_t>(in.le(4));
    const uint32_t size = static_cast<uint32_t>(in.le(4));
    if (!in.take(size)) break;
    e.replay.assign(bytes + in.at, bytes + in.at + size);
    in.at += size;
    // The entry is still added, but the bad flag makes the whole file damaged and `rec` stays
    // empty.
    if (e.kind > RECORD_CUSTOM || (e.kind == RECORD_STORY && e.stage > 24)) in.bad = true;
    r.entries.push_back(std::move(e));
  }
  if (in.bad || in.at != n - 8) return RECORDS_DAMAGED;
  rec = std::move(r);
  return RECORDS_OK;
}

namespace {

// The first entry that matches wins; a story stage is found by number alone, a custom stage by its
// hash alone.
RecordEntry* findEntry(Records& rec, uint8_t kind, uint8_t stage, uint64_t hash) {
  for (RecordEntry& e : rec.entries) {
    if (e.kind != kind) continue;
    // A story stage is the stage of its number, whatever its hash now is.
    if (kind == RECORD_STORY ? e.stage == stage : e.stageHash == hash) return &e;
  }
  return nullptr;
}

}  // namespace

const RecordEntry* findRecord(const Records& rec, uint8_t kind, uint8_t stage, uint64_t hash) {
  return findEntry(const_cast<Records&>(rec), kind, stage, hash);
}

bool offerRecord(Records& rec, uint8_t kind, uint8_t stage, uint64_t hash, uint32_t frames,
                 const std::vector<uint8_t>& replay) {
  RecordEntry* e = findEntry(rec, kind, stage, hash);
  // An equal time is no new best, but a story stage whose hash has changed takes the new time even
  // when it is slower.
  if (e != nullptr && e->stageHash == hash && e->bestFrames <= frames) return false;
  if (e == nullptr) {
    rec.entries.push_back(RecordEntry{});
    e = &rec.entries.back();
    e->kind = kind;
    e->stage = kind == RECORD_STORY ? stage : 0;
  }
  e->stageHash = hash;
  e->bestFrames = frames;
  // Stamps rise by one with each new best; the custom trim below goes by them.
  e->stamp = rec.nextStamp++;
  e->replay = replay;
  // Each pass counts the custom entries and erases the one with the smallest stamp until at most
  // RECORDS_MAX_CUSTOM remain. `e` is not used after this, as erasing may move the entries.
  if (kind == RECORD_CUSTOM) {
    for (;;) {
      int customs = 0;
      auto oldest = rec.entries.end();
      for (auto it = rec.entries.begin(); it != rec.entries.end(); ++it) {
        if (it->kind != RECORD_CUSTOM) continue;
        ++customs;
        if (oldest == rec.entries.end() || it->stamp < oldest->stamp) oldest = it;
      }
      if (customs <= RECORDS_MAX_CUSTOM) break;
      rec.entries.erase(oldest);
    }
  }
  return true;
}

const char* recordsFileName(int32_t slot) {
  static const char* const names[3] = {"save1.rec", "save2.rec", "save3.rec"};
  return slot >= 0 && slot <= 2 ? names[slot] : "";
}

int32_t readRecords(int32_t slot, Records& rec, bool& writable) {
  rec = Records{};
  writable = false;
  if (slot < 0 || slot > 2) return RECORDS_UNREADABLE;
  std::vector<uint8_t> bytes;
  const int32_t got = readSaveFolderFile(recordsFileName(slot), RECORDS_FILE_LIMIT, bytes);
  // A missing file means a slot with no records yet, which may be written.
  if (got == 0) {
    writable = true;
    return RECORDS_OK;
  }
  if (got < 0) return RECORDS_UNREADABLE;
  const int32_t status = decodeRecords(bytes.data(), bytes.size(), rec);
  if (status == RECORDS_OK) writable = true;
  // An OTHER_VERSION status leaves `writable` false, so another version's file is never replaced.
  if (status == RECORDS_DAMAGED) {
    // The damaged bytes are kept for the player before the records start anew.
    writable = !keepDamagedSaveFolderFile(recordsFileName(slot), bytes, RECORDS_FILE_LIMIT).empty();
  }
  return status;
}

bool writeRecords(int32_t slot, const Records& rec) {
  if (slot < 0 || slot > 2) return false;
  std::vector<uint8_t> bytes;
  encodeRecords(rec, bytes);
  // Fails without writing when another copy of the game holds the save folder's lock.
  return writeSaveFolderFile(recordsFileName(slot), bytes.data(), bytes.size());
}
