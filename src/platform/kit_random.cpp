// Random numbers for decoration (the cloud scatter): one MT19937 generator,
// scaled to 0..n by a multiply and shift instead of a modulo, so that every
// seed gives one fixed sequence of results on every platform and library.
#include <cstdint>
#include <random>

#include "platform/kit.h"

namespace {
// The standard generator's own default seed: runs are repeatable until the
// game or a test seeds it.
std::mt19937 generator;
}

void seedRand(uint32_t seed) { generator.seed(seed); }

int getRand(int n) {
  const int64_t out = static_cast<int64_t>(generator());
  return static_cast<int>((out * (static_cast<int64_t>(n) + 1)) >> 32);
}

// Back to the program-start state, for tests.
void kitRandomReset() { generator.seed(std::mt19937::default_seed); }
