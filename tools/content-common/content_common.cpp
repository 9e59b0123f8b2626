// The source reader and the file writers shared by the content generators.
#include "content_common.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb_image_write.h>

// Prints the message on stderr after a "content: " prefix and ends the process with status 1, so
// the readers and writers below never return an error to their callers.
void fatal(const std::string& what) {
  std::fprintf(stderr, "content: %s\n", what.c_str());
  std::exit(1);
}

// Prefixes the message with "path:line: " before stopping, e.g. "ship.shape:12: bad colour".
void sourceError(const std::string& path, int lineNo, const std::string& what) {
  fatal(path + ":" + std::to_string(lineNo) + ": " + what);
}

std::string SourceLine::str(const std::string& key, const std::string& fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

// Accepts a number only when strtod consumed every character and the result is finite, so "12abc",
// "" and "inf" all return false.
static bool parseDouble(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(*out);
}

// An absent key gives the fallback, but a present key whose value does not parse stops the
// program.
double SourceLine::num(const std::string& key, double fallback) const {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  double v;
  if (!parseDouble(it->second, &v)) fatal("line " + std::to_string(lineNo) + ": '" + key + "' is not a number");
  return v;
}

// Splits the value at commas and pads a short list by repeating its last entry: "5" with count 3
// gives 5,5,5. A list longer than count is returned whole, and an empty field such as "1,,2" stops
// the program.
std::vector<double> SourceLine::nums(const std::string& key, size_t count,
                                     const std::vector<double>& fallback) const {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  std::vector<double> out;
  std::stringstream ss(it->second);
  std::string part;
  while (std::getline(ss, part, ',')) {
    double v;
    if (!parseDouble(part, &v)) fatal("line " + std::to_string(lineNo) + ": '" + key + "' holds a bad number");
    out.push_back(v);
  }
  // An empty value yields no parts, so the padding below could not read back(); it is rejected
  // here instead.
  if (out.empty()) fatal("line " + std::to_string(lineNo) + ": '" + key + "' is empty");
  while (out.size() < count) out.push_back(out.back());
  return out;
}

std::vector<SourceLine> readSource(const std::string& path) {
  std::ifstream in(path);
  if (!in) fatal("cannot read " + path);
  std::vector<SourceLine> lines;
  std::string raw;
  int lineNo = 0;
  // Line numbers count every physical line, including blank and comment lines, so error messages
  // point at the real line in the file.
  while (std::getline(in, raw)) {
    ++lineNo;
    // Words split at blanks; "double quotes" keep blanks inside one word; a
    // '#' that starts a word outside quotes starts a comment (colours follow
    // '=' or ',', so they never start a word).
    std::vector<std::string> tokens;
    std::string cur;
    bool inQuotes = false, any = false;
    size_t i = 0;
    for (; i < raw.size(); ++i) {
      char ch = raw[i];
      if (inQuotes) {
        if (ch == '"') inQuotes = false;
        else cur += ch;
        continue;
      }
      // Setting any here lets "" produce an empty word instead of vanishing.
      if (ch == '"') { inQuotes = true; any = true; continue; }
      if (ch == ' ' || ch == '\t' || ch == '\r') {
        if (any) tokens.push_back(cur);
        cur.clear();
        any = false;
        continue;
      }
      // A '#' only starts a comment when no characters of the current word have been read, so
      // "colour=#ffcc88" keeps its '#'.
      if (ch == '#' && !any) break;
      cur += ch;
      any = true;
    }
    if (inQuotes) sourceError(path, lineNo, "unterminated quotes");
    if (any) tokens.push_back(cur);
    // Lines holding only blanks or a comment produce no SourceLine.
    if (tokens.empty()) continue;
    SourceLine sl;
    sl.lineNo = lineNo;
    sl.kind = tokens[0];
    for (size_t k = 1; k < tokens.size(); ++k) {
      const std::string& word = tokens[k];
      // Splits at the first '=', so "a=b=c" stores key "a" with value "b=c". A word with no '=',
      // or one that starts with '=', stays a bare word. A repeated key keeps its last value.
      size_t eq = word.find('=');
      if (eq == std::string::npos || eq == 0) sl.words.push_back(word);
      else sl.values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    lines.push_back(std::move(sl));
  }
  return lines;
}

// Seven characters give three hex pairs and nine give four. Alpha stays 255 when absent, so
// "#ff8000" becomes 1.0, about 0.502, 0 and alpha 1.
bool parseColour(const std::string& s, Rgba* out) {
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  unsigned v[4] = {0, 0, 0, 255};
  size_t parts = (s.size() - 1) / 2;
  for (size_t i = 0; i < parts; ++i) {
    std::string hex = s.substr(1 + 2 * i, 2);
    char* end = nullptr;
    long x = std::strtol(hex.c_str(), &end, 16);
    if (!end || *end) return false;
    v[i] = static_cast<unsigned>(x);
  }
  out->r = v[0] / 255.0f;
  out->g = v[1] / 255.0f;
  out->b = v[2] / 255.0f;
  out->a = v[3] / 255.0f;
  return true;
}

// An empty string gives an empty list. Any malformed entry stops the program.
std::vector<Rgba> parseColourList(const std::string& s) {
  std::vector<Rgba> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, ',')) {
    Rgba c;
    if (!parseColour(part, &c)) fatal("bad colour '" + part + "'");
    out.push_back(c);
  }
  return out;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fatal("cannot write " + path);
  // The result of fclose is checked as well, because buffered data may only fail to reach the disk
  // when the file is closed.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) fatal("cannot write " + path);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fatal("cannot read " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Appends v least significant byte first, as DDS and WAV headers require.
static void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> encodeDds(int w, int h, const std::vector<uint8_t>& rgba, DdsFormat format) {
  if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * h * 4) fatal("bad image for DDS");
  bool dxt = format != DdsFormat::Argb8888;
  if (dxt && (w % 4 || h % 4)) fatal("DXT images need sides that are multiples of 4");
  std::vector<uint8_t> b;
  b.insert(b.end(), {'D', 'D', 'S', ' '});
  put32(b, 124);
  // caps, height, width, pixel format, and pitch or linear size
  put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | (dxt ? 0x80000 : 0x8));
  put32(b, h);
  put32(b, w);
  uint32_t blockBytes = format == DdsFormat::Dxt1 ? 8 : 16;
  // For example, 64x64 DXT1 gives 16*16 blocks of 8 bytes, 2048 in all; 64x64 ARGB gives a pitch
  // of 256.
  put32(b, dxt ? (w / 4) * (h / 4) * blockBytes : w * 4);
  put32(b, 0);   // depth
  put32(b, 0);   // mipmap count
  for (int i = 0; i < 11; ++i) put32(b, 0);
  put32(b, 32);  // pixel format size
  if (dxt) {
    put32(b, 0x4);  // four-cc
    b.insert(b.end(), {'D', 'X', 'T', static_cast<uint8_t>(format == DdsFormat::Dxt1 ? '1' : '5')});
    for (int i = 0; i < 5; ++i) put32(b, 0);
  } else {
    put32(b, 0x40 | 0x1);  // RGB with alpha
    put32(b, 0);
    put32(b, 32);
    put32(b, 0x00ff0000);
    put32(b, 0x0000ff00);
    put32(b, 0x000000ff);
    put32(b, 0xff000000);
  }
  put32(b, 0x1000);  // texture
  for (int i = 0; i < 4; ++i) put32(b, 0);
  if (!dxt) {
    // Writes each pixel as b, g, r, a so that the bytes match the masks above when read as
    // little-endian words.
    for (size_t i = 0; i < rgba.size(); i += 4) {
      b.push_back(rgba[i + 2]);
      b.push_back(rgba[i + 1]);
      b.push_back(rgba[i]);
      b.push_back(rgba[i + 3]);
    }
    return b;
  }
  uint8_t block[64];
  uint8_t out[16];
  // Copies four rows of 16 bytes into one 4x4 block. The alpha flag is set only for DXT5, and the
  // block is encoded into 8 or 16 bytes.
  for (int by = 0; by < h; by += 4) {
    for (int bx = 0; bx < w; bx += 4) {
      for (int y = 0; y < 4; ++y)
        std::memcpy(block + y * 16, &rgba[(static_cast<size_t>(by + y) * w + bx) * 4], 16);
      stb_compress_dxt_block(out, block, format == DdsFormat::Dxt5, STB_DXT_HIGHQUAL);
      b.insert(b.end(), out, out + blockBytes);
    }
  }
  return b;
}

std::vector<uint8_t> encodeWav(const std::vector<float>& samples, int channels, int rate) {
  std::vector<uint8_t> b;
  // Two bytes per sample; the RIFF size below adds the 36 header bytes that follow it, for a
  // 44-byte header.
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  b.push_back(1); b.push_back(0);                          // PCM
  b.push_back(static_cast<uint8_t>(channels)); b.push_back(0);
  put32(b, rate);
  // Byte rate is rate*channels*2 and block align is channels*2, both for 16-bit samples.
  put32(b, rate * channels * 2);
  b.push_back(static_cast<uint8_t>(channels * 2)); b.push_back(0);
  b.push_back(16); b.push_back(0);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, dataBytes);
  for (float s : samples) {
    float c = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    // Clamping first keeps v in -32767..32767, so its low two bytes are the little-endian two's
    // complement sample.
    int v = static_cast<int>(std::lround(c * 32767.0f));
    b.push_back(static_cast<uint8_t>(v & 0xff));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
  }
  return b;
}

bool writePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  // The row stride is w*4. Failure is returned as false here rather than stopping the program.
  return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}
