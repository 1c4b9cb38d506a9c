#include "tests/fuzz/exact_number.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fpbench::fuzz {

// --- BigUnsigned ----------------------------------------------------------------

BigUnsigned::BigUnsigned(uint64_t value) {
  if (value != 0) limbs_.push_back(static_cast<uint32_t>(value));
  if ((value >> 32) != 0) limbs_.push_back(static_cast<uint32_t>(value >> 32));
}

void BigUnsigned::Trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

void BigUnsigned::MultiplyAdd(uint32_t factor, uint32_t addend) {
  uint64_t carry = addend;
  for (uint32_t& limb : limbs_) {
    const uint64_t product = uint64_t{limb} * factor + carry;
    limb = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  Trim();
}

void BigUnsigned::ShiftLeft(uint32_t bits) {
  if (IsZero() || bits == 0) return;
  const uint32_t whole_limbs = bits / 32;
  const uint32_t rest = bits % 32;
  if (rest != 0) {
    uint32_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint32_t next_carry = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = next_carry;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  limbs_.insert(limbs_.begin(), whole_limbs, 0u);
}

bool BigUnsigned::ShiftRight(uint32_t bits) {
  const size_t whole_limbs = bits / 32;
  const uint32_t rest = bits % 32;
  if (whole_limbs >= limbs_.size()) {
    const bool dropped = !IsZero();
    limbs_.clear();
    return dropped;
  }
  bool dropped = false;
  for (size_t i = 0; i < whole_limbs; ++i) dropped |= limbs_[i] != 0;
  limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole_limbs));
  if (rest != 0) {
    dropped |= (limbs_[0] & ((1u << rest) - 1)) != 0;
    for (size_t i = 0; i < limbs_.size(); ++i) {
      const uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
      limbs_[i] = (limbs_[i] >> rest) | next << (32 - rest);
    }
  }
  Trim();
  return dropped;
}

uint64_t BigUnsigned::DivideSmall(uint64_t divisor) {
  unsigned __int128 remainder = 0;
  for (size_t i = limbs_.size(); i-- > 0;) {
    const unsigned __int128 part = remainder << 32 | limbs_[i];
    limbs_[i] = static_cast<uint32_t>(part / divisor);
    remainder = part % divisor;
  }
  Trim();
  return static_cast<uint64_t>(remainder);
}

uint64_t BigUnsigned::Low64() const {
  uint64_t value = 0;
  for (size_t i = std::min<size_t>(limbs_.size(), 2); i-- > 0;) value = value << 32 | limbs_[i];
  return value;
}

size_t BigUnsigned::BitLength() const {
  if (IsZero()) return 0;
  return 32 * (limbs_.size() - 1) + (32 - static_cast<size_t>(__builtin_clz(limbs_.back())));
}

int BigUnsigned::Compare(const BigUnsigned& a, const BigUnsigned& b) {
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
  for (size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
  }
  return 0;
}

BigUnsigned BigUnsigned::Add(const BigUnsigned& a, const BigUnsigned& b) {
  const BigUnsigned& longer = a.limbs_.size() >= b.limbs_.size() ? a : b;
  const BigUnsigned& shorter = a.limbs_.size() >= b.limbs_.size() ? b : a;
  BigUnsigned sum = longer;
  uint64_t carry = 0;
  for (size_t i = 0; i < sum.limbs_.size(); ++i) {
    const uint64_t term = uint64_t{sum.limbs_[i]} + (i < shorter.limbs_.size() ? shorter.limbs_[i] : 0) + carry;
    sum.limbs_[i] = static_cast<uint32_t>(term);
    carry = term >> 32;
    if (carry == 0 && i >= shorter.limbs_.size()) break;
  }
  if (carry != 0) sum.limbs_.push_back(static_cast<uint32_t>(carry));
  return sum;
}

