// Read before every source file of the browser build: std::to_chars for a
// float, which its C++ library lacks, as kitFloatChars (float_chars.h).
#pragma once

#include "float_chars.h"

namespace std {
inline to_chars_result to_chars(char* first, char* last, float value) { return kitFloatChars(first, last, value); }
}
