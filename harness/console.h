// The console and text routines that every phase of the report uses.
#pragma once

#include <cstdint>

namespace fpbench {

// Writes a zero-terminated text to standard output; returns the bytes written.
uint32_t PrintText(const char* text);

// Bytes before the first zero byte, found four bytes at a time.
uint32_t TextLength(const char* text);

// Writes `value` as signed decimal text, zero-terminated, into a buffer of
// at least 12 bytes ("-2147483648" and its terminator).
void IntToDecimal(int32_t value, char* buffer);

// Discards pending input, then waits for one key. Returns the last code read;
// *extended tells whether it was the second code of an extended key.
int WaitForKey(bool* extended);

}  // namespace fpbench
