// The stage source text of pomporo-stage, and its summary and warnings.
#include "stage/stage_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "core/utf8.h"
#include "stage/cells.h"
#include "stage/world.h"

namespace {

// Copies as long to match the range parameters of parseInt.
constexpr long MAX_X = MAX_STAGE_X, MAX_Y = MAX_STAGE_Y, MAX_Z = MAX_STAGE_Z;

// ---------------------------------------------------------------- legend

constexpr char32_t OTHER_CHAR = U'?';

// Timer zones of 1..32 seconds are the circled numbers ① .. ㉜.
char32_t timerZoneChar(int seconds) {
  // Maps 1..20 to U+2460..U+2473 and 21..32 to U+3251..U+325C; for example, 21 gives U+3251 and 32
  // gives U+325C.
  return seconds <= 20 ? char32_t(0x2460 + seconds - 1) : char32_t(0x3251 + seconds - 21);
}

// Kinds with a letters table give their variant's character. Timer zones get a circled number.
// Every other code becomes '?' and needs a cell line.
char32_t charOfCode(uint8_t code) {
  const CellKind& k = cellKind(code);
  if (k.letters) return k.letters[cellVariant(code)];
  if (k.id == KIND_TIMER_ZONE) return timerZoneChar(timerZoneSeconds(code));
  return OTHER_CHAR;
}

// The code of a character, or -1 for '?' (set by a cell line), -2 for none.
int codeOfChar(char32_t c) {
  if (c == OTHER_CHAR) return -1;
  // Looks up letters[code - first] for each code of each lettered kind in CELL_KINDS order; the
  // first match wins.
  for (const CellKind& k : CELL_KINDS)
    for (int code = k.first; k.letters && code <= k.last; ++code)
      if (k.letters[code - k.first] == c) return code;
  // ① .. ⑳ give the first 20 timer-zone codes. For example, ③ (U+2462) is CELL_TIMER_ZONE_FIRST +
  // 2.
  if (c >= 0x2460 && c <= 0x2473) return CELL_TIMER_ZONE_FIRST + static_cast<int>(c - 0x2460);
  // ㉑ .. ㉜ continue at offset 20; for example, ㉑ is CELL_TIMER_ZONE_FIRST + 20.
  if (c >= 0x3251 && c <= 0x325C) return CELL_TIMER_ZONE_FIRST + 20 + static_cast<int>(c - 0x3251);
  return -2;
}

// ---------------------------------------------------------------- UTF-8 and UTF-16

void appendUtf8(std::string& out, char32_t c) { utf8Append(out, c); }

// Strict UTF-8 decoding; false on any malformed sequence.
bool decodeUtf8(const std::string& s, std::u32string& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    bool ok;
    // utf8Decode returns the bytes it consumed and reports through ok whether the sequence was
    // valid.
    i += static_cast<std::size_t>(utf8Decode(p + i, s.size() - i, &c, &ok));
    if (!ok) return false;
    out += c;
  }
  return true;
}

// A code point above U+FFFF becomes a surrogate pair. For U+1F600: 0xF600 >> 10 = 0x3D gives D83D,
// and 0xF600 & 0x3FF = 0x200 gives DE00.
void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// ---------------------------------------------------------------- parsing helpers

