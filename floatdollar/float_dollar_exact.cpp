// float$exact: float$'s interface, its layouts and its texts, with the
// digits correctly rounded at every precision.
//
// The digits come from ExactDigits (exact_digits.h), integer arithmetic on
// the value's bits; the layout is the one float$ gives a number of that
// decimal exponent. A rounding that carries into a new power of ten gives
// that power's exponent and D digits, where float$ shows D + 1.

#include "floatdollar/float_dollar_exact.h"

#include <cstdint>
#include <cstring>

#include "floatdollar/digit_lanes.h"
#include "floatdollar/exact_digits.h"
#include "platform/real_types.h"

namespace fpbench {

namespace {

// Integer work only, like the digit core. The public entries stay outside:
// they receive their float and double arguments in SSE registers.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

// ---------------------------------------------------------------------------
// The value's bits

enum class ValueClass : uint8_t { kZero, kNumber, kInfinity, kNan };

// A number's magnitude as m * 2^(b-63), m normalised (bit 63 set), and its
// sign; zeros and the special values by their class alone.
struct ExactOperand {
  ValueClass value_class;
  bool negative;
  uint64_t significand;
  int32_t binary_exponent;
};

// m * 2^(b-63) for a nonzero m whose leading bit may lie anywhere.
inline ExactOperand Normalised(bool negative, uint64_t m, int32_t b) {
  const int shift = __builtin_clzll(m);
  return {ValueClass::kNumber, negative, m << shift, b - shift};
}

// An IEEE binary format with `fraction_bits` stored fraction bits and an
// exponent bias: denormals come normalised.
template <int kFractionBits, int kBias, typename Bits>
inline ExactOperand OperandOfIeee(Bits bits) {
  constexpr int kWidth = 8 * sizeof(Bits);
  const bool negative = (bits >> (kWidth - 1)) != 0;
  const int32_t biased = static_cast<int32_t>((bits >> kFractionBits) & ((Bits{1} << (kWidth - 1 - kFractionBits)) - 1));
  const uint64_t fraction = bits & ((Bits{1} << kFractionBits) - 1);
  constexpr int32_t kAllOnes = (1 << (kWidth - 1 - kFractionBits)) - 1;
  if (biased == kAllOnes) return {fraction == 0 ? ValueClass::kInfinity : ValueClass::kNan, negative, 0, 0};
  if (biased == 0) {
    if (fraction == 0) return {ValueClass::kZero, negative, 0, 0};
    return Normalised(negative, fraction, 1 - kBias - kFractionBits + 63);
  }
  const uint64_t m = (fraction | (uint64_t{1} << kFractionBits)) << (63 - kFractionBits);
  return {ValueClass::kNumber, negative, m, biased - kBias};
}

inline ExactOperand OperandOfReal4(uint32_t bits) { return OperandOfIeee<23, 127>(bits); }
inline ExactOperand OperandOfReal8(uint64_t bits) { return OperandOfIeee<52, 1023>(bits); }

// A REAL10 as the x87 unit reads it: a zero exponent field is a zero or a
// denormal (a pseudo-denormal too, of the same value); the encodings that
// the unit does not support (no explicit integer bit under a nonzero
// exponent: unnormals, pseudo-infinities, pseudo-NaNs) are «nan», as float$
// writes them.
inline ExactOperand OperandOfReal10(const REAL10& value) {
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  const bool negative = (value.sign_exponent >> 15) != 0;
  const int32_t biased = value.sign_exponent & 0x7FFF;
  const uint64_t m = value.significand;
  if (biased == 0) {
    if (m == 0) return {ValueClass::kZero, negative, 0, 0};
    return Normalised(negative, m, 1 - 16383);
  }
  if ((m & kIntegerBit) == 0) return {ValueClass::kNan, negative, 0, 0};
  if (biased == 0x7FFF) return {(m & ~kIntegerBit) == 0 ? ValueClass::kInfinity : ValueClass::kNan, negative, 0, 0};
  return {ValueClass::kNumber, negative, m, biased - 16383};
}

// ---------------------------------------------------------------------------
// Text

// «e+07», «e-05», «e+123», «e-4951»: at least two digits.
inline char* WriteExponent(char* out, int32_t exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  uint32_t magnitude = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : exponent;
  if (magnitude >= 100) {
    if (magnitude >= 1000) {
      *out++ = static_cast<char>('0' + magnitude / 1000);
      magnitude %= 1000;
    }
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// Writes the number's text at out, float$'s layout for D digits of
// exponent E without a carry: plain for 0 < E < D, leading zeros «0.»,
// «0.0», «0.00» for -3 <= E <= -1, else one digit before the point and an
// exponent unless E = 0. Returns the end of the text.
[[gnu::always_inline]] inline char* WriteExactNumber(char* out, const ExactOperand& x, int digits) {
  switch (x.value_class) {
    case ValueClass::kZero:
      *out = '0';
      return out + 1;
    case ValueClass::kInfinity:
      if (x.negative) *out++ = '-';
      std::memcpy(out, "inf", 3);
      return out + 3;
    case ValueClass::kNan:
      std::memcpy(out, "nan", 3);
      return out + 3;
    case ValueClass::kNumber:
      break;
  }
  if (x.negative) *out++ = '-';
  const DecimalDigits d = ExactDigits(x.significand, x.binary_exponent, digits);
  const int32_t exponent = d.exponent;
  char* last = out + digits;
  char* point = out + 1;
  char* end = last + 1;
  if (static_cast<uint32_t>(exponent) < static_cast<uint32_t>(digits)) {
    point = out + exponent + 1;
  } else if (exponent < 0 && exponent >= -3) {
    std::memcpy(out, "0.00", 4);  // the digits overwrite what is not needed
    point = out - exponent;
    last = point + digits;
    end = last + 1;
  } else {
    end = WriteExponent(end, exponent);
  }
  WriteDigitLanes(d.digits, last, point);
  return end;
}

std::to_chars_result ToChars(char* first, char* last, const ExactOperand& x, int digits) {
  if (digits < 1 || digits > kExactMaxDigits) return {last, std::errc::invalid_argument};
  char text[kExactToCharsMaxLength];
  const char* const end = WriteExactNumber(text, x, digits);
  const size_t length = static_cast<size_t>(end - text);
  if (static_cast<size_t>(last - first) < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, length);
  return {first + length, std::errc{}};
}

#pragma GCC pop_options

}  // namespace

std::to_chars_result ExactToChars(char* first, char* last, float value, int digits) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return ToChars(first, last, OperandOfReal4(bits), digits);
}

std::to_chars_result ExactToChars(char* first, char* last, double value, int digits) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return ToChars(first, last, OperandOfReal8(bits), digits);
}

// The argument lies in memory (the calling convention passes a long double
// there); its ten bytes are copied out, with no x87 instruction.
std::to_chars_result ExactToChars(char* first, char* last, long double value, int digits) {
  REAL10 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return ToChars(first, last, OperandOfReal10(bits), digits);
}

}  // namespace fpbench
