// FastToChars: float$fast's text for one value, reentrant.
//
// The steps are float$fast's for a lone operand with no format text (see
// float_dollar_fast.cpp): E from the value's bits (DecimalExponentFromBits)
// and from float$'s logarithm where the bits leave it open, the same power
// of ten, scaling and rounding on the x87 unit under float$'s working
// control word, the same layouts (format_and_layout.h) and digit writer
// (digit_lanes.h). What differs is what the benchmark's entry needs and a
// library entry must not have: every value of a call lives on the stack,
// the text goes to the caller's range, the power table is this entry's own,
// built once under a thread-safe static, and the x87 contract is a C++
// function's: the stack is empty at the call and empty again at the return,
// and the caller's control word (for one that unmasks exceptions, its whole
// environment, flags included) comes back.

#include "floatdollar/fast_to_chars.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "floatdollar/digit_lanes.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "floatdollar/format_and_layout.h"
#include "floatdollar/power_table_constants.h"
#include "floatdollar/to_chars_adapter.h"
#include "floatdollar/x87_decimal_steps.h"
#include "platform/real_types.h"
#include "platform/x87.h"

// The x87 work below: no SSE or x87 register of the compiler's.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {
namespace {

using to_chars_adapter::Operand;

// From 17 digits on the rounded value is stored as a REAL10 (see
// StoreWideFloor).
constexpr int kFirstWideDigits = 17;

// float$'s working control word: the caller's with 64-bit precision,
// rounding toward minus infinity and every exception masked.
constexpr uint16_t kWorkingControlBits = kX87Precision64 | kX87RoundDown | kX87ExceptionMasks;
constexpr double kHalf = 0.5;

struct OwnPowerTable {
  double entries[kPowerTableSize];
};

// float$'s table from float$'s constants, under the working control word in
// force. Stack effect: none.
OwnPowerTable BuildOwnPowerTable() {
  OwnPowerTable table;
  static constexpr REAL10 kStart = kPowerTableStartValue;
  static constexpr REAL10 kFactor = kPowerTableFactor;
  FillPowerTable(table.entries, &kStart, &kFactor);
  return table;
}

// The table, built on the first call under that call's working control
// word; a thread that comes meanwhile waits for it (a function-local static).
const double* PowerTableBuiltOnce() {
  static const OwnPowerTable table = BuildOwnPowerTable();
  return table.entries;
}

// The caller's x87 state that the call changes, kept on its stack.
struct CallerState {
  uint16_t control_word;
  bool unmasks;              // some exception unmasked: the environment is kept
  X87Environment environment;
};

// Saves the caller's control word (and, when it unmasks an exception, its
// environment, which fnstenv leaves with every exception masked) and loads
// the working one. Stack effect: none.
void EnterWorkingState(CallerState& caller) {
  caller.control_word = X87ControlWord();
  caller.unmasks = (caller.control_word & kX87ExceptionMasks) != kX87ExceptionMasks;
  if (caller.unmasks) asm volatile("fnstenv %0" : "=m"(caller.environment));
  X87LoadControlWord(static_cast<uint16_t>((caller.control_word & ~kX87RoundingField) | kWorkingControlBits));
}

// The caller's control word, or its environment with its flags as they
// were, so that nothing that the call raised can fault. Stack effect: none.
void LeaveWorkingState(const CallerState& caller) {
  if (caller.unmasks) {
    asm volatile("fldenv %0" ::"m"(caller.environment));
  } else {
    X87LoadControlWord(caller.control_word);
  }
}

// Loads the operand. Stack effect: pushes 1.
void PushOperand(const Operand& operand) {
  if (operand.type == operand::kReal4) {
    asm volatile("flds %0" ::"m"(*reinterpret_cast<const REAL4*>(operand.bytes)));
  } else if (operand.type == operand::kReal8) {
    asm volatile("fldl %0" ::"m"(*reinterpret_cast<const REAL8*>(operand.bytes)));
  } else {
    asm volatile("fldt %0" ::"m"(*reinterpret_cast<const REAL10*>(operand.bytes)));
  }
}

// Class and sign of ST(0) as fxam reports them. Stack effect: none.
uint16_t ExamineTop() {
  uint16_t status;
  asm volatile("fxam\n\tfnstsw %0" : "=a"(status));
  return status;
}

// Stack effect: pops 1.
void DiscardTop() { asm volatile("fstp %%st(0)" :::); }

// Stack effect: none (ST(0) = |ST(0)|).
void AbsTop() { asm volatile("fabs" :::); }

// |x| in ST(0) as a REAL10 in memory, for the exponent step: stored from a
// copy, which is exact. Stack effect: none.
BinaryForm BinaryFormOfTop() {
  REAL10 image;
  asm volatile("fld %%st(0)\n\tfstpt %0" : "=m"(image));
  const int32_t biased = image.sign_exponent & real10::kExponentField;
  if (biased != 0) return {image.significand, biased - real10::kExponentBias};
  // A denormal, f * 2^(1 - bias - 63): normalised, as DecimalExponentFromBits
  // takes it.
  const int shift = __builtin_clzll(image.significand);
  return {image.significand << shift, 1 - real10::kExponentBias - shift};
}

// float$'s E of |x| in ST(0) by its logarithm. Stack effect: none.
int32_t LogDecimalExponentOfTop() {
  int32_t exponent;
  return StoreLogDecimalExponent(&exponent);
}

// y = ST(0) * scale + 0.5 in ST(0) in place of |x|. Stack effect: none.
void ScaleAndRound(const double* scale) {
  asm volatile("fmull %0\n\tfaddl %1" ::"m"(*scale), "m"(kHalf));
}

// N = floor(y), y below 2^63. Stack effect: pops 1.
uint64_t StoreFloor() {
  uint64_t n;
  asm volatile("fistpll %0" : "=m"(n));
  return n;
}

// N = floor(y) for 17 to 19 digits as float$fast takes it: y stored as a
// REAL10, N its significand shifted (y lies between 2^53 and 2^64), and at
// least 10^(D-1), which a table entry one unit low can miss. Stack effect:
// pops 1.
uint64_t StoreWideFloor(int digits) {
  REAL10 y;
  asm volatile("fstpt %0" : "=m"(y));
  const int shift =
      real10::kExponentBias + real10::kFractionBits - (y.sign_exponent & real10::kExponentField);
  const uint64_t floor = y.significand >> shift;
  const uint64_t lowest_full_field = digit_lanes::kPowersOfTen[digits - 1];
  return floor < lowest_full_field ? lowest_full_field : floor;
}

// The text of one operand with `digits` significant digits at out; returns
// its end. Steps 7 to 12 of float$fast, with the digits written at once.
char* WriteFastNumber(const Operand& operand, int digits, char* out) {
  CallerState caller;
  EnterWorkingState(caller);
  const double* const table = PowerTableBuiltOnce();

  PushOperand(operand);
  const uint16_t status = ExamineTop();
  if ((status & fxam::kClassMask) != fxam::kNormal && (status & fxam::kClassMask) != fxam::kDenormal) {
    DiscardTop();
    LeaveWorkingState(caller);
    if ((status & fxam::kClassMask) == fxam::kZero) {
      *out = '0';
      return out + 1;
    }
    return WriteSpecialText(out, status);
  }
  if (status & fxam::kNegative) {
    *out++ = '-';
    AbsTop();
  }
  char* const number = out;

  const BinaryForm form = BinaryFormOfTop();
  const DecimalExponentGuess guess = DecimalExponentFromBits(form.significand, form.binary_exponent);
  int32_t exponent = guess.handed_over ? LogDecimalExponentOfTop() : guess.exponent;
  int32_t scale_index = kIndexOfOne + 1 + exponent - digits;
  if (static_cast<uint32_t>(scale_index) >= static_cast<uint32_t>(kPowerTableSize)) [[unlikely]] {
    const int32_t steps = StepIntoTableReach(exponent, &table[kIndexOfExactStep]);
    const int32_t reduced = LogDecimalExponentOfTop();
    exponent = reduced + steps * kExactStepPower;
    scale_index = kIndexOfOne + 1 + reduced - digits;
  }
  const int layout = ChooseLayout(number, exponent, digits);

  ScaleAndRound(&table[scale_index]);
  const uint64_t n = digits < kFirstWideDigits ? StoreFloor() : StoreWideFloor(digits);
  LeaveWorkingState(caller);

  const bool carry = n >= digit_lanes::kPowersOfTen[digits];
  const NumberField field = PlaceDigitField(number, layout, digits, exponent, carry);
  WriteDigitLanes(n, field.last, field.point);
  return field.end;
}

}  // namespace

// Compiled for general registers too, so that the compiler copies the ten
// bytes of the argument with integer moves, not with an x87 load and store.
std::to_chars_result FastToChars(char* first, char* last, long double value, int digits) {
  return to_chars_adapter::ToChars(first, last, to_chars_adapter::OperandOf(value), digits, WriteFastNumber);
}

}  // namespace fpbench
#pragma GCC pop_options
namespace fpbench {

// A float or double argument arrives in an SSE register: these two entries
// are compiled as ordinary code.
std::to_chars_result FastToChars(char* first, char* last, float value, int digits) {
  return to_chars_adapter::ToChars(first, last, to_chars_adapter::OperandOf(value), digits, WriteFastNumber);
}

std::to_chars_result FastToChars(char* first, char* last, double value, int digits) {
  return to_chars_adapter::ToChars(first, last, to_chars_adapter::OperandOf(value), digits, WriteFastNumber);
}

}  // namespace fpbench
