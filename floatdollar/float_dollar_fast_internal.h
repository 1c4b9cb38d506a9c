// Internals of float$fast that its tests and tools need.
#pragma once

#include <cstdint>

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

// Half the width of the band around each decimal threshold in which the
// bits leave E to the logarithm, in units of the 64-bit significand.
// Measured by tools/log_exponent_band.cpp on AMD family 25 over every REAL10
// within 2^22 units of each threshold from 10^-160 to 10^165: float$'s
// logarithm gives the wrong side of the power at most 303 units below a
// threshold (10^-143) and 329 above (10^152), nowhere farther. 4096 leaves a
// margin of 12 over the widest; it grows with |k| (the logarithm's error is
// a few units of its own last place), about 2 units per power.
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

}  // namespace fpbench
