// Scenario test support; see scenario_support.h.
#include "scenario/scenario_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace scenario {

namespace {

// This is what the const lookups return for a missing name or an out-of-range index, so chains
// such as f["key"][0][4] never throw.
const Json NULL_JSON;

// A recursive-descent reader over s from offset p. On success each method leaves p just past what
// it read; on false, p may be left partway, and parseJson then drops the whole result.
struct Parser {
  const std::string& s;
  size_t p = 0;
  void blank() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
  }
  bool lit(const char* w) {
    const size_t n = std::char_traits<char>::length(w);
    if (s.compare(p, n, w) != 0) return false;
    p += n;
    return true;
  }
  // The character after a backslash is kept as is and no escape is translated, so "a\"b" reads as
  // a"b. The text is appended to out, not assigned.
  bool str(std::string& out) {
    if (p >= s.size() || s[p] != '"') return false;
    ++p;
    while (p < s.size() && s[p] != '"') {
      if (s[p] == '\\') ++p;
      if (p < s.size()) out += s[p++];
    }
    if (p >= s.size()) return false;
    ++p;
    return true;
  }
  // Dispatch is on the first non-blank character. Literals other than null, such as true and
  // false, fall through to strtod, read nothing and fail.
  bool value(Json& v) {
    blank();
    if (p >= s.size()) return false;
    const char c = s[p];
    if (c == '{') {
      v.kind = Json::Object;
      ++p;
      blank();
      if (p < s.size() && s[p] == '}') return ++p, true;
      for (;;) {
        blank();
        std::string name;
        if (!str(name)) return false;
        blank();
        if (p >= s.size() || s[p++] != ':') return false;
        if (!value(v.members[name])) return false;
        blank();
        if (p < s.size() && s[p] == ',') { ++p; continue; }
        if (p < s.size() && s[p] == '}') return ++p, true;
        return false;
      }
    }
    if (c == '[') {
      v.kind = Json::Array;
      ++p;
      blank();
      if (p < s.size() && s[p] == ']') return ++p, true;
      for (;;) {
        v.items.emplace_back();
        if (!value(v.items.back())) return false;
        blank();
        if (p < s.size() && s[p] == ',') { ++p; continue; }
        if (p < s.size() && s[p] == ']') return ++p, true;
        return false;
      }
    }
    if (c == '"') {
      v.kind = Json::String;
      return str(v.text);
    }
    if (lit("null")) return v.kind = Json::Null, true;
    // strtod relies on the terminating null of s. For "0.26125," it stops at the comma, and p
    // advances 7.
    const char* start = s.c_str() + p;
    char* end = nullptr;
    v.number = std::strtod(start, &end);
    if (end == start) return false;
    v.kind = Json::Number;
    p += static_cast<size_t>(end - start);
    return true;
  }
};

// POSIX single-quoting: each embedded quote becomes '\'' (close, escaped quote, reopen), so it's
// becomes 'it'\''s'.
std::string quote(const std::string& a) {
  std::string q = "'";
  for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

const Json& Json::operator[](const std::string& name) const {
  const auto it = members.find(name);
  return it == members.end() ? NULL_JSON : it->second;
}
const Json& Json::operator[](size_t n) const { return n < items.size() ? items[n] : NULL_JSON; }

// All of text must be consumed apart from trailing blanks, so "{} x" fails.
bool parseJson(const std::string& text, Json& out) {
  Parser p{text};
  if (!p.value(out)) return false;
  p.blank();
  return p.p == text.size();
}

// Coordinates are 1-based, with x fastest, then z, then the layer. With sx 3 and sz 9, (2, 2, 8)
// is 1 + 3 * (7 + 9 * 1) = 49. at() throws for a cell outside the map.
Map& Map::set(int x, int y, int z, uint8_t code) {
  cells.at(static_cast<size_t>((x - 1) + sx * ((z - 1) + sz * (y - 1)))) = code;
  return *this;
}

Map& Map::floor(int y, uint8_t code) {
  for (int z = 1; z <= sz; ++z)
    for (int x = 1; x <= sx; ++x) set(x, y, z, code);
  return *this;
}

// A 3-wide, 3-layer strip of the given length: floor on layer 1, code 1 at (2, 2, 2), and code 4
// at z = 4 and z = length - 1, so 4 and 8 for length 9.
Map cakeStrip(int length) {
  Map m(3, 3, length);
  m.floor(1);
  m.set(2, 2, 2, 1);
  m.set(2, 2, 4, 4).set(2, 2, length - 1, 4);
  return m;
}

// A 96-byte header, then the cells in set()'s order. The extents, time limit and facing are 16-bit
// little-endian at 6, 8, 10, 12 and 14, and the UTF-16 title starts at 32. Bytes 4 and 5 stay
// zero.
std::vector<uint8_t> Map::bytes() const {
  std::vector<uint8_t> b(96 + cells.size(), 0);
  auto put16 = [&](size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  b[0] = 'M'; b[1] = 'A'; b[2] = 'P'; b[3] = '0';
  put16(6, sx);
  put16(8, sz);
  put16(10, sy);
  put16(12, timeLimit);
  put16(14, facing);
  const char16_t title[] = u"テスト";
  for (size_t n = 0; title[n]; ++n) put16(32 + 2 * n, title[n]);
  std::copy(cells.begin(), cells.end(), b.begin() + 96);
  return b;
}

// Earlier contents are removed, so each test starts from an empty directory under the build tree.
std::string freshDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(POMPORO_BINARY_DIR) / "tests" / "scenario_runs" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Output and errors go to files in a private directory. Each stdout line must parse as JSON: a
// line whose "result" is a string is the closing line, and any other is a frame. A process ended
// by a signal gets exitCode -1.
SimRun runSim(const std::vector<std::string>& args) {
  static int serial = 0;
  // Test cases run in parallel processes: the process id keeps them apart.
  const std::string tmp = freshDir("run_io_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
  const std::string out = tmp + "/out.txt", err = tmp + "/err.txt";
  std::string cmd = quote(std::string(POMPORO_BINARY_DIR) + "/bin/pomporo-sim");
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " >" + quote(out) + " 2>" + quote(err);
  SimRun run;
  const int status = std::system(cmd.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = slurp(err);
  run.out = slurp(out);
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    Json j;
    // On the first unparsable line, result carries that line and the temporary directory is left
    // in place.
    if (!parseJson(line, j)) {
      run.result = "unparsable line: " + line.substr(0, 200);
      return run;
    }
    if (j["result"].kind == Json::String) {
      run.result = j["result"].text;
      run.framesRun = j["frames"].i();
    } else {
      run.frames.push_back(std::move(j));
    }
  }
  std::filesystem::remove_all(tmp);
  return run;
}

// An empty keys string writes no key file and passes no --keys.
SimRun play(const std::string& name, const Map& map, const std::string& keys, int frames) {
  const std::string dir = freshDir(name);
  writeFile(dir + "/stage.map", map.bytes());
  std::vector<std::string> args = {dir + "/stage.map", "--trace", "--frames", std::to_string(frames)};
  if (!keys.empty()) {
    writeText(dir + "/keys.txt", keys);
    args.push_back("--keys");
    args.push_back(dir + "/keys.txt");
  }
  return runSim(args);
}

}  // namespace scenario
