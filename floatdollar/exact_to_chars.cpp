// ExactToChars: float$exact's text of one value into a caller's buffer.
//
// This file holds no file-wide target pragma: its entries receive float and
// double arguments in SSE registers, and only the functions that read the
// bits and write the text use general registers alone (as an attribute).

#include "floatdollar/exact_to_chars.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "floatdollar/exact_digits.h"
#include "floatdollar/exact_text.h"
#include "platform/real_types.h"

#define FPBENCH_GENERAL_REGISTERS [[gnu::target("general-regs-only")]]

namespace fpbench {
namespace {

// The text of x into [first, last), through a buffer of the longest text.
FPBENCH_GENERAL_REGISTERS [[gnu::always_inline]] inline std::to_chars_result ToChars(char* first, char* last,
                                                                                     const ExactOperand& x,
                                                                                     int digits) {
  if (digits < 1 || digits > kExactMaxDigits) return {last, std::errc::invalid_argument};
  char text[kExactToCharsMaxLength];
  const char* const end = WriteExactNumber(text, x, digits);
  const size_t length = static_cast<size_t>(end - text);
  if (static_cast<size_t>(last - first) < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, length);
  return {first + length, std::errc{}};
}

// ExactToChars of each type from its bits, in general registers alone.
FPBENCH_GENERAL_REGISTERS std::to_chars_result Real4ToChars(char* first, char* last, uint32_t bits, int digits) {
  return ToChars(first, last, OperandOfReal4(bits), digits);
}
FPBENCH_GENERAL_REGISTERS std::to_chars_result Real8ToChars(char* first, char* last, uint64_t bits, int digits) {
  return ToChars(first, last, OperandOfReal8(bits), digits);
}
FPBENCH_GENERAL_REGISTERS std::to_chars_result Real10ToChars(char* first, char* last, const REAL10& bits,
                                                             int digits) {
  return ToChars(first, last, OperandOfReal10(bits), digits);
}

}  // namespace

std::to_chars_result ExactToChars(char* first, char* last, float value, int digits) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Real4ToChars(first, last, bits, digits);
}

std::to_chars_result ExactToChars(char* first, char* last, double value, int digits) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Real8ToChars(first, last, bits, digits);
}

// The argument lies in memory (the calling convention passes a long double
// there); its ten bytes are copied out, with no x87 instruction.
std::to_chars_result ExactToChars(char* first, char* last, long double value, int digits) {
  REAL10 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Real10ToChars(first, last, bits, digits);
}

}  // namespace fpbench
