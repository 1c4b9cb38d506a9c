// float$exact: float$'s interface, its layouts and its texts, with the
// digits correctly rounded at every precision.
//
// The steps:
//   1. the prefix of the format text and its precision code (the shared
//      format_and_layout.h, as float$ reads them);
//   2. x from its bits: a REAL8 by address or a lone operand of any type is
//      read from memory, with no x87 instruction at all; a chain of two to
//      five operands is evaluated on the x87 unit as float$ evaluates it
//      (operand_chain.h, under float$'s working control word), inside an
//      fnsave/frstor pair that gives the caller its whole unit back;
//   3. the D correctly rounded digits and the decimal exponent from
//      ExactDigits (exact_digits.h), integer arithmetic on the bits;
//   4. float$'s layout for that decimal exponent (format_and_layout.h) and
//      the digits by WriteDigitLanes, then the suffix and the terminator.
// A rounding that carries into a new power of ten gives that power's
// exponent and D digits, where float$ shows D + 1.
//
// The power table of float$ is not used: kExactPowers is a constant table,
// so float$exact neither builds PowerTable nor reads its ready word.

#include "floatdollar/float_dollar_exact.h"

#include <cstdint>
#include <cstring>

#include "floatdollar/digit_lanes.h"
#include "floatdollar/exact_digits.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/format_and_layout.h"
#include "floatdollar/operand_chain.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"

// Bounds of float$exact's code section, as the GNU linker defines them.
extern "C" const char __start_floatdollar_exact_code[];
extern "C" const char __stop_floatdollar_exact_code[];

namespace fpbench {

// Its own section on a 4096-byte boundary, as float$'s and float$fast's, so
// that its page offsets depend on this file alone.
asm(".pushsection floatdollar_exact_code,\"ax\",@progbits\n\t.p2align 12\n\t.popsection");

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

[[gnu::always_inline]] inline std::to_chars_result ToChars(char* first, char* last, const ExactOperand& x,
                                                            int digits) {
  if (digits < 1 || digits > kExactMaxDigits) return {last, std::errc::invalid_argument};
  char text[kExactToCharsMaxLength];
  const char* const end = WriteExactNumber(text, x, digits);
  const size_t length = static_cast<size_t>(end - text);
  if (static_cast<size_t>(last - first) < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, length);
  return {first + length, std::errc{}};
}

// ---------------------------------------------------------------------------
// float$exact's state and rare cases (static: the routine allocates nothing)

#define FPBENCH_FLOATDOLLAR_EXACT_CODE [[gnu::section("floatdollar_exact_code")]]
#define FPBENCH_RARE_CASE FPBENCH_FLOATDOLLAR_EXACT_CODE [[gnu::noinline, gnu::cold]]

X87State CallerState;  // the caller's whole unit while a chain is evaluated
uint16_t ChainControlWord;
REAL10 ChainResult;
// Where the number goes when a long prefix has filled ResultBuffer.
char OverflowNumber[kNumberRoom];

// float$'s working control word, under which a chain is evaluated so that
// it gives float$'s REAL10: the caller's with 64-bit precision, rounding
// toward minus infinity (set outright) and every exception masked.
constexpr uint16_t kWorkingControlBits = kX87Precision64 | kX87RoundDown | kX87ExceptionMasks;
static_assert(((kX87DefaultControlWord & ~kX87RoundingField) | kWorkingControlBits) == 0x077F);

FPBENCH_RARE_CASE PrefixEnd FinishOverlongPrefix(const char* text, char* out) { return CutOverlongPrefix(text, out); }

// x, the REAL10 value of a chain of two to five operands, evaluated as
// float$ evaluates it; the slots it used are emptied. fnsave stores the
// caller's whole unit (registers, tags, control word, flags) and leaves it
// initialised: eight empty registers, every exception masked, so that no
// operand and no unknown operation can fault; frstor gives it all back, so
// the caller's registers, control word and flags are as they were,
// whatever its control word. Stack effect: none.
FPBENCH_RARE_CASE ExactOperand EvaluateChain(uint32_t descriptor) {
  asm volatile("fnsave %0" : "=m"(CallerState));
  ChainControlWord = static_cast<uint16_t>((CallerState.control_word & ~kX87RoundingField) | kWorkingControlBits);
  asm volatile("fldcw %0" ::"m"(ChainControlWord));
  // The first operand starts the accumulator whatever its operation field
  // says. Stack effect: pushes 1, then none.
  PushChainOperand(descriptor, &OperandSlots[0]);
  OperandSlots[0] = 0;
  CombineChainOperands<PushChainOperand>(descriptor);
  // Stack effect: pops 1.
  asm volatile("fstpt %0" : "=m"(ChainResult));
  asm volatile("frstor %0" ::"m"(CallerState));
  return OperandOfReal10(ChainResult);
}

// ExactToChars of each type from its bits, in general registers alone.
std::to_chars_result Real4ToChars(char* first, char* last, uint32_t bits, int digits) {
  return ToChars(first, last, OperandOfReal4(bits), digits);
}
std::to_chars_result Real8ToChars(char* first, char* last, uint64_t bits, int digits) {
  return ToChars(first, last, OperandOfReal8(bits), digits);
}
std::to_chars_result Real10ToChars(char* first, char* last, const REAL10& bits, int digits) {
  return ToChars(first, last, OperandOfReal10(bits), digits);
}

#pragma GCC pop_options

}  // namespace

uint32_t FloatDollarExactCodeSize() {
  return static_cast<uint32_t>(__stop_floatdollar_exact_code - __start_floatdollar_exact_code);
}

uint32_t FloatDollarExactTableSize() { return sizeof kExactPowers; }

#pragma GCC push_options
#pragma GCC target("general-regs-only")

FPBENCH_FLOATDOLLAR_EXACT_CODE char* FloatDollarExact(const char* format, uintptr_t source) {
  // Step 1: the prefix of the format text and its precision code.
  const FormatPrefix prefix = ReadFormatPrefix<FinishOverlongPrefix>(format, OverflowNumber);

  // Step 2: x from its bits: a REAL8 by address, a lone operand, or a chain.
  ExactOperand x;
  if (OperandSlots[0] == 0) {
    uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const void*>(source), sizeof bits);
    x = OperandOfReal8(bits);
  } else if (OperandSlots[1] == 0) {
    x = OperandOfSlot(static_cast<uint32_t>(source), OperandSlots[0]);
    OperandSlots[0] = 0;
  } else {
    x = EvaluateChain(static_cast<uint32_t>(source));
  }

  // Steps 3 and 4: the number, then what fits of it after an overlong
  // prefix, the suffix and the terminator.
  char* out = WriteExactNumber(prefix.out, x, prefix.digits);
  if (prefix.overflow_prefix_end != nullptr) [[unlikely]]
    out = AppendAside(prefix.overflow_prefix_end, OverflowNumber, out);
  FinishText(out, prefix.suffix);
  return ResultBuffer;
}

#pragma GCC pop_options

std::to_chars_result ExactToChars(char* first, char* last, float value, int digits) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Real4ToChars(first, last, bits, digits);
}

std::to_chars_result ExactToChars(char* first, char* last, double value, int digits) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Real8ToChars(first, last, bits, digits);
}

// The argument lies in memory (the calling convention passes a long double
// there); its ten bytes are copied out, with no x87 instruction.
std::to_chars_result ExactToChars(char* first, char* last, long double value, int digits) {
  REAL10 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Real10ToChars(first, last, bits, digits);
}

}  // namespace fpbench
