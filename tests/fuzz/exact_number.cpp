#include "tests/fuzz/exact_number.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string>

// glibc's own allocator, under the names that AddressSanitizer leaves alone.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace fpbench::fuzz {

// GMP takes and gives 64-bit integers as unsigned long, and Low64 reads one
// limb.
static_assert(sizeof(unsigned long) == sizeof(uint64_t) && GMP_NUMB_BITS == 64, "64-bit limbs and longs");

namespace {

// The models make and drop a few GMP numbers per step, and under
// AddressSanitizer each block costs a recorded stack: through its
// interceptors GMP's allocations took half a float$ run. GMP's blocks are
// not what the targets test, so they come from glibc directly, set before
// the first GMP number is made (static initialisation, which makes none).
void* GmpAllocate(size_t size) { return __libc_malloc(size); }
void* GmpReallocate(void* block, size_t, size_t size) { return __libc_realloc(block, size); }
void GmpFree(void* block, size_t) { __libc_free(block); }

[[maybe_unused]] const bool kGmpUsesGlibcHeap = [] {
  mp_set_memory_functions(GmpAllocate, GmpReallocate, GmpFree);
  return true;
}();

// x * 2^pow2, exactly (GMP shifts and keeps the lowest terms).
ExactNumber TimesPowerOfTwo(const ExactNumber& x, int32_t pow2) {
  ExactNumber result;
  if (pow2 >= 0) {
    mpq_mul_2exp(result.get_mpq_t(), x.get_mpq_t(), static_cast<mp_bitcnt_t>(pow2));
  } else {
    mpq_div_2exp(result.get_mpq_t(), x.get_mpq_t(), static_cast<mp_bitcnt_t>(-static_cast<int64_t>(pow2)));
  }
  return result;
}

// floor(|x| * 2^scale) and what it drops, compared with one half: negative
// below, zero at, positive above; and whether anything is dropped.
struct ScaledSplit {
  mpz_class floor;
  int fraction_against_half;
  bool inexact;
};

ScaledSplit SplitScaled(const ExactNumber& x, int32_t scale) {
  const ExactNumber scaled = TimesPowerOfTwo(abs(x), scale);
  ScaledSplit split;
  mpz_class remainder;
  mpz_fdiv_qr(split.floor.get_mpz_t(), remainder.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  split.inexact = remainder != 0;
  split.fraction_against_half = cmp(mpz_class(remainder * 2), scaled.get_den());
  return split;
}

// The floor, raised by one when the fraction says so under round to
// nearest, ties to even.
mpz_class NearestEven(const ScaledSplit& split) {
  mpz_class rounded = split.floor;
  if (split.fraction_against_half > 0 || (split.fraction_against_half == 0 && mpz_odd_p(rounded.get_mpz_t()))) {
    ++rounded;
  }
  return rounded;
}

}  // namespace

// --- Construction ---------------------------------------------------------------

ExactNumber PowerOfTen(int32_t exponent) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(exponent)));
  if (exponent >= 0) return ExactNumber(power);
  ExactNumber reciprocal;
  mpq_set_num(reciprocal.get_mpq_t(), mpz_class(1).get_mpz_t());
  mpq_set_den(reciprocal.get_mpq_t(), power.get_mpz_t());  // 1 / 10^k is in lowest terms
  return reciprocal;
}

ExactNumber Dyadic(uint64_t magnitude, int32_t pow2) {
  return TimesPowerOfTwo(ExactNumber(mpz_class(static_cast<unsigned long>(magnitude))), pow2);
}

ExactNumber ScaledMagnitude(const ExactNumber& x, uint64_t numerator, int32_t pow2) {
  return TimesPowerOfTwo(abs(x) * mpz_class(static_cast<unsigned long>(numerator)), pow2);
}

ExactNumber FromDecimalDigits(bool negative, std::string_view digits, int32_t last_digit_power) {
  const ExactNumber value = ExactNumber(mpz_class(std::string(digits), 10)) * PowerOfTen(last_digit_power);
  return negative ? ExactNumber(-value) : value;
}

