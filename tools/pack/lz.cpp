// The packer's compressor: an LZ77 parse with hash chains and one step of
// lazy matching, written in the archive's code stream (literals, the key code
// escaped as itself twice, back-references of 4 to 8195 bytes up to 16 MB back).
#include <cstring>

#include "core/archive_format.h"
#include "pack.h"

namespace {

constexpr int HASH_BITS = 17;
constexpr size_t MAX_WINDOW = size_t{1} << 22;
// Search effort: how many earlier positions with the same hash are tried, and
// the length at which a match is taken without looking further.
constexpr int MAX_CHAIN = 48;
constexpr size_t NICE_LENGTH = 258;

inline uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t hash4(const uint8_t* p) { return (read32(p) * 2654435761u) >> (32 - HASH_BITS); }

inline size_t matchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Bytes a back-reference takes in the stream.
inline int matchCost(size_t length, size_t distance) {
  size_t d = distance - 1;
  return 2 + (length - ARCHIVE_MIN_COPY > 31 ? 1 : 0) + (d < 256 ? 1 : d < 65536 ? 2 : 3);
}

struct Match {
  size_t length = 0;
  size_t distance = 0;
  long gain = 0;   // literal bytes saved over the match's own cost
};

struct Finder {
  const uint8_t* data;
  size_t n;
  size_t mask;
  size_t maxDistance;
  uint8_t keyCode;
  std::vector<int32_t> head;
  std::vector<int32_t> prev;
  size_t inserted = 0;   // positions below this are in the chains

  Finder(const uint8_t* d, size_t size, uint8_t key) : data(d), n(size), keyCode(key) {
    size_t window = 1;
    while (window < size && window < MAX_WINDOW) window <<= 1;
    mask = window - 1;
    maxDistance = window < ARCHIVE_MAX_DISTANCE ? window : ARCHIVE_MAX_DISTANCE;
    head.assign(size_t{1} << HASH_BITS, -1);
    prev.assign(window, -1);
  }

  void insertUpTo(size_t end) {
    if (end + 4 > n) end = n >= 4 ? n - 3 : 0;
    for (; inserted < end; ++inserted) {
      uint32_t h = hash4(data + inserted);
      prev[inserted & mask] = head[h];
      head[h] = static_cast<int32_t>(inserted);
    }
  }

  long literalCost(size_t pos, size_t length) const {
    long c = 0;
    for (size_t i = 0; i < length; ++i) c += data[pos + i] == keyCode ? 2 : 1;
    return c;
  }

  Match find(size_t pos) {
    Match best;
    if (pos + ARCHIVE_MIN_COPY > n) return best;
    insertUpTo(pos);
    size_t limit = n - pos;
    if (limit > ARCHIVE_MAX_COPY) limit = ARCHIVE_MAX_COPY;
    int32_t cand = head[hash4(data + pos)];
    for (int chain = MAX_CHAIN; cand >= 0 && chain > 0; --chain) {
      size_t c = static_cast<size_t>(cand);
      size_t distance = pos - c;
      if (distance > maxDistance) break;
      if (best.length < limit && data[c + best.length] == data[pos + best.length]) {
        size_t len = matchLength(data + c, data + pos, limit);
        if (len >= ARCHIVE_MIN_COPY) {
          // Literals are roughly one byte each (the key code is the rarest
          // byte), so the gain is the length less the reference's cost.
          long gain = static_cast<long>(len) - matchCost(len, distance);
          if (gain > best.gain) {
            best.length = len;
            best.distance = distance;
            best.gain = gain;
            if (len >= NICE_LENGTH) break;
          }
        }
      }
      int32_t next = prev[c & mask];
      if (next >= cand) break;   // a slot reused by a newer position: the chain ends here
      cand = next;
    }
    if (best.length > 0) best.gain = literalCost(pos, best.length) - matchCost(best.length, best.distance);
    if (best.gain <= 0) best = Match{};
    return best;
  }
};

struct Emitter {
  std::vector<uint8_t>* out;
  uint8_t keyCode;

  void literal(uint8_t b) {
    out->push_back(b);
    if (b == keyCode) out->push_back(b);
  }

  void match(size_t length, size_t distance) {
    size_t l = length - ARCHIVE_MIN_COPY;
    size_t d = distance - 1;
    uint32_t sizeBits = d < 256 ? 0 : d < 65536 ? 1 : 2;
    uint32_t code = static_cast<uint32_t>((l & 31) << 3) | (l > 31 ? 4u : 0u) | sizeBits;
    out->push_back(keyCode);
    // The key code's own value is skipped as a code.
    out->push_back(static_cast<uint8_t>(code >= keyCode ? code + 1 : code));
    if (l > 31) out->push_back(static_cast<uint8_t>(l >> 5));
    for (uint32_t i = 0; i <= sizeBits; ++i) out->push_back(static_cast<uint8_t>(d >> (8 * i)));
  }
};

}  // namespace

uint8_t packChooseKeyCode(const uint8_t* data, size_t n) {
  size_t count[256] = {};
  for (size_t i = 0; i < n; ++i) ++count[data[i]];
  int best = 0;
  for (int b = 1; b < 256; ++b)
    if (count[b] < count[best]) best = b;
  return static_cast<uint8_t>(best);
}

std::vector<uint8_t> packCompress(const uint8_t* data, size_t n) {
  uint8_t keyCode = packChooseKeyCode(data, n);
  std::vector<uint8_t> out(ARCHIVE_BLOCK_HEADER);
  out.reserve(n / 2 + 64);
  Emitter emit{&out, keyCode};
  Finder finder(data, n, keyCode);

  size_t pos = 0;
  Match cur = finder.find(0);
  while (pos < n) {
    if (cur.length == 0) {
      emit.literal(data[pos++]);
      cur = finder.find(pos);
      continue;
    }
    // One step of lazy matching: a better match starting one byte later wins
    // over the current one plus a literal.
    Match next = finder.find(pos + 1);
    long literalPrice = data[pos] == keyCode ? 2 : 1;
    if (next.gain > cur.gain + literalPrice - 1 && next.length > cur.length) {
      emit.literal(data[pos++]);
      cur = next;
      continue;
    }
    emit.match(cur.length, cur.distance);
    pos += cur.length;
    cur = finder.find(pos);
  }

  archivePut(out.data(), 4, n);
  archivePut(out.data() + 4, 4, out.size());
  out[8] = keyCode;
  return out;
}
