// The x87 steps of float$'s operand chains, shared by the converters that
// evaluate one (float$, float$fast, float$exact): loading the operand of
// one slot as its descriptor field says, and combining it with the
// accumulator. One home for the descriptor's operations, so that every
// converter computes the same REAL10 from the same chain.
//
// Internal: every piece is inline, with internal linkage, so that it lands
// in the code section of the converter that calls it. The x87 register
// stack is left alone by the compiler in this project; each block states
// its stack effect.
#pragma once

#include <cstdint>

#include "floatdollar/float_dollar.h"
#include "platform/real_types.h"

#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {
namespace {

// Operands beyond the fifth have no field in the 32-bit descriptor.
constexpr int kMaxOperands = 5;

// Loads the operand of one slot as its descriptor field says, negated when
// asked. Stack effect: pushes 1.
[[gnu::always_inline]] inline void PushChainOperand(uint32_t field, const uintptr_t* slot) {
  switch ((field >> 3) & 3) {
    case 0:  // the slot's own lower 32 bits, a signed integer
      asm volatile("fildl %0" ::"m"(*slot));
      break;
    case 1:
      asm volatile("flds %0" ::"m"(*reinterpret_cast<const REAL4*>(*slot)));
      break;
    case 2:
      asm volatile("fldl %0" ::"m"(*reinterpret_cast<const REAL8*>(*slot)));
      break;
    default:
      asm volatile("fldt %0" ::"m"(*reinterpret_cast<const REAL10*>(*slot)));
      break;
  }
  if (field & operand::kNegate) asm volatile("fchs" :::);
}

// Combines the accumulator ST(1) with the operand ST(0) into one value.
// Stack effect: pops 1 (pops 2 and pushes 1 for an unknown operation).
// GNU as in AT&T syntax swaps the reversed and plain names of the register
// forms: "fsubrp" and "fdivrp" assemble to ST(1) = ST(1) - ST(0) and
// ST(1) = ST(1) / ST(0).
[[gnu::always_inline]] inline void CombineOperand(uint32_t operation) {
  switch (operation) {
    case operand::kLoad:  // a new start: the operand replaces the accumulator
      asm volatile("fstp %%st(1)" :::);
      break;
    case operand::kAdd:
      asm volatile("faddp" :::);
      break;
    case operand::kSubtract:
      asm volatile("fsubrp" :::);
      break;
    case operand::kMultiply:
      asm volatile("fmulp" :::);
      break;
    case operand::kDivide:
      asm volatile("fdivrp" :::);
      break;
    default:  // no such operation: the chain has no value, the x87 NaN
      asm volatile("fstp %%st(0)\n\tfstp %%st(0)\n\tfld1\n\tfchs\n\tfsqrt" :::);
      break;
  }
}

// Loads and combines the operands after the first, left to right, and
// empties their slots; kPush loads one (PushChainOperand, or a converter's
// own that also reads the operand's bits). Stack effect: none (the
// accumulator in ST(0) is replaced by the combined value). A rare case: the
// converters call it from a wrapper kept out of line.
template <auto kPush>
[[gnu::always_inline]] inline void CombineChainOperands(uint32_t descriptor) {
#pragma GCC unroll 1
  for (uintptr_t* slot = &OperandSlots[1]; slot != &OperandSlots[kMaxOperands]; ++slot) {
    if (*slot == 0) break;
    descriptor >>= operand::kFieldBits;
    kPush(descriptor, slot);
    *slot = 0;
    CombineOperand(descriptor & 7);
  }
}

}  // namespace
}  // namespace fpbench

#pragma GCC pop_options
