// Key derivation, scrambling, table layouts and the block decoder of the data
// archive. See archive_format.h.
#include "core/archive_format.h"

#include <algorithm>
#include <array>
#include <cstring>

// ------------------------------------------------------------------ keys

void archiveKeyBytes(const char* keyString, uint8_t out[ARCHIVE_KEY_SIZE]) {
  std::string bytes = keyString ? keyString : "";
  // Key strings count in Shift-JIS bytes (ASCII is the same either way); one
  // that does not convert is taken as it is.
  std::string sjis;
  // Code page 932 is passed as a number. When the conversion fails, bytes keeps the UTF-8 text,
  // and the key is built from those bytes.
  if (archiveEncodeName(bytes, 932, &sjis)) bytes = sjis;
  // Only the first 12 bytes count, so a longer string is cut at that point.
  size_t n = bytes.size() < ARCHIVE_KEY_SIZE ? bytes.size() : ARCHIVE_KEY_SIZE;
  // A null keyString has already become an empty string, so it also ends here with the no-key
  // fill.
  if (n == 0) {
    // An empty string has nothing to repeat; it counts as no key at all.
    std::memset(out, ARCHIVE_NO_KEY_FILL, ARCHIVE_KEY_SIZE);
    return;
  }
  // A shorter key repeats from its start. A 5-byte string fills positions 0 to 11 with its bytes
  // 0,1,2,3,4,0,1,2,3,4,0,1.
  for (int i = 0; i < ARCHIVE_KEY_SIZE; ++i) out[i] = static_cast<uint8_t>(bytes[i % n]);
}

// Rotates left by r within one byte. Callers pass r from 1 to 7, so neither shift reaches 8.
static uint8_t rotl8(uint8_t b, int r) { return static_cast<uint8_t>((b << r) | (b >> (8 - r))); }
static uint8_t swapHalves(uint8_t b) { return rotl8(b, 4); }

// Each case is made of complements, rotations and exclusive-ors, so each one maps the 256 byte
// values one to one. Position 11 and any larger one fall to the default.
uint8_t archiveKeyTransform(int position, uint8_t b) {
  switch (position) {
    case 0: return static_cast<uint8_t>(~b);
    case 1: return swapHalves(b);
    case 2: return rotl8(b, 3);
    case 3: return b ^ 0x5C;
    case 4: return static_cast<uint8_t>(~rotl8(b, 1));
    case 5: return swapHalves(b) ^ 0x3A;
    case 6: return rotl8(b, 5);
    case 7: return b ^ 0xC7;
    case 8: return static_cast<uint8_t>(~swapHalves(b));
    case 9: return rotl8(b, 2) ^ 0x91;
    case 10: return rotl8(b, 6) ^ 0x24;
    default: return rotl8(b, 7);
  }
}

void archiveDeriveKey(const char* keyString, uint8_t key[ARCHIVE_KEY_SIZE]) {
  archiveKeyBytes(keyString, key);
  for (int i = 0; i < ARCHIVE_KEY_SIZE; ++i) key[i] = archiveKeyTransform(i, key[i]);
}

void archiveAltKey(uint8_t key[ARCHIVE_KEY_SIZE]) {
  std::memset(key, ARCHIVE_ALT_KEY_BYTE, ARCHIVE_KEY_SIZE);
}

void archiveScramble(uint8_t* data, size_t n, const uint8_t key[ARCHIVE_KEY_SIZE], uint64_t phase) {
  // Only phase mod 12 matters, so phase 14 and phase 2 scramble alike.
  size_t k = static_cast<size_t>(phase % ARCHIVE_KEY_SIZE);
  size_t i = 0;
  // Bring the phase to 0 so that whole key-sized runs can go eight bytes at a
  // time below.
  while (i < n && k != 0) {
    data[i++] ^= key[k];
    k = (k + 1) % ARCHIVE_KEY_SIZE;
  }
  // With phase 14 and n = 40, k starts at 2 and the first loop covers 10 bytes with key[2..11],
  // leaving i = 10. Then one 24-byte block covers bytes 10 to 33, and the last loop covers 6 bytes
  // with key[0..5].
  if (n - i >= 24) {
    // 24 bytes is two key lengths, so every block starts again at key position 0 and is handled as
    // three 64-bit exclusive-ors. memcpy keeps these loads free of alignment rules.
    uint8_t twice[24];
    std::memcpy(twice, key, 12);
    std::memcpy(twice + 12, key, 12);
    uint64_t w[3], d[3];
    std::memcpy(w, twice, 24);
    for (; n - i >= 24; i += 24) {
      std::memcpy(d, data + i, 24);
      d[0] ^= w[0];
      d[1] ^= w[1];
      d[2] ^= w[2];
      std::memcpy(data + i, d, 24);
    }
  }
  // k restarts at 0 because i now lies a whole number of key lengths past the point where k
  // reached 0. If the first loop ran out of data instead, i already equals n and nothing runs.
  for (k = 0; i < n; ++i) {
    data[i] ^= key[k];
    k = (k + 1) % ARCHIVE_KEY_SIZE;
  }
}

