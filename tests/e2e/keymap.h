// The test display's keyboard map (Xlib lives in its own source file: its
// macros clash with GoogleTest's names).
#pragma once

#include <string>

// Gives every character of `utf8` that no key of the keyboard map of
// `display` types a spare key of its own. Returns "" or what went wrong.
std::string mapKeysFor(const std::string& display, const std::string& utf8);
