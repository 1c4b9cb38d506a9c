// Internals of float$fast that its tests and tools need.
#pragma once

#include <cstdint>

#include "platform/real_types.h"

#define FLOATDOLLAR_FAST_CODE __attribute__((section("floatdollar_fast_code")))

// Bounds of float$fast's code section, as the GNU linker defines them.
extern "C" const char __start_floatdollar_fast_code[];
extern "C" const char __stop_floatdollar_fast_code[];

// One 32-bit record per fldcw of float$fast: the instruction's address
// minus the record's own.
extern "C" const int32_t __start_floatdollar_fast_control_word_loads[];
extern "C" const int32_t __stop_floatdollar_fast_control_word_loads[];

// |x| = significand * 2^(binary_exponent - 63), the leading bit set.
struct BinaryForm {
  uint64_t significand;
  int32_t binary_exponent;
};

// Half the width of the band around each decimal threshold in which the
// bits leave E to the logarithm, in units of the 64-bit significand.
inline constexpr uint64_t kHandOverBand = 1 << 12;

struct DecimalExponentGuess {
  int32_t exponent;  // floor(log10|x|), when not handed over
  bool handed_over;  // the logarithm decides
};

// The exponent step's verdict on a magnitude given by its bits.
DecimalExponentGuess DecimalExponentFromBits(uint64_t significand, int32_t binary_exponent);

// float$'s decimal exponent of a positive REAL10 by its logarithm, under
// float$'s working control word: the instructions the converters run.
int32_t LogDecimalExponent(const REAL10& magnitude);
