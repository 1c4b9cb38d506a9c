// FloatToStr: REAL8 to seven significant digits on the x87 unit, with one
// packed-BCD store for the digits. It saves no register: it needs the three
// register positions above the caller's top and leaves them empty.
// Global state: its digits pass through the static BcdDigits, so one thread
// at a time.
#pragma once

#include <cstdint>

#include <fpbench/real_types.h>

namespace fpbench {

// Characters of the longest text, the terminator not counted: a sign and
// the 16 digits of a whole number below 2^52.
inline constexpr int kFloatToStrMaxLength = 1 + 16;

// Writes the zero-terminated text (at most kFloatToStrMaxLength characters) at dest.
void FloatToStr(REAL8 value, char* dest);

// Bytes from the start of FloatToStr to the end of PowerOfTenScale in the
// running binary, plus its 488-byte data block, for the code-size report.
uint32_t FloatToStrCodeSize();

// --- Internals, declared for the tests -------------------------------------

// The data block that the code-size report counts with the routine, in this
// order and without gaps. No table has an entry 0 (an index of zero
// contributes no factor), so entry k stands at array index k - 1.
struct [[gnu::packed]] FloatToStrData {
  REAL8 ten;                // 10.0, the correction factor
  REAL10 TenPowers1[15];    // entry k holds 10^k, k = 1..15 (all exact)
  REAL10 TenPowers16[15];   // entry k holds 10^(16k): 10^16 (exact) .. 10^240
  REAL10 TenPowers256[18];  // entry k holds 10^(256k): 10^256 .. 10^4608
};
static_assert(sizeof(FloatToStrData) == 8 + 150 + 150 + 180, "data block is 488 bytes");
inline constexpr uint32_t kFloatToStrDataSize = sizeof(FloatToStrData);

extern const FloatToStrData FloatToStrConstants;

// ASCII digits of the last packed-BCD store, most significant first; not
// zero-terminated. Its last seven characters are the seven-digit window.
inline constexpr int kBcdDigitCount = 18;
extern char BcdDigits[kBcdDigitCount];

// Replaces the value on top of the x87 stack by value * 10^n, |n| <= 4863,
// rounding each product and the final product or quotient per the control
// word in force. Uses two registers above the value. Stack effect: none.
void PowerOfTenScale(int32_t n);

// Stores the value on top of the x87 stack (not negative, below 10^18) as
// packed BCD, rounding it to an integer by the control word in force, and
// spreads its 18 digits into BcdDigits. Stack effect: pops one.
void UnpackBcd18();

// The text written when the exponent estimate shows that the argument never
// reached the unit because the caller left too few registers free.
inline constexpr char kFloatToStrStackFullText[] = "FPU STACK FULL";

}  // namespace fpbench
