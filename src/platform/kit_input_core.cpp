// Keys, the pointer and typed text, whatever reports them (see
// kit_input_core.h): the held and tapped keys by the game's scan-code
// numbers, the pointer, and the one editable text line at a time into which
// the window's or page's input method (Japanese included) composes.
#include "platform/kit_input_core.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {

bool reportedHeld[KIT_SCAN_CODES];      // from the window's or page's key events
// Keys pressed since the last pump. A key pressed and released between two
// frames (a quick tap) would otherwise never be seen held; it reads as held
// until the next pump, that is for the next frame.
bool pressedSincePump[KIT_SCAN_CODES];
bool testHeld[KIT_SCAN_CODES];          // from kitTestSetKey
int mouseX = -1, mouseY = -1;          // over the picture
int mouseHeld = 0, mousePressed = 0;   // MOUSE_* bits; pressed since the last pump
int wheelNotches = 0;
bool testMouse = false;                // kitTestSetMouse took the pointer over
int testMouseX = -1, testMouseY = -1, testMouseButtons = 0;

// ---------------------------------------------------------------- text input

struct KeyInput {
  bool used = false;
  int maxUnits = 0;
  bool cancelAllowed = false, singleByteOnly = false, digitsOnly = false, doubleByteOnly = false;
  std::u16string text;
  int cursor = 0;              // in UTF-16 units, never inside a surrogate pair
  std::u16string composition;  // what the input method has not committed yet
  int compositionCursor = 0;   // in characters of the composition
  int state = 0;               // 0 editing, 1 confirmed, 2 cancelled
  int lastEditMs = 0;          // restarts the blink so the cursor shows while typing
};

std::vector<KeyInput> inputs;
int activeInput = -1;          // slot of the input that receives typing
bool cursorBlink = false;

KeyInput* inputOf(int handle, int* slotOut = nullptr) {
  if (handleKind(handle) != HandleKind::KeyInput) return nullptr;
  const int slot = handleIndex(handle);
  if (slot >= static_cast<int>(inputs.size()) || !inputs[slot].used) return nullptr;
  if (slotOut) *slotOut = slot;
  return &inputs[slot];
}

KeyInput* activeEditing() {
  if (activeInput < 0 || activeInput >= static_cast<int>(inputs.size())) return nullptr;
  KeyInput& in = inputs[activeInput];
  return in.used && in.state == 0 ? &in : nullptr;
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Characters that count as single-byte in the game's Japanese code page:
// ASCII and the half-width katakana.
bool isSingleByte(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F); }

bool accepts(const KeyInput& in, char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (in.digitsOnly && !(c >= '0' && c <= '9')) return false;
  if (in.singleByteOnly && !isSingleByte(c)) return false;
  if (in.doubleByteOnly && isSingleByte(c)) return false;
  return true;
}

void insertText(KeyInput& in, const std::u16string& typed) {
  size_t i = 0;
  while (i < typed.size()) {
    char32_t c = typed[i];
    size_t units = 1;
    if (isHigh(typed[i]) && i + 1 < typed.size() && isLow(typed[i + 1])) {
      c = 0x10000 + ((char32_t(typed[i]) - 0xD800) << 10) + (typed[i + 1] - 0xDC00);
      units = 2;
    }
    if (accepts(in, c)) {
      // The limit is in UTF-16 units so the result always fits the caller's
      // buffer; typing stops at the first character that does not fit.
      if (static_cast<int>(in.text.size() + units) > in.maxUnits) break;
      in.text.insert(in.cursor, typed, i, units);
      in.cursor += static_cast<int>(units);
    }
    i += units;
  }
  in.lastEditMs = getNowCount();
}

void editKey(KeyInput& in, KitEditKey key) {
  const int size = static_cast<int>(in.text.size());
  auto stepBack = [&](int pos) { return pos >= 2 && isLow(in.text[pos - 1]) && isHigh(in.text[pos - 2]) ? pos - 2 : pos - 1; };
  auto stepForward = [&](int pos) { return pos + 1 < size && isHigh(in.text[pos]) && isLow(in.text[pos + 1]) ? pos + 2 : pos + 1; };
  switch (key) {
    case KitEditKey::Backspace:
      if (in.cursor > 0) {
        const int from = stepBack(in.cursor);
        in.text.erase(from, in.cursor - from);
        in.cursor = from;
      }
      break;
    case KitEditKey::Delete:
      if (in.cursor < size) in.text.erase(in.cursor, stepForward(in.cursor) - in.cursor);
      break;
    case KitEditKey::Left:
      if (in.cursor > 0) in.cursor = stepBack(in.cursor);
      break;
    case KitEditKey::Right:
      if (in.cursor < size) in.cursor = stepForward(in.cursor);
      break;
    case KitEditKey::Home: in.cursor = 0; break;
    case KitEditKey::End: in.cursor = size; break;
    case KitEditKey::Enter: in.state = 1; break;
    case KitEditKey::Escape:
      if (in.cancelAllowed) in.state = 2;
      break;
  }
  in.lastEditMs = getNowCount();
  if (in.state != 0) kitInputTyping(false);
}

