// The archive's byte-level pieces: key derivation, scrambling, name records
// and the compressed-block decoder and encoder.
#include <random>

#include "archive_test_util.h"

namespace {

// Used where a block's decoded bytes are compared with a text, as in the "AAAAAAA" check below.
std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A key string of 7 bytes fills positions 7 to 11 with its bytes 1 to 5 again; a string of 16
// keeps only its first 12. A null or empty string gives 12 fill bytes.
TEST(ArchiveKey, ShortKeyRepeatsLongKeyIsCutNoKeyIsTheFill) {
  struct Case {
    const char* key;
    std::string expected;
  } cases[] = {
      {"Rutabel", "RutabelRutab"},   // 7 bytes: 1-7, then 1-5
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
      {"x", "xxxxxxxxxxxx"},
      {"ケーキ", "\x83\x50\x81\x5B\x83\x4C\x83\x50\x81\x5B\x83\x4C"},   // counted in Shift-JIS bytes
      {nullptr, std::string(12, static_cast<char>(ARCHIVE_NO_KEY_FILL))},
      {"", std::string(12, static_cast<char>(ARCHIVE_NO_KEY_FILL))},
  };
  // Each case is checked twice: once for the raw key bytes, then for the derived key.
  for (const Case& c : cases) {
    uint8_t bytes[ARCHIVE_KEY_SIZE], key[ARCHIVE_KEY_SIZE];
    archiveKeyBytes(c.key, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 12), c.expected) << (c.key ? c.key : "(none)");
    archiveDeriveKey(c.key, key);
    // The derived key must be each raw byte passed through its own position's transform, so no key
    // byte depends on any other.
    for (int i = 0; i < ARCHIVE_KEY_SIZE; ++i) EXPECT_EQ(key[i], archiveKeyTransform(i, bytes[i]));
  }
}

TEST(ArchiveKey, EveryPositionTransformIsABijectionAndNotTheIdentity) {
  // A transform that maps two bytes to one would make different key strings
  // give the same key; the identity would leave the key string readable.
  for (int pos = 0; pos < ARCHIVE_KEY_SIZE; ++pos) {
    // Marks the outputs already produced; a second hit on the same output means two inputs
    // collide. With 256 inputs and no collision, every output is reached exactly once.
    bool hit[256] = {};
    int unchanged = 0;
    for (int b = 0; b < 256; ++b) {
      uint8_t t = archiveKeyTransform(pos, static_cast<uint8_t>(b));
      EXPECT_FALSE(hit[t]) << "position " << pos;
      hit[t] = true;
      unchanged += t == b;
    }
    // Fixed points are allowed, but not at all 256 bytes.
    EXPECT_LT(unchanged, 256) << "position " << pos;
  }
}

TEST(ArchiveScramble, MatchesByteByByteKeyAtAnyPhaseAndLength) {
  uint8_t key[ARCHIVE_KEY_SIZE];
  archiveDeriveKey("Rutabel", key);
  // A fixed seed keeps the random data the same on every run.
  std::mt19937 rng(7);
  // 2^40 leaves 4 when divided by 12, so the last phase starts at key byte 11. It also covers
  // phases beyond 32 bits.
  for (uint64_t phase : {0ull, 5ull, 11ull, 12ull, 1000003ull, (1ull << 40) + 7}) {
    // The lengths lie on both sides of one and two whole key cycles, and include an empty buffer.
    for (size_t n : {0, 1, 11, 23, 24, 25, 100, 1000}) {
      std::vector<uint8_t> data(n), expected(n);
      for (size_t i = 0; i < n; ++i) {
        data[i] = static_cast<uint8_t>(rng());
        expected[i] = data[i] ^ key[(phase + i) % 12];
      }
      std::vector<uint8_t> original = data;
      archiveScramble(data.data(), n, key, phase);
      EXPECT_EQ(data, expected) << "phase " << phase << " length " << n;
      // A second pass with the same phase restores the data, because XOR undoes itself.
      archiveScramble(data.data(), n, key, phase);
      EXPECT_EQ(data, original);
    }
  }
}

