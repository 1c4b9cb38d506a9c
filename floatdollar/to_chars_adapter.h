// What the reentrant entries in the style of std::to_chars share
// (FastToChars, and any other converter of float$'s texts that gets one):
// the value's bytes taken without x87 arithmetic, the check of the digit
// count, and the copy of a text written aside into the caller's range.
//
// Internal: not installed.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "floatdollar/float_dollar.h"
#include "floatdollar/format_and_layout.h"
#include "platform/real_types.h"

// Integer work only and always inline: so it inlines both into the
// converters' code, compiled for general registers alone, and into the
// entries for float and double, which receive their value in an SSE register.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench::to_chars_adapter {

// A value as the x87 unit reads it from memory, and its operand type
// (operand::kReal4, kReal8 or kReal10): the bytes are copied, never
// loaded into a register, so that a long double's ten bytes reach the
// converter without x87 arithmetic in the caller's code.
struct Operand {
  unsigned char bytes[sizeof(REAL10)];
  uint32_t type;
};

[[gnu::always_inline]] inline Operand OperandOf(const float& value) {
  Operand operand{{}, operand::kReal4};
  std::memcpy(operand.bytes, &value, sizeof value);
  return operand;
}

[[gnu::always_inline]] inline Operand OperandOf(const double& value) {
  Operand operand{{}, operand::kReal8};
  std::memcpy(operand.bytes, &value, sizeof value);
  return operand;
}

// Only the ten bytes of the x87 format; the six of padding are not read.
[[gnu::always_inline]] inline Operand OperandOf(const long double& value) {
  Operand operand{{}, operand::kReal10};
  std::memcpy(operand.bytes, &value, sizeof(REAL10));
  return operand;
}

// The precision codes 1 to 9 and A to J stand for 1 to 19 digits.
[[gnu::always_inline]] inline bool IsDigitCount(int digits) { return digits >= 1 && digits <= 19; }

// Copies the text [text, end) into [first, last): std::errc::value_too_large
// (and ptr = last, as std::to_chars gives) when it does not fit.
[[gnu::always_inline]] inline std::to_chars_result CopyText(char* first, char* last, const char* text, const char* end) {
  const size_t length = static_cast<size_t>(end - text);
  if (last < first || static_cast<size_t>(last - first) < length) return {last, std::errc::value_too_large};
  std::memcpy(first, text, length);
  return {first + length, std::errc{}};
}

// The whole entry for a converter whose WriteNumber(const Operand&, int
// digits, char* out) writes the number text of float$'s layouts at out
// (room for kNumberRoom) and returns its end.
template <typename WriteNumber>
[[gnu::always_inline]] inline std::to_chars_result ToChars(char* first, char* last, const Operand& operand, int digits, WriteNumber write) {
  if (!IsDigitCount(digits)) return {last, std::errc::invalid_argument};
  char text[kNumberRoom];
  const char* const end = write(operand, digits, text);
  return CopyText(first, last, text, end);
}

}  // namespace fpbench::to_chars_adapter

#pragma GCC pop_options
