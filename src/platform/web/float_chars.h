// The shortest decimal text of a float that reads back as the same float,
// written exactly as the C++ library's std::to_chars(first, last, value)
// writes it: the shortest digits (the nearer of two, an even last digit on a
// tie), in plain or scientific form, whichever is shorter (plain on a tie),
// whole numbers in plain form with every digit. The browser build's C++
// library has no such to_chars for floats; this one is built on the C
// library's exact printf and correctly rounded strtof.
#pragma once

#include <charconv>

std::to_chars_result kitFloatChars(char* first, char* last, float value);
