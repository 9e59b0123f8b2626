// Shared helpers of the kit's input/output tests: scratch folders and files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh empty folder under the system's temporary folder, removed at exit.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::filesystem::path path;
  std::string file(const std::string& relative) const { return (path / relative).string(); }
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

// A mono 16-bit WAV of a sine tone.
std::vector<uint8_t> makeWave(int rate, double seconds);

// Everything the code under test printed on standard error while `body` ran.
template <typename F>
std::string stderrOf(F body);

#include <gtest/gtest.h>
template <typename F>
std::string stderrOf(F body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}
