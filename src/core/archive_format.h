// The byte-level format of the data archive, shared by the reader
// (archive.cpp) and the packer (tools/pack): the key derivation with our
// fixed per-position transform, scrambling, the table layouts of each
// format version, name records in the supported code pages, and the
// decoder of compressed blocks. Whatever the packer writes, the reader must
// read with exactly these definitions, so they live in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ------------------------------------------------------------------ keys

constexpr int ARCHIVE_KEY_SIZE = 12;

// Takes the place of the key string when none is set (before the transform).
constexpr uint8_t ARCHIVE_NO_KEY_FILL = 0xA7;
// The whole key tried when the header does not decode with the derived one.
// Zero means "not scrambled at all", so a plain archive still opens.
constexpr uint8_t ARCHIVE_ALT_KEY_BYTE = 0x00;

// The first 12 bytes of the key string (UTF-8, converted to code page 932),
// repeated from the start when it is shorter; the no-key fill when keyString
// is nullptr or empty.
void archiveKeyBytes(const char* keyString, uint8_t out[ARCHIVE_KEY_SIZE]);
// The fixed operation applied to the key byte at `position` (0..11).
uint8_t archiveKeyTransform(int position, uint8_t b);
// archiveKeyBytes followed by the per-position transform.
void archiveDeriveKey(const char* keyString, uint8_t key[ARCHIVE_KEY_SIZE]);
void archiveAltKey(uint8_t key[ARCHIVE_KEY_SIZE]);

// Exclusive-or with the key starting at key position phase mod 12; the same
// call scrambles and unscrambles.
void archiveScramble(uint8_t* data, size_t n, const uint8_t key[ARCHIVE_KEY_SIZE], uint64_t phase);

// ------------------------------------------------------------------ layout

constexpr uint16_t ARCHIVE_MAGIC = 0x5844;   // "DX"
constexpr int ARCHIVE_MAX_VERSION = 6;
constexpr uint64_t ARCHIVE_ATTR_FOLDER = 0x10;
constexpr uint64_t ARCHIVE_ATTR_FILE = 0x20;
constexpr uint32_t ARCHIVE_BLOCK_HEADER = 9;   // outputSize, blockSize, keyCode
constexpr uint32_t ARCHIVE_MIN_COPY = 4;
constexpr uint32_t ARCHIVE_MAX_COPY = 4 + 31 + (255u << 5);   // 8195
constexpr uint32_t ARCHIVE_MAX_DISTANCE = 1u << 24;

// Sizes and field widths that change with the format version.
struct ArchiveLayout {
  int version;
  bool wide;            // 64-bit addresses and sizes (version 6)
  bool hasCodePage;     // versions 4 to 6
  bool hasCompression;  // versions 2 to 6
  bool offsetPhase;     // versions 0 to 4 scramble by archive offset
  int headerSize;       // 48, 28 or 24
  int entrySize;        // 64, 44 or 40
  int dirSize;          // 32 or 16
};
ArchiveLayout archiveLayout(int version);   // version 0..6

inline uint64_t archiveAllOnes(const ArchiveLayout& l) { return l.wide ? ~0ull : 0xffffffffull; }

// Field offsets inside a FileEntry (32-bit layout; the 64-bit one doubles the
// widths of the address fields, see archiveEntryField).
enum class EntryField { NameAddress, Attributes, DataAddress, DataSize, CompressedSize };
// Byte offset and width of a FileEntry field; width 0 when the version lacks it.
void archiveEntryField(const ArchiveLayout& l, EntryField f, int* offset, int* width);

// Little-endian access to a byte buffer (callers check the bounds).
uint64_t archiveGet(const uint8_t* p, int width);
void archivePut(uint8_t* p, int width, uint64_t v);

// ------------------------------------------------------------------ names

// How names are encoded, from the header's codePage.
enum class ArchiveCharset {
  Bytes,     // default handling: bytes as given, ASCII letters fold
  Utf8,      // 65001
  Utf16LE,   // 1200
  Utf16BE,   // 1201
  Dbcs,      // 932, 936, 949, 950: converted with iconv, trail bytes never fold
};
ArchiveCharset archiveCharset(uint64_t codePage);

// UTF-8 text <-> a name in the code page. False when the text cannot be
// represented (or is not valid in the source encoding).
bool archiveEncodeName(const std::string& utf8, uint64_t codePage, std::string* encoded);
bool archiveDecodeName(const std::string& encoded, uint64_t codePage, std::string* utf8);

// The upper-case form: ASCII a-z to A-Z only, by character (a trail byte of
// a double-byte character or half of a UTF-16 unit is never a letter).
std::string archiveUpperName(const std::string& encoded, uint64_t codePage);

// What the lookup compares: length L in 4-byte words, parity, and the
// upper-case form zero-padded to 4·L bytes.
struct ArchiveNameKey {
  uint16_t length;
  uint16_t parity;
  std::string upper;   // 4·length bytes
};
// False when the name is too long for a 16-bit length.
bool archiveNameKey(const std::string& encoded, uint64_t codePage, ArchiveNameKey* key);
// The whole NameRecord (4 + 8·L bytes) as the packer writes it.
bool archiveNameRecord(const std::string& encoded, uint64_t codePage, std::vector<uint8_t>* record);

// ------------------------------------------------------------------ compressed blocks

// Decodes a code stream into exactly outSize bytes. False when the stream is
// malformed (distance size 3), runs short, reaches back before the start of
// the output, would write beyond outSize, or has bytes left over.
bool archiveDecompress(const uint8_t* stream, size_t streamSize, uint8_t keyCode, uint8_t* out,
                       size_t outSize);
// Checks a whole (unscrambled) CompressedBlock of `size` bytes against the
// entry's dataSize and decodes it into out[dataSize].
bool archiveDecompressBlock(const uint8_t* block, size_t size, uint8_t* out, uint64_t dataSize);
// The largest output a stream of n bytes can produce (each 4 input bytes
// give at most one copy of 8195 bytes), so sizes can be vetted before
// allocating.
inline uint64_t archiveMaxOutput(uint64_t streamSize) { return streamSize * 2049; }

// ------------------------------------------------------------------ checksums

// The entry at the archive's root that holds a checksum of every other file,
// so that damage inside the data is found when a file is loaded. Readers
// that do not know it never look it up. Its contents (stored, never
// compressed): "PMPSUMS1", u32 count, then per file its FileEntry's offset in
// the file table (u64) and the CRC-32 of its contents after decompression
// (u32), in rising offset order.
constexpr const char* ARCHIVE_CHECKSUMS_NAME = ".checksums";
constexpr size_t ARCHIVE_CHECKSUM_RECORD = 12;

// CRC-32 (the polynomial of zip and PNG).
uint32_t archiveChecksum(const uint8_t* data, size_t n, uint32_t crc = 0);
// One record of the table, appended to `records`.
void archiveAppendChecksum(std::vector<uint8_t>* records, uint64_t entryOffset, uint32_t checksum);
// The entry's contents: the header and the records.
std::vector<uint8_t> archiveChecksumTable(const std::vector<uint8_t>& records);
// Reads the entry's contents; false when they are not a table of ours (then
// nothing is checked). The pairs come out sorted by entry offset.
bool archiveParseChecksums(const uint8_t* data, size_t n, std::vector<std::pair<uint64_t, uint32_t>>* sums);