TEST(ArchiveNames, NameRecordOfStage1Map) {
  std::vector<uint8_t> rec;
  ASSERT_TRUE(archiveNameRecord("stage1.map", 65001, &rec));
  uint16_t parity = 0;
  // The parity is the byte sum of the upper-case name, wrapped at 16 bits by the cast.
  for (char c : std::string("STAGE1.MAP")) parity = static_cast<uint16_t>(parity + static_cast<uint8_t>(c));
  // The record starts with a word count of 3, since 10 name bytes round up to three 4-byte words.
  // The parity follows as a little-endian value.
  std::vector<uint8_t> expected = {3, 0, static_cast<uint8_t>(parity), static_cast<uint8_t>(parity >> 8)};
  for (char c : std::string("STAGE1.MAP\0\0", 12)) expected.push_back(static_cast<uint8_t>(c));
  for (char c : std::string("stage1.map\0\0", 12)) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(rec, expected);

  // A name filling whole words still gets a word of zeros.
  ASSERT_TRUE(archiveNameRecord("abcd", 65001, &rec));
  // "abcd" fills one word exactly, so each copy of the name takes two words: 4 header bytes plus 2
  // × 8.
  EXPECT_EQ(rec.size(), 4u + 16u);
  EXPECT_EQ(rec[0], 2);
  EXPECT_EQ(std::string(rec.begin() + 4, rec.begin() + 12), std::string("ABCD\0\0\0\0", 8));
}

TEST(ArchiveNames, UpperCaseFoldsAsciiLettersOnly) {
  // UTF-8: é stays é.
  EXPECT_EQ(archiveUpperName("caf\xC3\xA9.txt", 65001), "CAF\xC3\xA9.TXT");
  // Shift-JIS "ヂ" is 0x83 0x61: its trail byte is not the letter a.
  EXPECT_EQ(archiveUpperName("\x83\x61x", 932), "\x83\x61X");
  // UTF-16LE: "a" then U+3061 (0x61 0x30), whose low byte is not a letter.
  EXPECT_EQ(archiveUpperName(std::string("a\0\x61\x30", 4), 1200), std::string("A\0\x61\x30", 4));
  // In code page 1201 the high byte comes first, so the ASCII letter is the second byte of its
  // unit.
  EXPECT_EQ(archiveUpperName(std::string("\0a\x30\x61", 4), 1201), std::string("\0A\x30\x61", 4));
}

TEST(ArchiveNames, EncodeAndDecodeInEachCodePage) {
  const std::string name = "鍵_Key.mv1";   // a character every one of these code pages has
  for (uint64_t cp : {65001ull, 932ull, 936ull, 949ull, 950ull, 1200ull, 1201ull, 0ull}) {
    std::string encoded, back;
    ASSERT_TRUE(archiveEncodeName(name, cp, &encoded)) << cp;
    ASSERT_TRUE(archiveDecodeName(encoded, cp, &back)) << cp;
    EXPECT_EQ(back, name) << cp;
  }
  std::string sjis;
  ASSERT_TRUE(archiveEncodeName("ヂ", 932, &sjis));
  EXPECT_EQ(sjis, "\x83\x61");
  std::string bad;
  // A lone 0xC3 lead byte is incomplete UTF-8, so encoding it to UTF-16LE must fail.
  EXPECT_FALSE(archiveEncodeName("\xC3", 1200, &bad));   // cut-off UTF-8
}

// ------------------------------------------------------------------ decoder

struct DecodeCase {
  const char* what;
  // The byte that opens a code in the stream. A doubled key code stands for that byte as a
  // literal.
  uint8_t keyCode;
  std::vector<uint8_t> stream;
  // The exact size the decoder is told to fill. A stream that ends early or runs past it must
  // fail.
  size_t outSize;
  bool ok;
  // Checked only when the case expects success.
  std::vector<uint8_t> expected;
};