// ------------------------------------------------------------------ layout

ArchiveLayout archiveLayout(int version) {
  ArchiveLayout l{};
  l.version = version;
  l.wide = version >= 6;
  l.hasCodePage = version >= 4;
  l.hasCompression = version >= 2;
  l.offsetPhase = version <= 4;
  // Version 5, for example, is not wide but has a code page and compression. That gives a 28-byte
  // header, 44-byte entries and 16-byte folder records, and it still scrambles by archive offset.
  l.headerSize = l.wide ? 48 : (l.hasCodePage ? 28 : 24);
  l.entrySize = l.wide ? 64 : (l.hasCompression ? 44 : 40);
  l.dirSize = l.wide ? 32 : 16;
  return l;
}

void archiveEntryField(const ArchiveLayout& l, EntryField f, int* offset, int* width) {
  // Address and size fields are 4 bytes wide, or 8 in the wide layout. DataAddress starts 24 bytes
  // after Attributes ends.
  int w = l.wide ? 8 : 4;
  int o = 0;
  switch (f) {
    case EntryField::NameAddress: o = 0; break;
    case EntryField::Attributes: o = w; break;
    // In the 32-bit layout, DataAddress lies at 32, DataSize at 36 and CompressedSize at 40,
    // filling the 44-byte entry. The wide layout puts them at 40, 48 and 56 in 64 bytes.
    case EntryField::DataAddress: o = 2 * w + 24; break;
    case EntryField::DataSize: o = 3 * w + 24; break;
    case EntryField::CompressedSize:
      o = 4 * w + 24;
      // Before version 2 the entry is 40 bytes, so offset 40 lies past it. Width 0 makes
      // archiveGet read nothing and return 0.
      if (!l.hasCompression) w = 0;
      break;
  }
  *offset = o;
  *width = w;
}

