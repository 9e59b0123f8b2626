// Reading key files (the headless runner's, the routes' and the demo's); see keyfile.h.
#include "stage/keyfile.h"

#include <cstring>

#include "platform/kit.h"

namespace {

// Index k is bit k of KeyChange::keys and pairs with CODES[k]. Both tables and the key list in the
// error message below keep this same order.
const char* const NAMES[SIM_KEY_COUNT] = {"left", "right", "up", "down", "z",     "x",
                                          "tab",  "t",     "r",  "n",    "s",     "enter",
                                          "w",    "a",     "d",  "space", "c",    "v"};
// W 0x11, A 0x1E, D 0x20, Space 0x39, C 0x2E, V 0x2F.
const int CODES[SIM_KEY_COUNT] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X,
                                  KEY_TAB,  KEY_T,     KEY_R,  KEY_N,    KEY_S, KEY_ENTER,
                                  0x11,     0x1E,      0x20,   0x39,     0x2E,  0x2F};

// No '\n' here: lines are split on it before they are split into words.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a line (comment already cut) into words separated by blanks.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isSpace(s[j])) ++j;
    // The j > i test drops the empty word that trailing blanks would give: "  10  up " splits into
    // "10" and "up".
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string quoted(std::string_view w) {
  std::string s = "\"";
  for (char c : w) {
    // Control bytes and DEL become '?', so the message prints one character for each. The cast
    // keeps bytes of 0x80 and up from counting as control bytes.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      s += '?';
    } else {
      s += c;
    }
  }
  return s + "\"";
}

}  // namespace

const char* const* simKeyNames() { return NAMES; }
const int* simKeyCodes() { return CODES; }

bool parseKeyFile(std::string_view text, std::vector<KeyChange>& out, int& line, std::string& what) {
  out.clear();
  // Blank and comment-only lines are counted too, so `line` is the file's own line number, and on
  // failure it names the bad line.
  line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view s = text.substr(pos, end - pos);
    // A last line with no newline still parses. A trailing newline adds no empty line, because pos
    // then equals the size and the loop ends.
    pos = end + 1;
    ++line;
    const size_t hash = s.find('#');
    if (hash != std::string_view::npos) s = s.substr(0, hash);
    const std::vector<std::string_view> w = words(s);
    if (w.empty()) continue;

    int64_t frame = 0;
    for (char c : w[0]) {
      if (c < '0' || c > '9') {
        what = "frame number expected, found " + quoted(w[0]);
        return false;
      }
      frame = frame * 10 + (c - '0');
      // Checked after each digit in 64 bits, so "2147483648" is refused before anything overflows.
      // A sign or any other non-digit fails above.
      if (frame > INT32_MAX) {
        what = "frame number " + quoted(w[0]) + " is too large";
        return false;
      }
    }
    // Frames must rise strictly, so a repeated frame fails; keysAtFrame relies on this order.
    if (!out.empty() && frame <= out.back().frame) {
      what = "frame " + std::to_string(frame) + " does not come after frame " +
             std::to_string(out.back().frame);
      return false;
    }
    if (w.size() == 1) {
      what = "key names or '-' expected after the frame number";
      return false;
    }
    uint32_t keys = 0;
    if (w.size() == 2 && w[1] == "-") {
      out.push_back({static_cast<int32_t>(frame), 0});
      continue;
    }
    for (size_t n = 1; n < w.size(); ++n) {
      int found = -1;
      for (int k = 0; k < SIM_KEY_COUNT; ++k)
        if (w[n] == NAMES[k]) found = k;
      if (found < 0) {
        what = w[n] == "-" ? std::string("'-' must stand alone after the frame number")
                           : "unknown key " + quoted(w[n]) +
                                 " (keys: left right up down z x tab t r n s enter w a d space c v)";
        return false;
      }
      keys |= 1u << found;
    }
    out.push_back({static_cast<int32_t>(frame), keys});
  }
  return true;
}

// Takes the last change at or before `frame`, and 0 before the first. With changes at 0 (up), 30
// (up z) and 45 (-), frame 40 gives up|z and frame 45 gives none.
uint32_t keysAtFrame(const std::vector<KeyChange>& changes, int32_t frame) {
  uint32_t keys = 0;
  for (const KeyChange& c : changes) {
    if (c.frame > frame) break;
    keys = c.keys;
  }
  return keys;
}
