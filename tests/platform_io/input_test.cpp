// Keys by the game's scan-code numbers, and the text-input facility: typing
// (with the input method's composition), the length limit, editing keys,
// confirming and drawing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_testing.h"

namespace {

SDL_Event keyEvent(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  return e;
}

void press(SDL_Scancode sc) {
  kitInputHandleEvent(keyEvent(sc, true));
  kitInputHandleEvent(keyEvent(sc, false));
}

SDL_Event textEvent(Uint32 type, const char* utf8, int start = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_TEXTINPUT) {
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  } else {
    std::strncpy(e.edit.text, utf8, sizeof e.edit.text - 1);
    e.edit.start = start;
  }
  return e;
}

std::string textOf(int input, int units = 12) {
  char16_t buffer[64] = {};
  EXPECT_EQ(getKeyInputString(buffer, units, input), 0);
  std::u16string s(buffer);
  std::string out;
  char utf8[256];
  utf16ToUtf8(s.c_str(), static_cast<int>(s.size()) + 1, utf8, sizeof utf8);
  return utf8;
}

class InputTest : public testing::Test {
 protected:
  void TearDown() override {
    kitEnd();
    kitTestResetIo();
  }
  // The name entry's input: 10 characters, no cancel, no restriction.
  int nameInput() {
    const int input = makeKeyInput(10, 0, 0, 0, 0);
    EXPECT_NE(input, -1);
    setActiveKeyInput(input);
    return input;
  }
};

TEST_F(InputTest, GameScanCodesFollowTheirKeys) {
  const struct { int code; SDL_Scancode sdl; } keys[] = {
      {KEY_ESCAPE, SDL_SCANCODE_ESCAPE}, {KEY_TAB, SDL_SCANCODE_TAB},   {KEY_R, SDL_SCANCODE_R},
      {KEY_T, SDL_SCANCODE_T},           {KEY_ENTER, SDL_SCANCODE_RETURN}, {KEY_S, SDL_SCANCODE_S},
      {KEY_F, SDL_SCANCODE_F},           {KEY_Z, SDL_SCANCODE_Z},       {KEY_X, SDL_SCANCODE_X},
      {KEY_N, SDL_SCANCODE_N},           {KEY_UP, SDL_SCANCODE_UP},     {KEY_LEFT, SDL_SCANCODE_LEFT},
      {KEY_RIGHT, SDL_SCANCODE_RIGHT},   {KEY_DOWN, SDL_SCANCODE_DOWN},
      // More of the same numbering: A, 1, 0, Space, F1, Delete.
      {0x1E, SDL_SCANCODE_A}, {0x02, SDL_SCANCODE_1}, {0x0B, SDL_SCANCODE_0},
      {0x39, SDL_SCANCODE_SPACE}, {0x3B, SDL_SCANCODE_F1}, {0xD3, SDL_SCANCODE_DELETE},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(keyHeld(k.code), 0);
    kitInputHandleEvent(keyEvent(k.sdl, true));
    for (const auto& other : keys) EXPECT_EQ(keyHeld(other.code), other.code == k.code ? 1 : 0) << other.code;
    kitInputHandleEvent(keyEvent(k.sdl, false));
    kitInputBeginPump();   // the next frame's pump: the press is over
    EXPECT_EQ(keyHeld(k.code), 0);
  }
  // The keypad's Enter is a key of its own, not the game's Enter.
  kitInputHandleEvent(keyEvent(SDL_SCANCODE_KP_ENTER, true));
  EXPECT_EQ(keyHeld(KEY_ENTER), 0);
  for (int outside : {0, -1, 256, 100000}) EXPECT_EQ(keyHeld(outside), 0);
}

