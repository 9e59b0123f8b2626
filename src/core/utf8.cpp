// The UTF-8 decoder and encoder; see utf8.h.
#include "core/utf8.h"

// Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF are taken alone as malformed. 0xC0 and 0xC1 could only
// start overlong two-byte forms.
int utf8Decode(const unsigned char* s, std::size_t n, char32_t* cp, bool* ok) {
  constexpr char32_t REPLACEMENT = 0xFFFD;
  const unsigned char b = s[0];
  int len;
  char32_t c;
  if (b < 0x80) {
    *cp = b;
    *ok = true;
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
    *cp = REPLACEMENT;
    *ok = false;
    return 1;
  }
  for (int i = 1; i < len; i++) {
    // A short or broken sequence takes only the bytes before the bad one. With E2 82 41 it returns
    // 2, and 0x41 decodes on the next call.
    if (static_cast<std::size_t>(i) >= n || (s[i] & 0xC0) != 0x80) {
      *cp = REPLACEMENT;
      *ok = false;
      return i;
    }
    c = (c << 6) | (s[i] & 0x3F);
  }
  // Indexed by length, giving the smallest code point each length may carry. E0 80 80 decodes to
  // 0, below 0x800, so it is rejected but all 3 bytes are consumed.
  static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  *ok = !(c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF));
  *cp = *ok ? c : REPLACEMENT;
  return len;
}

int utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void utf8Put(char32_t c, char* dst) {
  switch (utf8Length(c)) {
    case 1: dst[0] = static_cast<char>(c); break;
    case 2:
      // For U+00E9 this gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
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

void utf8Append(std::string& out, char32_t c) {
  // Four bytes hold the longest form utf8Put writes.
  char b[4];
  utf8Put(c, b);
  out.append(b, static_cast<std::size_t>(utf8Length(c)));
}
