// Fonts: the game's face resolves to a Japanese font, outlined strings keep
// white interiors and black edges, widths add up, and the string cache means
// a repeated frame rasterises nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/kit_core_testing.h"
#include "platform/kit_testing.h"
#include "platform_support.h"

namespace {
class Fonts : public KitTest {};

int gameFont(int size) { return createFont("ＭＳ ゴシック", size, 9, FONT_TYPE_EDGE_AA, 2); }

// Bounding box of the pixels that differ from the ground colour.
struct Box {
  int x0 = SCREEN_W, y0 = SCREEN_H, x1 = -1, y1 = -1;
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

TEST_F(Fonts, OutlinedStringHasWhiteInsideBlackEdgeAndItsWidth) {
  int font = gameFont(48);
  ASSERT_NE(font, -1);
  const char* text = "読み込み中...";
  int w = getStringWidth(text, font);
  // Five full-width characters and three dots at 48 pixels.
  EXPECT_GT(w, 5 * 44);
  EXPECT_LT(w, 5 * 52 + 3 * 30);

  clearDrawScreen();
  drawBox(0, 0, 800, 600, getColor(0, 0, 160), 1);
  const int x = 400 - w / 2, y = 260;
  drawString(x, y, text, getColor(255, 255, 255), font);
  Picture p;
  ASSERT_TRUE(p.read());
  savePicture("outlined_string");

  Box white, black, any;
  for (int py = 0; py < SCREEN_H; py++) {
    for (int px = 0; px < SCREEN_W; px++) {
      Rgba c = p.at(px, py);
      if (near(c, 0, 0, 160, 0)) continue;
      any.add(px, py);
      if (near(c, 255, 255, 255, 0)) white.add(px, py);
      if (near(c, 0, 0, 0, 0)) black.add(px, py);
    }
  }
  ASSERT_GE(white.x1, 0) << "no white interior";
  ASSERT_GE(black.x1, 0) << "no black edge";
  // The interior lies within the string's width; the edge wraps it by up to
  // two pixels on every side.
  EXPECT_GE(white.x0, x - 1);
  EXPECT_LE(white.x1, x + w);
  EXPECT_GE(any.x0, x - 3);
  EXPECT_LE(any.x1, x + w + 3);
  EXPECT_LT(black.x0, white.x0);
  EXPECT_GT(black.x1, white.x1);
  EXPECT_LT(black.y0, white.y0);
  EXPECT_GT(black.y1, white.y1);
  EXPECT_GE(white.y0, y);
  EXPECT_LE(white.y1, y + 56);
  // Left of the first white pixel of a row there is black before the ground.
  int row = (white.y0 + white.y1) / 2;
  int first = -1;
  for (int px = 0; px < SCREEN_W && first < 0; px++)
    if (near(p.at(px, row), 255, 255, 255, 0)) first = px;
  ASSERT_GE(first, 0);
  bool edge = false;
  for (int px = first - 1; px >= first - 3; px--) edge |= near(p.at(px, row), 0, 0, 0, 40);
  EXPECT_TRUE(edge);
}

TEST_F(Fonts, EdgeAndTextColoursAreFreeAndFormatsExpand) {
  int font = gameFont(36);
  ASSERT_NE(font, -1);
  EXPECT_EQ(getFormatStringWidth(font, "%d/%d", 12, 34), getStringWidth("12/34", font));
  EXPECT_EQ(getFormatStringWidth(font, "%02d:%02d", 1, 5), getStringWidth("01:05", font));
  EXPECT_EQ(getStringWidth("", font), 0);
  EXPECT_GT(getStringWidth("AB", font), getStringWidth("A", font));

  clearDrawScreen();
  drawString(100, 100, "■", getColor(255, 63, 63), font, getColor(0, 255, 0));
  Picture p;
  ASSERT_TRUE(p.read());
  bool red = false, green = false;
  for (int py = 90; py < 150; py++)
    for (int px = 90; px < 150; px++) {
      red |= near(p.at(px, py), 255, 63, 63, 0);
      green |= near(p.at(px, py), 0, 255, 0, 0);
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(green);
}

TEST_F(Fonts, RepeatedStringsAreNotRasterisedAgain) {
  int font = gameFont(24);
  ASSERT_NE(font, -1);
  auto frame = [&](uint32_t colour) {
    clearDrawScreen();
    for (int i = 0; i < 50; i++) drawFormatString(10 + (i % 5) * 150, 10 + (i / 5) * 40, colour, font, "行 %d", i);
    drawString(10, 500, "USER", colour, FONT_DEFAULT);
    screenFlip();
  };
  frame(getColor(255, 255, 255));
  int after = kitFontRasterCount();
  EXPECT_EQ(after, 51);
  frame(getColor(63, 191, 255));   // other colours come from the same images
  EXPECT_EQ(kitFontRasterCount(), after);
}

TEST_F(Fonts, WidthsAreMeasuredOncePerFontAndText) {
  int small = gameFont(24), large = gameFont(48);
  ASSERT_NE(small, -1);
  ASSERT_NE(large, -1);
  const int fonts[] = {small, large, FONT_DEFAULT};
  const char* texts[] = {"ポーズ", "ステージクリア！", "Score 120", "a"};
  int first[3][4];
  for (int f = 0; f < 3; f++)
    for (int t = 0; t < 4; t++) first[f][t] = getStringWidth(texts[t], fonts[f]);
  // Each font keeps its own widths: the same text is wider in the larger font.
  for (int t = 0; t < 4; t++) EXPECT_GT(first[1][t], first[0][t]) << texts[t];
  int measured = kitFontMeasureCount();
  for (int f = 0; f < 3; f++)
    for (int t = 0; t < 4; t++) EXPECT_EQ(getStringWidth(texts[t], fonts[f]), first[f][t]);
  EXPECT_EQ(getFormatStringWidth(small, "Score %d", 120), first[0][2]);
  EXPECT_EQ(kitFontMeasureCount(), measured);
  // Ever new texts fill the table past its bound; old texts still measure
  // what they did, and the new ones what a fresh font says.
  for (int i = 0; i < 5000; i++) getFormatStringWidth(small, "%d 秒", i);
  EXPECT_EQ(getStringWidth("4999 秒", small), getStringWidth("4999 秒", gameFont(24)));
  for (int f = 0; f < 3; f++)
    for (int t = 0; t < 4; t++) EXPECT_EQ(getStringWidth(texts[t], fonts[f]), first[f][t]);
}

// A stand-in for the game's catalogue.
const char* yesNoInEnglish(const char* text) {
  if (std::string(text) == "はい") return "Yes";
  if (std::string(text) == "いいえ") return "No";
  return text;
}

// The strings the game asks to draw are recorded as drawn (translated,
// filled in), whether or not drawing is on, and only while asked for.
TEST_F(Fonts, DrawnStringsAreRecordedAsDrawn) {
  setTextTranslator(yesNoInEnglish);
  drawString(1, 2, "はい", 0, FONT_DEFAULT);   // not recording yet
  kitTestRecordDrawnStrings(true);
  drawString(10, 20, "はい", 0, FONT_DEFAULT);
  kitTestSetDrawingEnabled(false);
  drawFormatString(30, 40, 0, FONT_DEFAULT, "%s %d", "いいえ", 7);
  drawString(50, 60, "", 0, FONT_DEFAULT);   // nothing to draw
  kitTestSetDrawingEnabled(true);
  const auto drawn = kitTestTakeDrawnStrings();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "Yes");
  EXPECT_EQ(drawn[0].x, 10);
  EXPECT_EQ(drawn[0].y, 20);
  EXPECT_EQ(drawn[0].font, FONT_DEFAULT);
  EXPECT_EQ(drawn[1].text, "いいえ 7");   // an argument is not a text to translate
  EXPECT_TRUE(kitTestTakeDrawnStrings().empty()) << "taking empties the record";
  kitTestRecordDrawnStrings(false);
  drawString(10, 20, "はい", 0, FONT_DEFAULT);
  EXPECT_TRUE(kitTestTakeDrawnStrings().empty());
  setTextTranslator(nullptr);
}

TEST_F(Fonts, DefaultFontDrawsPlainText) {
  int w = getStringWidth("60.00FPS", FONT_DEFAULT);
  EXPECT_GT(w, 40);
  EXPECT_LT(w, 90);
  clearDrawScreen();
  drawFormatString(720, 584, getColor(255, 255, 255), FONT_DEFAULT, "%.2fFPS", 60.0f);
  Picture p;
  ASSERT_TRUE(p.read());
  int lit = 0;
  for (int py = 584; py < 600; py++)
    for (int px = 720; px < 800; px++) lit += p.at(px, py).r > 128;
  EXPECT_GT(lit, 30);
}
// Under AddressSanitizer a program that made its fonts ends without a leak
// report: fontconfig's own loss while it reads its configuration is passed
// over, the kit's fonts are freed. The check runs the helper below in a
// fresh process of this program with leak detection on.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LEAK_CHECKED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool LEAK_CHECKED = true;
#else
constexpr bool LEAK_CHECKED = false;
#endif
#else
constexpr bool LEAK_CHECKED = false;
#endif

TEST(FontLeaks, DISABLED_MakeFontsAndEnd) {
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  const int font = gameFont(36);
  ASSERT_NE(font, -1);
  EXPECT_GT(getStringWidth("セーブできませんでした！", font), 0);
  kitEnd();
}

TEST(FontLeaks, AProgramWithFontsEndsWithoutALeakReport) {
  if (!LEAK_CHECKED) GTEST_SKIP() << "leaks are checked in the AddressSanitizer build";
  const std::string cmd =
      "ASAN_OPTIONS=detect_leaks=1 /proc/" + std::to_string(getpid()) +
      "/exe --gtest_also_run_disabled_tests --gtest_filter=FontLeaks.DISABLED_MakeFontsAndEnd 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

}  // namespace
