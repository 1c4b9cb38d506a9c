// float$exact: float$'s interface with correctly rounded digits.
//
// FloatDollarExact takes float$'s arguments, OperandSlots and descriptors,
// format texts and precision codes 1 to 19, and writes into ResultBuffer
// the text float$ would write if its D digits were the correctly rounded
// ones (ties to even, as printf rounds): the same layouts, prefix, suffix
// and special values; a rounding that carries into a new power of ten shows
// D digits of that power (float$ shows D + 1). The caller's x87 registers,
// control word and flags come back as they were, whatever its control word,
// and nothing faults. A REAL8 by address or a lone operand executes no x87
// instruction; a chain is evaluated on the unit as float$ evaluates it.
//
// ExactToChars is its reentrant entry for C++ callers: the text that
// float$exact writes for one value with no format text, into a caller's
// buffer, safe from any number of threads at once. It executes no x87
// instruction (a long double is read from its bytes).
#pragma once

#include <charconv>
#include <cstdint>

namespace fpbench {

// format: zero-terminated format text or nullptr. source: the address of a
// REAL8 when OperandSlots[0] is zero, else the OperandDescriptor.
// Returns ResultBuffer.
char* FloatDollarExact(const char* format, uintptr_t source);

// Bytes of float$exact's code section in the running binary (the digit
// core and the digit writer are inlined into it), and of its table of
// 128-bit powers of ten.
uint32_t FloatDollarExactCodeSize();
uint32_t FloatDollarExactTableSize();

// The longest text ExactToChars writes: a sign, 19 digits, the point and
// a four-digit exponent «e-4951», 28 characters; «-0.00» and 19 digits
// make 24.
inline constexpr int kExactToCharsMaxLength = 28;

// Writes the text of `value` with `digits` (1 to 19) correctly rounded
// significant digits, ties to even, in float$'s layout for its decimal
// exponent: «nan», «inf», «-inf», «0» for either zero. No terminator.
// Returns the end of the text, or {last, std::errc::value_too_large} when
// it does not fit in [first, last) (nothing is written then), or
// {last, std::errc::invalid_argument} for a digit count outside 1 to 19.
std::to_chars_result ExactToChars(char* first, char* last, float value, int digits);
std::to_chars_result ExactToChars(char* first, char* last, double value, int digits);
std::to_chars_result ExactToChars(char* first, char* last, long double value, int digits);

}  // namespace fpbench
