// The parts of a float$ call on the x87 unit that float$ and float$fast
// share: the working control word, the constant block from which
// PowerTable is built, whether it is built yet, the class of ST(0) and the
// one-instruction stack steps.
//
// Internal: not installed. Inline with internal linkage, so that each lands
// in the code of its caller. The x87 register stack is left alone by the
// compiler in this project; each block states its stack effect.
#pragma once

#include <cstdint>
#include <cstring>

#include "floatdollar/float_dollar.h"
#include "floatdollar/power_table_constants.h"
#include "platform/real_types.h"
#include "platform/x87.h"

#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {
namespace {

// From 17 digits on a table entry can be low enough to cost the leading
// digit, and at 19 the rounded integer can exceed the signed 64-bit store.
constexpr int kFirstWideDigits = 17;

// The working control word: the caller's with 64-bit precision and rounding
// toward minus infinity (rounding field 01) and every exception masked:
// 0x037F becomes 0x077F. The rounding field is set outright rather than ORed
// into: a caller's round-up or toward-zero word would otherwise become toward
// zero, under which the store of a negative log10|x| rounds up and a value
// below 1 loses its leading digit. The masks are set so that no operand
// (a signalling NaN, 1/0 in a chain) and no unknown operation can fault
// inside the call; the caller's own masks come back on exit.
constexpr uint16_t kWorkingControlBits = kX87Precision64 | kX87RoundDown | kX87ExceptionMasks;
static_assert(((kX87DefaultControlWord & ~kX87RoundingField) | kWorkingControlBits) == 0x077F);

// The constant block kept with the routine: 28 bytes.
struct [[gnu::packed]] ConstantBlock {
  REAL10 start_value;
  REAL10 factor;
  REAL8 half;
};
static_assert(sizeof(ConstantBlock) == 28, "the constant block is two REAL10 and one REAL8");

constexpr ConstantBlock kConstants = {
    // Start value 1.0e156, a little high on purpose so that 300 products
    // rounded down still give the exact powers, and factor 0.1: both are
    // derived, with their margins, in power_table_constants.h, which
    // tools/float_dollar_table.py generates and checks.
    kPowerTableStartValue,
    kPowerTableFactor,
    // Rounding addend: y + 0.5 rounded down is what turns the floor of the
    // integer store into rounding half up.
    0.5,
};

// Whether PowerTable is built: its first word is nonzero.
inline uint32_t ReadyWord() {
  uint32_t word;
  std::memcpy(&word, PowerTable, sizeof word);
  return word;
}

// Stack effect: none (clears the exception flags).
inline void ClearExceptionFlags() { asm volatile("fnclex" :::); }

// The status word after fxam: class and sign of ST(0). Stack effect: none.
// fxam also classifies an empty ST(0), raising nothing.
inline uint16_t ExamineTop() {
  uint16_t status;
  asm volatile("fxam\n\tfnstsw %0" : "=a"(status));
  return status;
}

inline bool TopIsEmpty() { return (ExamineTop() & fxam::kClassMask) == fxam::kEmpty; }

inline bool UnmasksExceptions(uint16_t control_word) {
  return (control_word & kX87ExceptionMasks) != kX87ExceptionMasks;
}

// Stores ST(0) into *area. Stack effect: pops 1.
inline void StoreTop(REAL10* area) { asm volatile("fstpt %0" : "=m"(*area)); }

// Stack effect: pushes 1.
inline void PushReal8(const REAL8* value) { asm volatile("fldl %0" ::"m"(*value)); }

// Stack effect: pops 1.
inline void DiscardTop() { asm volatile("fstp %%st(0)" :::); }

// Stack effect: none (ST(0) = |ST(0)|).
inline void AbsTop() { asm volatile("fabs" :::); }

// Where a value outside the power table's reach ends up after steps of
// 10^22 (see StepIntoTableReach).
struct ReachedScale {
  int32_t exponent;     // decimal exponent of the original value
  int32_t scale_index;  // table entry that scales the reduced value
};

}  // namespace
}  // namespace fpbench

#pragma GCC pop_options
