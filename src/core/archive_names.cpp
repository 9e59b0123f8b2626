// Names inside the data archive: conversion between UTF-8 (what the game and
// the file system speak) and the archive's code page, the upper-case form and
// the name records the lookup compares.
#include <iconv.h>

#include <cstring>

#include "core/archive_format.h"
#include "core/utf8.h"

// Any code page not listed here, 0 included, is handled as plain bytes.
ArchiveCharset archiveCharset(uint64_t codePage) {
  switch (codePage) {
    case 65001: return ArchiveCharset::Utf8;
    case 1200: return ArchiveCharset::Utf16LE;
    case 1201: return ArchiveCharset::Utf16BE;
    case 932:
    case 936:
    case 949:
    case 950: return ArchiveCharset::Dbcs;
    default: return ArchiveCharset::Bytes;
  }
}

// Only called for the four double-byte code pages, so the default serves 950.
static const char* iconvName(uint64_t codePage) {
  switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    default: return "CP950";
  }
}

// Lead bytes of the double-byte code pages: the byte after one is a trail
// byte and may look like an ASCII letter.
static bool isLeadByte(uint64_t codePage, uint8_t b) {
  // Code page 932 has two lead-byte ranges, and the other three share one. Any other byte counts
  // as a single-byte character.
  if (codePage == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return b >= 0x81 && b <= 0xFE;
}

static bool iconvConvert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The buffer holds four bytes per input byte plus 16. If iconv runs out of room it returns -1,
  // so the conversion fails instead of being cut short.
  out->assign(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out->data();
  size_t dstLeft = out->size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // The call must succeed and consume every input byte, so an incomplete trailing sequence fails.
  bool ok = r != static_cast<size_t>(-1) && srcLeft == 0;
  // Flush any shift state (none for these code pages, but cheap).
  if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return false;
  // Trims the buffer to the bytes actually written.
  out->resize(out->size() - dstLeft);
  return true;
}

// Decodes one UTF-8 sequence at s[i]; false on a malformed one.
static bool nextCodePoint(const std::string& s, size_t* i, uint32_t* cp) {
  char32_t c;
  bool ok;
  // used is read only when ok is set.
  const int used = utf8Decode(reinterpret_cast<const unsigned char*>(s.data()) + *i, s.size() - *i, &c, &ok);
  if (!ok) return false;
  *cp = c;
  *i += static_cast<size_t>(used);
  return true;
}

static void putUnit(std::string* out, uint16_t u, bool bigEndian) {
  char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
  out->push_back(bigEndian ? hi : lo);
  out->push_back(bigEndian ? lo : hi);
}

static uint16_t getUnit(const std::string& s, size_t i, bool bigEndian) {
  uint8_t a = static_cast<uint8_t>(s[i]), b = static_cast<uint8_t>(s[i + 1]);
  return bigEndian ? static_cast<uint16_t>((a << 8) | b) : static_cast<uint16_t>((b << 8) | a);
}

bool archiveEncodeName(const std::string& utf8, uint64_t codePage, std::string* encoded) {
  ArchiveCharset cs = archiveCharset(codePage);
  // Plain bytes are copied unchanged, and this case never fails.
  if (cs == ArchiveCharset::Bytes) {
    *encoded = utf8;
    return true;
  }
  bool ascii = true;
  for (char ch : utf8) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
  // ASCII text under a double-byte code page skips iconv and is kept as it is. Non-ASCII text
  // under UTF-8 is only validated, and one malformed sequence fails the whole name.
  if (cs == ArchiveCharset::Utf8 || (cs == ArchiveCharset::Dbcs && ascii)) {
    if (!ascii) {
      for (size_t i = 0; i < utf8.size();) {
        uint32_t c;
        if (!nextCodePoint(utf8, &i, &c)) return false;
      }
    }
    *encoded = utf8;
    return true;
  }
  if (cs == ArchiveCharset::Dbcs) return iconvConvert(iconvName(codePage), "UTF-8", utf8, encoded);
  bool be = cs == ArchiveCharset::Utf16BE;
  encoded->clear();
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c;
    if (!nextCodePoint(utf8, &i, &c)) return false;
    // U+1F600 less 0x10000 is 0xF600, which gives the high unit 0xD83D (0xD800 | 0x3D) and the low
    // unit 0xDE00 (0xDC00 | 0x200).
    if (c >= 0x10000) {
      c -= 0x10000;
      putUnit(encoded, static_cast<uint16_t>(0xD800 | (c >> 10)), be);
      putUnit(encoded, static_cast<uint16_t>(0xDC00 | (c & 0x3FF)), be);
    } else {
      putUnit(encoded, static_cast<uint16_t>(c), be);
    }
  }
  return true;
}

