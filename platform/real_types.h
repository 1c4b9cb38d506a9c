// The three operand types as the x87 unit stores them in memory.
#pragma once

#include <cstdint>
#include <cstring>

// IEEE 754 single and double: the C++ types have exactly that layout on x86-64.
using REAL4 = float;
using REAL8 = double;

// The x87 80-bit extended type: a 64-bit significand with an explicit leading
// bit, then a word of sign (bit 15) and exponent biased by 16383. Packed to
// the 10 bytes that fld/fstp tbyte read and write.
struct __attribute__((packed)) REAL10 {
  uint64_t significand;
  uint16_t sign_exponent;
};
static_assert(sizeof(REAL10) == 10, "REAL10 must occupy exactly 10 bytes");

// Exact REAL10 of a REAL8: same value, wider fields; subnormals normalised.
inline REAL10 WidenToReal10(REAL8 x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF)  // infinity or NaN: the payload keeps its place under the explicit bit
    return {(uint64_t{1} << 63) | (fraction << 11), static_cast<uint16_t>(sign | 0x7FFF)};
  if (exponent == 0) {
    if (fraction == 0) return {0, sign};
    int shift = __builtin_clzll(fraction);  // bring the leading one to bit 63
    return {fraction << shift, static_cast<uint16_t>(sign | (16383 - 1022 + 11 - shift))};
  }
  return {(uint64_t{1} << 63) | (fraction << 11), static_cast<uint16_t>(sign | (exponent - 1023 + 16383))};
}