BigUnsigned BigUnsigned::Subtract(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned difference = a;
  int64_t borrow = 0;
  for (size_t i = 0; i < difference.limbs_.size(); ++i) {
    int64_t term = int64_t{difference.limbs_[i]} - (i < b.limbs_.size() ? b.limbs_[i] : 0) - borrow;
    borrow = term < 0;
    if (term < 0) term += int64_t{1} << 32;
    difference.limbs_[i] = static_cast<uint32_t>(term);
  }
  difference.Trim();
  return difference;
}

BigUnsigned BigUnsigned::Divide(const BigUnsigned& a, const BigUnsigned& b, BigUnsigned* remainder) {
  // One quotient bit per step, the highest first: b * 2^i is taken off
  // where it fits.
  BigUnsigned rest = a;
  BigUnsigned quotient;
  const size_t a_bits = a.BitLength();
  const size_t b_bits = b.BitLength();
  if (a_bits >= b_bits) {
    BigUnsigned shifted = b;
    shifted.ShiftLeft(static_cast<uint32_t>(a_bits - b_bits));
    for (size_t i = a_bits - b_bits + 1; i-- > 0; shifted.ShiftRight(1)) {
      quotient.ShiftLeft(1);
      if (Compare(rest, shifted) >= 0) {
        rest = Subtract(rest, shifted);
        quotient.MultiplyAdd(1, 1);
      }
    }
  }
  if (remainder != nullptr) *remainder = std::move(rest);
  return quotient;
}

BigUnsigned BigUnsigned::Multiply(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned product;
  if (a.IsZero() || b.IsZero()) return product;
  product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0u);
  for (size_t i = 0; i < a.limbs_.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.limbs_.size(); ++j) {
      const uint64_t term = uint64_t{a.limbs_[i]} * b.limbs_[j] + product.limbs_[i + j] + carry;
      product.limbs_[i + j] = static_cast<uint32_t>(term);
      carry = term >> 32;
    }
    product.limbs_[i + b.limbs_.size()] = static_cast<uint32_t>(carry);
  }
  product.Trim();
  return product;
}

// --- Powers of five -------------------------------------------------------------

namespace {

// 5^k for the k asked so far, built one factor at a time and kept: the
// targets ask for the same few thousand exponents over and over.
const BigUnsigned& PowerOfFive(uint32_t k) {
  static std::vector<BigUnsigned> powers{BigUnsigned(1)};
  while (powers.size() <= k) {
    BigUnsigned next = powers.back();
    next.MultiplyAdd(5, 0);
    powers.push_back(std::move(next));
  }
  return powers[k];
}

// The magnitudes of the numbers brought to the common scale 2^pow2 * 5^pow5,
// the lowest of the non-zero numbers' exponents: then each is an integer.
std::vector<BigUnsigned> ToCommonScale(const std::vector<const ExactNumber*>& numbers) {
  int32_t low2 = INT32_MAX;
  int32_t low5 = INT32_MAX;
  for (const ExactNumber* n : numbers) {
    if (n->IsZero()) continue;
    low2 = std::min(low2, n->pow2);
    low5 = std::min(low5, n->pow5);
  }
  std::vector<BigUnsigned> scaled;
  for (const ExactNumber* n : numbers) {
    if (n->IsZero()) {
      scaled.emplace_back();
      continue;
    }
    BigUnsigned m = BigUnsigned::Multiply(n->magnitude, PowerOfFive(static_cast<uint32_t>(n->pow5 - low5)));
    m.ShiftLeft(static_cast<uint32_t>(n->pow2 - low2));
    scaled.push_back(std::move(m));
  }
  return scaled;
}

}  // namespace

// --- Construction ---------------------------------------------------------------

ExactNumber PowerOfTen(int32_t exponent) {
  ExactNumber n;
  n.magnitude = BigUnsigned(1);
  n.pow2 = exponent;
  n.pow5 = exponent;
  return n;
}

ExactNumber Dyadic(uint64_t magnitude, int32_t pow2) {
  ExactNumber n;
  n.magnitude = BigUnsigned(magnitude);
  n.pow2 = pow2;
  return n;
}

