// Scenario tests drive whole stages through the headless play runner
// (pomporo-sim): they write a small stage map and a key file, run the runner
// with --trace and read back its JSON lines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scenario {

// A parsed JSON value (the subset the trace uses).
struct Json {
  enum Kind { Null, Number, String, Array, Object } kind = Null;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& name) const;
  const Json& operator[](size_t n) const;
  size_t size() const { return items.size(); }
  float f() const { return static_cast<float>(number); }
  int i() const { return static_cast<int>(number); }
};
// Parses one JSON text; false on a syntax error.
bool parseJson(const std::string& text, Json& out);

// A built-in stage map; cells addressed 1-based as in the grid.
struct Map {
  int sx, sy, sz;
  int timeLimit = 300;
  int facing = 0;
  std::vector<uint8_t> cells;
  Map(int x, int y, int z) : sx(x), sy(y), sz(z), cells(static_cast<size_t>(x * y * z), 0) {}
  Map& set(int x, int y, int z, uint8_t code);
  Map& floor(int y = 1, uint8_t code = 2);
  std::vector<uint8_t> bytes() const;   // the "MAP0" file
};

// A strip 3 cells wide and `length` deep on a floor: the start at z 2,
// cakes at z 4 and at the far end.
Map cakeStrip(int length);

struct SimRun {
  int exitCode = -1;
  std::vector<Json> frames;   // one per traced frame
  std::string result;         // "caught", "fell", ...
  int framesRun = -1;
  std::string err;            // standard error
  std::string out;            // standard output, whole
  const Json& at(int frame) const { return frames.at(static_cast<size_t>(frame)); }
};

// A fresh folder for one test's files.
std::string freshDir(const std::string& name);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// Runs pomporo-sim with the given arguments (quoted for the shell).
SimRun runSim(const std::vector<std::string>& args);
// Writes the map and the key file to a fresh folder and runs them with --trace.
SimRun play(const std::string& name, const Map& map, const std::string& keys, int frames);

// The first frame in which play runs (the intro lasts 300 frames).
constexpr int PLAY_START = 299;

}  // namespace scenario
