// Key files of the headless play runner: plain text, one change a line,
// "FRAME KEY KEY ..." (or "FRAME -" for no key), '#' starts a comment.
// From FRAME on exactly the named keys are held, until a later line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KeyChange {
  int32_t frame;
  uint32_t keys;   // bit n: simKeyCodes()[n] held
};

constexpr int SIM_KEY_COUNT = 18;
// Key names in bit order: left right up down z x tab t r n s enter, then
// w a d space c v (keys a player may bind in place of those).
// The bits of the keys that play: turn, walk, jump.
constexpr uint32_t SIM_KEY_LEFT = 1u << 0;
constexpr uint32_t SIM_KEY_RIGHT = 1u << 1;
constexpr uint32_t SIM_KEY_UP = 1u << 2;
constexpr uint32_t SIM_KEY_DOWN = 1u << 3;
constexpr uint32_t SIM_KEY_Z = 1u << 4;
const char* const* simKeyNames();
// The game's scan codes of the keys, in the same order.
const int* simKeyCodes();

// Parses the text of a key file. On a bad line returns false with `line` set
// to its 1-based number and `what` saying what is wrong.
bool parseKeyFile(std::string_view text, std::vector<KeyChange>& out, int& line, std::string& what);

// The keys held in `frame` (changes sorted by frame, as the parser gives them).
uint32_t keysAtFrame(const std::vector<KeyChange>& changes, int32_t frame);
