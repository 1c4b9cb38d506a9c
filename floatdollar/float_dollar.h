// float$: the benchmark's own converter.
//
// Turns one REAL8 (given by address) or a left-to-right chain of up to five
// operands into decimal text with 1 to 19 significant digits, between the
// prefix and suffix of an optional format text, written into ResultBuffer.
// It borrows three x87 registers and hands them back (an empty one stays
// empty), so it may be called with any number of registers in use, and it
// faults for no caller control word, also one that unmasks exceptions.
// Global state: it reads OperandSlots and writes ResultBuffer and its own
// static state, so one thread at a time (fpbench::FastToChars is reentrant).
#pragma once

#include <cstdint>

namespace fpbench {

// Operand list for float$: the address of a REAL4/REAL8/REAL10 operand, or an
// integer operand's own value, one per slot from the first; the first zero
// slot ends the list, so the sixth stays zero. float$ clears what it consumes.
inline constexpr int kOperandSlotCount = 6;
extern uintptr_t OperandSlots[kOperandSlotCount];

// OperandDescriptor: six bits per operand, the first operand lowest.
//   bits 0-2 operation, bits 3-4 type, bit 5 negate.
namespace operand {
inline constexpr uint32_t kLoad = 0, kAdd = 1, kSubtract = 2, kMultiply = 3, kDivide = 4;
inline constexpr uint32_t kInteger = 0 << 3, kReal4 = 1 << 3, kReal8 = 2 << 3, kReal10 = 3 << 3;
inline constexpr uint32_t kNegate = 1 << 5;
inline constexpr int kFieldBits = 6;
}  // namespace operand

// Powers of ten 10^155 down to 10^-144, built on first use. The first 32-bit
// word of entry 0 is the table-ready word: zero forces a rebuild.
inline constexpr int kPowerTableSize = 300;
extern double PowerTable[kPowerTableSize];

uint32_t PowerTableReadyWord();
void ClearPowerTableReadyWord();

// Significant digits when the format text names no precision code.
inline constexpr int kFloatDollarDefaultDigits = 7;

// The precision code: the character after the format text's "%". "1" to
// "9" ask for 1 to 9 significant digits, "A" to "J" for 10 to 19.
inline constexpr int kFloatDollarMaxDigits = 19;

// The code of 1 to 19 digits.
constexpr char FloatDollarPrecisionCode(int digits) {
  return static_cast<char>(digits <= 9 ? '0' + digits : 'A' + (digits - 10));
}

// Whether a character is a code, and the digits a code asks for. The
// seven characters between "9" and "A" (":" to "@") are codes too, read as
// "A" minus 7 to minus 1 would be, 3 to 9 digits: the test is one range.
// Built for general registers only, as float$'s files are, and always
// inline, so that they are inlined there and everywhere (GCC inlines a
// function only into callers whose target options include its own).
[[gnu::always_inline, gnu::target("general-regs-only")]] constexpr bool IsFloatDollarPrecisionCode(unsigned code) {
  return code - '1' <= static_cast<unsigned>('J' - '1');
}
[[gnu::always_inline, gnu::target("general-regs-only")]] constexpr int FloatDollarDigitsOfCode(unsigned code) {
  return static_cast<int>(code <= '9' ? code - '0' : code - ('A' - 10));
}

// The format text "%<code>f" of 1 to 19 digits, zero-terminated.
struct FloatDollarFormatText {
  char text[4];
};
constexpr FloatDollarFormatText FloatDollarFormatFor(int digits) {
  return {{'%', FloatDollarPrecisionCode(digits), 'f', '\0'}};
}

// format: zero-terminated format text or nullptr. source: the address of a
// REAL8 when OperandSlots[0] is zero, else the OperandDescriptor.
// Returns ResultBuffer.
char* FloatDollar(const char* format, uintptr_t source);

// Bytes of float$, qwtoa and their 28-byte constant block in the running
// binary, for the code-size report.
uint32_t FloatDollarCodeSize();

}  // namespace fpbench
