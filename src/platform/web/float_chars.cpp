// See float_chars.h.
#include "platform/web/float_chars.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// d x 10^(e - digits + 1): `digits` decimal digits, the first one nonzero
// (e is the exponent of the scientific form d.ddd x 10^e).
struct Decimal {
  uint64_t d;
  int e;
  int digits;
};

bool readsBack(const Decimal& c, float v) {
  char text[40];
  std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(c.d), c.e - (c.digits - 1));
  return std::strtof(text, nullptr) == v;
}

// The shortest decimal that reads back as v (finite, above zero); of two such
// the nearer, and of two as near the one with an even last digit. At each
// length only the two decimals either side of v can be the answer.
Decimal shortest(float v) {
  // A float's decimal expansion is finite: printf gives every digit of it.
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.160e", static_cast<double>(v));
  char digits[170];
  int count = 0;
  const char* c = exact;
  for (; *c != 'e'; ++c)
    if (*c >= '0' && *c <= '9') digits[count++] = *c;
  const int e = std::atoi(c + 1);
  for (int p = 1;; ++p) {
    Decimal below{0, e, p};
    for (int i = 0; i < p; ++i) below.d = below.d * 10 + static_cast<uint64_t>(digits[i] - '0');
    bool rest = false;
    for (int i = p; i < count; ++i) rest |= digits[i] != '0';
    if (!rest) return below;   // v itself has p digits
    // How the digits after the first p compare with one half.
    bool pastHalf = digits[p] > '5', half = false;
    if (digits[p] == '5') {
      bool after = false;
      for (int i = p + 1; i < count; ++i) after |= digits[i] != '0';
      pastHalf = after;
      half = !after;
    }
    Decimal above = below;
    above.d += 1;
    uint64_t top = 1;
    for (int i = 0; i < p; ++i) top *= 10;
    if (above.d == top) {   // 99..9 + 1: one digit more, so one place up
      above.d = top / 10;
      above.e += 1;
    }
    const bool belowOk = readsBack(below, v), aboveOk = readsBack(above, v);
    if (belowOk && aboveOk) return pastHalf || (half && (below.d & 1)) ? above : below;
    if (aboveOk) return above;
    if (belowOk) return below;
  }
}

}  // namespace

std::to_chars_result kitFloatChars(char* first, char* last, float value) {
  char out[64];
  int n = 0;
  if (std::signbit(value)) out[n++] = '-';
  const float a = std::fabs(value);
  if (std::isnan(value)) {
    std::memcpy(out + n, "nan", 3);
    n += 3;
  } else if (std::isinf(value)) {
    std::memcpy(out + n, "inf", 3);
    n += 3;
  } else if (a == 0) {
    out[n++] = '0';
  } else {
    const Decimal best = shortest(a);
    char digits[24];
    int count = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(best.d));
    while (count > 1 && digits[count - 1] == '0') digits[--count] = 0;
    const int e = best.e;
    char sci[40];
    int sciLen = 0;
    sci[sciLen++] = digits[0];
    if (count > 1) {
      sci[sciLen++] = '.';
      std::memcpy(sci + sciLen, digits + 1, count - 1);
      sciLen += count - 1;
    }
    sciLen += std::snprintf(sci + sciLen, sizeof sci - sciLen, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    const int plainLen = e >= 0 ? (count <= e + 1 ? e + 1 : count + 1) : 2 + (-e - 1) + count;
    if (plainLen > sciLen) {
      std::memcpy(out + n, sci, sciLen);
      n += sciLen;
    } else if (e >= 0 && count <= e + 1) {
      // A whole number is written out exactly, every digit of it.
      n += std::snprintf(out + n, sizeof out - n, "%.0f", static_cast<double>(a));
    } else if (e >= 0) {
      for (int i = 0; i < count; ++i) {
        if (i == e + 1) out[n++] = '.';
        out[n++] = digits[i];
      }
    } else {
      out[n++] = '0';
      out[n++] = '.';
      for (int i = 0; i < -e - 1; ++i) out[n++] = '0';
      std::memcpy(out + n, digits, count);
      n += count;
    }
  }
  if (last - first < n) return {last, std::errc::value_too_large};
  std::memcpy(first, out, n);
  return {first + n, std::errc{}};
}