TEST_F(InputTest, TestHeldKeysAddToTheWindowsKeys) {
  kitTestSetKey(KEY_Z, true);
  EXPECT_EQ(keyHeld(KEY_Z), 1);
  press(SDL_SCANCODE_Z);
  EXPECT_EQ(keyHeld(KEY_Z), 1) << "a window release does not release the test's key";
  kitInputBeginPump();
  kitTestSetKey(KEY_Z, false);
  EXPECT_EQ(keyHeld(KEY_Z), 0);

  // Leaving the window forgets its keys (their release goes elsewhere), not the test's.
  kitInputHandleEvent(keyEvent(SDL_SCANCODE_LEFT, true));
  kitTestSetKey(KEY_X, true);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  kitInputHandleEvent(focus);
  EXPECT_EQ(keyHeld(KEY_LEFT), 0);
  EXPECT_EQ(keyHeld(KEY_X), 1);
  kitTestReleaseAllKeys();
  EXPECT_EQ(keyHeld(KEY_X), 0);
}

// A frame reads the keys after processMessage has pumped the window's
// events. A quick tap whose press and release both arrive in one pump still
// reads as held for that frame; a key held across pumps reads exactly as
// the events left it.
TEST_F(InputTest, AKeyTappedBetweenTwoFramesIsHeldForTheNextFrame) {
  kitTestSetRunMode(KitRunMode::Logic);
  ASSERT_EQ(kitInit(), 0);
  auto push = [](SDL_Scancode sc, bool down) {
    SDL_Event e = keyEvent(sc, down);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  struct Step { const char* events; int heldAfterPump; };
  // d: Down pressed, u: Down released, in one pump; '-' a pump with no event
  const Step steps[] = {{"du", 1}, {"-", 0},  {"d", 1}, {"-", 1}, {"u", 0},
                        {"udu", 1}, {"dud", 1}, {"-", 1}, {"u", 0}, {"-", 0}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.events);
    for (const char* c = st.events; *c; ++c)
      if (*c != '-') push(SDL_SCANCODE_DOWN, *c == 'd');
    ASSERT_EQ(processMessage(), 0);
    EXPECT_EQ(keyHeld(KEY_DOWN), st.heldAfterPump);
  }
  // Leaving the window drops a tap as it drops held keys.
  push(SDL_SCANCODE_Z, true);
  push(SDL_SCANCODE_Z, false);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&focus);
  ASSERT_EQ(processMessage(), 0);
  EXPECT_EQ(keyHeld(KEY_Z), 0);
}

TEST_F(InputTest, TypingStopsAtTheLimitAndEditKeysEdit) {
  const int input = nameInput();
  kitTestTypeText("ポムポロ");
  kitTestTypeText("abcdefghij");   // only six more fit in ten
  EXPECT_EQ(textOf(input), "ポムポロabcdef");
  kitTestTypeText("x");
  EXPECT_EQ(textOf(input), "ポムポロabcdef");

  const struct { KitEditKey key; const char* typed; const char* expected; } steps[] = {
      {KitEditKey::Backspace, "", "ポムポロabcde"},
      {KitEditKey::Home, "", "ポムポロabcde"},
      {KitEditKey::Delete, "", "ムポロabcde"},
      {KitEditKey::Backspace, "", "ムポロabcde"},   // nothing before the cursor
      {KitEditKey::Right, "Z", "ムZポロabcde"},
      {KitEditKey::Left, "Y", "ムYZポロabcde"},
      {KitEditKey::End, "", "ムYZポロabcde"},
      {KitEditKey::Delete, "", "ムYZポロabcde"},    // nothing after the cursor
      {KitEditKey::Right, "Q", "ムYZポロabcde"},     // full again: ten characters
      {KitEditKey::Left, "", "ムYZポロabcde"},
      {KitEditKey::Backspace, "", "ムYZポロabce"},
  };
  for (const auto& step : steps) {
    kitTestEditKey(step.key);
    kitTestTypeText(step.typed);
    EXPECT_EQ(textOf(input), step.expected) << static_cast<int>(step.key) << " " << step.typed;
  }

  EXPECT_EQ(checkKeyInput(input), 0);
  kitTestEditKey(KitEditKey::Enter);
  EXPECT_EQ(checkKeyInput(input), 1);
  kitTestTypeText("!");
  kitTestEditKey(KitEditKey::Backspace);
  EXPECT_EQ(textOf(input), "ムYZポロabce") << "a confirmed input takes no more edits";
}

