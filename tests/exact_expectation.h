// What float$exact's texts must be, for the checks that hold it to an exact
// reference (exact_check against MPFR, fuzz_float_dollar_exact against
// GMP): the value a call converts, the digit count its format text asks
// for, float$'s layout of correctly rounded digits, and float$'s text
// around the number.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floatdollar/float_dollar.h"
#include "floatdollar/operand_chain.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"

namespace fpbench::exact_expectation {

// The REAL10 that a call converts: the REAL8 at `source` when `slots` is
// empty, else the operand chain as float$ evaluates it (the shared chain
// steps under float$'s working control word; only a chain's rounding and
// precision depend on it). Leaves the x87 unit reset and OperandSlots as
// they were.
inline REAL10 ValueOfCall(uintptr_t source, const uintptr_t (&slots)[kOperandSlotCount]) {
  uintptr_t saved[kOperandSlotCount];
  std::memcpy(saved, OperandSlots, sizeof saved);
  REAL10 value;
  X87Reset();
  X87LoadControlWord(0x077F);
  if (slots[0] == 0) {
    // Stack effect: pushes 1, then pops it.
    asm volatile("fldl %1\n\tfstpt %0" : "=m"(value) : "m"(*reinterpret_cast<const REAL8*>(source)));
  } else {
    std::memcpy(OperandSlots, slots, sizeof OperandSlots);
    const uint32_t descriptor = static_cast<uint32_t>(source);
    PushChainOperand(descriptor, &OperandSlots[0]);  // stack effect: pushes 1
    OperandSlots[0] = 0;
    if (OperandSlots[1] != 0) CombineChainOperands<PushChainOperand>(descriptor);
    asm volatile("fstpt %0" : "=m"(value));  // stack effect: pops 1
  }
  X87Reset();
  std::memcpy(OperandSlots, saved, sizeof saved);
  return value;
}

// The digit count a format text asks for: the precision code after its
// first "%" ("1" to "9": 1 to 9, ":" to "J": 3 to 19), else 7.
inline int DigitsOfFormat(const char* format) {
  const char* const percent = format != nullptr ? std::strchr(format, '%') : nullptr;
  if (percent == nullptr) return kFloatDollarDefaultDigits;
  const unsigned code = static_cast<unsigned char>(percent[1]);
  if (code < '1' || code > 'J') return kFloatDollarDefaultDigits;
  return code <= '9' ? static_cast<int>(code - '0') : static_cast<int>(code) - ('A' - 10);
}

// float$'s layout of D digits (the string, exactly D of them) with decimal
// exponent E: plain for 0 <= E < D («1234.568», «1.500000», «1234567.»),
// «0.», «0.0», «0.00» before the digits for -3 <= E <= -1, else one digit,
// the point, the rest and «e», a sign and at least two exponent digits.
inline std::string LaidOut(bool negative, const std::string& digits, long exponent) {
  const long count = static_cast<long>(digits.size());
  std::string text = negative ? "-" : "";
  if (exponent >= 0 && exponent < count) {
    text += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
  } else if (exponent >= -3 && exponent <= -1) {
    text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    char tail[32];
    std::snprintf(tail, sizeof tail, "e%c%02ld", exponent < 0 ? '-' : '+', std::labs(exponent));
    text += digits.substr(0, 1) + "." + digits.substr(1) + tail;
  }
  return text;
}

// The suffix that float$ writes after the number, read from the format
// text by this file's own code: what follows the character after the first
// "%" and its precision code, "\n" as CR LF and "\t" as TAB; none without a
// "%" or when the text ends before that character.
inline std::string SuffixOf(const char* format) {
  const char* p = format != nullptr ? std::strchr(format, '%') : nullptr;
  if (p == nullptr) return "";
  ++p;
  if (static_cast<unsigned char>(*p) >= '1' && static_cast<unsigned char>(*p) <= 'J') ++p;
  if (*p == 0) return "";
  std::string suffix;
  for (++p; *p != 0; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      suffix += "\r\n";
      ++p;
    } else if (p[0] == '\\' && p[1] == 't') {
      suffix += '\t';
      ++p;
    } else {
      suffix += *p;
    }
  }
  return suffix;
}

// Empty when `ours` is float$'s prefix (that of `theirs`, float$'s text of
// the same call), the number and the suffix; else what is wrong. Every
// place where the number occurs is tried, since a prefix may hold digits
// too. Where a text is cut at the end of ResultBuffer, the number or the
// suffix may be cut at another place in the other: then only the text
// before the last kNumberRoom characters of the buffer, which no number
// reaches, must agree.
inline std::string AroundNumber(const std::string& ours, const std::string& theirs, const std::string& number,
                                const std::string& suffix) {
  constexpr size_t kFull = kResultBufferSize - 1;
  constexpr size_t kNumberRoom = 32;
  const bool cut = ours.size() >= kFull || theirs.size() >= kFull;
  std::string why = "number";
  for (size_t at = ours.find(number); at != std::string::npos; at = ours.find(number, at + 1)) {
    if (theirs.compare(0, at, ours, 0, at) != 0) {
      why = "prefix";
    } else if (!cut && ours.compare(at + number.size(), std::string::npos, suffix) != 0) {
      why = "suffix";
    } else {
      return "";
    }
  }
  if (cut && ours.compare(0, kFull - kNumberRoom, theirs, 0, kFull - kNumberRoom) == 0) return "";
  return why;
}

}  // namespace fpbench::exact_expectation