ExactNumber ScaledMagnitude(const ExactNumber& x, uint64_t numerator, int32_t pow2) {
  ExactNumber n = x;
  n.negative = false;
  n.magnitude = BigUnsigned::Multiply(x.magnitude, BigUnsigned(numerator));
  n.pow2 += pow2;
  return n;
}

ExactNumber FromDecimalDigits(bool negative, std::string_view digits, int32_t last_digit_power) {
  ExactNumber n;
  n.negative = negative;
  for (char c : digits) n.magnitude.MultiplyAdd(10, static_cast<uint32_t>(c - '0'));
  n.pow2 = last_digit_power;
  n.pow5 = last_digit_power;
  return n;
}

ExactNumber FromReal4Bits(uint32_t bits) {
  // Field layout: sign 31, exponent 23-30 (bias 127), fraction 0-22. The
  // value is (2^23 + fraction) * 2^(exponent - 150), or fraction * 2^-149
  // for exponent field 0.
  const uint32_t exponent_field = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  ExactNumber n = exponent_field == 0 ? Dyadic(fraction, -149)
                                      : Dyadic((1u << 23) | fraction, static_cast<int32_t>(exponent_field) - 150);
  n.negative = (bits >> 31) != 0;
  return n;
}

ExactNumber FromReal8Bits(uint64_t bits) {
  // (2^52 + fraction) * 2^(exponent - 1075), or fraction * 2^-1074.
  const uint32_t exponent_field = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  ExactNumber n = exponent_field == 0
                      ? Dyadic(fraction, -1074)
                      : Dyadic((uint64_t{1} << 52) | fraction, static_cast<int32_t>(exponent_field) - 1075);
  n.negative = (bits >> 63) != 0;
  return n;
}

