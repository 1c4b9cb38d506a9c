// float$fast's integer steps of 10^22 (exact, as fmul and fdiv round them
// down to 64 bits), in a header of their own so that the tests reach the
// division itself. Integer work and integer asm only, no x87.
#pragma once

#include <cassert>
#include <cstdint>

#include "floatdollar/float_dollar_fast_internal.h"

// Compiled as float$fast's file is (no SSE or x87 register of the
// compiler's own), so that it inlines them there.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {

// 10^22 = kExactStepSignificand * 2^(73 - 63), exactly (10^22 / 2^10).
constexpr uint64_t kExactStepSignificand = 0x878678326EAC9000;
constexpr int32_t kExactStepBinade = 73;

// x * 10^22 rounded down to 64 bits, as fmul gives it: the top 64 bits of
// the 128-bit product.
inline BinaryForm TimesExactStep(BinaryForm x) {
  const unsigned __int128 product = static_cast<unsigned __int128>(x.significand) * kExactStepSignificand;
  if (static_cast<uint64_t>(product >> 127) != 0)
    return {static_cast<uint64_t>(product >> 64), x.binary_exponent + kExactStepBinade + 1};
  return {static_cast<uint64_t>(product >> 63), x.binary_exponent + kExactStepBinade};
}

// The quotient of u 2^64 (u 2^63 for a u of at least kExactStepSignificand)
// by kExactStepSignificand, by one divq: the dividend's upper half lies
// below the divisor. Integer asm, no x87. The reference for
// OverExactStep's multiplication in builds with asserts on.
inline uint64_t QuotientByDivision(uint64_t u) {
  const bool wide = u >= kExactStepSignificand;
  uint64_t high = wide ? u >> 1 : u;
  uint64_t low = wide ? u << 63 : 0;
  asm("divq %[divisor]" : "+d"(high), "+a"(low) : [divisor] "r"(kExactStepSignificand) : "cc");
  return low;
}

// R = ceil(2^192 / kExactStepSignificand) = 2^128 + kStepReciprocalHigh
// 2^64 + kStepReciprocalLow (the divisor, 10^22 / 2^10, is no power of
// two). For a dividend D below 2^128, D R / 2^192 exceeds D / d by less
// than 2^-64, while D / d's fraction is at most 1 - 1/d < 1 - 2^-64: both
// have the same floor. Checked below: d R - 2^192 lies in [0, d).
constexpr uint64_t kStepReciprocalHigh = 0xE392010175EE5962;
constexpr uint64_t kStepReciprocalLow = 0xA6498D1625BAC671;
constexpr bool StepReciprocalIsTheCeiling() {
  using u128 = unsigned __int128;
  const u128 low = u128{kExactStepSignificand} * kStepReciprocalLow;
  const u128 middle = u128{kExactStepSignificand} * kStepReciprocalHigh + static_cast<uint64_t>(low >> 64);
  // d R = d 2^128 + middle 2^64 + low's lower half.
  const u128 excess = (middle << 64 >> 64 << 64) | static_cast<uint64_t>(low);
  return u128{kExactStepSignificand} + static_cast<uint64_t>(middle >> 64) == u128{1} << 64 &&
         excess < kExactStepSignificand;
}
static_assert(StepReciprocalIsTheCeiling(), "kStepReciprocal* is ceil(2^192 / kExactStepSignificand) - 2^128");

// The sum u + floor(u (R - 2^128) / 2^128) of OverExactStep, 65 bits wide,
// and both quotients it gives: itself (narrow) and shifted down by one with
// its 65th bit on top (wide). In asm because the carry flag carries the
// sum's 65th bit straight into the shift: adc adds u with the low half's
// carry, rcr shifts the new carry in. Integer asm, no x87.
struct StepQuotients {
  uint64_t narrow, wide;
};
inline StepQuotients StepReciprocalSum(uint64_t u) {
  uint64_t low_high, narrow, wide, scratch;
  asm("movq %[u], %%rax\n\t"
      "mulq %[rl]\n\t"             // rdx = the top half of u * R's low word
      "movq %%rdx, %[lh]\n\t"
      "movq %[u], %%rax\n\t"
      "mulq %[rh]\n\t"             // rdx:rax = u * R's high word
      "addq %[lh], %%rax\n\t"      // CF: the carry out of the low half
      "adcq %[u], %%rdx\n\t"       // rdx = the sum's low 64 bits, CF its 65th
      "movq %%rdx, %[n]\n\t"
      "rcrq $1, %%rdx"             // the sum shifted down, its 65th bit on top
      : [lh] "=&r"(low_high), [n] "=&r"(narrow), "=&d"(wide), "=&a"(scratch)
      : [u] "r"(u), [rl] "r"(kStepReciprocalLow), [rh] "r"(kStepReciprocalHigh)
      : "cc");
  return {narrow, wide};
}

// x / 10^22 rounded down to 64 bits, as fdiv gives it: the quotient of the
// significand, shifted up by 64 bits (63 when it reaches the divisor's, so
// that the quotient keeps 64 bits), by the step's significand, as floor(u
// R / 2^(128 + shift)) = u + floor(u (R - 2^128) / 2^128), shifted: two
// multiplications, half the latency of a divq here.
inline BinaryForm OverExactStep(BinaryForm x) {
  const uint64_t u = x.significand;
  const bool wide = u >= kExactStepSignificand;
  const StepQuotients sum = StepReciprocalSum(u);  // the 65th bit is reached only when wide
  const uint64_t quotient = wide ? sum.wide : sum.narrow;
  assert(quotient == QuotientByDivision(u));
  return {quotient, x.binary_exponent - kExactStepBinade - (wide ? 0 : 1)};
}

}  // namespace fpbench

#pragma GCC pop_options
