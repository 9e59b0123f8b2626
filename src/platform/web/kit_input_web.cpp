// Keys and typed text from a web page (the shared part is
// kit_input_core.cpp). The page's key events carry the physical key
// (KeyboardEvent.code), which the shared key table maps to the game's scan
// codes, so the keys sit where they sit on the desktop whatever the keyboard
// layout. Text is typed into a hidden text field of the page that lies
// under the caret: the browser's input method (Japanese included) composes
// there, and its composition events reach the line being edited.
//
// Events arrive between frames; they are queued as they come and handed on
// at processMessage, in their order, as the desktop's window events are.
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit_input_core.h"
#include "platform/kit_internal.h"
#include "platform/kit_io.h"
#include "platform/web/kit_web.h"

namespace {

int scanCodeOf(const char* code) {
  for (int i = 0; i < KIT_KEY_NAME_COUNT; ++i)
    if (std::strcmp(KIT_KEY_NAMES[i].code, code) == 0) return KIT_KEY_NAMES[i].scanCode;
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

void kitInputTyping(bool on) {
  if (kitWebInPage()) setTyping(on ? 1 : 0);
}

void kitInputDropQueued() { queue.clear(); }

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
