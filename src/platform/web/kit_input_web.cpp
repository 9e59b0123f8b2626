// Keys and typed text in a web page. The page's key events carry the
// physical key (KeyboardEvent.code), which this file maps to the game's
// DirectInput scan-code numbers, so the keys sit where they sit on the
// desktop whatever the keyboard layout. The text-input facility is one
// editable line at a time, typed into a hidden text field of the page that
// lies under the caret: the browser's input method (Japanese included)
// composes there, and its composition events reach the line.
//
// Events arrive between frames; they are queued as they come and handed to
// the game at processMessage, in their order, as the desktop's window events
// are: a key pressed and released between two frames still reads as held
// for one frame.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/kit_testing.h"
#include "platform/web/kit_web.h"

namespace {

// ---------------------------------------------------------------- scan codes

struct ScanPair { int dinput; const char* code; };
constexpr ScanPair SCAN_TABLE[] = {
  {0x01, "Escape"},
  {0x02, "Digit1"}, {0x03, "Digit2"}, {0x04, "Digit3"}, {0x05, "Digit4"}, {0x06, "Digit5"},
  {0x07, "Digit6"}, {0x08, "Digit7"}, {0x09, "Digit8"}, {0x0A, "Digit9"}, {0x0B, "Digit0"},
  {0x0C, "Minus"}, {0x0D, "Equal"}, {0x0E, "Backspace"}, {0x0F, "Tab"},
  {0x10, "KeyQ"}, {0x11, "KeyW"}, {0x12, "KeyE"}, {0x13, "KeyR"}, {0x14, "KeyT"}, {0x15, "KeyY"},
  {0x16, "KeyU"}, {0x17, "KeyI"}, {0x18, "KeyO"}, {0x19, "KeyP"}, {0x1A, "BracketLeft"},
  {0x1B, "BracketRight"}, {0x1C, "Enter"}, {0x1D, "ControlLeft"},
  {0x1E, "KeyA"}, {0x1F, "KeyS"}, {0x20, "KeyD"}, {0x21, "KeyF"}, {0x22, "KeyG"}, {0x23, "KeyH"},
  {0x24, "KeyJ"}, {0x25, "KeyK"}, {0x26, "KeyL"}, {0x27, "Semicolon"}, {0x28, "Quote"},
  {0x29, "Backquote"}, {0x2A, "ShiftLeft"}, {0x2B, "Backslash"},
  {0x2C, "KeyZ"}, {0x2D, "KeyX"}, {0x2E, "KeyC"}, {0x2F, "KeyV"}, {0x30, "KeyB"}, {0x31, "KeyN"},
  {0x32, "KeyM"}, {0x33, "Comma"}, {0x34, "Period"}, {0x35, "Slash"}, {0x36, "ShiftRight"},
  {0x37, "NumpadMultiply"}, {0x38, "AltLeft"}, {0x39, "Space"}, {0x3A, "CapsLock"},
  {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"},
  {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x45, "NumLock"}, {0x46, "ScrollLock"},
  {0x47, "Numpad7"}, {0x48, "Numpad8"}, {0x49, "Numpad9"}, {0x4A, "NumpadSubtract"},
  {0x4B, "Numpad4"}, {0x4C, "Numpad5"}, {0x4D, "Numpad6"}, {0x4E, "NumpadAdd"},
  {0x4F, "Numpad1"}, {0x50, "Numpad2"}, {0x51, "Numpad3"}, {0x52, "Numpad0"},
  {0x53, "NumpadDecimal"}, {0x57, "F11"}, {0x58, "F12"},
  {0x9C, "NumpadEnter"}, {0x9D, "ControlRight"}, {0xB5, "NumpadDivide"}, {0xB8, "AltRight"},
  {0xC7, "Home"}, {0xC8, "ArrowUp"}, {0xC9, "PageUp"}, {0xCB, "ArrowLeft"}, {0xCD, "ArrowRight"},
  {0xCF, "End"}, {0xD0, "ArrowDown"}, {0xD1, "PageDown"}, {0xD2, "Insert"}, {0xD3, "Delete"},
};

constexpr int SCAN_CODES = 256;

int scanCodeOf(const char* code) {
  for (const ScanPair& p : SCAN_TABLE)
    if (std::strcmp(p.code, code) == 0) return p.dinput;
  return 0;
}

bool pageHeld[SCAN_CODES];         // from the page's key events
bool pressedSincePump[SCAN_CODES];  // pressed since the last processMessage
bool testHeld[SCAN_CODES];          // from kitTestSetKey

// What the page reported since the last processMessage, in order.
enum class EventKind { KeyDown, KeyUp, Commit, Compose, ReleaseAll };
struct PageEvent {
  EventKind kind = EventKind::ReleaseAll;
  int scanCode = 0;
  bool composing = false;   // the key belongs to the input method
  std::u16string text;
  int cursor = 0;           // composition: the caret, in characters
};
std::vector<PageEvent> queue;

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
int activeInput = -1;
bool cursorBlink = false;

// The page's side: listeners on the window for keys and focus, and on the
// hidden text field for typed and composed text. Each reports to the C
// functions at the end of this file. Keys the game uses are kept from the
// browser (Tab would move the focus, the arrows scroll), except while the
// text field takes typing.
EM_JS(void, installListeners, (), {
  if (Module.kitInputInstalled) return;
  Module.kitInputInstalled = true;
  Module.kitTyping = false;
  const codeString = s => {
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  };
  const reserved = new Set(['F5', 'F11', 'F12']);
  const onKey = (e, down) => {
    if (Module.kitModal) return;   // a prompt of the page has the keys
    if (down && e.code !== 'Escape') _kitWebGesture();
    const p = codeString(e.code || "");
    const known = _kitWebKey(p, down ? 1 : 0, e.isComposing || e.keyCode === 229 ? 1 : 0);
    _free(p);
    if (!known || reserved.has(e.code) || e.ctrlKey || e.metaKey || e.altKey) return;
    if (!Module.kitTyping || e.code === 'Tab') e.preventDefault();
  };
  window.addEventListener('keydown', e => onKey(e, true), true);
  window.addEventListener('keyup', e => onKey(e, false), true);
  window.addEventListener('blur', () => _kitWebReleaseAll());
  window.addEventListener('pointerdown', () => _kitWebGesture(), true);
  const field = document.getElementById('textinput');
  if (!field) return;
  const send = (kind, text, cursor) => {
    const p = codeString(text);
    _kitWebText(kind, p, cursor);
    _free(p);
  };
  const chars = s => Array.from(s).length;
  field.addEventListener('compositionstart', () => send(1, "", 0));
  // The caret stands at the end of the composition.
  field.addEventListener('compositionupdate', e => send(1, e.data || "", chars(e.data || "")));
  field.addEventListener('compositionend', e => {
    send(0, e.data || "", 0);
    field.value = "";
  });
  field.addEventListener('input', e => {
    if (e.isComposing || e.inputType === 'insertCompositionText') return;
    if (e.inputType && e.inputType.startsWith('insert') && field.value) send(0, field.value, 0);
    field.value = "";
  });
});

EM_JS(void, setTyping, (int on), {
  Module.kitTyping = !!on;
  const field = document.getElementById('textinput');
  if (!field) return;
  if (on) {
    field.value = "";
    field.focus({preventScroll: true});
  } else if (document.activeElement === field) {
    field.blur();
  }
});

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

void typing(bool on) {
  if (kitWebInPage()) setTyping(on ? 1 : 0);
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
  if (in.state != 0) typing(false);
}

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

void apply(const PageEvent& e) {
  KeyInput* in = activeEditing();
  switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
      pageHeld[e.scanCode] = e.kind == EventKind::KeyDown;
      if (e.kind == EventKind::KeyUp) break;
      pressedSincePump[e.scanCode] = true;
      KitEditKey key;
      // While the input method composes, the keys are its own.
      if (in && !e.composing && in->composition.empty() && editKeyOf(e.scanCode, &key)) editKey(*in, key);
      break;
    }
    case EventKind::Commit:
      if (in) {
        in->composition.clear();
        in->compositionCursor = 0;
        insertText(*in, e.text);
      }
      break;
    case EventKind::Compose:
      if (in) {
        in->composition = e.text;
        in->compositionCursor = e.cursor;
        in->lastEditMs = getNowCount();
      }
      break;
    case EventKind::ReleaseAll:
      // A key released while the page had no focus never reports its
      // release; forget every key rather than keep one stuck.
      for (bool& held : pageHeld) held = false;
      for (bool& pressed : pressedSincePump) pressed = false;
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------- from the page

extern "C" {
// A key went down or up; 1 when it is one of the keys the game knows.
EMSCRIPTEN_KEEPALIVE int kitWebKey(const char* code, int down, int composing) {
  const int scanCode = scanCodeOf(code);
  if (scanCode <= 0) return 0;
  PageEvent e;
  e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
  e.scanCode = scanCode;
  e.composing = composing != 0;
  queue.push_back(std::move(e));
  return 1;
}

// Text from the hidden field: kind 0 commits, kind 1 is the composition so
// far with its caret.
EMSCRIPTEN_KEEPALIVE void kitWebText(int kind, const char* utf8, int cursor) {
  PageEvent e;
  e.kind = kind == 0 ? EventKind::Commit : EventKind::Compose;
  e.text = kitUtf8To16(utf8 ? utf8 : "");
  e.cursor = cursor;
  queue.push_back(std::move(e));
}

EMSCRIPTEN_KEEPALIVE void kitWebReleaseAll() {
  PageEvent e;
  e.kind = EventKind::ReleaseAll;
  queue.push_back(std::move(e));
}

// A key press or click: what the browser allows only then (full screen,
// starting the sound) is done now.
EMSCRIPTEN_KEEPALIVE void kitWebGesture() {
  kitWebRetryFullScreen();
  kitWebResumeSound();
}
}

// ---------------------------------------------------------------- UTF helpers

std::u16string kitUtf8To16(const std::string& s) {
  std::u16string out(s.size() + 1, u'\0');
  out.resize(static_cast<size_t>(utf8ToUtf16(s.c_str(), out.data(), static_cast<int>(out.size()))));
  return out;
}

std::string kitUtf16To8(const std::u16string& s) {
  std::string out(s.size() * 3 + 1, '\0');
  utf16ToUtf8(s.data(), static_cast<int>(s.size()), out.data(), static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

// ---------------------------------------------------------------- keys

int keyHeld(int scanCode) {
  if (scanCode <= 0 || scanCode >= SCAN_CODES) return 0;
  return testHeld[scanCode] || pageHeld[scanCode] || pressedSincePump[scanCode] ? 1 : 0;
}

void kitWebPumpInput() {
  static bool listening = false;
  if (!listening && kitWebInPage()) {
    installListeners();
    listening = true;
  }
  for (bool& pressed : pressedSincePump) pressed = false;
  // Applying an event may make room in the queue's storage; take it first.
  std::vector<PageEvent> events;
  events.swap(queue);
  for (const PageEvent& e : events) apply(e);
}

void kitInputReset() {
  for (bool& held : pageHeld) held = false;
  for (bool& pressed : pressedSincePump) pressed = false;
  for (bool& held : testHeld) held = false;
  queue.clear();
  inputs.clear();
  if (activeInput >= 0) typing(false);
  activeInput = -1;
  cursorBlink = false;
}

void kitTestSetKey(int scanCode, bool held) {
  if (scanCode > 0 && scanCode < SCAN_CODES) testHeld[scanCode] = held;
}

// The page does not pass the pointer on yet: no pointer, no buttons, no
// wheel, unless a test sets them.
namespace {
bool testMouse = false;
int testMouseX = -1, testMouseY = -1, testMouseButtons = 0, wheelNotches = 0;
}  // namespace

void getMousePoint(int* x, int* y) {
  if (x) *x = testMouse ? testMouseX : -1;
  if (y) *y = testMouse ? testMouseY : -1;
}
int mouseButtons() { return testMouse ? testMouseButtons : 0; }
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
    if (activeInput >= 0) typing(false);
    activeInput = -1;
    return;
  }
  activeInput = slot;
  inputs[slot].lastEditMs = getNowCount();
  typing(true);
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
    typing(false);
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
  kitWebPlaceCaret(caret, y, LINE_H);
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
