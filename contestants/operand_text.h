// Values as text, as fpconv and fpbench-peers read them: a decimal number
// is read as the nearest value of the type, "0x" and the type's hex digits
// (8 for real4, 16 for real8, 20 for real10) as the exact bit pattern.
#pragma once

#include <string>
#include <string_view>

#include "contestants/catalogue.h"

namespace fpbench {

// A printable rendering of bad input for error messages: at most 40
// characters, control bytes and non-ASCII bytes as \xHH, in quotes.
std::string Quote(std::string_view text);

// Reads one value of `type`; false with the reason in *error for a text
// that is none (empty, white space around it, other characters after the
// number, a sign before a bit pattern, a value beyond the type's range).
// Reads REAL10 decimals with the C library's long double reader, which
// uses the x87 unit: call it with the unit empty.
bool ParseOperand(std::string_view text, RealType type, Operand* value, std::string* error);

}  // namespace fpbench
