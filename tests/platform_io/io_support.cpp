// Helpers of the kit's input/output tests; see io_support.h.
#include "platform_io/io_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "pomporo-io-XXXXXX").string();
  if (!mkdtemp(templ.data())) std::abort();
  path = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void writeFile(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> makeWave(int rate, double seconds) {
  const uint32_t samples = static_cast<uint32_t>(rate * seconds);
  const uint32_t dataBytes = samples * 2;
  std::vector<uint8_t> w(44 + dataBytes);
  size_t at = 0;
  auto put = [&](uint32_t v, int bytes) { for (int i = 0; i < bytes; ++i) w[at++] = static_cast<uint8_t>(v >> (8 * i)); };
  auto tag = [&](const char* t) { std::memcpy(&w[at], t, 4); at += 4; };
  tag("RIFF"); put(36 + dataBytes, 4); tag("WAVE");
  tag("fmt "); put(16, 4); put(1, 2); put(1, 2); put(rate, 4); put(rate * 2, 4); put(2, 2); put(16, 2);
  tag("data"); put(dataBytes, 4);
  for (uint32_t i = 0; i < samples; ++i)
    put(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))), 2);
  return w;
}

// The system libraries the kit starts (fontconfig, the GL driver) keep some
// allocations for the life of the process; the sanitizer build looks for
// memory errors here, not for those.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
