// ExactToChars: float$exact's text of one value into a caller's buffer.
//
// This file holds no file-wide target pragma: its float and double entries
// receive their arguments in SSE registers; the rest uses general registers
// alone (as an attribute), through the to_chars adapter that FastToChars
// uses too.

#include "floatdollar/exact_to_chars.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "floatdollar/exact_digits.h"
#include "floatdollar/exact_text.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/to_chars_adapter.h"
#include "platform/real_types.h"

// GCC's spelling; clang (the fuzz build) has no such target attribute and
// compiles this file as ordinary code.
#if defined(__clang__)
#define FPBENCH_GENERAL_REGISTERS
#else
#define FPBENCH_GENERAL_REGISTERS [[gnu::target("general-regs-only")]]
#endif

namespace fpbench {
namespace {

// The number text of an operand that the adapter took from its argument's
// bytes: its value's bits read as its type, then float$exact's writer.
FPBENCH_GENERAL_REGISTERS char* WriteExactText(const to_chars_adapter::Operand& operand, int digits, char* out) {
  ExactOperand x;
  if (operand.type == operand::kReal4) {
    uint32_t bits;
    std::memcpy(&bits, operand.bytes, sizeof bits);
    x = OperandOfReal4(bits);
  } else if (operand.type == operand::kReal8) {
    uint64_t bits;
    std::memcpy(&bits, operand.bytes, sizeof bits);
    x = OperandOfReal8(bits);
  } else {
    REAL10 bits;
    std::memcpy(&bits, operand.bytes, sizeof bits);
    x = OperandOfReal10(bits);
  }
  return WriteExactNumber(out, x, digits);
}

}  // namespace

// A float or double argument arrives in an SSE register, a long double in
// memory: the adapter copies the bytes of each, and the text is written in
// general registers alone. The long double entry is compiled for general
// registers too, so that the compiler copies its ten bytes with integer
// moves, not with an x87 load and store.
std::to_chars_result ExactToChars(char* first, char* last, float value, int digits) {
  return to_chars_adapter::ToChars(first, last, to_chars_adapter::OperandOf(value), digits, WriteExactText);
}

std::to_chars_result ExactToChars(char* first, char* last, double value, int digits) {
  return to_chars_adapter::ToChars(first, last, to_chars_adapter::OperandOf(value), digits, WriteExactText);
}

FPBENCH_GENERAL_REGISTERS std::to_chars_result ExactToChars(char* first, char* last, long double value,
                                                             int digits) {
  return to_chars_adapter::ToChars(first, last, to_chars_adapter::OperandOf(value), digits, WriteExactText);
}

}  // namespace fpbench