bool archiveDecodeName(const std::string& encoded, uint64_t codePage, std::string* utf8) {
  ArchiveCharset cs = archiveCharset(codePage);
  if (cs == ArchiveCharset::Bytes || cs == ArchiveCharset::Utf8) {
    *utf8 = encoded;
    return true;
  }
  if (cs == ArchiveCharset::Dbcs) return iconvConvert("UTF-8", iconvName(codePage), encoded, utf8);
  // A UTF-16 name must consist of whole two-byte units.
  if (encoded.size() % 2 != 0) return false;
  bool be = cs == ArchiveCharset::Utf16BE;
  utf8->clear();
  for (size_t i = 0; i < encoded.size(); i += 2) {
    uint32_t c = getUnit(encoded, i, be);
    // A high surrogate must be followed by a low one: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. A lone low surrogate fails the name.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 4 > encoded.size()) return false;
      uint32_t lo = getUnit(encoded, i + 2, be);
      if (lo < 0xDC00 || lo > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    utf8Append(*utf8, c);
  }
  return true;
}

std::string archiveUpperName(const std::string& encoded, uint64_t codePage) {
  std::string up = encoded;
  ArchiveCharset cs = archiveCharset(codePage);
  auto fold = [](char& ch) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  };
  if (cs == ArchiveCharset::Utf16LE || cs == ArchiveCharset::Utf16BE) {
    // In UTF-16, only a unit whose high byte is zero can be an ASCII letter. low is the index of
    // the low byte within a unit, and an odd last byte is left as it is.
    size_t low = cs == ArchiveCharset::Utf16LE ? 0 : 1;
    for (size_t i = 0; i + 1 < up.size(); i += 2)
      if (up[i + 1 - low] == 0) fold(up[i + low]);
  } else if (cs == ArchiveCharset::Dbcs) {
    for (size_t i = 0; i < up.size(); ++i) {
      // The byte after a lead byte is skipped without folding, even when it falls in a to z.
      if (isLeadByte(codePage, static_cast<uint8_t>(up[i]))) ++i;
      else fold(up[i]);
    }
  } else {
    // UTF-8 never uses ASCII bytes inside a multi-byte character.
    for (char& ch : up) fold(ch);
  }
  return up;
}

bool archiveNameKey(const std::string& encoded, uint64_t codePage, ArchiveNameKey* key) {
  // One word more than size/4 always leaves at least one zero byte after the name: 8 bytes give 3
  // words, that is 12 bytes with 4 of padding.
  size_t words = encoded.size() / 4 + 1;
  if (words > 0xFFFF) return false;
  key->length = static_cast<uint16_t>(words);
  key->upper = archiveUpperName(encoded, codePage);
  uint16_t parity = 0;
  // Parity is the sum of the upper-case bytes modulo 65536, and the zero padding added afterwards
  // adds nothing.
  for (char ch : key->upper) parity = static_cast<uint16_t>(parity + static_cast<uint8_t>(ch));
  key->parity = parity;
  key->upper.resize(words * 4, '\0');
  return true;
}

bool archiveNameRecord(const std::string& encoded, uint64_t codePage, std::vector<uint8_t>* record) {
  ArchiveNameKey key;
  if (!archiveNameKey(encoded, codePage, &key)) return false;
  size_t words = key.length;
  // The record is the u16 length, the u16 parity, the upper form in 4·L bytes, then the name as
  // encoded, zero-padded to 4·L. For "ab" under code page 0, L is 1 and parity is 0x41 + 0x42 =
  // 0x83, 12 bytes in all.
  record->assign(4 + 8 * words, 0);
  archivePut(record->data(), 2, key.length);
  archivePut(record->data() + 2, 2, key.parity);
  std::memcpy(record->data() + 4, key.upper.data(), 4 * words);
  std::memcpy(record->data() + 4 + 4 * words, encoded.data(), encoded.size());
  return true;
}
