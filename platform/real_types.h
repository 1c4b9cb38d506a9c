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

// The fields of a REAL10: sign_exponent holds the sign in bit 15 and the
// exponent in bits 0 to 14, biased so that 1.0 has exponent field 16383
// (2^14 - 1); the significand's bit 63 is the integer bit, which every
// finite nonzero encoding the unit supports has set, but the denormals.
namespace real10 {
inline constexpr uint16_t kSignBit = 0x8000;
inline constexpr uint16_t kExponentField = 0x7FFF;  // all ones: infinity or NaN
inline constexpr int kExponentBias = 16383;
static_assert(kExponentBias == (1 << 14) - 1);
inline constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
// Bits of the significand below the binary point of the integer bit: a
// value is significand * 2^(field - kExponentBias - kFractionBits).
inline constexpr int kFractionBits = 63;
}  // namespace real10

}  // namespace fpbench