ExactNumber FromReal4Bits(uint32_t bits) {
  // Field layout: sign 31, exponent 23-30 (bias 127), fraction 0-22. The
  // value is (2^23 + fraction) * 2^(exponent - 150), or fraction * 2^-149
  // for exponent field 0.
  const uint32_t exponent_field = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  const ExactNumber magnitude = exponent_field == 0
                                    ? Dyadic(fraction, -149)
                                    : Dyadic((1u << 23) | fraction, static_cast<int32_t>(exponent_field) - 150);
  return (bits >> 31) != 0 ? ExactNumber(-magnitude) : magnitude;
}

ExactNumber FromReal8Bits(uint64_t bits) {
  // (2^52 + fraction) * 2^(exponent - 1075), or fraction * 2^-1074.
  const uint32_t exponent_field = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const ExactNumber magnitude =
      exponent_field == 0 ? Dyadic(fraction, -1074)
                          : Dyadic((uint64_t{1} << 52) | fraction, static_cast<int32_t>(exponent_field) - 1075);
  return (bits >> 63) != 0 ? ExactNumber(-magnitude) : magnitude;
}

ExactNumber FromReal10(const REAL10& value) {
  // The significand carries its leading bit: significand * 2^(exponent -
  // 16383 - 63); exponent field 0 is read as 1, with or without the
  // leading bit (denormals and pseudo-denormals).
  const int32_t exponent_field = value.sign_exponent & 0x7FFF;
  const ExactNumber magnitude = Dyadic(value.significand, std::max(exponent_field, 1) - 16383 - 63);
  return (value.sign_exponent & 0x8000) != 0 ? ExactNumber(-magnitude) : magnitude;
}

Real10Class ClassifyReal10(const REAL10& value) {
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  const uint32_t exponent_field = value.sign_exponent & 0x7FFF;
  const bool integer_bit = (value.significand & kIntegerBit) != 0;
  if (exponent_field == 0) return value.significand == 0 ? Real10Class::kZero : Real10Class::kFinite;
  // Without its leading bit a non-zero exponent field is an unnormal,
  // pseudo-infinity or pseudo-NaN, which the unit refuses.
  if (!integer_bit) return Real10Class::kUnsupported;
  if (exponent_field == 0x7FFF) {
    return value.significand == kIntegerBit ? Real10Class::kInfinity : Real10Class::kNan;
  }
  return Real10Class::kFinite;
}

// --- Integers -------------------------------------------------------------------

uint64_t ToUint64(const mpz_class& n) {
  assert(sgn(n) >= 0 && mpz_fits_ulong_p(n.get_mpz_t()));
  return mpz_get_ui(n.get_mpz_t());
}

uint64_t Low64(const mpz_class& n) { return mpz_getlimbn(n.get_mpz_t(), 0); }

// --- The unit's roundings -------------------------------------------------------

ScaledFloor FloorScaled(const ExactNumber& x, int32_t scale) {
  ScaledSplit split = SplitScaled(x, scale);
  return {std::move(split.floor), split.inexact};
}

uint64_t FloorToUint64(const ExactNumber& x) { return ToUint64(FloorScaled(x, 0).value); }

ExactNumber RoundToBits(const ExactNumber& x, uint32_t bits, Rounding rounding) {
  assert(x != 0);
  // |x| * 2^scale lies in [2^(bits-1), 2^bits): its floor is the significand
  // rounded down. A carry to 2^bits is still the right value.
  const int32_t scale = static_cast<int32_t>(bits) - 1 - BinaryExponent(x);
  const ScaledSplit split = SplitScaled(x, scale);
  const mpz_class significand = rounding == Rounding::kNearestEven ? NearestEven(split) : split.floor;
  return TimesPowerOfTwo(ExactNumber(significand), -scale);
}

uint64_t RoundToNearestEvenInteger(const ExactNumber& x) { return ToUint64(NearestEven(SplitScaled(x, 0))); }

// --- Questions ------------------------------------------------------------------

int CompareMagnitudes(const ExactNumber& a, const ExactNumber& b) { return cmp(abs(a), abs(b)); }

