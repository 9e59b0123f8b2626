// Conversions between the UTF-16 the game's files store and the UTF-8 the
// kit takes (broken sequences become U+FFFD; output is always terminated and
// never ends in half a character), the translator that every drawn or
// measured text and every message box passes through, and the record of the
// strings drawn that tests ask for.
#include <cstring>

#include "core/utf8.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_testing.h"

namespace {
TextTranslator translator = nullptr;
bool recordingStrings = false;
std::vector<KitDrawnString> drawnStrings;
}  // namespace

void kitNoteDrawnString(int x, int y, const char* text, int font) {
  if (recordingStrings && text != nullptr && *text != 0) drawnStrings.push_back({x, y, text, font});
}

void kitTestRecordDrawnStrings(bool on) {
  recordingStrings = on;
  drawnStrings.clear();
}

std::vector<KitDrawnString> kitTestTakeDrawnStrings() {
  std::vector<KitDrawnString> out;
  out.swap(drawnStrings);
  return out;
}

void setTextTranslator(TextTranslator translate) { translator = translate; }

const char* kitTranslate(const char* text) {
  if (translator == nullptr || text == nullptr) return text;
  const char* t = translator(text);
  return t ? t : text;
}

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;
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
    utf8Put(c, dst + o);
    o += n;
  }
  dst[o] = 0;
}

int utf8ToUtf16(const char* src, char16_t* dst, int dstUnits) {
  if (!dst || dstUnits <= 0) return 0;
  int o = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  const unsigned char* end = s ? s + std::strlen(src) : nullptr;
  while (s && *s) {
    char32_t c;
    bool ok;
    s += utf8Decode(s, static_cast<size_t>(end - s), &c, &ok);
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