TEST_F(InputTest, LimitCountsUtf16UnitsAndCopiesNeverSplitACharacter) {
  const int input = nameInput();
  kitTestTypeText("a😀😀😀😀");   // 1 + 4 x 2 = 9 units
  kitTestTypeText("😀b");          // the pair does not fit in the last unit; typing stops there
  EXPECT_EQ(textOf(input), "a😀😀😀😀");
  kitTestTypeText("c");
  EXPECT_EQ(textOf(input), "a😀😀😀😀c");
  char16_t full[12];
  ASSERT_EQ(getKeyInputString(full, 12, input), 0);
  EXPECT_EQ(std::u16string(full).size(), 10u);

  EXPECT_EQ(textOf(input, 4), "a😀") << "three units fit, the second pair would be cut";
  EXPECT_EQ(textOf(input, 3), "a");
  EXPECT_EQ(textOf(input, 1), "");
  kitTestEditKey(KitEditKey::Backspace);
  kitTestEditKey(KitEditKey::Backspace);
  EXPECT_EQ(textOf(input), "a😀😀😀");
  kitTestEditKey(KitEditKey::Home);
  kitTestEditKey(KitEditKey::Right);
  kitTestEditKey(KitEditKey::Right);
  kitTestEditKey(KitEditKey::Delete);
  EXPECT_EQ(textOf(input), "a😀😀");

  char16_t buffer[4];
  EXPECT_EQ(getKeyInputString(buffer, 0, input), -1);
  EXPECT_EQ(getKeyInputString(buffer, 4, 12345), -1);
  EXPECT_EQ(checkKeyInput(12345), -1);
  deleteKeyInput(input);
  EXPECT_EQ(checkKeyInput(input), -1);
  EXPECT_EQ(makeKeyInput(0, 0, 0, 0, 0), -1);
}