uint64_t archiveGet(const uint8_t* p, int width) {
  uint64_t v = 0;
  // Little-endian: bytes 34 12 with width 2 give 0x1234, and width 0 gives 0.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void archivePut(uint8_t* p, int width, uint64_t v) {
  for (int i = 0; i < width; ++i) {
    // Only the low `width` bytes of v are written; any higher bits are dropped.
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// ------------------------------------------------------------------ compressed blocks

bool archiveDecompress(const uint8_t* in, size_t inSize, uint8_t keyCode, uint8_t* out,
                       size_t outSize) {
  size_t ip = 0, op = 0;
  while (ip < inSize) {
    if (in[ip] != keyCode) {
      // A run of literals up to the next key code, copied in one go.
      const void* hit = std::memchr(in + ip, keyCode, inSize - ip);
      // With no key code left, the rest of the stream is one literal run. op never exceeds
      // outSize, so the check above cannot underflow.
      size_t run = hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - (in + ip)) : inSize - ip;
      if (run > outSize - op) return false;
      std::memcpy(out + op, in + ip, run);
      ip += run;
      op += run;
      continue;
    }
    if (inSize - ip < 2) return false;
    uint32_t v = in[ip + 1];
    ip += 2;
    // The key code twice in a row stands for one literal key-code byte.
    if (v == keyCode) {
      if (op == outSize) return false;
      out[op++] = keyCode;
      continue;
    }
    // Code values above the key code are shifted down by one. With key code 0x10 and code byte
    // 0x19, v is 0x18: length 3 + 4 = 7, no extra length byte since bit 2 is clear, and one
    // distance byte.
    if (v > keyCode) --v;
    size_t length = v >> 3;
    // Bit 2 adds a byte holding the length's high bits, so the length reaches 31 + (255 << 5)
    // before the minimum is added.
    if (v & 4) {
      if (ip >= inSize) return false;
      length += static_cast<size_t>(in[ip++]) << 5;
    }
    length += ARCHIVE_MIN_COPY;
    size_t distBytes = (v & 3) + 1;
    // Low bits 3, which would mean a four-byte distance, are rejected. The distance is
    // little-endian and stored minus one.
    if (distBytes == 4 || inSize - ip < distBytes) return false;
    size_t distance = in[ip];
    if (distBytes >= 2) distance |= static_cast<size_t>(in[ip + 1]) << 8;
    if (distBytes == 3) distance |= static_cast<size_t>(in[ip + 2]) << 16;
    distance += 1;
    ip += distBytes;
    // The copy must start within the bytes already written and must fit in the remaining output.
    if (distance > op || length > outSize - op) return false;
    uint8_t* dst = out + op;
    const uint8_t* src = dst - distance;
    if (distance >= length) {
      std::memcpy(dst, src, length);
    } else if (distance == 1) {
      std::memset(dst, *src, length);
    } else {
      // Overlapping: the copy repeats the last `distance` bytes. Everything
      // written so far is whole periods of that pattern, so it can be copied
      // again from src in chunks that double and never overlap themselves.
      size_t done = 0;
      // With distance 3 and length 8, the first chunk is 3 bytes and the next is min(6, 5) = 5,
      // which finishes the copy.
      while (done < length) {
        size_t chunk = distance + done;
        if (chunk > length - done) chunk = length - done;
        std::memcpy(dst + done, src, chunk);
        done += chunk;
      }
    }
    op += length;
  }
  // The loop ends only when the whole stream is consumed, and the output must then be filled
  // exactly.
  return op == outSize;
}

bool archiveDecompressBlock(const uint8_t* block, size_t size, uint8_t* out, uint64_t dataSize) {
  // The block header holds the output size (u32), the block size (u32) and the key code at byte 8.
  if (size < ARCHIVE_BLOCK_HEADER) return false;
  uint64_t outputSize = archiveGet(block, 4);
  uint64_t blockSize = archiveGet(block + 4, 4);
  // blockSize may be smaller than size, and bytes after it are ignored. The stated output size
  // must equal the entry's dataSize.
  if (blockSize < ARCHIVE_BLOCK_HEADER || blockSize > size || outputSize != dataSize) return false;
  uint64_t streamSize = blockSize - ARCHIVE_BLOCK_HEADER;
  // Refuses a size the stream could never produce before any decoding starts.
  if (dataSize > archiveMaxOutput(streamSize)) return false;
  return archiveDecompress(block + ARCHIVE_BLOCK_HEADER, static_cast<size_t>(streamSize), block[8], out,
                           static_cast<size_t>(dataSize));
}

// ------------------------------------------------------------------ checksums

uint32_t archiveChecksum(const uint8_t* data, size_t n, uint32_t crc) {
  // The table is built once, on the first call. A function-local static is initialised
  // thread-safely in C++11.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Inverting on entry and on exit lets a result be passed back as crc. Continuing over the next
  // bytes gives the same value as one call over all of them.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

void archiveAppendChecksum(std::vector<uint8_t>* records, uint64_t entryOffset, uint32_t checksum) {
  const size_t at = records->size();
  // Each record is 12 bytes: the u64 entry offset, then the u32 checksum.
  records->resize(at + ARCHIVE_CHECKSUM_RECORD);
  archivePut(records->data() + at, 8, entryOffset);
  archivePut(records->data() + at + 8, 4, checksum);
}

std::vector<uint8_t> archiveChecksumTable(const std::vector<uint8_t>& records) {
  std::vector<uint8_t> out(12);
  std::memcpy(out.data(), "PMPSUMS1", 8);
  archivePut(out.data() + 8, 4, records.size() / ARCHIVE_CHECKSUM_RECORD);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

bool archiveParseChecksums(const uint8_t* data, size_t n, std::vector<std::pair<uint64_t, uint32_t>>* sums) {
  sums->clear();
  if (n < 12 || std::memcmp(data, "PMPSUMS1", 8) != 0) return false;
  const uint64_t count = archiveGet(data + 8, 4);
  // The count must match the bytes present exactly, and no partial record may remain.
  if (count != (n - 12) / ARCHIVE_CHECKSUM_RECORD || (n - 12) % ARCHIVE_CHECKSUM_RECORD != 0) return false;
  sums->reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* r = data + 12 + i * ARCHIVE_CHECKSUM_RECORD;
    sums->emplace_back(archiveGet(r, 8), static_cast<uint32_t>(archiveGet(r + 8, 4)));
  }
  // The pairs are sorted by offset, then by checksum on ties, whatever order the table stored them
  // in.
  std::sort(sums->begin(), sums->end());
  return true;
}
