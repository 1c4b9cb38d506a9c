// The value's bits and its text for float$exact and ExactToChars: the
// operand of any type read from memory, with no x87 instruction, and the
// number written in float$'s layout with the digits of ExactDigits.
//
// Internal: every piece is inline, with internal linkage, so that it lands
// in the code section of the converter that calls it; general registers
// alone, like the converters.
#pragma once

#include <cstdint>
#include <cstring>

#include "floatdollar/digit_lanes.h"
#include "floatdollar/exact_digits.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/format_and_layout.h"
#include "platform/real_types.h"
#include "platform/x87.h"

#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {
namespace {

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
[[gnu::always_inline]] inline ExactOperand Normalised(bool negative, uint64_t m, int32_t b) {
  const int shift = __builtin_clzll(m);
  return {ValueClass::kNumber, negative, m << shift, b - shift};
}

// An IEEE binary format with `fraction_bits` stored fraction bits and an
// exponent bias: denormals come normalised.
template <int kFractionBits, int kBias, typename Bits>
[[gnu::always_inline]] inline ExactOperand OperandOfIeee(Bits bits) {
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

[[gnu::always_inline]] inline ExactOperand OperandOfReal4(uint32_t bits) { return OperandOfIeee<23, 127>(bits); }
[[gnu::always_inline]] inline ExactOperand OperandOfReal8(uint64_t bits) { return OperandOfIeee<52, 1023>(bits); }

// A REAL10 as the x87 unit reads it: a zero exponent field is a zero or a
// denormal (a pseudo-denormal too, of the same value); the encodings that
// the unit does not support (no explicit integer bit under a nonzero
// exponent: unnormals, pseudo-infinities, pseudo-NaNs) are «nan», as float$
// writes them.
[[gnu::always_inline]] inline ExactOperand OperandOfReal10(const REAL10& value) {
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

// An integer operand: the slot's lower 32 bits, as fildl loads them (zero
// when only the upper half is set).
[[gnu::always_inline]] inline ExactOperand OperandOfInteger(int32_t value) {
  if (value == 0) return {ValueClass::kZero, false, 0, 0};
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value)) : value;
  return Normalised(value < 0, magnitude, 63);
}

// The operand of one slot as its descriptor field types and negates it,
// read from memory.
[[gnu::always_inline]] inline ExactOperand OperandOfSlot(uint32_t field, uintptr_t slot) {
  ExactOperand x;
  switch ((field >> 3) & 3) {
    case 0:
      x = OperandOfInteger(static_cast<int32_t>(slot));
      break;
    case 1: {
      uint32_t bits;
      std::memcpy(&bits, reinterpret_cast<const void*>(slot), sizeof bits);
      x = OperandOfReal4(bits);
      break;
    }
    case 2: {
      uint64_t bits;
      std::memcpy(&bits, reinterpret_cast<const void*>(slot), sizeof bits);
      x = OperandOfReal8(bits);
      break;
    }
    default: {
      REAL10 bits;
      std::memcpy(&bits, reinterpret_cast<const void*>(slot), sizeof bits);
      x = OperandOfReal10(bits);
      break;
    }
  }
  if (field & operand::kNegate) x.negative = !x.negative;
  return x;
}

// ---------------------------------------------------------------------------
// Text

// Writes the number's text at out: «0» for either zero, «nan», «inf»,
// «-inf», else the sign and float$'s layout for D correctly rounded digits
// of exponent E (no carry is left to show: a rounding up to 10^D has become
// 10^(D-1) of exponent E + 1). Returns the end of the text.
[[gnu::always_inline]] inline char* WriteExactNumber(char* out, const ExactOperand& x, int digits) {
  if (x.value_class != ValueClass::kNumber) [[unlikely]] {
    if (x.value_class == ValueClass::kZero) {
      *out = '0';
      return out + 1;
    }
    const uint16_t kind = x.value_class == ValueClass::kInfinity ? fxam::kInfinity : fxam::kNan;
    return WriteSpecialText(out, x.negative ? kind | fxam::kNegative : kind);
  }
  if (x.negative) *out++ = '-';
  const DecimalDigits d = ExactDigits(x.significand, x.binary_exponent, digits);
  const int layout = ChooseLayout(out, d.exponent, digits);
  const NumberField field = PlaceDigitField(out, layout, digits, d.exponent, false);
  WriteDigitLanes(d.digits, field.last, field.point);
  return field.end;
}

}  // namespace
}  // namespace fpbench

#pragma GCC pop_options
