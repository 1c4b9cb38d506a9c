// The three operand types as the x87 unit stores them in memory.
#pragma once

#include <cstdint>

namespace fpbench {

// IEEE 754 single and double: the C++ types have exactly that layout on x86-64.
using REAL4 = float;
using REAL8 = double;

// The x87 80-bit extended type: a 64-bit significand with an explicit leading
// bit, then a word of sign (bit 15) and exponent biased by 16383. Packed to
// the 10 bytes that fld/fstp tbyte read and write.
struct [[gnu::packed]] REAL10 {
  uint64_t significand;
  uint16_t sign_exponent;
};
static_assert(sizeof(REAL10) == 10, "REAL10 must occupy exactly 10 bytes");

}  // namespace fpbench
