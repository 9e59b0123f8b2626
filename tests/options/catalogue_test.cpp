// The English catalogue: every text of the game (each string literal in
// src/ that is not plain ASCII) has an English entry in locale/en.po, the
// compiled catalogue beside Data.bin holds the same, and a drawn text goes
// through it once English is chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/lang.h"
#include "platform/kit.h"

namespace fs = std::filesystem;

namespace {

// Literals that are not texts for a language: symbols, the font's name, the
// menus' cursor frames, the game's name in its caption, the languages'
// names (each in itself), and the settings file's comment.
const std::set<std::string> NOT_TEXTS = {
    "↑", "↓", "←", "→", "▲", "▼", "ＭＳ ゴシック", "ポムポロ ver.1.01",
    "日本語", "Français", "Español", "Português", "中文", "한국어",
    ">　　　　　　　　　　　　<", ">　　　　　　　　　　<", ">　　　　　　　　<",
    "# ポムポロ settings. Lines the game does not understand are skipped.\\n",
    // The stage text's own header (a file format, written as it is).
    "; ポムポロ stage source (pomporo-stage). Each layer is the floor plan seen from above,\\n",
    "; ①..⑳ ㉑..㉜  timer zone of 1..32 seconds    ?  other code, given by a cell line\\n",
};

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The string literals of a C++ source (not u"" or L"" ones), escapes kept as written.
std::vector<std::string> literals(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) break;
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i);
      if (i == std::string::npos) break;
      i += 2;
    } else if (s[i] == '\'' || s[i] == '"') {
      const char q = s[i];
      const bool wide = q == '"' && i > 0 && (s[i - 1] == 'u' || s[i - 1] == 'U' || s[i - 1] == 'L');
      size_t j = i + 1;
      std::string text;
      while (j < s.size() && s[j] != q) {
        if (s[j] == '\\' && j + 1 < s.size()) {
          text += s.substr(j, 2);
          j += 2;
        } else {
          text += s[j++];
        }
      }
      if (q == '"' && !wide) out.push_back(text);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// msgid -> msgstr of a .po file, escapes kept as written.
std::map<std::string, std::string> poEntries(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, id, str, *into = nullptr;
  auto flush = [&] {
    if (!id.empty()) out[id] = str;
    id.clear();
    str.clear();
  };
  auto quoted = [](const std::string& l) {
    const size_t a = l.find('"'), b = l.rfind('"');
    return a == std::string::npos || b <= a ? std::string() : l.substr(a + 1, b - a - 1);
  };
  while (std::getline(in, line)) {
    if (line.rfind("msgid ", 0) == 0) {
      flush();
      id = quoted(line);
      into = &id;
    } else if (line.rfind("msgstr ", 0) == 0) {
      str = quoted(line);
      into = &str;
    } else if (!line.empty() && line[0] == '"' && into) {
      *into += quoted(line);
    }
  }
  flush();
  return out;
}

std::set<std::string> gameTexts() {
  std::set<std::string> texts;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(POMPORO_SOURCE_DIR) / "src")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    for (const std::string& l : literals(readAll(e.path()))) {
      bool ascii = true;
      for (unsigned char c : l) ascii = ascii && c < 0x80;
      if (!ascii && NOT_TEXTS.count(l) == 0) texts.insert(l);
    }
  }
  return texts;
}

// The literal's escapes made into the bytes they stand for (\n, \", \\).
std::string unescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

TEST(Catalogue, EveryTextOfTheGameHasAnEnglishEntry) {
  const std::set<std::string> texts = gameTexts();
  ASSERT_GT(texts.size(), 100u);   // the scan found the game's texts
  const auto po = poEntries(readAll(fs::path(POMPORO_SOURCE_DIR) / "locale" / "en.po"));
  for (const std::string& t : texts) {
    const auto it = po.find(t);
    EXPECT_TRUE(it != po.end() && !it->second.empty()) << "no English for \"" << t << "\"";
  }
}

TEST(Catalogue, TheCompiledCatalogueHoldsThemAndTheDrawnTextsGoThroughIt) {
  const std::string mo = readAll(fs::path(POMPORO_BINARY_DIR) / "bin" / "Locale" / "en.mo");
  ASSERT_FALSE(mo.empty()) << "build/bin/Locale/en.mo is missing";
  ASSERT_TRUE(loadCatalogue(reinterpret_cast<const uint8_t*>(mo.data()), static_cast<int64_t>(mo.size())));
  for (const std::string& t : gameTexts()) EXPECT_TRUE(hasTranslation(unescaped(t).c_str())) << t;
  // Bytes that are not a catalogue are refused, whole or cut short.
  EXPECT_FALSE(loadCatalogue(reinterpret_cast<const uint8_t*>("not a catalogue at all, no"), 27));
  EXPECT_FALSE(loadCatalogue(reinterpret_cast<const uint8_t*>(mo.data()), 40));
  EXPECT_FALSE(hasTranslation("ゲームスタート"));

  // Chosen as the game chooses it: the catalogue beside the program.
  const fs::path old = fs::current_path();
  fs::current_path(fs::path(POMPORO_BINARY_DIR) / "bin");
  ASSERT_TRUE(setLanguage("en"));
  char codes[4][8];
  EXPECT_EQ(availableLanguages(codes, 4), 2);
  EXPECT_STREQ(codes[1], "en");
  EXPECT_FALSE(setLanguage("../en"));
  ASSERT_TRUE(setLanguage("en"));
  fs::current_path(old);
  EXPECT_STREQ(tr("ゲームスタート"), "Start game");
  EXPECT_STREQ(tr("not a text of the game"), "not a text of the game");
  ASSERT_TRUE(setLanguage("ja"));
  EXPECT_STREQ(tr("ゲームスタート"), "ゲームスタート");
}

}  // namespace
