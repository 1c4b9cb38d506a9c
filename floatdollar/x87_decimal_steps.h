// The x87 steps of float$'s algorithm that more than one of its
// implementations runs (float$, float$fast and FastToChars): the
// power table's indexing and build, the decimal exponent by the logarithm
// and the exact steps of 10^22, each writing where its caller says.
//
// Internal: not installed. Inline with internal linkage, so that each lands
// in the code of its caller. The x87 register stack is left alone by the
// compiler in this project; each block states its stack effect.
#pragma once

#include <cstdint>

#include "floatdollar/float_dollar.h"
#include "platform/real_types.h"

#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {
namespace {

// PowerTable entry i holds 10^(155 - i).
constexpr int kIndexOfOne = 155;
// 10^22 is the largest power of ten that a REAL8 holds exactly (5^22 < 2^53 <
// 5^23), so entry 133 is exact: the step for values outside the table's reach.
constexpr int kExactStepPower = 22;
constexpr int kIndexOfExactStep = kIndexOfOne - kExactStepPower;

// Fills a table as float$ fills PowerTable: 300 times the running product
// (from *start) is multiplied by *factor and stored, rounded to REAL8 as the
// control word in force says (float$'s working word: down).
// Stack effect: none (pushes 2, pops 2).
[[gnu::always_inline]] inline void FillPowerTable(double (&table)[kPowerTableSize], const REAL10* start,
                                                  const REAL10* factor) {
  // Stack effect: pushes the factor, then the running product on top.
  asm volatile("fldt %0\n\tfldt %1" ::"m"(*factor), "m"(*start));
  for (int i = 0; i < kPowerTableSize; ++i) {
    // Stack effect: none (ST(0) = ST(0) * ST(1), stored without a pop).
    asm volatile("fmul %%st(1), %%st\n\tfstl %0" : "=m"(table[i]));
  }
  // Stack effect: pops 2.
  asm volatile("fstp %%st(0)\n\tfstp %%st(0)" :::);
}

// E = log10(2) * log2(ST(0)) stored as an integer at *stored: under the
// working control word both the constant and the product are rounded down
// and the store takes the floor. Stack effect: none (pushes 2, pops 2; x
// stays).
[[gnu::always_inline]] inline int32_t StoreLogDecimalExponent(int32_t* stored) {
  asm volatile(
      "fldlg2\n\t"
      "fld %%st(1)\n\t"
      "fyl2x\n\t"
      "fistpl %0"
      : "=m"(*stored));
  return *stored;
}

// Brings |x| in ST(0), of decimal exponent `exponent`, within the power
// table's reach by steps of the exact 10^22 at *step (exponent - steps * 22
// then lies in 0 to 21): divides large values and multiplies small ones,
// each step rounded once (a relative error below 2^-63 per step). Returns
// the steps, positive for divisions; counted rather than divided out, so
// that no division instruction is needed. Stack effect: none (ST(0)
// replaced by the reduced value).
[[gnu::always_inline]] inline int32_t StepIntoTableReach(int32_t exponent, const double* step) {
  int32_t steps = 0;
  int32_t left = exponent;
  for (; left >= kExactStepPower; left -= kExactStepPower, ++steps) {
    // Stack effect: none (ST(0) = ST(0) / 10^22).
    asm volatile("fdivl %0" ::"m"(*step));
  }
  for (; left < 0; left += kExactStepPower, --steps) {
    // Stack effect: none (ST(0) = ST(0) * 10^22).
    asm volatile("fmull %0" ::"m"(*step));
  }
  return steps;
}

}  // namespace
}  // namespace fpbench

#pragma GCC pop_options
