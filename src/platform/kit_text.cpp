// Conversions between the UTF-16 the game's files store and the UTF-8 the
// kit takes. Broken sequences become U+FFFD; output is always terminated and
// never ends in half a character.
#include "platform/kit.h"

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;

int utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void putUtf8(char32_t c, char* dst) {
  switch (utf8Length(c)) {
    case 1: dst[0] = static_cast<char>(c); break;
    case 2:
      dst[0] = static_cast<char>(0xC0 | (c >> 6));
      dst[1] = static_cast<char>(0x80 | (c & 0x3F));
      break;
    case 3:
      dst[0] = static_cast<char>(0xE0 | (c >> 12));
      dst[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      dst[2] = static_cast<char>(0x80 | (c & 0x3F));
      break;
    default:
      dst[0] = static_cast<char>(0xF0 | (c >> 18));
      dst[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      dst[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      dst[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one code point at s; returns the bytes used (at least 1).
int decodeUtf8(const unsigned char* s, char32_t* out) {
  unsigned char b = s[0];
  int len;
  char32_t c;
  if (b < 0x80) {
    *out = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    c = b & 0x07;
  } else {
    *out = REPLACEMENT;
    return 1;
  }
  for (int i = 1; i < len; i++) {
    if ((s[i] & 0xC0) != 0x80) {   // also stops at the terminating zero
      *out = REPLACEMENT;
      return i;
    }
    c = (c << 6) | (s[i] & 0x3F);
  }
  static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
  *out = c;
  return len;
}
}  // namespace

void utf16ToUtf8(const char16_t* src, int maxUnits, char* dst, int dstSize) {
  if (!dst || dstSize <= 0) return;
  int o = 0;
  for (int i = 0; src && i < maxUnits && src[i] != 0;) {
    char32_t c = src[i++];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i < maxUnits && src[i] >= 0xDC00 && src[i] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (src[i] - 0xDC00);
        i++;
      } else {
        c = REPLACEMENT;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = REPLACEMENT;
    }
    int n = utf8Length(c);
    if (o + n > dstSize - 1) break;
    putUtf8(c, dst + o);
    o += n;
  }
  dst[o] = 0;
}

int utf8ToUtf16(const char* src, char16_t* dst, int dstUnits) {
  if (!dst || dstUnits <= 0) return 0;
  int o = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  while (s && *s) {
    char32_t c;
    s += decodeUtf8(s, &c);
    if (c >= 0x10000) {
      if (o + 2 > dstUnits - 1) break;
      c -= 0x10000;
      dst[o++] = static_cast<char16_t>(0xD800 + (c >> 10));
      dst[o++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      if (o + 1 > dstUnits - 1) break;
      dst[o++] = static_cast<char16_t>(c);
    }
  }
  dst[o] = 0;
  return o;
}