ExactNumber FromReal10(const REAL10& value) {
  // The significand carries its leading bit: significand * 2^(exponent -
  // 16383 - 63); exponent field 0 is read as 1, with or without the
  // leading bit (denormals and pseudo-denormals).
  const int32_t exponent_field = value.sign_exponent & 0x7FFF;
  ExactNumber n = Dyadic(value.significand, std::max(exponent_field, 1) - 16383 - 63);
  n.negative = (value.sign_exponent & 0x8000) != 0;
  return n;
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

// --- Arithmetic -----------------------------------------------------------------

ExactNumber Product(const ExactNumber& a, const ExactNumber& b) {
  ExactNumber n;
  n.negative = a.negative != b.negative;
  n.magnitude = BigUnsigned::Multiply(a.magnitude, b.magnitude);
  n.pow2 = a.pow2 + b.pow2;
  n.pow5 = a.pow5 + b.pow5;
  return n;
}

ExactNumber Sum(const ExactNumber& a, const ExactNumber& b) {
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  const std::vector<BigUnsigned> scaled = ToCommonScale({&a, &b});
  ExactNumber n;
  n.pow2 = std::min(a.pow2, b.pow2);
  n.pow5 = std::min(a.pow5, b.pow5);
  if (a.negative == b.negative) {
    n.negative = a.negative;
    n.magnitude = BigUnsigned::Add(scaled[0], scaled[1]);
  } else {
    // The larger magnitude gives the sign.
    const bool a_larger = BigUnsigned::Compare(scaled[0], scaled[1]) >= 0;
    n.negative = a_larger ? a.negative : b.negative;
    n.magnitude = a_larger ? BigUnsigned::Subtract(scaled[0], scaled[1]) : BigUnsigned::Subtract(scaled[1], scaled[0]);
  }
  return n;
}

ScaledFloor FloorScaled(const ExactNumber& x, int32_t scale, uint64_t divisor) {
  // Taken in steps, each a floor: floor(floor(a / b) / c) = floor(a / (b c)),
  // and the whole is inexact if any step is.
  const int32_t pow2 = x.pow2 + scale;
  ScaledFloor result;
  result.value = x.pow5 > 0 ? BigUnsigned::Multiply(x.magnitude, PowerOfFive(static_cast<uint32_t>(x.pow5)))
                            : x.magnitude;
  result.inexact = false;
  if (pow2 > 0) result.value.ShiftLeft(static_cast<uint32_t>(pow2));
  if (x.pow5 < 0) {
    BigUnsigned remainder;
    result.value = BigUnsigned::Divide(result.value, PowerOfFive(static_cast<uint32_t>(-x.pow5)), &remainder);
    result.inexact = !remainder.IsZero();
  }
  if (divisor != 1) result.inexact |= result.value.DivideSmall(divisor) != 0;
  if (pow2 < 0) result.inexact |= result.value.ShiftRight(static_cast<uint32_t>(-pow2));
  return result;
}

uint64_t FloorToUint64(const ExactNumber& x) {
  const BigUnsigned floor = FloorScaled(x, 0).value;
  assert(floor.BitLength() <= 64);
  return floor.Low64();
}

ExactNumber RoundToBits(const ExactNumber& x, uint32_t bits, Rounding rounding, uint64_t divisor) {
  assert(!x.IsZero() && divisor != 0);
  // A scale at which the floor has bits + 2 to bits + 6 bits: the estimate
  // of log2(|x| / divisor) is within two of the truth, and a short floor
  // is taken again one scale higher.
  const double log2_estimate = static_cast<double>(x.magnitude.BitLength()) + x.pow2 +
                               x.pow5 * 2.321928094887362 - std::log2(static_cast<double>(divisor));  // log2(5)
  int32_t scale = static_cast<int32_t>(bits) + 4 - static_cast<int32_t>(std::floor(log2_estimate));
  ScaledFloor scaled = FloorScaled(x, scale, divisor);
  while (scaled.value.BitLength() < bits + 2) {
    scale += 4;
    scaled = FloorScaled(x, scale, divisor);
  }
  // Drop all but `bits` bits; the last dropped one is the rounding bit, the
  // others and the fraction below the floor the sticky part.
  BigUnsigned significand = scaled.value;
  const uint32_t drop = static_cast<uint32_t>(significand.BitLength() - bits);
  const bool sticky = significand.ShiftRight(drop - 1) || scaled.inexact;
  const bool round_bit = significand.IsOdd();
  significand.ShiftRight(1);
  int32_t pow2 = static_cast<int32_t>(drop) - scale;
  if (rounding == Rounding::kNearestEven && round_bit && (sticky || significand.IsOdd())) {
    significand.MultiplyAdd(1, 1);
    if (significand.BitLength() > bits) {  // 2^bits: one bit of a power of two
      significand.ShiftRight(1);
      ++pow2;
    }
  }
  ExactNumber n;
  n.magnitude = std::move(significand);
  n.pow2 = pow2;
  return n;
}

uint64_t RoundToNearestEvenInteger(const ExactNumber& x) {
  // floor(2|x|): even when the fraction is below one half; odd when it is
  // one half (exactly, when nothing below was dropped) or more.
  const ScaledFloor twice = FloorScaled(x, 1);
  assert(twice.value.BitLength() <= 64);
  const uint64_t doubled = twice.value.Low64();
  const uint64_t below = doubled >> 1;
  if ((doubled & 1) == 0) return below;
  const bool tie = !twice.inexact;
  return tie && (below & 1) == 0 ? below : below + 1;
}

// --- Questions ------------------------------------------------------------------

int CompareMagnitudes(const ExactNumber& a, const ExactNumber& b) {
  const std::vector<BigUnsigned> scaled = ToCommonScale({&a, &b});
  return BigUnsigned::Compare(scaled[0], scaled[1]);
}

int32_t FloorLog10(const ExactNumber& x) {
  // An estimate from the bit length (log2|x| = log2 m + pow2 + pow5 *
  // log2 5, within half a bit), then exact steps to the right power: the
  // estimate only needs to be close, the comparisons make it exact.
  const double log2_magnitude = static_cast<double>(x.magnitude.BitLength()) - 0.5 + x.pow2 +
                                x.pow5 * 2.321928094887362;  // log2(5)
  int32_t p = static_cast<int32_t>(std::floor(log2_magnitude * 0.3010299956639812));  // log10(2)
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
  // All terms on one scale: a, b, then the bound terms.
  std::vector<const ExactNumber*> all{&a, &b};
  for (const ExactNumber& term : bound) all.push_back(&term);
  const std::vector<BigUnsigned> scaled = ToCommonScale(all);
  BigUnsigned difference;
  const bool same_sign = a.negative == b.negative || a.IsZero() || b.IsZero();
  if (same_sign) {
    difference = BigUnsigned::Compare(scaled[0], scaled[1]) >= 0 ? BigUnsigned::Subtract(scaled[0], scaled[1])
                                                                 : BigUnsigned::Subtract(scaled[1], scaled[0]);
  } else {
    difference = BigUnsigned::Add(scaled[0], scaled[1]);
  }
  BigUnsigned limit;
  for (size_t i = 2; i < scaled.size(); ++i) limit = BigUnsigned::Add(limit, scaled[i]);
  return BigUnsigned::Compare(difference, limit) <= 0;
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
  auto same = [](const ExactNumber& a, const ExactNumber& b) { return CompareMagnitudes(a, b) == 0; };
  expect(same(RoundToBits(Dyadic(1, 0), 2, Rounding::kNearestEven, 3), Dyadic(3, -3)), "1/3 to 2 bits is 3/8");
  expect(same(RoundToBits(Dyadic(1, 0), 2, Rounding::kDown, 3), Dyadic(1, -2)), "1/3 down to 2 bits is 1/4");
  expect(same(RoundToBits(Dyadic(5, 0), 2, Rounding::kNearestEven), Dyadic(4, 0)), "5 ties to 4 at 2 bits");
  expect(same(RoundToBits(Dyadic(7, 0), 2, Rounding::kNearestEven), Dyadic(8, 0)), "7 ties to 8 at 2 bits");
  expect(same(RoundToBits(PowerOfTen(-1), 64, Rounding::kDown), Dyadic(0xCCCCCCCCCCCCCCCCull, -67)), "0.1 down");
  expect(same(RoundToBits(PowerOfTen(-1), 64, Rounding::kNearestEven), Dyadic(0xCCCCCCCCCCCCCCCDull, -67)),
         "0.1 to nearest");
  expect(FloorToUint64(FromDecimalDigits(false, "25", -1)) == 2, "floor(2.5) = 2");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "25", -1)) == 2, "2.5 ties to 2");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "35", -1)) == 4, "3.5 ties to 4");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "2500001", -6)) == 3, "2.500001 rounds to 3");
  expect(RoundToNearestEvenInteger(FromDecimalDigits(false, "24", -1)) == 2, "2.4 rounds to 2");
  expect(FloorToUint64(FromDecimalDigits(false, "18446744073709551615", 0)) == ~0ull, "floor(2^64 - 1)");
  const ScaledFloor third = FloorScaled(PowerOfTen(30), 0, 3);
  expect(third.inexact && same(Sum(Product({false, third.value, 0, 0}, FromDecimalDigits(false, "3", 0)),
                                               Dyadic(1, 0)),
                               PowerOfTen(30)),
         "10^30 = 3 * floor(10^30 / 3) + 1");
  expect(ClassifyReal10({0xC000000000000000ull, 0xFFFF}) == Real10Class::kNan, "x87 default NaN");
  expect(ClassifyReal10({0x8000000000000000ull, 0x7FFF}) == Real10Class::kInfinity, "infinity");
  expect(ClassifyReal10({0x4000000000000000ull, 0x3FFF}) == Real10Class::kUnsupported, "unnormal");
  return ok;
}

}  // namespace fpbench::fuzz