int32_t BinaryExponent(const ExactNumber& x) {
  assert(x != 0);
  // With a numerator of n bits and a denominator of d bits, |x| lies in
  // (2^(n-d-1), 2^(n-d+1)): one comparison with 2^(n-d) decides.
  const int32_t estimate = static_cast<int32_t>(mpz_sizeinbase(x.get_num_mpz_t(), 2)) -
                           static_cast<int32_t>(mpz_sizeinbase(x.get_den_mpz_t(), 2));
  return CompareMagnitudes(x, Dyadic(1, estimate)) >= 0 ? estimate : estimate - 1;
}

int32_t FloorLog10(const ExactNumber& x) {
  // An estimate from the binary exponent, then exact steps to the right
  // power: the estimate only needs to be close, the comparisons make it
  // exact.
  int32_t p = static_cast<int32_t>(std::floor(BinaryExponent(x) * 0.3010299956639812));  // log10(2)
  while (CompareMagnitudes(x, PowerOfTen(p)) < 0) --p;
  while (CompareMagnitudes(x, PowerOfTen(p + 1)) >= 0) ++p;
  return p;
}

bool NextToPowerOfTen(const ExactNumber& x, int32_t k, bool below) {
  constexpr int kMarginBits = 58;
  const uint64_t margin = static_cast<uint64_t>(k < 0 ? -static_cast<int64_t>(k) : k) + 1;
  const uint64_t factor = below ? (uint64_t{1} << kMarginBits) - margin : (uint64_t{1} << kMarginBits) + margin;
  const int order = CompareMagnitudes(x, ScaledMagnitude(PowerOfTen(k), factor, -kMarginBits));
  return below ? order > 0 : order < 0;
}

bool WithinBound(const ExactNumber& a, const ExactNumber& b, std::initializer_list<ExactNumber> bound) {
  ExactNumber limit;
  for (const ExactNumber& term : bound) limit += abs(term);
  return cmp(abs(ExactNumber(a - b)), limit) <= 0;
}