std::string trimRight(const std::string& s) {
  // Also strips '\r', so a file with CRLF line ends reads the same as one with LF.
  std::size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(0, e);
}
std::string trimLeft(const std::string& s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

// Accepts an optional sign followed by digits only, with the range inclusive. "+7" and "007" both
// give 7; "", "-" and "7a" are refused.
bool parseInt(const std::string& word, long min, long max, long& value) {
  if (word.empty()) return false;
  std::size_t i = (word[0] == '-' || word[0] == '+') ? 1 : 0;
  if (i == word.size() || word.size() > 12) return false;
  for (std::size_t k = i; k < word.size(); ++k)
    if (word[k] < '0' || word[k] > '9') return false;
  value = std::stol(word);
  return value >= min && value <= max;
}

// Splits on any run of whitespace that istringstream skips.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

// Parses `"..."` at the start of `s` (escapes \" \\ \uXXXX); `rest` is what follows.
bool parseQuoted(const std::string& s, std::u16string& out, std::string& rest, std::string& why) {
  out.clear();
  if (s.empty() || s[0] != '"') { why = "the title must be in double quotes"; return false; }
  std::string raw;
  std::size_t i = 1;
  std::u16string units;
  auto flush = [&]() -> bool {
    std::u32string cps;
    if (!decodeUtf8(raw, cps)) { why = "the title is not valid UTF-8"; return false; }
    for (char32_t c : cps) appendUtf16(units, c);
    raw.clear();
    return true;
  };
  for (;; ++i) {
    if (i >= s.size()) { why = "the title has no closing quote"; return false; }
    char c = s[i];
    if (c == '"') break;
    if (c != '\\') { raw += c; continue; }
    if (++i >= s.size()) { why = "the title has no closing quote"; return false; }
    char e = s[i];
    if (e == '"' || e == '\\') { raw += e; continue; }
    // Requires the four hex digits plus at least one character after them, which the closing quote
    // still has to be.
    if (e != 'u' || i + 4 >= s.size()) { why = "unknown escape in the title (use \\\" \\\\ or \\uXXXX)"; return false; }
    unsigned v = 0;
    for (int k = 1; k <= 4; ++k) {
      char h = s[i + static_cast<std::size_t>(k)];
      int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
      if (d < 0) { why = "\\u needs four hexadecimal digits"; return false; }
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (!flush()) return false;
    units += static_cast<char16_t>(v);
    // Together with the loop's ++i, this steps past the last hex digit.
    i += 4;
  }
  if (!flush()) return false;
  out = units;
  // rest starts just after the closing quote.
  rest = s.substr(i + 1);
  return true;
}

// 0..3 use the same names the facing keyword reads. Any other value is written as its number, so
// it reads back unchanged.
std::string facingName(int16_t f) {
  switch (f) {
    case 0: return "+z";
    case 1: return "-z";
    case 2: return "-x";
    case 3: return "+x";
    default: return std::to_string(f);
  }
}

}  // namespace

// ---------------------------------------------------------------- text -> image

bool parseStageSource(const std::string& text, const std::string& fileName, StageImage& out, std::string& error) {
  // Reads line by line. While rowsLeft is above 0, each non-blank line that is not a comment is
  // the next row of the current layer. '?' cells wait in otherCells until the cell lines are
  // applied at the end.
  out = StageImage{};
  int lineNo = 0;
  auto fail = [&](const std::string& message) {
    error = fileName + ":" + std::to_string(lineNo < 1 ? 1 : lineNo) + ": " + message;
    return false;
  };

  bool haveSize = false, haveTime = false, haveFacing = false, haveTitle = false;
  // Indexed 1..sizeY after the size line; entry 0 is unused.
  std::vector<bool> layerSeen;
  int layer = 0, rowsLeft = 0;
  // Holds a positive line number until a cell line claims the cell, then the negated number, which
  // catches a second cell line.
  std::map<std::size_t, int> otherCells;   // offset of a '?' cell -> its line
  struct CellLine { int x, y, z, code, line; };
  std::vector<CellLine> cellLines;

  // Editors on some systems start UTF-8 files with a byte-order mark.
  std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::string rawLine;
  while (std::getline(in, rawLine)) {
    ++lineNo;
    std::string line = trimRight(rawLine);
    std::string body = trimLeft(line);
    // Blank and comment lines are skipped even between the rows of a layer.
    if (body.empty() || body[0] == ';') continue;

    if (rowsLeft > 0) {
      std::u32string row;
      // A row is taken from line, trimmed only on the right, so leading spaces count as cells.
      if (!decodeUtf8(line, row)) return fail("the row is not valid UTF-8");
      if (static_cast<int>(row.size()) != out.sizeX)
        return fail("layer " + std::to_string(layer) + " row has " + std::to_string(row.size()) +
                    " cells, the stage is " + std::to_string(out.sizeX) + " wide");
      // Rows run from the far end (z = sizeZ) down; columns from x = sizeX on the left to x = 1.
      int z = rowsLeft;
      for (int col = 0; col < out.sizeX; ++col) {
        int x = out.sizeX - col;
        int code = codeOfChar(row[static_cast<std::size_t>(col)]);
        if (code == -2) {
          std::string ch;
          appendUtf8(ch, row[static_cast<std::size_t>(col)]);
          return fail("unknown cell character '" + ch + "' in column " + std::to_string(col + 1));
        }
        std::size_t at = stageCellOffset(out, x, layer, z);
        // The cell byte stays 0 until a cell line gives its code.
        if (code == -1) otherCells[at] = lineNo;
        else out.cells[at] = static_cast<uint8_t>(code);
      }
      --rowsLeft;
      continue;
    }

    // A line of other spacing characters (a vertical tab, a form feed) holds
    // no word: blank too.
    const std::vector<std::string> head = words(body);
    if (head.empty()) continue;
    std::string keyword = head[0];
    // A title's ';' is not cut here, because it may sit inside the quotes; parseQuoted's rest is
    // checked for ';' instead.
    std::string args = trimLeft(body.substr(keyword.size()));
    if (keyword != "title") {
      std::size_t semi = args.find(';');
      if (semi != std::string::npos) args = trimRight(args.substr(0, semi));
    }
    std::vector<std::string> w = words(args);
    // True until the first layer line. Layers require size first, so size always precedes them.
    bool inHeader = layerSeen.empty() || std::none_of(layerSeen.begin(), layerSeen.end(), [](bool b) { return b; });

    if (keyword == "size") {
      if (haveSize) return fail("size given twice");
      long x, y, z;
      if (w.size() != 3) return fail("size needs three numbers: x y z");
      if (!parseInt(w[0], 1, MAX_X, x) || !parseInt(w[1], 1, MAX_Y, y) || !parseInt(w[2], 1, MAX_Z, z))
        return fail("size must be 1..64 (x), 1..32 (y), 1..64 (z)");
      out.sizeX = static_cast<int>(x);
      out.sizeY = static_cast<int>(y);
      out.sizeZ = static_cast<int>(z);
      // Allowed once, so the grid is sized and zeroed exactly once.
      out.cells.assign(static_cast<std::size_t>(x * y * z), 0);
      // sizeY + 1 entries, so a layer number indexes directly.
      layerSeen.assign(static_cast<std::size_t>(y) + 1, false);
      haveSize = true;
    } else if (keyword == "time") {
      long t;
      if (haveTime) return fail("time given twice");
      if (!inHeader) return fail("time must come before the first layer");
      // The range matches the int16_t field the layouts store.
      if (w.size() != 1 || !parseInt(w[0], -32768, 32767, t)) return fail("time needs one number of seconds (-32768..32767)");
      out.timeLimit = static_cast<int16_t>(t);
      haveTime = true;
    } else if (keyword == "facing") {
      if (haveFacing) return fail("facing given twice");
      if (!inHeader) return fail("facing must come before the first layer");
      if (w.size() != 1) return fail("facing needs one value: +z, -z, -x, +x or a number");
      long f;
      // The same names facingName writes for 0..3.
      if (w[0] == "+z") f = 0;
      else if (w[0] == "-z") f = 1;
      else if (w[0] == "-x") f = 2;
      else if (w[0] == "+x") f = 3;
      else if (!parseInt(w[0], -32768, 32767, f)) return fail("facing must be +z, -z, -x, +x or a number");
      out.startFacing = static_cast<int16_t>(f);
      haveFacing = true;
    } else if (keyword == "title") {
      if (haveTitle) return fail("title given twice");
      if (!inHeader) return fail("title must come before the first layer");
      std::u16string title;
      std::string rest, why;
      if (!parseQuoted(args, title, rest, why)) return fail(why);
      rest = trimLeft(rest);
      if (!rest.empty() && rest[0] != ';') return fail("unexpected text after the title");
      // Counted in UTF-16 units, so a character above U+FFFF takes 2 of the 20.
      if (title.size() > TITLE_UNITS)
        return fail("the title is " + std::to_string(title.size()) + " UTF-16 units long, at most 20 fit");
      // A zero unit would end the title when decodeStage reads it back.
      if (title.find(u'\0') != std::u16string::npos) return fail("the title may not contain \\u0000");
      out.title = title;
      haveTitle = true;
    } else if (keyword == "layer") {
      if (!haveSize) return fail("size must come before the first layer");
      long n;
      if (w.size() != 1 || !parseInt(w[0], 1, out.sizeY, n))
        return fail("layer needs a number 1.." + std::to_string(out.sizeY));
      // Layers may come in any order, each only once. A layer never given keeps code 0 in all its
      // cells.
      if (layerSeen[static_cast<std::size_t>(n)]) return fail("layer " + std::to_string(n) + " given twice");
      layerSeen[static_cast<std::size_t>(n)] = true;
      layer = static_cast<int>(n);
      // The next sizeZ rows belong to this layer.
      rowsLeft = out.sizeZ;
    } else if (keyword == "cell") {
      if (!haveSize) return fail("size must come before a cell line");
      long x, y, z, code;
      if (w.size() != 4) return fail("cell needs x y z code");
      if (!parseInt(w[0], 1, out.sizeX, x) || !parseInt(w[1], 1, out.sizeY, y) || !parseInt(w[2], 1, out.sizeZ, z))
        return fail("cell position outside the stage");
      if (!parseInt(w[3], 0, 255, code)) return fail("cell code must be 0..255");
      // Kept until all lines are read, so a cell line may come before the layer holding its '?'.
      cellLines.push_back({static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), static_cast<int>(code), lineNo});
    } else {
      return fail("unknown line '" + keyword + "' (expected size, time, facing, title, layer or cell)");
    }
  }
  // The file ended in the middle of a layer's rows.
  if (rowsLeft > 0)
    return fail("layer " + std::to_string(layer) + " ends after " + std::to_string(out.sizeZ - rowsLeft) + " of " +
                std::to_string(out.sizeZ) + " rows");
  if (!haveSize) return fail("no size line");
  // Facing and title may be left out; they stay 0 and empty.
  if (!haveTime) return fail("no time line");

  // lineNo is set to the cell line's own line so any error points at it.
  for (const CellLine& c : cellLines) {
    std::size_t at = stageCellOffset(out, c.x, c.y, c.z);
    auto it = otherCells.find(at);
    lineNo = c.line;
    if (it == otherCells.end()) return fail("cell line for a cell that is not '?' in its layer");
    if (it->second < 0) return fail("cell given twice");
    out.cells[at] = static_cast<uint8_t>(c.code);
    it->second = -it->second;
  }
  // Any '?' still holding a positive line got no code. The map is ordered, so the lowest offset is
  // reported.
  for (const auto& [at, line] : otherCells) {
    if (line > 0) {
      lineNo = line;
      return fail("a '?' cell needs a cell line giving its code");
    }
  }
  return true;
}

