// ExactDigits: the D correctly rounded significant digits of a binary
// value, D = 1 to 19, ties to even (as printf rounds), with integer
// arithmetic only. The digit core of float$exact and ExactToChars.
//
// For x = m * 2^(b-63), 2^63 <= m < 2^64 (every finite nonzero REAL4, REAL8
// and REAL10 once normalised):
//   1. E = floor(log10 x): floor(b log10 2) from a multiply and a shift,
//      plus one when x reaches the next power of ten (one comparison of m
//      with that power's 64 leading bits);
//   2. y = x * 10^(D-1-E), which lies in [10^(D-1), 10^D), from the 64x128-bit
//      product of m with the power's 128-bit significand (exact_powers.h);
//   3. N = y rounded to an integer, ties to even. The power is rounded down
//      by less than one unit of its 128 bits, so the product lies below the
//      exact one by less than m < 2^64 units of its 192 bits: the rounding
//      is certain unless the fraction of y lies within that of one half.
//      There (about once in 2^60 for values that are not ties by
//      construction) an exact comparison in big integers decides;
//   4. a rounding up to 10^D is 10^(D-1) of the next decade.
//
// Inline, so that it lands in the code section of the converter that calls
// it; the exact comparison stays out of line.
#pragma once

#include <cstdint>

#include "floatdollar/digit_lanes.h"
#include "floatdollar/exact_powers.h"

namespace fpbench {

// Out of line and compiled as usual (exact_digits.cpp).
namespace exact_digits {
// Whether m * 2^(b-63) * 10^k >= integer + 1/2, exactly (the tie rounding
// up when integer is odd): the rare case that the product's bound leaves
// open. Fixed-size big integers on the stack, no heap. Reentrant.
[[gnu::noinline, gnu::cold]] bool RoundsUpExactly(uint64_t m, int32_t b, int32_t k, uint64_t integer);

}  // namespace exact_digits

// How often the exact comparison has run, over all threads, since the
// program started.
uint64_t ExactDigitsSlowPathCount();

}  // namespace fpbench

// The inline core uses general registers alone, like the converters that
// inline it.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {

inline constexpr int kExactMaxDigits = 19;

// The digits of x as an integer of exactly D digits and the decimal
// exponent of its first: x is about digits * 10^(exponent - D + 1).
struct DecimalDigits {
  uint64_t digits;
  int32_t exponent;
};

namespace exact_digits {

using uint128 = unsigned __int128;

// Entry of 10^k in kExactPowers and its binary exponent floor(k log2 10).
[[gnu::always_inline]] inline const ExactPower& PowerOfTen(int32_t k) {
  return kExactPowers[k - kFirstExactPowersPower];
}
[[gnu::always_inline]] inline int32_t BinaryExponentOfPower(int32_t k) {
  return static_cast<int32_t>((static_cast<int64_t>(k) * kExactLog2Of10) >> kExactLogShift);
}

// Step 1: floor(log10 x). below = floor(b log10 2) <= E, and E = below + 1
// exactly when x >= 10^(below+1). That power is at least 2^b; it lies in
// x's binade [2^b, 2^(b+1)) only when its binary exponent is b, and then
// x >= 10^j, 10^j = (P + d) * 2^(b-127), reads m * 2^64 >= P + d: m above
// P's high word, or m equal to it when P's low word is zero and d = 0 (j
// exact and below 28, 5^j < 2^64).
[[gnu::always_inline]] inline int32_t DecimalExponent(uint64_t m, int32_t b) {
  const int32_t below = static_cast<int32_t>((static_cast<int64_t>(b) * kExactLog10Of2) >> kExactLogShift);
  const int32_t next = below + 1;
  if (BinaryExponentOfPower(next) != b) return below;
  const ExactPower& p = PowerOfTen(next);
  const bool exact = static_cast<uint32_t>(next) <= static_cast<uint32_t>(kLastExactPower);
  return below + (m > p.high || (m == p.high && p.low == 0 && exact));
}

}  // namespace exact_digits

// The D correctly rounded digits of m * 2^(b-63), 2^63 <= m < 2^64,
// -16445 <= b <= 16383, 1 <= D <= 19.
[[gnu::always_inline]] inline DecimalDigits ExactDigits(uint64_t m, int32_t b, int digits) {
  using namespace exact_digits;
  // Step 1.
  int32_t exponent = DecimalExponent(m, b);

  // Step 2: y = m * 2^(b-63) * (P + d) * 2^(e-127) with k = D-1-E and
  // e = floor(k log2 10): y * 2^s = m * (P + d), s = 190 - b - e. The
  // product m * P has 192 bits, r2:r1:r0; H = r2:r1.
  const int32_t k = digits - 1 - exponent;
  const ExactPower& p = PowerOfTen(k);
  const uint128 low_product = static_cast<uint128>(m) * p.low;
  const uint128 high_product = static_cast<uint128>(m) * p.high;
  const uint64_t r0 = static_cast<uint64_t>(low_product);
  const uint128 high_half = high_product + static_cast<uint64_t>(low_product >> 64);  // H, no overflow: m * P < 2^192
  // t = s - 64 fraction bits of y stand in H. 10^(D-1) <= y < 10^19 < 2^64
  // and 2^190 <= m * P < 2^192 give 126 < s < 192: 63 <= t <= 127.
  const int t = 126 - b - BinaryExponentOfPower(k);
  const uint64_t integer = static_cast<uint64_t>(high_half >> t);

  // Step 3. The fraction of y, left-aligned in 128 bits: F >= 2^127 rounds
  // up. Its top word decides unless F lies within 2^66 of one half: the
  // neglected r0 and m * d add less than 2 units of H (r0 < 2^64 units of
  // the product, m * d < 2^64), which is at most 2^(128-t) * 2 <= 2^66 of F.
  const uint64_t fraction_top = static_cast<uint64_t>((high_half << (128 - t)) >> 64);
  bool up = (fraction_top >> 63) != 0;
  // Distance of the top word from the half, 2^63, within four units of 2^64
  // each side: (fraction_top - (2^63 - 4)) < 8.
  if (fraction_top - (uint64_t{1} << 63) + 4 < 8) [[unlikely]] {
    // The exact fraction of H, f, in t bits, and its half: the product is
    // X = f * 2^64 + r0 below the exact one by less than 2^64 (when d > 0).
    const uint128 f = high_half & ((uint128{1} << t) - 1);
    const uint128 half = uint128{1} << (t - 1);
    if (static_cast<uint32_t>(k) <= static_cast<uint32_t>(kLastExactPower)) {
      // d = 0: X is the exact product; a tie goes to the even integer.
      up = f > half || (f == half && (r0 != 0 || (integer & 1) != 0));
    } else if (f + 1 < half || (f + 1 == half && r0 == 0)) {
      up = false;  // X + 2^64 <= the half
    } else if (f > half || (f == half && r0 != 0)) {
      up = true;  // X already above the half
    } else {
      up = RoundsUpExactly(m, b, k, integer);
    }
  }

  // Step 4: a rounding that reaches 10^D starts the next decade.
  uint64_t n = integer + up;
  if (n == digit_lanes::kPowersOfTen[digits]) [[unlikely]] {
    n = digit_lanes::kPowersOfTen[digits - 1];
    ++exponent;
  }
  return {n, exponent};
}

}  // namespace fpbench

#pragma GCC pop_options
