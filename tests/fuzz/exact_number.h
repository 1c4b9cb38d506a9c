// Exact arithmetic for the fuzz targets' accuracy checks, on GMP's rationals.
//
// Every number a converter reads is binary (m * 2^e) and every text it writes
// is decimal (digits * 10^k), so each quantity the checks compare is a
// rational, and GMP compares and combines them exactly: no floating-point
// rounding stands between a converter's text and the verdict, which matters
// for 19-digit texts and for REAL10 values far outside the double range.
// What this header adds to GMP is the converters' own vocabulary: the
// operand encodings, the x87 unit's roundings to a number of bits, the
// decimal exponent and where fyl2x may miss it.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/real_types.h"

namespace fpbench::fuzz {

// A signed rational, kept in lowest terms by GMP. The usual operators apply
// (a * b, a + b, a / b, abs(a), cmp(a, b)).
using ExactNumber = mpq_class;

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

// --- Integers -------------------------------------------------------------------

// The value of an integer that must lie in 0 to 2^64 - 1.
uint64_t ToUint64(const mpz_class& n);
// n mod 2^64 for n >= 0.
uint64_t Low64(const mpz_class& n);

// --- The unit's roundings -------------------------------------------------------
//
// Each result is the unit's own for the same operands, so a model built
// from them predicts a text to the last digit.

// floor(|x| * 2^scale), and whether that dropped a non-zero fraction.
struct ScaledFloor {
  mpz_class value;
  bool inexact;
};
ScaledFloor FloorScaled(const ExactNumber& x, int32_t scale);
// floor(|x|), which must be below 2^64.
uint64_t FloorToUint64(const ExactNumber& x);

enum class Rounding { kDown, kNearestEven };
// |x| rounded to `bits` significant bits (a non-zero x): toward zero, or to
// nearest with ties to the even significand, as a register of that
// precision holds it.
ExactNumber RoundToBits(const ExactNumber& x, uint32_t bits, Rounding rounding);

// |x| rounded to an integer, ties to even (the unit's store to an integer
// under round to nearest); the result must be below 2^64.
uint64_t RoundToNearestEvenInteger(const ExactNumber& x);

// --- Questions ------------------------------------------------------------------

// Compares |a| with |b|: negative, zero or positive.
int CompareMagnitudes(const ExactNumber& a, const ExactNumber& b);
// floor(log2 |x|) for a non-zero x: the exponent fxtract gives.
int32_t BinaryExponent(const ExactNumber& x);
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
