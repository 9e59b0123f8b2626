// UTF-8: the one decoder and encoder of the program (the archive's names, the
// kit's text, typed text and file names, the stage compiler's sources).
#pragma once

#include <cstddef>
#include <string>

// Decodes the code point at s[0 .. n) (n >= 1) into *cp and returns the
// bytes it takes. A malformed sequence sets *ok to false and *cp to U+FFFD
// and takes: a byte that cannot begin a sequence alone; the bytes before the
// first one that does not continue it; or the whole sequence when it stands
// for no valid code point (an overlong form, a surrogate, beyond U+10FFFF).
int utf8Decode(const unsigned char* s, std::size_t n, char32_t* cp, bool* ok);

// The bytes UTF-8 takes for c (1 to 4).
int utf8Length(char32_t c);
// Writes c at dst, utf8Length(c) bytes.
void utf8Put(char32_t c, char* dst);
void utf8Append(std::string& out, char32_t c);
