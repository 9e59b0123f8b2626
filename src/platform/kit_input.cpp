// Keys and typed text. The game asks for keys by the DirectInput scan-code
// numbers it was written against; this file maps them to SDL scancodes and
// keeps the held state from the window's events. The text-input facility is
// one editable line at a time on SDL's text input, so the desktop's input
// method (Japanese included) composes into it.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"

namespace {

// ---------------------------------------------------------------- scan codes

struct ScanPair { int dinput; SDL_Scancode sdl; };
constexpr ScanPair SCAN_TABLE[] = {
  {0x01, SDL_SCANCODE_ESCAPE},
  {0x02, SDL_SCANCODE_1}, {0x03, SDL_SCANCODE_2}, {0x04, SDL_SCANCODE_3}, {0x05, SDL_SCANCODE_4},
  {0x06, SDL_SCANCODE_5}, {0x07, SDL_SCANCODE_6}, {0x08, SDL_SCANCODE_7}, {0x09, SDL_SCANCODE_8},
  {0x0A, SDL_SCANCODE_9}, {0x0B, SDL_SCANCODE_0}, {0x0C, SDL_SCANCODE_MINUS}, {0x0D, SDL_SCANCODE_EQUALS},
  {0x0E, SDL_SCANCODE_BACKSPACE}, {0x0F, SDL_SCANCODE_TAB},
  {0x10, SDL_SCANCODE_Q}, {0x11, SDL_SCANCODE_W}, {0x12, SDL_SCANCODE_E}, {0x13, SDL_SCANCODE_R},
  {0x14, SDL_SCANCODE_T}, {0x15, SDL_SCANCODE_Y}, {0x16, SDL_SCANCODE_U}, {0x17, SDL_SCANCODE_I},
  {0x18, SDL_SCANCODE_O}, {0x19, SDL_SCANCODE_P}, {0x1A, SDL_SCANCODE_LEFTBRACKET},
  {0x1B, SDL_SCANCODE_RIGHTBRACKET}, {0x1C, SDL_SCANCODE_RETURN}, {0x1D, SDL_SCANCODE_LCTRL},
  {0x1E, SDL_SCANCODE_A}, {0x1F, SDL_SCANCODE_S}, {0x20, SDL_SCANCODE_D}, {0x21, SDL_SCANCODE_F},
  {0x22, SDL_SCANCODE_G}, {0x23, SDL_SCANCODE_H}, {0x24, SDL_SCANCODE_J}, {0x25, SDL_SCANCODE_K},
  {0x26, SDL_SCANCODE_L}, {0x27, SDL_SCANCODE_SEMICOLON}, {0x28, SDL_SCANCODE_APOSTROPHE},
  {0x29, SDL_SCANCODE_GRAVE}, {0x2A, SDL_SCANCODE_LSHIFT}, {0x2B, SDL_SCANCODE_BACKSLASH},
  {0x2C, SDL_SCANCODE_Z}, {0x2D, SDL_SCANCODE_X}, {0x2E, SDL_SCANCODE_C}, {0x2F, SDL_SCANCODE_V},
  {0x30, SDL_SCANCODE_B}, {0x31, SDL_SCANCODE_N}, {0x32, SDL_SCANCODE_M}, {0x33, SDL_SCANCODE_COMMA},
  {0x34, SDL_SCANCODE_PERIOD}, {0x35, SDL_SCANCODE_SLASH}, {0x36, SDL_SCANCODE_RSHIFT},
  {0x37, SDL_SCANCODE_KP_MULTIPLY}, {0x38, SDL_SCANCODE_LALT}, {0x39, SDL_SCANCODE_SPACE},
  {0x3A, SDL_SCANCODE_CAPSLOCK},
  {0x3B, SDL_SCANCODE_F1}, {0x3C, SDL_SCANCODE_F2}, {0x3D, SDL_SCANCODE_F3}, {0x3E, SDL_SCANCODE_F4},
  {0x3F, SDL_SCANCODE_F5}, {0x40, SDL_SCANCODE_F6}, {0x41, SDL_SCANCODE_F7}, {0x42, SDL_SCANCODE_F8},
  {0x43, SDL_SCANCODE_F9}, {0x44, SDL_SCANCODE_F10}, {0x45, SDL_SCANCODE_NUMLOCKCLEAR},
  {0x46, SDL_SCANCODE_SCROLLLOCK},
  {0x47, SDL_SCANCODE_KP_7}, {0x48, SDL_SCANCODE_KP_8}, {0x49, SDL_SCANCODE_KP_9},
  {0x4A, SDL_SCANCODE_KP_MINUS}, {0x4B, SDL_SCANCODE_KP_4}, {0x4C, SDL_SCANCODE_KP_5},
  {0x4D, SDL_SCANCODE_KP_6}, {0x4E, SDL_SCANCODE_KP_PLUS}, {0x4F, SDL_SCANCODE_KP_1},
  {0x50, SDL_SCANCODE_KP_2}, {0x51, SDL_SCANCODE_KP_3}, {0x52, SDL_SCANCODE_KP_0},
  {0x53, SDL_SCANCODE_KP_PERIOD}, {0x57, SDL_SCANCODE_F11}, {0x58, SDL_SCANCODE_F12},
  {0x9C, SDL_SCANCODE_KP_ENTER}, {0x9D, SDL_SCANCODE_RCTRL}, {0xB5, SDL_SCANCODE_KP_DIVIDE},
  {0xB8, SDL_SCANCODE_RALT}, {0xC7, SDL_SCANCODE_HOME}, {0xC8, SDL_SCANCODE_UP},
  {0xC9, SDL_SCANCODE_PAGEUP}, {0xCB, SDL_SCANCODE_LEFT}, {0xCD, SDL_SCANCODE_RIGHT},
  {0xCF, SDL_SCANCODE_END}, {0xD0, SDL_SCANCODE_DOWN}, {0xD1, SDL_SCANCODE_PAGEDOWN},
  {0xD2, SDL_SCANCODE_INSERT}, {0xD3, SDL_SCANCODE_DELETE},
};

constexpr int SCAN_CODES = 256;

constexpr std::array<SDL_Scancode, SCAN_CODES> buildScanMap() {
  std::array<SDL_Scancode, SCAN_CODES> map{};
  for (auto& m : map) m = SDL_SCANCODE_UNKNOWN;
  for (const ScanPair& p : SCAN_TABLE) map[p.dinput] = p.sdl;
  return map;
}
constexpr std::array<SDL_Scancode, SCAN_CODES> SCAN_MAP = buildScanMap();

bool windowHeld[SDL_NUM_SCANCODES];   // from the window's key events
// Keys pressed since the last pump of the window's events. A key pressed and
// released between two frames (a quick tap) would otherwise never be seen
// held; it reads as held until the next pump, that is for the next frame.
bool pressedSincePump[SDL_NUM_SCANCODES];
bool testHeld[SCAN_CODES];            // from kitTestSetKey
int mouseX = -1, mouseY = -1;          // over the picture, from the window's events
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
  int compositionCursor = 0;   // in characters of the composition, as SDL reports it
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

bool videoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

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
  if (in.state != 0 && videoRunning()) SDL_StopTextInput();
}