// ---------------------------------------------------------------- image -> text

std::string writeStageSource(const StageImage& s) {
  // Writes the layers from the bottom (y = 1) up, each from the far row down and left to right,
  // the order parseStageSource reads them back in.
  std::string out;
  out += "; ポムポロ stage source (pomporo-stage). Each layer is the floor plan seen from above,\n";
  out += "; +z up the page: top row z = " + std::to_string(s.sizeZ) + ", bottom row z = 1; left column x = " +
         std::to_string(s.sizeX) + ", right column x = 1.\n";
  out += "; . empty  S start  # block  = glass  * cake  @ clock  ! switch  + count block  | barrier\n";
  out += "; e f E F  patrolling enemy along x, z, fast x, fast z\n";
  out += "; m n u M N U  moving block along x, z, y, fast x, fast z, fast y\n";
  out += "; A B C D  key block 1-4    a b c d  key 1-4\n";
  out += "; x z y X Z Y o  drifting enemy along x, z, y, fast x, fast z, fast y, still\n";
  out += "; ①..⑳ ㉑..㉜  timer zone of 1..32 seconds    ?  other code, given by a cell line\n";
  out += "size " + std::to_string(s.sizeX) + " " + std::to_string(s.sizeY) + " " + std::to_string(s.sizeZ) + "\n";
  out += "time " + std::to_string(s.timeLimit) + "\n";
  out += "facing " + facingName(s.startFacing) + "\n";
  out += "title \"";
  for (std::size_t i = 0; i < s.title.size(); ++i) {
    char16_t u = s.title[i];
    char32_t c = u;
    bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < s.title.size() && s.title[i + 1] >= 0xDC00 && s.title[i + 1] <= 0xDFFF;
    if (pair) {
      c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(s.title[i + 1]) - 0xDC00);
      ++i;
    } else if ((u >= 0xD800 && u <= 0xDFFF) || u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(u));
      out += hex;
      continue;
    }
    if (c == U'"' || c == U'\\') out += '\\';
    appendUtf8(out, c);
  }
  out += "\"\n";

  std::string cellLines;
  for (int y = 1; y <= s.sizeY; ++y) {
    out += "\nlayer " + std::to_string(y) + "\n";
    // Rows run from z = sizeZ down and columns from x = sizeX down, matching the row reading in
    // parseStageSource.
    for (int z = s.sizeZ; z >= 1; --z) {
      for (int x = s.sizeX; x >= 1; --x) {
        uint8_t code = s.cells[stageCellOffset(s, x, y, z)];
        appendUtf8(out, charOfCode(code));
        // Every '?' gets a cell line, collected and appended after the last layer.
        if (charOfCode(code) == OTHER_CHAR)
          cellLines += "cell " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                       std::to_string(code) + "\n";
      }
      out += "\n";
    }
  }
  if (!cellLines.empty()) out += "\n" + cellLines;
  return out;
}

