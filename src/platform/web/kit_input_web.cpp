// Keys and typed text in a web page; what both backends share (held keys,
// the pointer, the text lines) is kit_input_core.cpp. The page's key events carry the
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
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_input_core.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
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

int scanCodeOf(const char* code) {
  for (const ScanPair& p : SCAN_TABLE)
    if (std::strcmp(p.code, code) == 0) return p.dinput;
  return 0;
}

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

void typing(bool on) {
  if (kitWebInPage()) setTyping(on ? 1 : 0);
}

void apply(const PageEvent& e) {
  switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: kitInputKey(e.scanCode, e.kind == EventKind::KeyDown, e.composing); break;
    case EventKind::Commit: kitInputCommit(e.text); break;
    case EventKind::Compose: kitInputCompose(e.text, e.cursor); break;
    case EventKind::ReleaseAll: kitInputReleaseAll(); break;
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

// ---------------------------------------------------------------- hooks of the core

void kitInputTyping(bool on) { typing(on); }

void kitInputPlaceCaret(int x, int y, int height) { kitWebPlaceCaret(x, y, height); }

void kitInputBackendReset(bool wasTyping) {
  queue.clear();
  if (wasTyping) typing(false);
}

// Applied at processMessage, after the taps of the frame before are let go.
void kitWebPumpInput() {
  static bool listening = false;
  if (!listening && kitWebInPage()) {
    installListeners();
    listening = true;
  }
  kitInputBeginPump();
  // Applying an event may make room in the queue's storage; take it first.
  std::vector<PageEvent> events;
  events.swap(queue);
  for (const PageEvent& e : events) apply(e);
}
