// Internals of float$fast that its tests and tools need.
#pragma once

#include <cstdint>

#include "floatdollar/decimal_thresholds.h"
#include "platform/real_types.h"

#define FPBENCH_FLOATDOLLAR_FAST_CODE [[gnu::section("floatdollar_fast_code")]]

// Bounds of float$fast's code section, as the GNU linker defines them.
extern "C" const char __start_floatdollar_fast_code[];
extern "C" const char __stop_floatdollar_fast_code[];

// One 32-bit record per fldcw of float$fast: the instruction's address
// minus the record's own.
extern "C" const int32_t __start_floatdollar_fast_control_word_loads[];
extern "C" const int32_t __stop_floatdollar_fast_control_word_loads[];

namespace fpbench {

// |x| = significand * 2^(binary_exponent - 63), the leading bit set.
struct BinaryForm {
  uint64_t significand;
  int32_t binary_exponent;
};

// Where 10^k begins, for any k from kFirstPower to kLastPower: its binade
// b_k and the significand s_k (decimal_thresholds.h), exact for the near
// powers and within kFarThresholdError units for the far ones.
struct DecimalThreshold {
  uint64_t significand;
  int32_t binary_exponent;
};

DecimalThreshold DecimalThresholdOf(int32_t k);

// floor(b log10 2): the decimal exponent of the lowest value of binade b.
int32_t PowerBelowBinade(int32_t b);

// Half the width of the band around each decimal threshold in which the
// bits leave E to the logarithm, in units of the 64-bit significand.
// Measured by tools/log_exponent_band.cpp on AMD family 26 over every REAL10
// within 2^16 units of each threshold from 10^-4950 to 10^4932 (denormals:
// every one there is): float$'s logarithm gives the wrong side of the power
// at most 689 units from a near threshold (10^-324 to 10^308, below 10^-3xx)
// and about 2.2 |k| from a far one (10,729 at 10^-4950, 10,711 at 10^4932):
// its error is a few units in the last place of its result, which grows
// with |k|. The near band keeps a margin of 5.9 over the widest, the far
// band 10 |k| + kFarThresholdError one of 4.2 or more in every group of 500
// powers, and it stays inside the 2^16 units that the measurement and the
// long-run check cover.
inline constexpr uint64_t kNearHandOverBand = 1 << 12;
inline constexpr uint64_t kFarBandPerPower = 10;

// The band around 10^k's threshold.
uint64_t HandOverBandOf(int32_t k);

// The REAL10 `offset` units of the 64-bit significand away from threshold
// t, for the tools and tests that walk around thresholds: below 2^63 the
// value continues in the binade underneath (with units half as large), and
// below the normal range a denormal holds only the upper bits. False when
// no REAL10 lies there (or it would be zero).
bool Real10NextToThreshold(const DecimalThreshold& t, int64_t offset, REAL10* x);

struct DecimalExponentGuess {
  int32_t exponent;  // floor(log10|x|), when not handed over
  bool handed_over;  // the logarithm decides
};

// The exponent step's verdict on a positive magnitude given by its bits,
// significand * 2^(binary_exponent - 63) with the significand's leading bit
// set (a denormal normalised, as the x87 unit holds it once loaded).
DecimalExponentGuess DecimalExponentFromBits(uint64_t significand, int32_t binary_exponent);

// float$'s decimal exponent of a positive REAL10 by its logarithm, under
// float$'s working control word: the instructions the converters run.
int32_t LogDecimalExponent(const REAL10& magnitude);

// How far, in units of its significand, n of float$'s steps of 10^22 (each
// rounded down) can leave their result below the exact x 10^(-22n), whose
// significand is less than 7 units above and 6 below `wide`
// (TimesPowerOfTen; TimesPreciseStepPower's lies within 1 + 2^-62 above
// it): step i loses less than one unit
// of its own result m_i, so the result lies less than M* sum(1/m_i) units
// below, M* the exact significand. M*/m_i is 2^(psi - frac(psi + j c))
// for j = n - i, psi = log2(M*) - 63 and c = frac(22 log2 10) = 0.08242
// (or -c when multiplying), so the sum is at most 2^psi G(n) with G(n) the
// largest sum of 2^-frac(psi + j c) over psi (taken where a term wraps to
// 1). G(n) lies below n / (2 ln 2) + 1.5784 for every n up to 229 in both
// directions (the test recomputes it): kDriftPerStep and kDriftBase, over
// 2^kDriftFractionBits, bound those from above. The sum is taken over the exact
// phases; the rounded intermediates' m_i are at most n 2^-63 below the
// exact ones, and kDriftBase's slack (2 against 1.5784) covers that.
inline constexpr int kDriftFractionBits = 16;
inline constexpr uint64_t kDriftPerStep = 47274;  // ceil(2^kDriftFractionBits / (2 ln 2)), 2^16 0.721347...
inline constexpr uint64_t kDriftBase = 2 << kDriftFractionBits;  // 2 > 1.5784
uint64_t StepsDriftBound(uint64_t wide_significand, uint32_t steps);

// x * 10^(-22 n) for a normal REAL8's step count n (-14 to 14) from the
// 128-bit power of exact_powers.h: the exact product r* lies in [wide,
// wide + 1 + 2^-62) in the result's units, its binary exponent the
// result's.
BinaryForm PreciseStepProduct(BinaryForm x, int32_t steps);

}  // namespace fpbench