// The keys that edit the line, by scan code: Backspace, Delete, Left, Right,
// Home, End, Enter (and the keypad's), Esc.
bool editKeyOf(int scanCode, KitEditKey* key) {
  switch (scanCode) {
    case 0x0E: *key = KitEditKey::Backspace; return true;
    case 0xD3: *key = KitEditKey::Delete; return true;
    case 0xCB: *key = KitEditKey::Left; return true;
    case 0xCD: *key = KitEditKey::Right; return true;
    case 0xC7: *key = KitEditKey::Home; return true;
    case 0xCF: *key = KitEditKey::End; return true;
    case 0x1C:
    case 0x9C: *key = KitEditKey::Enter; return true;
    case 0x01: *key = KitEditKey::Escape; return true;
    default: return false;
  }
}

// Number of UTF-16 units in the first `chars` characters of s.
int unitsOfChars(const std::u16string& s, int chars) {
  int i = 0;
  for (int c = 0; c < chars && i < static_cast<int>(s.size()); ++c)
    i += (isHigh(s[i]) && i + 1 < static_cast<int>(s.size()) && isLow(s[i + 1])) ? 2 : 1;
  return i;
}

}  // namespace

// ---------------------------------------------------------------- UTF helpers

std::u16string kitUtf8To16(const std::string& s) {
  std::u16string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    bool ok;
    i += static_cast<size_t>(utf8Decode(p + i, s.size() - i, &c, &ok));
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string kitUtf16To8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    utf8Append(out, c);
  }
  return out;
}

// ---------------------------------------------------------------- what the backend reports

bool kitInputEditing() { return activeEditing() != nullptr; }

void kitInputKey(int scanCode, bool down, bool composing) {
  if (scanCode <= 0 || scanCode >= KIT_SCAN_CODES) return;
  reportedHeld[scanCode] = down;
  if (!down) return;
  pressedSincePump[scanCode] = true;
  KitEditKey key;
  KeyInput* in = activeEditing();
  // While the input method composes, the keys are its own.
  if (in && !composing && in->composition.empty() && editKeyOf(scanCode, &key)) editKey(*in, key);
}

void kitInputCommit(const std::u16string& text) {
  if (KeyInput* in = activeEditing()) {
    in->composition.clear();
    in->compositionCursor = 0;
    insertText(*in, text);
  }
}

void kitInputCompose(const std::u16string& text, int cursor) {
  if (KeyInput* in = activeEditing()) {
    in->composition = text;
    in->compositionCursor = cursor;
    in->lastEditMs = getNowCount();
  }
}

// A key released while another window had the focus never reports its
// release; every key is forgotten rather than one kept stuck.
void kitInputReleaseAll() {
  for (bool& held : reportedHeld) held = false;
  for (bool& pressed : pressedSincePump) pressed = false;
  mouseHeld = 0;
}

void kitInputPointer(int x, int y) {
  mouseX = x;
  mouseY = y;
}

void kitInputButton(int bit, bool down) {
  if (down) mouseHeld |= bit, mousePressed |= bit;
  else mouseHeld &= ~bit;
}

void kitInputWheel(int notches) { wheelNotches += notches; }

void kitInputBeginPump() {
  for (bool& pressed : pressedSincePump) pressed = false;
  mousePressed = 0;
}

// ---------------------------------------------------------------- keys and pointer

int keyHeld(int scanCode) {
  if (scanCode <= 0 || scanCode >= KIT_SCAN_CODES) return 0;
  return testHeld[scanCode] || reportedHeld[scanCode] || pressedSincePump[scanCode] ? 1 : 0;
}

void getMousePoint(int* x, int* y) {
  if (x) *x = testMouse ? testMouseX : mouseX;
  if (y) *y = testMouse ? testMouseY : mouseY;
}

// A click shorter than a frame still counts as held for that frame.
int mouseButtons() { return testMouse ? testMouseButtons : (mouseHeld | mousePressed); }

int takeMouseWheel() {
  const int n = wheelNotches;
  wheelNotches = 0;
  return n;
}

void kitTestSetMouse(int x, int y, int buttons) {
  testMouse = true;
  testMouseX = x;
  testMouseY = y;
  testMouseButtons = buttons;
}

void kitTestTurnWheel(int notches) { wheelNotches += notches; }

void kitInputReset() {
  mouseX = mouseY = -1;
  mouseHeld = mousePressed = wheelNotches = 0;
  testMouse = false;
  testMouseX = testMouseY = -1;
  testMouseButtons = 0;
  for (bool& held : reportedHeld) held = false;
  for (bool& pressed : pressedSincePump) pressed = false;
  for (bool& held : testHeld) held = false;
  kitInputBackendReset(activeInput >= 0);
  inputs.clear();
  activeInput = -1;
  cursorBlink = false;
}