TEST_F(InputTest, InputMethodCompositionAndWindowKeys) {
  const int input = nameInput();
  kitInputHandleEvent(textEvent(SDL_TEXTINPUT, "ab"));
  kitInputHandleEvent(textEvent(SDL_TEXTEDITING, "ぽむ", 2));
  EXPECT_EQ(textOf(input), "ab") << "composition is not text yet";
  press(SDL_SCANCODE_BACKSPACE);   // the input method's own key while it composes
  press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(textOf(input), "ab");
  EXPECT_EQ(checkKeyInput(input), 0);
  kitInputHandleEvent(textEvent(SDL_TEXTINPUT, "ポム"));
  EXPECT_EQ(textOf(input), "abポム");
  press(SDL_SCANCODE_LEFT);
  press(SDL_SCANCODE_BACKSPACE);
  press(SDL_SCANCODE_HOME);
  press(SDL_SCANCODE_DELETE);
  press(SDL_SCANCODE_END);
  kitInputHandleEvent(textEvent(SDL_TEXTINPUT, "!"));
  EXPECT_EQ(textOf(input), "bム!");
  press(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(checkKeyInput(input), 0) << "this input cannot be cancelled";
  press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(checkKeyInput(input), 1);

  const int cancellable = makeKeyInput(10, 1, 0, 0, 0);
  setActiveKeyInput(cancellable);
  press(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(checkKeyInput(cancellable), 2);
}

TEST_F(InputTest, OnlyTheActiveInputTakesTypingAndFiltersApply) {
  const struct { int single, digits, doubles; const char* expected; } filters[] = {
      {0, 0, 0, "1aポ\xEF\xBD\xB1"},  // ends with half-width katakana "ｱ"
      {0, 1, 0, "1"},
      {1, 0, 0, "1a\xEF\xBD\xB1"},
      {0, 0, 1, "ポ"},
  };
  for (const auto& f : filters) {
    const int input = makeKeyInput(10, 0, f.single, f.digits, f.doubles);
    setActiveKeyInput(input);
    kitTestTypeText("1a\tポ\xEF\xBD\xB1");
    EXPECT_EQ(textOf(input), f.expected);
  }
  const int a = makeKeyInput(10, 0, 0, 0, 0);
  const int b = makeKeyInput(10, 0, 0, 0, 0);
  setActiveKeyInput(a);
  kitTestTypeText("A");
  setActiveKeyInput(b);
  kitTestTypeText("B");
  setActiveKeyInput(-1);
  kitTestTypeText("C");
  EXPECT_EQ(textOf(a), "A");
  EXPECT_EQ(textOf(b), "B");
}

// Where a colour nearly white lies in a column or row of the picture.
bool whiteAt(const std::vector<uint8_t>& px, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * SCREEN_W + x) * 4];
  return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

TEST_F(InputTest, DrawsTextCursorAndUnderlinedComposition) {
  kitTestSetRunMode(KitRunMode::Offscreen);
  ASSERT_EQ(kitInit(), 0);
  kitTestUseVirtualClock(true);
  // Text input (and so the input method) is on only while an input edits.
  press(SDL_SCANCODE_Z);
  EXPECT_FALSE(SDL_IsTextInputActive());
  const int input = nameInput();
  EXPECT_TRUE(SDL_IsTextInputActive());
  setKeyInputCursorBlink(1);
  kitTestTypeText("ab");
  const int x = 312, y = 270;
  const int caret = x + getStringWidth("ab", FONT_DEFAULT);

  auto frame = [&]() {
    clearDrawScreen();
    drawKeyInputString(x, y, input);
    screenFlip();
    std::vector<uint8_t> px;
    EXPECT_TRUE(kitTestReadPixels(px));
    return px;
  };
  // The caret stands one pixel clear of the insertion point at `at`.
  auto cursorShown = [&](const std::vector<uint8_t>& px, int at) {
    int rows = 0;
    for (int yy = y; yy < y + 16; ++yy) rows += whiteAt(px, at + 1, yy) && whiteAt(px, at + 2, yy);
    return rows >= 14;
  };

  std::vector<uint8_t> px = frame();
  int textPixels = 0;
  for (int yy = y; yy < y + 16; ++yy)
    for (int xx = x; xx < caret - 1; ++xx) textPixels += whiteAt(px, xx, yy);
  EXPECT_GT(textPixels, 10) << "the typed text is drawn";
  EXPECT_TRUE(cursorShown(px, caret));
  kitTestAdvanceClock(600);
  EXPECT_FALSE(cursorShown(frame(), caret)) << "the cursor blinks";
  kitTestAdvanceClock(500);
  EXPECT_TRUE(cursorShown(frame(), caret));

  // A composition sits at the cursor, underlined, ahead of the committed text.
  kitInputHandleEvent(textEvent(SDL_TEXTEDITING, "ぽむ", 2));
  const int wComp = getStringWidth("ぽむ", FONT_DEFAULT);
  px = frame();
  EXPECT_TRUE(kitTestSaveScreenshot(POMPORO_BINARY_DIR "/tests/key_input.png"));
  int underline = 0;
  for (int xx = caret; xx < caret + wComp; ++xx) underline += whiteAt(px, xx, y + 15);
  EXPECT_GE(underline, wComp - 1);
  EXPECT_TRUE(cursorShown(px, caret + wComp)) << "caret at the composition's cursor";

  setKeyInputCursorBlink(0);
  kitTestAdvanceClock(600);
  EXPECT_TRUE(cursorShown(frame(), caret + wComp)) << "without blinking the cursor stays";

  kitInputHandleEvent(textEvent(SDL_TEXTINPUT, "ぽむ"));
  press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(checkKeyInput(input), 1);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace
