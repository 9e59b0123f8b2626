// Reading GNU gettext's compiled catalogues (.mo) and looking texts up.
#include "assets/lang.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kit.h"

namespace {

// With 0, tr hands its argument back unchanged; setLanguage sets 1 only once a catalogue has
// loaded.
int32_t language = 0;   // 0: Japanese, 1: the catalogue's language
char languageCode[8] = "ja";
std::unordered_map<std::string, std::string> catalogue;

// Copies the four bytes out with memcpy, so an offset needs no alignment; swap reverses them for a
// file written in the other byte order.
uint32_t word(const uint8_t* p, bool swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap ? __builtin_bswap32(v) : v;
}

}  // namespace

bool loadCatalogue(const uint8_t* data, int64_t size) {
  catalogue.clear();
  if (data == nullptr || size < 28) return false;
  const uint32_t magic = word(data, false);
  bool swap;
  // The gettext magic number read as it stands means the file's byte order matches; read reversed,
  // every later word has to be swapped.
  if (magic == 0x950412deu) swap = false;
  else if (magic == 0xde120495u) swap = true;
  else return false;
  // Header words: the string count at offset 8, then the offsets of the original and translation
  // tables. Each table entry is 8 bytes (length, offset), hence count * 8. Example: count 10 with
  // originals at 28 needs the table to end by byte 108.
  const uint64_t count = word(data + 8, swap);
  const uint64_t originals = word(data + 12, swap), translations = word(data + 16, swap);
  const uint64_t total = static_cast<uint64_t>(size);
  if (originals + count * 8 > total || translations + count * 8 > total) return false;
  auto text = [&](uint64_t table, uint64_t i, std::string& out) {
    const uint64_t len = word(data + table + i * 8, swap), at = word(data + table + i * 8 + 4, swap);
    if (at + len >= total) return false;   // the terminating zero must be inside too
    out.assign(reinterpret_cast<const char*>(data + at), len);
    return true;
  };
  // A single bad entry empties the whole catalogue, so a half-read file never translates anything.
  for (uint64_t i = 0; i < count; ++i) {
    std::string id, str;
    if (!text(originals, i, id) || !text(translations, i, str)) {
      catalogue.clear();
      return false;
    }
    // The header (empty msgid), plural forms and untranslated entries are
    // not texts of the game.
    if (id.empty() || str.empty() || id.find('\0') != std::string::npos) continue;
    catalogue.emplace(std::move(id), std::move(str));
  }
  return true;
}

// Resets to Japanese with no translator first, so any failure below leaves the game in Japanese. A
// null code or "ja" succeeds with no file read.
bool setLanguage(const char* code) {
  language = 0;
  catalogue.clear();
  setTextTranslator(nullptr);
  std::memcpy(languageCode, "ja", 3);
  if (code == nullptr || std::strcmp(code, "ja") == 0) return true;
  const size_t n = std::strlen(code);
  // 2 to 7 characters, so the code and its terminator fit languageCode. Letters, digits and '_'
  // only, so the code cannot point the path into another folder.
  if (n < 2 || n >= sizeof languageCode) return false;
  for (size_t i = 0; i < n; ++i)
    if (!std::isalnum(static_cast<unsigned char>(code[i])) && code[i] != '_') return false;
  // In the data archive, or in the Locale folder beside it.
  bool ok = false;
  const std::string inArchive = std::string("Data\\Locale\\") + code + ".mo";
  const std::string beside = std::string("Locale\\") + code + ".mo";
  // The archive copy is tried first; the first file that loads wins. A read is capped at 4 MiB (4
  // << 20).
  for (const std::string& path : {inArchive, beside}) {
    uint8_t* data = nullptr;
    int64_t size = 0;
    if (!readWholeFile(path.c_str(), &data, &size, int64_t{4} << 20)) continue;
    ok = loadCatalogue(data, size);
    freeWholeFile(data);
    if (ok) break;
  }
  if (!ok) return false;
  language = 1;
  std::memcpy(languageCode, code, n + 1);
  // Everything the game draws goes through the catalogue from now on.
  setTextTranslator(tr);
  return true;
}

const char* currentLanguage() { return languageCode; }

// Scans only the Locale folder, never the archive. Names of 5 to 10 characters give codes of 2 to
// 7. "ja" comes first whenever max > 0, a ja.mo is not listed twice, and the rest follow sorted.
// With ec, a missing folder yields just "ja".
int availableLanguages(char (*codes)[8], int max) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("Locale", ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 5 || name.size() > 10 || name.compare(name.size() - 3, 3, ".mo") != 0) continue;
    found.push_back(name.substr(0, name.size() - 3));
  }
  std::sort(found.begin(), found.end());
  int n = 0;
  if (n < max) std::memcpy(codes[n++], "ja", 3);
  for (const std::string& c : found)
    if (n < max && c != "ja") std::memcpy(codes[n++], c.c_str(), c.size() + 1);
  return n;
}

// A code not in the table is shown as the code itself.
const char* languageName(const char* code) {
  static const char* const NAMES[][2] = {{"ja", "日本語"}, {"en", "English"}, {"fr", "Français"},
                                         {"de", "Deutsch"}, {"es", "Español"}, {"it", "Italiano"},
                                         {"ko", "한국어"}, {"zh", "中文"}, {"pt", "Português"}};
  for (const auto& n : NAMES)
    if (std::strcmp(n[0], code) == 0) return n[1];
  return code;
}

// The pointer it returns lives in the catalogue and holds only until setLanguage or loadCatalogue
// clears it.
const char* tr(const char* japanese) {
  if (language == 0 || japanese == nullptr) return japanese;
  const auto it = catalogue.find(japanese);
  return it == catalogue.end() ? japanese : it->second.c_str();
}

// Looks only at the catalogue, not at whether a language is switched on.
bool hasTranslation(const char* japanese) { return catalogue.count(japanese) != 0; }
