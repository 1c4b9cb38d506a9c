// FloatToStr: REAL8 to seven significant digits on the x87 unit, with one
// packed-BCD store for the digits. It saves no register: it needs the three
// register positions above the caller's top and leaves them empty.
#pragma once

#include <cstdint>

#include "platform/real_types.h"

// Writes the zero-terminated text (at most 17 characters) at dest.
void FloatToStr(REAL8 value, char* dest);

// Bytes from the start of FloatToStr to the end of PowerOfTenScale in the
// running binary, plus its 488-byte data block, for the code-size report.
uint32_t FloatToStrCodeSize();
