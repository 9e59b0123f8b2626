// Shared pieces of the content generators: the reader of our line-based source
// files, the file writers (DDS, WAV, PNG, plain bytes) and a deterministic
// random generator. Every generator must give the same bytes on every build,
// so nothing here reads the clock or the environment.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One line of a source file: a leading word and key=value pairs, e.g.
//   sphere at=0,50,0 size=80,80,80 colour=#ffcc88
// '#' starting a word begins a comment (colours follow '=' or ','), and
// "double quotes" keep blanks inside one word or value.
struct SourceLine {
  std::string kind;
  std::vector<std::string> words;            // bare words after the kind
  std::map<std::string, std::string> values; // key=value pairs
  int lineNo = 0;

  bool has(const std::string& key) const { return values.count(key) != 0; }
  std::string str(const std::string& key, const std::string& fallback = "") const;
  double num(const std::string& key, double fallback = 0.0) const;
  // A comma list of numbers; missing entries repeat the last given one.
  std::vector<double> nums(const std::string& key, size_t count,
                           const std::vector<double>& fallback) const;
};

// Reads a source file; stops the program with a message naming the file and
// line when it cannot be read.
std::vector<SourceLine> readSource(const std::string& path);
[[noreturn]] void sourceError(const std::string& path, int lineNo, const std::string& what);
[[noreturn]] void fatal(const std::string& what);

struct Rgba { float r = 0, g = 0, b = 0, a = 1; };
// "#rrggbb" or "#rrggbbaa"; false when malformed.
bool parseColour(const std::string& s, Rgba* out);
std::vector<Rgba> parseColourList(const std::string& s);

// Writes bytes to a file, creating nothing else. Stops the program on failure.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);

// DDS writers. rgba is top row first, 4 bytes per pixel (r, g, b, a).
enum class DdsFormat { Argb8888, Dxt1, Dxt5 };
std::vector<uint8_t> encodeDds(int w, int h, const std::vector<uint8_t>& rgba, DdsFormat format);

// 16-bit PCM WAV. Samples are -1..1 floats, interleaved when channels is 2;
// values are clamped, never wrapped.
std::vector<uint8_t> encodeWav(const std::vector<float>& samples, int channels, int rate);

// PNG for previews and contact sheets.
bool writePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);

// xorshift32: the only source of randomness in the content.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
  uint32_t next() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }
  double uniform() { return (next() >> 8) * (1.0 / 16777216.0); }   // 0..1
  double range(double a, double b) { return a + (b - a) * uniform(); }
};