bool editKeyOf(SDL_Scancode sc, KitEditKey* key) {
  switch (sc) {
    case SDL_SCANCODE_BACKSPACE: *key = KitEditKey::Backspace; return true;
    case SDL_SCANCODE_DELETE: *key = KitEditKey::Delete; return true;
    case SDL_SCANCODE_LEFT: *key = KitEditKey::Left; return true;
    case SDL_SCANCODE_RIGHT: *key = KitEditKey::Right; return true;
    case SDL_SCANCODE_HOME: *key = KitEditKey::Home; return true;
    case SDL_SCANCODE_END: *key = KitEditKey::End; return true;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: *key = KitEditKey::Enter; return true;
    case SDL_SCANCODE_ESCAPE: *key = KitEditKey::Escape; return true;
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

// With POMPORO_REPORT=1 the window's keyboard focus is reported on stderr
// ("focus in", "focus out"), beside the game's own reports: keys pressed
// before a focus change are forgotten, so a program driving the game from
// outside waits for "focus in" before it presses anything.
void reportFocus(bool in) {
  static const bool wanted = [] {
    const char* v = std::getenv("POMPORO_REPORT");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  if (wanted) std::fprintf(stderr, "focus %s\n", in ? "in" : "out");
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

// ---------------------------------------------------------------- keys

int keyHeld(int scanCode) {
  if (scanCode <= 0 || scanCode >= SCAN_CODES) return 0;
  if (testHeld[scanCode]) return 1;
  const SDL_Scancode sc = SCAN_MAP[scanCode];
  return sc != SDL_SCANCODE_UNKNOWN && (windowHeld[sc] || pressedSincePump[sc]) ? 1 : 0;
}

void kitInputBeginPump() {
  for (bool& pressed : pressedSincePump) pressed = false;
  mousePressed = 0;
}

void kitInputHandleEvent(const SDL_Event& event) {
  // SDL starts with text input on. Outside the name entry the desktop's
  // input method must not swallow the game's keys into a composition.
  if (!activeEditing() && videoRunning() && SDL_IsTextInputActive()) SDL_StopTextInput();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Scancode sc = event.key.keysym.scancode;
      if (sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES) {
        windowHeld[sc] = event.type == SDL_KEYDOWN;
        if (event.type == SDL_KEYDOWN) pressedSincePump[sc] = true;
      }
      KitEditKey key;
      KeyInput* in = activeEditing();
      // While the input method composes, the keys are its own.
      if (event.type == SDL_KEYDOWN && in && in->composition.empty() && editKeyOf(sc, &key)) editKey(*in, key);
      break;
    }
    case SDL_MOUSEMOTION:
      kitWindowToPicture(event.motion.x, event.motion.y, &mouseX, &mouseY);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      kitWindowToPicture(event.button.x, event.button.y, &mouseX, &mouseY);
      const int bit = event.button.button == SDL_BUTTON_LEFT ? MOUSE_LEFT : event.button.button == SDL_BUTTON_RIGHT ? MOUSE_RIGHT : 0;
      if (event.type == SDL_MOUSEBUTTONDOWN) mouseHeld |= bit, mousePressed |= bit;
      else mouseHeld &= ~bit;
      break;
    }
    case SDL_MOUSEWHEEL:
      wheelNotches += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      break;
    case SDL_TEXTINPUT:
      if (KeyInput* in = activeEditing()) {
        in->composition.clear();
        in->compositionCursor = 0;
        insertText(*in, kitUtf8To16(event.text.text));
      }
      break;
    case SDL_TEXTEDITING:
      if (KeyInput* in = activeEditing()) {
        in->composition = kitUtf8To16(event.edit.text);
        in->compositionCursor = event.edit.start;
        in->lastEditMs = getNowCount();
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) reportFocus(true);
      // A key released while another window had the focus never reports its
      // release here; forget every key rather than keep one stuck.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        reportFocus(false);
        for (bool& held : windowHeld) held = false;
        for (bool& pressed : pressedSincePump) pressed = false;
        mouseHeld = 0;
      }
      break;
    default: break;
  }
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
  for (bool& held : windowHeld) held = false;
  for (bool& pressed : pressedSincePump) pressed = false;
  for (bool& held : testHeld) held = false;
  inputs.clear();
  activeInput = -1;
  cursorBlink = false;
}

void kitTestSetKey(int scanCode, bool held) {
  if (scanCode > 0 && scanCode < SCAN_CODES) testHeld[scanCode] = held;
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
    if (videoRunning()) SDL_StopTextInput();
    return;
  }
  activeInput = slot;
  inputs[slot].lastEditMs = getNowCount();
  if (videoRunning()) SDL_StartTextInput();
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
    if (videoRunning()) SDL_StopTextInput();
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
  if (kitHasWindow()) {
    SDL_Rect rect{caret, y, 1, LINE_H};
    SDL_SetTextInputRect(&rect);
  }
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
}