bool SelfTestExactNumber() {
  bool ok = true;
  auto expect = [&ok](bool condition, const char* what) {
    if (!condition) {
      std::fprintf(stderr, "exact-number self-test failed: %s\n", what);
      ok = false;
    }
  };
  // 0.1 as a REAL8 is 0x3FB999999999999A, a little above one tenth.
  const ExactNumber tenth = FromReal8Bits(0x3FB999999999999Aull);
  expect(CompareMagnitudes(tenth, PowerOfTen(-1)) > 0, "REAL8 0.1 lies above 1/10");
  expect(FloorLog10(tenth) == -1, "floor(log10 0.1) = -1");
  expect(FloorLog10(FromReal8Bits(0x4059000000000000ull)) == 2, "floor(log10 100) = 2");
  expect(FloorLog10(FromReal8Bits(0x4058FFFFFFFFFFFFull)) == 1, "floor(log10 99.99..) = 1");
  expect(FloorLog10(FromReal8Bits(1)) == -324, "smallest subnormal near 4.9e-324");
  expect(FloorLog10(FromReal10({1, 0})) == -4951, "smallest REAL10 denormal near 3.6e-4951");
  expect(FloorLog10(FromReal10({~0ull, 0x7FFE})) == 4932, "largest REAL10 near 1.19e4932");
  expect(BinaryExponent(FromReal10({1, 0})) == -16445, "smallest REAL10 denormal is 2^-16445");
  expect(BinaryExponent(FromReal8Bits(0x3FEFFFFFFFFFFFFFull)) == -1, "the REAL8 below 1 has exponent -1");
  expect(BinaryExponent(Dyadic(3, 7)) == 8, "3 * 2^7 = 384 has exponent 8");
  expect(FromReal4Bits(0xC0400000u) == -3, "REAL4 -3");
  // 1.5 = "15" * 10^-1 exactly; "1.4" misses it by 0.1.
  const ExactNumber one_and_half = FromReal4Bits(0x3FC00000u);
  expect(WithinBound(FromDecimalDigits(false, "15", -1), one_and_half, {}), "1.5 is exactly 15e-1");
  expect(!WithinBound(FromDecimalDigits(false, "14", -1), one_and_half, {PowerOfTen(-2)}), "1.4 is 0.1 from 1.5");
  expect(WithinBound(FromDecimalDigits(false, "14", -1), one_and_half, {PowerOfTen(-1)}), "1.4 within 0.1 of 1.5");
  // Opposite signs add: -1 and 1 are 2 apart.
  const ExactNumber minus_one = FromDecimalDigits(true, "1", 0);
  expect(!WithinBound(minus_one, FromReal8Bits(0x3FF0000000000000ull), {Dyadic(3, -1)}), "-1 and 1 are 2 apart");
  expect(WithinBound(minus_one, FromReal8Bits(0x3FF0000000000000ull), {Dyadic(1, 1)}), "-1 and 1 within 2");
  // Roundings: 1/3 = 0.010101... in binary; 5 = 101 and 7 = 111 are ties
  // at two bits; 0.1 at 64 bits is 0xCCCCCCCCCCCCCCCC.CCC... * 2^-67.
  const ExactNumber third = ExactNumber(1, 3);
  expect(RoundToBits(third, 2, Rounding::kNearestEven) == Dyadic(3, -3), "1/3 to 2 bits is 3/8");
  expect(RoundToBits(third, 2, Rounding::kDown) == Dyadic(1, -2), "1/3 down to 2 bits is 1/4");
  expect(RoundToBits(Dyadic(5, 0), 2, Rounding::kNearestEven) == Dyadic(4, 0), "5 ties to 4 at 2 bits");
  expect(RoundToBits(Dyadic(7, 0), 2, Rounding::kNearestEven) == Dyadic(8, 0), "7 ties to 8 at 2 bits");
  expect(RoundToBits(-Dyadic(7, 0), 2, Rounding::kDown) == Dyadic(6, 0), "-7 toward zero at 2 bits is 6");
  expect(RoundToBits(PowerOfTen(-1), 64, Rounding::kDown) == Dyadic(0xCCCCCCCCCCCCCCCCull, -67), "0.1 down");
  expect(RoundToBits(PowerOfTen(-1), 64, Rounding::kNearestEven) == Dyadic(0xCCCCCCCCCCCCCCCDull, -67),
         "0.1 to nearest");
  expect(FloorToUint64(FromDecimalDigits(false, "25", -1)) == 2, "floor(2.5) = 2");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "25", -1)) == 2, "2.5 ties to 2");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "35", -1)) == 4, "3.5 ties to 4");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "2500001", -6)) == 3, "2.500001 rounds to 3");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "24", -1)) == 2, "2.4 rounds to 2");
  expect(FloorToUint64(FromDecimalDigits(false, "18446744073709551615", 0)) == ~0ull, "floor(2^64 - 1)");
  const ScaledFloor thirds = FloorScaled(PowerOfTen(30) / 3, 0);
  expect(thirds.inexact && ExactNumber(thirds.value) * 3 + 1 == PowerOfTen(30), "10^30 = 3 * floor(10^30 / 3) + 1");
  // 1.25 as a fixed-point number with 64 fraction bits: 1 and 2^62.
  const ScaledFloor fixed = FloorScaled(Dyadic(5, -2), 64);
  expect(!fixed.inexact && Low64(fixed.value) == uint64_t{1} << 62 && ToUint64(fixed.value >> 64) == 1,
         "1.25 * 2^64 = 2^64 + 2^62");
  expect(NextToPowerOfTen(Dyadic(1, 0), 0, false) && !NextToPowerOfTen(FromReal8Bits(0x3FF0000000000001ull), 0, false),
         "1 is next to 10^0, 1 + 2^-52 is not");
  expect(ClassifyReal10({0xC000000000000000ull, 0xFFFF}) == Real10Class::kNan, "x87 default NaN");
  expect(ClassifyReal10({0x8000000000000000ull, 0x7FFF}) == Real10Class::kInfinity, "infinity");
  expect(ClassifyReal10({0x4000000000000000ull, 0x3FFF}) == Real10Class::kUnsupported, "unnormal");
  return ok;
}

}  // namespace fpbench::fuzz
