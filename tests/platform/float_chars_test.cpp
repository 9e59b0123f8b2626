// The browser build's float text (src/platform/web/float_chars.cpp) against
// the desktop's std::to_chars, which pomporo-sim's traces are written with:
// the two must agree character for character for the traces to match.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/web/float_chars.h"

namespace {

std::string library(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

std::string kit(float f) {
  char buf[64];
  auto r = kitFloatChars(buf, buf + sizeof buf, f);
  EXPECT_EQ(r.ec, std::errc{});
  return std::string(buf, r.ptr);
}

float fromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST(FloatChars, EdgeCasesMatchTheLibrary) {
  const float cases[] = {
      0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.5f, 100.0f, 1e7f, 16777216.0f, 16777218.0f, 123456792.0f,
      3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 0.000244140625f,   // a tie at eight digits
      -2.2f, 199.99998f, 9.999999e-5f, 1e-4f, 1e21f, 123456.79f, 0.3f * 3.0f,
      INFINITY, -INFINITY,
  };
  for (float f : cases) EXPECT_EQ(kit(f), library(f)) << library(f);
  // Around every power of two, where the gap to the float below halves.
  for (int e = -149; e < 128; ++e) {
    const float p = std::ldexp(1.0f, e);
    for (float f : {p, std::nextafter(p, 0.0f), std::nextafter(p, INFINITY)}) EXPECT_EQ(kit(f), library(f));
  }
}

TEST(FloatChars, WholeNumbersAndGameSizedValuesMatch) {
  int differ = 0;
  for (int i = -50000; i <= 50000; ++i)
    for (float f : {static_cast<float>(i), i / 1000.0f, i * 0.0625f, i * 1e-7f})
      differ += kit(f) != library(f);
  EXPECT_EQ(differ, 0);
}

TEST(FloatChars, RandomFloatsMatch) {
  std::mt19937 bits(18);
  int differ = 0;
  std::string first;
  for (int i = 0; i < 300000; ++i) {
    const float f = fromBits(bits());
    if (std::isnan(f)) continue;
    if (kit(f) != library(f) && differ++ == 0) first = library(f) + " vs " + kit(f);
  }
  EXPECT_EQ(differ, 0) << first;
}

TEST(FloatChars, ShortBufferIsRefused) {
  char buf[4];
  auto r = kitFloatChars(buf, buf + sizeof buf, 123.456f);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
}

}  // namespace
