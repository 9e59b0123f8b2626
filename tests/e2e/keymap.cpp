// Keys for the characters a test types, mapped before the program under test
// starts.
#include "e2e/keymap.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace {

std::u32string codePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += size_t(len);
  }
  return out;
}

}  // namespace

// Left to itself, xdotool types a character no key has by mapping a spare
// key, pressing it and mapping it back at once; a program that reads the
// press after the map has changed back gets nothing. With the keys mapped
// beforehand (the server keeps the map, as it never resets) xdotool just
// presses them.
std::string mapKeysFor(const std::string& display, const std::string& utf8) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return "cannot open " + display;
  int first = 0, last = 0, per = 0;
  XDisplayKeycodes(d, &first, &last);
  KeySym* map = XGetKeyboardMapping(d, KeyCode(first), last - first + 1, &per);
  auto symsOf = [&](int code) { return map + size_t(code - first) * size_t(per); };
  auto unused = [&](int code) {
    for (int i = 0; i < per; ++i)
      if (symsOf(code)[i] != NoSymbol) return false;
    return true;
  };
  std::string problem;
  int spare = last;
  for (char32_t c : codePoints(utf8)) {
    const KeySym sym = c < 0x100 ? KeySym(c) : KeySym(0x1000000 + c);
    bool mapped = false;
    for (int code = first; code <= last && !mapped; ++code)
      for (int i = 0; i < per && !mapped; ++i) mapped = symsOf(code)[i] == sym;
    if (mapped) continue;
    while (spare >= first && !unused(spare)) --spare;
    if (spare < first) {
      problem = "no spare key left";
      break;
    }
    KeySym one = sym;
    XChangeKeyboardMapping(d, spare, 1, &one, 1);
    symsOf(spare)[0] = sym;
  }
  XSync(d, False);
  XFree(map);
  XCloseDisplay(d);
  return problem;
}
