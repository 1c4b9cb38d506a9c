// R8ToStr: REAL8 to at most 15 significant digits with integer arithmetic
// only; touches no x87 or floating-point register state.
#pragma once

#include <cstdint>

#include <fpbench/real_types.h>

namespace fpbench {

// Characters of the longest text, the terminator not counted:
// "-1.23456789012346e-123", a sign, 15 digits, the point, "e-" and three digits.
inline constexpr int kR8ToStrMaxLength = 1 + 15 + 1 + 2 + 3;

// Writes the zero-terminated text at dest (room for kR8ToStrMaxLength + 1
// bytes) and returns its length without the terminator.
int32_t R8ToStr(REAL8 value, char* dest);

namespace r8_to_str_detail {

// x / 10 rounded down, exact for every 64-bit x, by multiplication with a
// reciprocal (no divide instruction). R8ToStr's own helper; declared here only
// so that the tests can check it on its own.
uint64_t Div64By10(uint64_t x);

}  // namespace r8_to_str_detail

}  // namespace fpbench