// ---------------------------------------------------------------- info and warnings

namespace {

// lastStart is overwritten at each start cell, so it ends as the last one in scan order;
// firstUnknown[0] stays -1 when every code is known.
struct Census {
  int count[256] = {};
  int lastStart[3] = {0, 0, 0};
  int firstUnknown[4] = {-1, 0, 0, 0};   // code, x, y, z
};

Census takeCensus(const StageImage& s) {
  Census c;
  // The scan runs in y, z, x order, the same as buildWorld, so "last start" and "first unknown"
  // are the ones the game meets.
  for (int y = 1; y <= s.sizeY; ++y)
    for (int z = 1; z <= s.sizeZ; ++z)
      for (int x = 1; x <= s.sizeX; ++x) {
        uint8_t code = s.cells[stageCellOffset(s, x, y, z)];
        ++c.count[code];
        if (code == CELL_START) c.lastStart[0] = x, c.lastStart[1] = y, c.lastStart[2] = z;
        if (!isKnownCell(code) && c.firstUnknown[0] < 0)
          c.firstUnknown[0] = code, c.firstUnknown[1] = x, c.firstUnknown[2] = y, c.firstUnknown[3] = z;
      }
  return c;
}

// Cells of one kind.
int countOf(const Census& c, CellKindId id) {
  int n = 0;
  for (int code = 0; code < 256; ++code)
    if (cellKind(static_cast<uint8_t>(code)).id == id) n += c.count[code];
  return n;
}

// Falls back to the first entry when no kind has the id.
const CellKind& kindOf(CellKindId id) {
  for (const CellKind& k : CELL_KINDS)
    if (k.id == id) return k;
  return CELL_KINDS[0];
}

std::vector<std::string> warningsOf(const StageImage& s, const Census& c) {
  std::vector<std::string> w;
  int starts = c.count[CELL_START];
  // Without a start cell, placePlayer is never called, so the player keeps the previous stage's
  // position.
  if (starts == 0) w.push_back("no start cell: the player stays where the previous stage left them");
  if (starts > 1)
    w.push_back(std::to_string(starts) + " start cells: the player starts on the last one, (" +
                std::to_string(c.lastStart[0]) + ", " + std::to_string(c.lastStart[1]) + ", " +
                std::to_string(c.lastStart[2]) + ")");
  if (c.count[CELL_CAKE] == 0) w.push_back("no cake: the stage can never be cleared");
  for (const CellKind& k : CELL_KINDS) {
    if (!k.object) continue;
    int n = countOf(c, k.id);
    // 1024 matches the object limit of MAX_OBJECTS that appendObject enforces.
    if (n > 1024) w.push_back(std::to_string(n) + " " + k.name + ": only the first 1024 are used");
  }
  int unknown = 0;
  for (int code = 0; code < 256; ++code)
    if (!isKnownCell(static_cast<uint8_t>(code))) unknown += c.count[code];
  if (unknown > 0)
    w.push_back(std::to_string(unknown) + " cells with unknown codes behave as empty space (the first: code " +
                std::to_string(c.firstUnknown[0]) + " at (" + std::to_string(c.firstUnknown[1]) + ", " +
                std::to_string(c.firstUnknown[2]) + ", " + std::to_string(c.firstUnknown[3]) + "))");
  // placePlayer sets no yaw for a facing outside 0..3.
  if (s.startFacing < 0 || s.startFacing > 3)
    w.push_back("start facing " + std::to_string(s.startFacing) + " is not 0..3: the player keeps the previous heading");
  return w;
}

}  // namespace

