// Exact arithmetic for the fuzz targets' accuracy checks.
//
// Every number a converter reads is binary (m * 2^e) and every text it writes
// is decimal (digits * 10^k = digits * 2^k * 5^k), so all the quantities the
// checks compare have the form m * 2^a * 5^b with an integer m. Bringing a few
// of them to the lowest a and b makes them plain integers, which compare
// exactly: no floating-point rounding stands between a converter's text and
// the verdict, which matters for 19-digit texts and for REAL10 values far
// outside the double range.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/real_types.h"

namespace fpbench::fuzz {

// Unsigned integer of any size, 32-bit limbs, least significant first, no
// leading zero limbs (zero has none at all).
class BigUnsigned {
 public:
  BigUnsigned() = default;
  explicit BigUnsigned(uint64_t value);

  bool IsZero() const { return limbs_.empty(); }
  // this = this * factor + addend.
  void MultiplyAdd(uint32_t factor, uint32_t addend);
  // this = floor(this / divisor) for a divisor of 1 to 2^64 - 1; returns
  // the remainder.
  uint64_t DivideSmall(uint64_t divisor);
  void ShiftLeft(uint32_t bits);
  // this = floor(this / 2^bits); returns whether a set bit was shifted out.
  bool ShiftRight(uint32_t bits);
  size_t BitLength() const;
  bool IsOdd() const { return !limbs_.empty() && (limbs_[0] & 1) != 0; }
  // The lowest 64 bits: the value itself below 2^64.
  uint64_t Low64() const;

  static int Compare(const BigUnsigned& a, const BigUnsigned& b);  // -1, 0, 1
  static BigUnsigned Add(const BigUnsigned& a, const BigUnsigned& b);
  static BigUnsigned Subtract(const BigUnsigned& a, const BigUnsigned& b);  // requires a >= b
  static BigUnsigned Multiply(const BigUnsigned& a, const BigUnsigned& b);
  // floor(a / b) for a non-zero b, and the remainder. Its cost grows with
  // the quotient's length: meant for quotients of a few limbs.
  static BigUnsigned Divide(const BigUnsigned& a, const BigUnsigned& b, BigUnsigned* remainder);

 private:
  void Trim();
  std::vector<uint32_t> limbs_;
};

// The signed value (-1)^negative * magnitude * 2^pow2 * 5^pow5.
struct ExactNumber {
  bool negative = false;
  BigUnsigned magnitude;
  int32_t pow2 = 0;
  int32_t pow5 = 0;

  bool IsZero() const { return magnitude.IsZero(); }
};

// --- Construction ---------------------------------------------------------------

ExactNumber PowerOfTen(int32_t exponent);
// magnitude * 2^pow2, positive.
ExactNumber Dyadic(uint64_t magnitude, int32_t pow2);
// |x| * numerator * 2^pow2: bound terms proportional to a value.
ExactNumber ScaledMagnitude(const ExactNumber& x, uint64_t numerator, int32_t pow2);
// The decimal digits (ASCII, most significant first) times 10^last_digit_power.
ExactNumber FromDecimalDigits(bool negative, std::string_view digits, int32_t last_digit_power);

// Finite values of the three operand types, by their bits. REAL10 denormals
// and pseudo-denormals both mean significand * 2^-16445.
ExactNumber FromReal4Bits(uint32_t bits);
ExactNumber FromReal8Bits(uint64_t bits);
ExactNumber FromReal10(const REAL10& value);

// How the x87 unit sees a REAL10 bit pattern.
enum class Real10Class { kZero, kFinite, kInfinity, kNan, kUnsupported };
Real10Class ClassifyReal10(const REAL10& value);

// --- Arithmetic -----------------------------------------------------------------
//
// The converters' roundings, computed exactly: each result is the unit's
// own for the same operands, so a model built from them predicts a text to
// the last digit.

// a * b, signs combined.
ExactNumber Product(const ExactNumber& a, const ExactNumber& b);
// a + b.
ExactNumber Sum(const ExactNumber& a, const ExactNumber& b);

// floor(|x| * 2^scale / divisor), and whether that dropped a non-zero
// fraction. A power of five below the fraction line is divided out bit by
// bit, which suits a result of a few limbs.
struct ScaledFloor {
  BigUnsigned value;
  bool inexact;
};
ScaledFloor FloorScaled(const ExactNumber& x, int32_t scale, uint64_t divisor = 1);
// floor(|x|), which must be below 2^64.
uint64_t FloorToUint64(const ExactNumber& x);

enum class Rounding { kDown, kNearestEven };
// |x| / divisor rounded to `bits` significant bits (a non-zero x): toward
// zero, or to nearest with ties to the even significand. The result is
// m * 2^pow2 with m below 2^bits, as a register of that precision holds it.
ExactNumber RoundToBits(const ExactNumber& x, uint32_t bits, Rounding rounding, uint64_t divisor = 1);

// |x| rounded to an integer, ties to even (the unit's store to an integer
// under round to nearest); the result must be below 2^64.
uint64_t RoundToNearestEvenInteger(const ExactNumber& x);

// --- Questions ------------------------------------------------------------------

// Compares |a| with |b|: -1, 0 or 1.
int CompareMagnitudes(const ExactNumber& a, const ExactNumber& b);
// floor(log10 |x|) for a non-zero x.
int32_t FloorLog10(const ExactNumber& x);
// Whether |x| lies within (|k| + 1) * 2^-58 (relative) of 10^k, above it or
// (below = true) under it. That is where an x87 estimate of log10|x| (fyl2x,
// which rounds its product once, times a rounded log10(2): a few units of
// 2^-63 |k|) may fall on either side of k; outside it, floor(log10|x|) is
// certain.
bool NextToPowerOfTen(const ExactNumber& x, int32_t k, bool below);
// Whether |a - b| <= the sum of the magnitudes of the bound terms.
bool WithinBound(const ExactNumber& a, const ExactNumber& b, std::initializer_list<ExactNumber> bound);

// Checks the helpers above on values with known answers; returns false (and
// says why on stderr) if one is wrong, so a fuzz target never trusts a broken
// checker.
bool SelfTestExactNumber();

}  // namespace fpbench::fuzz
