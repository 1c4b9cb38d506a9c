// R8ToStr: REAL8 to at most 15 significant digits with integer arithmetic
// only; touches no x87 or floating-point register state.
#pragma once

#include <cstdint>

#include "platform/real_types.h"

// Writes the zero-terminated text at dest (room for 23 bytes) and returns its
// length without the terminator.
int32_t R8ToStr(REAL8 value, char* dest);