std::vector<uint8_t> prefixThen(size_t n, std::vector<uint8_t> tail) {
  std::vector<uint8_t> v;
  // i % 200 never reaches 240, so no prefix byte can be read as the key code 0xF0.
  for (size_t i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(i % 200));   // never 0xF0
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

std::vector<uint8_t> repeatPrefix(size_t n, size_t distance, size_t length) {
  std::vector<uint8_t> v = prefixThen(n, {});
  // Each byte is read `distance` back from the growing vector. When length exceeds distance, it
  // reads bytes it has just appended, as an overlapping copy does.
  for (size_t i = 0; i < length; ++i) v.push_back(v[v.size() - distance]);
  return v;
}

TEST(ArchiveDecoder, CodesAndTheirFailures) {
  const uint8_t K = 0xF0;
  // Code byte layout, as these cases use it: bits 3 and up give the length minus 4, and bit 2
  // calls for extension bytes worth 32 each. Bits 0 and 1 give the size of the distance field
  // minus one, and the distance is stored minus one. For example, (3<<3)|4 with extension byte 2
  // gives 3 + 4 + 64 = 71. Distance bytes 0x6F 0x11 0x01 read little-endian as 69999, so the
  // distance is 70000.
  std::vector<DecodeCase> cases = {
      {"literals", K, {'a', 'b', 'c'}, 3, true, {'a', 'b', 'c'}},
      {"escaped key code", K, {'a', K, K, 'b'}, 3, true, {'a', K, 'b'}},
      {"distance 1 length 6", K, {'A', K, 2 << 3, 0}, 7, true, {'A', 'A', 'A', 'A', 'A', 'A', 'A'}},
      {"code above the key code is one less", 0x05, {'A', 0x05, (2 << 3) + 1, 0}, 7, true,
       {'A', 'A', 'A', 'A', 'A', 'A', 'A'}},
      {"code below the key code is as written", 0x20, {'A', 0x20, 0x10, 0}, 7, true,
       {'A', 'A', 'A', 'A', 'A', 'A', 'A'}},
      {"overlap repeats a 3-byte pattern", K, {'a', 'b', 'c', K, 6 << 3, 2}, 13, true,
       {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'}},
      {"extension byte adds 32 per step", K, prefixThen(1, {K, (3 << 3) | 4, 2, 0}), 1 + 4 + 3 + 64, true,
       repeatPrefix(1, 1, 71)},
      {"two-byte distance", K, prefixThen(300, {K, 1, 0x2B, 0x01}), 304, true, repeatPrefix(300, 300, 4)},
      {"three-byte distance", K, prefixThen(70000, {K, 2, 0x6F, 0x11, 0x01}), 70004, true,
       repeatPrefix(70000, 70000, 4)},
      {"key code at the end", K, {'a', K}, 2, false, {}},
      {"distance byte missing", K, {'a', K, 1, 0}, 5, false, {}},
      {"extension byte missing", K, {'a', K, 4}, 40, false, {}},
      {"distance size 3 is not a code", K, {'a', K, 3, 0, 0, 0, 0}, 5, false, {}},
      {"reaches before the output", K, {'a', K, 0, 1}, 5, false, {}},
      {"writes beyond the output", K, {'a', K, 2 << 3, 0}, 5, false, {}},
      {"literals beyond the output", K, {'a', 'b', 'c'}, 2, false, {}},
      {"escape beyond the output", K, {'a', K, K}, 1, false, {}},
      {"stream runs short of the output", K, {'a', 'b'}, 3, false, {}},
      {"empty stream, empty output", K, {}, 0, true, {}},
  };
  for (const DecodeCase& c : cases) {
    // Guard bytes after the output catch writes beyond outSize.
    std::vector<uint8_t> out(c.outSize + 16, 0xEE);
    // The decoder is given only outSize, never the guard bytes, so any write into them is an
    // overrun.
    bool ok = archiveDecompress(c.stream.data(), c.stream.size(), c.keyCode, out.data(), c.outSize);
    EXPECT_EQ(ok, c.ok) << c.what;
    // ASSERT stops at the first overrun, so one bad case does not flood the output.
    for (size_t i = c.outSize; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.what << ": wrote past the end";
    // On failure the contents of the output are left unchecked.
    if (c.ok && ok) {
      out.resize(c.outSize);
      EXPECT_EQ(out, c.expected) << c.what;
    }
  }
}

TEST(ArchiveDecoder, BlockHeaderMustAgreeWithTheEntry) {
  // The header holds the output size (7) and the whole block's size (13) as little-endian 32-bit
  // values, then the key code at offset 8, then the stream.
  std::vector<uint8_t> block = {7, 0, 0, 0, 13, 0, 0, 0, 0xF0, 'A', 0xF0, 2 << 3, 0};
  std::vector<uint8_t> out(7);
  EXPECT_TRUE(archiveDecompressBlock(block.data(), block.size(), out.data(), 7));
  EXPECT_EQ(out, bytesOf("AAAAAAA"));
  // The entry asks for 6 bytes while the header says 7.
  EXPECT_FALSE(archiveDecompressBlock(block.data(), block.size(), out.data(), 6));   // outputSize differs
  EXPECT_FALSE(archiveDecompressBlock(block.data(), block.size() - 1, out.data(), 7));   // blockSize beyond
  block[4] = 12;   // blockSize one short: the stream loses its distance byte
  EXPECT_FALSE(archiveDecompressBlock(block.data(), block.size(), out.data(), 7));
  // A block size of 8 leaves no room even for the key-code byte at offset 8.
  block[4] = 8;    // blockSize below its own header
  EXPECT_FALSE(archiveDecompressBlock(block.data(), block.size(), out.data(), 7));
}

// ------------------------------------------------------------------ encoder

std::vector<uint8_t> sample(const std::string& kind, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  if (kind == "random") {
    for (auto& b : v) b = static_cast<uint8_t>(rng());
  } else if (kind == "zeros") {
    // stays zero: runs far longer than one copy can carry
  } else if (kind == "text") {
    const char* words[] = {"cake ", "block ", "enemy ", "key ", "clock ", "\n", "switch "};
    size_t i = 0;
    while (i < n) {
      const char* w = words[rng() % 7];
      for (size_t k = 0; w[k] && i < n; ++k) v[i++] = static_cast<uint8_t>(w[k]);
    }
  } else if (kind == "far repeat") {
    // A random block repeated 100 KB later: three-byte distances.
    for (size_t i = 0; i < n; ++i) v[i] = i < 100000 ? static_cast<uint8_t>(rng()) : v[i - 100000];
  } else if (kind == "every byte") {
    // All byte values equally often, so the key code is common and escaped.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
    std::shuffle(v.begin(), v.end(), rng);
    // The second half repeats the first, giving matches at a distance of n / 2.
    for (size_t i = n / 2; i < n; ++i) v[i] = v[i - n / 2];
  }
  return v;
}

TEST(ArchiveEncoder, RoundTripsThroughTheDecoder) {
  struct Case {
    const char* kind;
    size_t size;
  } cases[] = {{"random", 0},       {"random", 1},     {"random", 5},          {"random", 70000},
               {"zeros", 1},        {"zeros", 100000}, {"text", 200000},       {"far repeat", 250000},
               {"every byte", 65536}};
  for (const Case& c : cases) {
    // Seeding with the size keeps each case reproducible and makes cases of different sizes
    // differ.
    std::vector<uint8_t> data = sample(c.kind, c.size, static_cast<uint32_t>(c.size));
    std::vector<uint8_t> block = packCompress(data.data(), data.size());
    // One spare byte leaves room for the decoder to write, but it is told the exact size and the
    // vector is trimmed before comparing.
    std::vector<uint8_t> out(data.size() + 1);
    ASSERT_TRUE(archiveDecompressBlock(block.data(), block.size(), out.data(), data.size()))
        << c.kind << " " << c.size;
    out.resize(data.size());
    EXPECT_EQ(out, data) << c.kind << " " << c.size;
    // Offset 8 of the block holds the key code, as in the header test above. The encoder must use
    // the same choice packChooseKeyCode makes.
    EXPECT_EQ(block[8], packChooseKeyCode(data.data(), data.size()));
    if (std::string(c.kind) == "zeros" && c.size > 1000) {
      // 100000 zeros must pack into fewer than 1000 bytes, so long runs are carried by chained
      // copies.
      EXPECT_LT(block.size(), c.size / 100);
    }
    if (std::string(c.kind) == "far repeat") {
      EXPECT_LT(block.size(), c.size * 6 / 10);
    }
    if (std::string(c.kind) == "text") {
      EXPECT_LT(block.size(), c.size / 2);
    }
  }
}

TEST(ArchiveEncoder, KeyCodeIsTheLeastFrequentByteLowestFirst) {
  std::vector<uint8_t> data;
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < (b == 77 ? 1 : 3); ++k) data.push_back(static_cast<uint8_t>(b));
  // 77 occurs once and every other value three times.
  EXPECT_EQ(packChooseKeyCode(data.data(), data.size()), 77);
  data.push_back(77);
  data.push_back(77);
  // Two more 77s put every value at three occurrences, so the tie falls to the lowest value, 0.
  EXPECT_EQ(packChooseKeyCode(data.data(), data.size()), 0);   // a tie: the lowest value
}

}  // namespace
