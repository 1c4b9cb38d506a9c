// fpbench::ExactToChars: float$exact's text of one value, in the style of
// std::to_chars: the text that float$exact writes for that value and digit
// count with no format text, into a caller's buffer, safe from any number
// of threads at once. It executes no x87 instruction (a long double is read
// from its bytes), so the caller's unit stays as it was.
#pragma once

#include <charconv>

namespace fpbench {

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
