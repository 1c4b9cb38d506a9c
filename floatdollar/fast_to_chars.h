// fpbench::FastToChars: float$fast's decimal text of one value, in the
// style of std::to_chars, safe from any number of threads at once.
#pragma once

#include <charconv>

namespace fpbench {

// Writes the text that float$fast gives for `value` with `digits`
// significant digits (the precision codes 1 to 9 and A to J: 1 to 19) and
// no format text into [first, last), without a terminator: «3.141593»,
// «1.500000e-07», «-0.001234568», «0», «inf», «nan». Returns the end of the
// text, or {last, std::errc::value_too_large} when it does not fit (28
// characters always do), or {last, std::errc::invalid_argument} for a
// digit count outside 1 to 19.
//
// Reentrant: no global state (its power table is built once, thread-safely,
// on the first call). An ordinary C++ function for the x87 unit: the
// register stack is empty at the call and again at the return, and the
// caller's control word and, for a word that unmasks exceptions, its flags
// come back as they were.
std::to_chars_result FastToChars(char* first, char* last, float value, int digits);
std::to_chars_result FastToChars(char* first, char* last, double value, int digits);
std::to_chars_result FastToChars(char* first, char* last, long double value, int digits);

}  // namespace fpbench