// Takes its own census of the cells each time it is called.
std::vector<std::string> stageWarnings(const StageImage& s) { return warningsOf(s, takeCensus(s)); }

// The title is turned into UTF-8 for display, with lone surrogates shown as U+FFFD; the count
// printed is of UTF-16 units.
std::string describeStage(const StageImage& s, std::vector<std::string>& warnings) {
  Census c = takeCensus(s);
  std::string title;
  for (std::size_t i = 0; i < s.title.size(); ++i) {
    char16_t u = s.title[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.title.size() && s.title[i + 1] >= 0xDC00 && s.title[i + 1] <= 0xDFFF) {
      appendUtf8(title, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(s.title[i + 1]) - 0xDC00));
      ++i;
    } else {
      appendUtf8(title, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(u));
    }
  }
  std::string out;
  out += "size: " + std::to_string(s.sizeX) + " x " + std::to_string(s.sizeY) + " x " + std::to_string(s.sizeZ) +
         " (x, y, z)\n";
  out += "time limit: " + std::to_string(s.timeLimit) + " s\n";
  out += "start facing: " + facingName(s.startFacing) + "\n";
  out += "title: " + title + " (" + std::to_string(s.title.size()) + " units)\n";
  out += "start cells: " + std::to_string(c.count[CELL_START]) + "\n";
  // The kinds without objects share one line, block first and the rest after a comma.
  const CellKindId still[] = {KIND_BLOCK, KIND_GLASS, KIND_COUNTBLOCK, KIND_BARRIER, KIND_TIMER_ZONE};
  for (CellKindId id : still)
    out += std::string(id == KIND_BLOCK ? "" : ", ") + kindOf(id).name + ": " + std::to_string(countOf(c, id));
  out += "\n";
  for (const CellKind& k : CELL_KINDS)
    if (k.object) out += std::string(k.name) + ": " + std::to_string(countOf(c, k.id)) + "\n";
  // Filled from the same census used for the summary.
  warnings = warningsOf(s, c);
  return out;
}
