// float$fast: float$ with the same contract at a lower cost.
//
// The same arguments, OperandSlots and descriptors, format texts and
// precision codes, the same PowerTable (built on first use and again after
// its ready word is cleared), the same text for every input and the same
// x87 registers and control word afterwards as FloatDollar. It takes the
// decimal exponent from the value's bits instead of a logarithm (except
// right next to a power of ten), converts one operand in integers where
// the x87 state afterwards is the same, and writes the digits in parallel
// lanes. Global state: as float$'s, one thread at a time;
// fpbench::FastToChars (<fpbench/fast_to_chars.h>) is its reentrant entry.
#pragma once

#include <cstdint>

#include <fpbench/float_dollar.h>

namespace fpbench {

// format: zero-terminated format text or nullptr. source: the address of a
// REAL8 when OperandSlots[0] is zero, else the OperandDescriptor.
// Returns ResultBuffer.
char* FloatDollarFast(const char* format, uintptr_t source);

// Bytes of float$fast's code section and its 28-byte constant block in the
// running binary (WriteDigitLanes is inlined into it).
uint32_t FloatDollarFastCodeSize();

// Bytes of its table of decimal thresholds, which float$ does not have.
uint32_t FloatDollarFastTableSize();

}  // namespace fpbench
