// The game's texts in the player's language. The texts are written in
// Japanese in the code; another language is a GNU gettext catalogue
// (content/locale/<code>.po, compiled to Data/Locale/<code>.mo in Data.bin)
// whose msgids are those Japanese texts.
#pragma once

#include <cstdint>
#include <string_view>

// Switches to a language by its code: "ja" needs no catalogue; another
// reads Data\Locale\<code>.mo through the kit's files (in Data.bin, or in
// the Locale folder beside it). False, and Japanese, when it cannot be read.
bool setLanguage(const char* code);
const char* currentLanguage();
// The languages there are: "ja", then the codes of the catalogues in the
// Locale folder beside Data.bin, sorted; at most `max`.
int availableLanguages(char (*codes)[8], int max);
// A language's name in that language ("日本語", "English"), or its code.
const char* languageName(const char* code);

// The text in the current language; the text itself when the catalogue has
// no entry for it (or the language is Japanese).
const char* tr(const char* japanese);

// Reads a compiled catalogue (.mo bytes) into the current translation;
// false when the bytes are not one. (The loader and the tests use it.)
bool loadCatalogue(const uint8_t* data, int64_t size);
// Whether the current catalogue has an entry for `japanese`.
bool hasTranslation(const char* japanese);
