// UTF-16 <-> UTF-8 conversions: Japanese names, characters outside the basic
// plane, broken input, and buffers too small for the whole text.
#include <gtest/gtest.h>

#include <string>

#include "platform/kit.h"

namespace {
std::string toUtf8(const std::u16string& s, int maxUnits, int dstSize) {
  std::string buf(static_cast<size_t>(dstSize) + 4, '#');
  utf16ToUtf8(s.c_str(), maxUnits, buf.data(), dstSize);
  EXPECT_EQ(buf[dstSize], '#') << "wrote past the buffer";
  return std::string(buf.c_str());
}

std::u16string toUtf16(const char* s, int dstUnits, int* written) {
  std::u16string buf(static_cast<size_t>(dstUnits) + 4, u'#');
  *written = utf8ToUtf16(s, buf.data(), dstUnits);
  EXPECT_EQ(buf[dstUnits], u'#') << "wrote past the buffer";
  return std::u16string(buf.c_str());
}

TEST(TextConversion, Utf16ToUtf8) {
  struct Case {
    std::u16string in;
    int maxUnits, dstSize;
    std::string out;
  };
  const Case cases[] = {
      {u"ポムポロ", 100, 100, "ポムポロ"},
      {u"abc", 2, 100, "ab"},                         // stops after maxUnits
      {u"ab\0cd", 100, 100, "ab"},                    // and at a zero unit
      {u"😀x", 100, 100, "😀x"},                       // surrogate pair
      {u"a\xD800" u"b", 100, 100, "a\xEF\xBF\xBD" "b"},  // unpaired high surrogate
      {u"\xDC00", 100, 100, "\xEF\xBF\xBD"},          // unpaired low surrogate
      {u"😀", 1, 100, "\xEF\xBF\xBD"},                 // pair cut by maxUnits
      {u"ああ", 100, 6, "あ"},                         // never half a character
      {u"ああ", 100, 7, "ああ"},
      {u"a", 100, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8(c.in, c.maxUnits, c.dstSize), c.out) << c.out;
}

TEST(TextConversion, Utf8ToUtf16) {
  struct Case {
    const char* in;
    int dstUnits;
    std::u16string out;
  };
  const Case cases[] = {
      {"ケーキ５個", 100, u"ケーキ５個"},
      {"😀", 100, u"😀"},
      {"😀", 2, u""},                         // no room for both halves
      {"abc", 3, u"ab"},                      // dstUnits - 1 units at most
      {"a\xFF" "b", 100, u"a\xFFFD" u"b"},    // invalid byte
      {"\xC0\xAF", 100, u"\xFFFD\xFFFD"},     // overlong form
      {"\xE3\x81", 100, u"\xFFFD"},           // cut off at the end
      {"\xED\xA0\x80", 100, u"\xFFFD"},       // encoded surrogate
      {"", 100, u""},
  };
  for (const Case& c : cases) {
    int n = -1;
    EXPECT_EQ(toUtf16(c.in, c.dstUnits, &n), c.out) << c.in;
    EXPECT_EQ(n, static_cast<int>(c.out.size()));
  }
}

TEST(TextConversion, RoundTripKeepsTheGameTexts) {
  for (const char* s : {"敵だらけの塔　エキスパート", "Tabキー : ポーズ解除", "save1.dat"}) {
    char16_t wide[64];
    char back[256];
    utf8ToUtf16(s, wide, 64);
    utf16ToUtf8(wide, 64, back, sizeof back);
    EXPECT_STREQ(back, s);
  }
}
}  // namespace
