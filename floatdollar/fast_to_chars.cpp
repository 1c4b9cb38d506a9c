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
#include "platform/real_types.h"
#include "platform/x87.h"

// The x87 work below: no SSE or x87 register of the compiler's.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {
namespace {

using to_chars_adapter::Operand;

// PowerTable's indexing, float$'s: entry i holds 10^(155 - i); 10^22, the
// largest power of ten that a REAL8 holds exactly, is the step for values
// outside the table's reach.
constexpr int kIndexOfOne = 155;
constexpr int kExactStepPower = 22;
constexpr int kIndexOfExactStep = kIndexOfOne - kExactStepPower;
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

// Fills the table as float$ fills PowerTable: 300 times the running product
// (from kPowerTableStartValue) is multiplied by kPowerTableFactor and stored
// rounded down to REAL8, under the working control word in force. Stack
// effect: none (pushes 2, pops 2).
OwnPowerTable BuildOwnPowerTable() {
  OwnPowerTable table;
  static constexpr REAL10 kStart = kPowerTableStartValue;
  static constexpr REAL10 kFactor = kPowerTableFactor;
  // Stack effect: pushes the factor, then the running product on top.
  asm volatile("fldt %0\n\tfldt %1" ::"m"(kFactor), "m"(kStart));
  for (double& entry : table.entries) {
    // Stack effect: none (ST(0) = ST(0) * ST(1), stored without a pop).
    asm volatile("fmul %%st(1), %%st\n\tfstl %0" : "=m"(entry));
  }
  // Stack effect: pops 2.
  asm volatile("fstp %%st(0)\n\tfstp %%st(0)" :::);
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
  return {image.significand, (image.sign_exponent & 0x7FFF) - 16383};
}

// float$'s E = log10(2) * log2(ST(0)) stored as an integer: under the
// working control word the constant and the product are rounded down and
// the store takes the floor. Stack effect: none (pushes 2, pops 2).
int32_t LogDecimalExponentOfTop() {
  int32_t exponent;
  asm volatile(
      "fldlg2\n\t"
      "fld %%st(1)\n\t"
      "fyl2x\n\t"
      "fistpl %0"
      : "=m"(exponent));
  return exponent;
}

// float$'s steps of the exact 10^22 for |x| outside the table's reach,
// each rounded once; returns the steps (positive: divided). Stack effect:
// none (ST(0) replaced by the reduced value).
int32_t StepIntoTableReach(int32_t exponent, const double* step) {
  int32_t steps = 0;
  for (; exponent >= kExactStepPower; exponent -= kExactStepPower, ++steps) {
    asm volatile("fdivl %0" ::"m"(*step));
  }
  for (; exponent < 0; exponent += kExactStepPower, --steps) {
    asm volatile("fmull %0" ::"m"(*step));
  }
  return steps;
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
  const int shift = 16383 + 63 - (y.sign_exponent & 0x7FFF);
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
