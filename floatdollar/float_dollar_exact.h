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
// Its reentrant entry for C++ callers, ExactToChars, is in exact_to_chars.h.
// Global state: as float$'s, it reads OperandSlots and writes ResultBuffer,
// so one thread at a time; ExactToChars has none.
#pragma once

#include <cstdint>

#include <fpbench/exact_to_chars.h>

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

}  // namespace fpbench