void kitTestSetKey(int scanCode, bool held) {
  if (scanCode > 0 && scanCode < KIT_SCAN_CODES) testHeld[scanCode] = held;
}

void kitTestReleaseAllKeys() {
  for (bool& held : testHeld) held = false;
}

// ---------------------------------------------------------------- text input

int makeKeyInput(int maxChars, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly) {
  if (maxChars < 1) return -1;
  size_t slot = 0;
  while (slot < inputs.size() && inputs[slot].used) ++slot;
  if (slot == inputs.size()) inputs.emplace_back();
  KeyInput& in = inputs[slot];
  in = KeyInput{};
  in.used = true;
  in.maxUnits = maxChars;
  in.cancelAllowed = cancelAllowed != 0;
  in.singleByteOnly = singleByteOnly != 0;
  in.digitsOnly = digitsOnly != 0;
  in.doubleByteOnly = doubleByteOnly != 0;
  return makeHandle(HandleKind::KeyInput, static_cast<int>(slot));
}

void setActiveKeyInput(int input) {
  int slot;
  if (!inputOf(input, &slot)) {
    activeInput = -1;
    kitInputTyping(false);
    return;
  }
  activeInput = slot;
  inputs[slot].lastEditMs = getNowCount();
  kitInputTyping(true);
}

void setKeyInputCursorBlink(int on) { cursorBlink = on != 0; }

int checkKeyInput(int input) {
  const KeyInput* in = inputOf(input);
  return in ? in->state : -1;
}

int getKeyInputString(char16_t* dst, int dstUnits, int input) {
  const KeyInput* in = inputOf(input);
  if (!in || !dst || dstUnits < 1) return -1;
  int n = std::min(static_cast<int>(in->text.size()), dstUnits - 1);
  if (n > 0 && isHigh(in->text[n - 1])) --n;   // never half a character
  in->text.copy(dst, n);
  dst[n] = 0;
  return 0;
}

int keyInputEditing() { return activeEditing() ? 1 : 0; }

void deleteKeyInput(int input) {
  int slot;
  if (!inputOf(input, &slot)) return;
  inputs[slot].used = false;
  if (activeInput == slot) {
    activeInput = -1;
    kitInputTyping(false);
  }
}

void drawKeyInputString(int x, int y, int input) {
  const KeyInput* in = inputOf(input);
  if (!in || kitLogicOnly()) return;
  constexpr int LINE_H = 16;   // the default font's size
  const uint32_t white = getColor(255, 255, 255);

  const std::string before = kitUtf16To8(in->text.substr(0, in->cursor));
  const std::string composing = kitUtf16To8(in->composition);
  const std::string after = kitUtf16To8(in->text.substr(in->cursor));

  int pen = x;
  drawString(pen, y, before.c_str(), white, FONT_DEFAULT);
  pen += getStringWidth(before.c_str(), FONT_DEFAULT);
  int caret = pen;
  if (!composing.empty()) {
    const int w = getStringWidth(composing.c_str(), FONT_DEFAULT);
    drawString(pen, y, composing.c_str(), white, FONT_DEFAULT);
    // Underlined on the last row of the line, so it stays inside a field
    // drawn just around the text.
    drawBox(pen, y + LINE_H - 1, pen + w, y + LINE_H, white, 1);
    const std::string head = kitUtf16To8(in->composition.substr(0, unitsOfChars(in->composition, in->compositionCursor)));
    caret = pen + getStringWidth(head.c_str(), FONT_DEFAULT);
    pen += w;
  }
  drawString(pen, y, after.c_str(), white, FONT_DEFAULT);

  const bool active = activeInput >= 0 && &inputs[activeInput] == in && in->state == 0;
  if (!active) return;
  // The input method places its candidate window under the caret.
  kitInputPlaceCaret(caret, y, LINE_H);
  const bool visible = !cursorBlink || (((getNowCount() - in->lastEditMs) & 0x7fffffff) / 500) % 2 == 0;
  // Two pixels wide, one pixel clear of the insertion point: in an empty
  // field it then stands apart from a border drawn right around the text.
  if (visible) drawBox(caret + 1, y, caret + 3, y + LINE_H, white, 1);
}

void kitTestTypeText(const char* utf8) {
  KeyInput* in = activeEditing();
  if (!in || !utf8) return;
  in->composition.clear();
  insertText(*in, kitUtf8To16(utf8));
}

void kitTestEditKey(KitEditKey key) {
  if (KeyInput* in = activeEditing()) editKey(*in, key);
}

void kitTestResetIo() {
  kitInputReset();
  kitSoundReset();
  kitMsgBoxReset();
  kitDialogReset();
  kitFileReset();
  kitRandomReset();
  kitTestCallsReset();
}
