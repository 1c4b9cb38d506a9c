// Format texts and number layouts of float$'s interface, shared by the
// converters that have it (float$, float$fast) and by FastToChars: one home
// for the prefix and suffix with their escapes, the precision code, the
// texts of the special values and the layout of a number's digits, point
// and exponent. A converter brings its own x87 work and digit writer.
//
// A converter with float$'s interface uses it in this order:
//   1. ReadFormatPrefix<its out-of-line wrapper of CutOverlongPrefix>(format,
//      its aside buffer of kNumberRoom): the prefix in ResultBuffer, the
//      digit count D, the suffix;
//   2. its own work on the value: a zero is «0», an infinity or NaN
//      WriteSpecialText, a negative number '-' first; then the decimal
//      exponent E, ChooseLayout(number, E, D), and its rounded integer N of
//      D digits (a carry: N = 10^D);
//   3. PlaceDigitField(number, layout, D, E, carry): where its digit writer
//      writes N (digits leftwards from `last`, the point at `point`), and
//      the end of the number with its exponent text;
//   4. EndOfNumber<its out-of-line wrapper that writes the digits aside
//      and calls AppendAside>(number, overflow_prefix_end) for the end of
//      the text; then FinishText(end, suffix).
// A reentrant entry without a format text (FastToChars) takes steps 2 and 3
// alone, into a buffer of kNumberRoom of its own.
//
// Internal: not installed. Every piece is inline, with internal linkage, so
// that it lands in the code section of the converter that calls it; what
// stays out of line is the converter's choice, in a small wrapper of its own
// in its own section.
#pragma once

#include <cstdint>
#include <cstring>

#include "floatdollar/float_dollar.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"

// The converters' own rule: the compiler uses no SSE or x87 register of
// its own in their code.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace fpbench {
namespace {

constexpr int kDefaultDigits = kFloatDollarDefaultDigits;

// Room that the longest number text needs with its terminator: a sign, 20
// digits (19 plus a carry), the point and a four-digit exponent «e-4951»
// make 28; «-0.00» and 19 digits make 24.
constexpr int kNumberRoom = 32;
// A prefix step writes at most two characters (CR LF), so stopping the prefix
// here still leaves kNumberRoom bytes.
char* const kPrefixLimit = ResultBuffer + kResultBufferSize - kNumberRoom - 1;
// The last position, which only the terminator may take.
char* const kTextLimit = ResultBuffer + kResultBufferSize - 1;

// Copies format text to out up to its terminator (in a prefix also up to the
// first "%"), turning the pairs "\n" and "\t" into CR LF and TAB, while out
// is below limit. One step writes at most two characters, so out can end one
// past limit. Returns where the copy stopped in the format text.
template <bool kStopAtPercent>
[[gnu::always_inline]] inline const char* CopyEscaped(const char* text, char*& out,
                                                              const char* limit) {
  while (out < limit) {
    char c = *text;
    if (c == 0 || (kStopAtPercent && c == '%')) break;
    ++text;
    if (c == '\\') {
      if (*text == 'n') {
        *out++ = '\r';
        c = '\n';
        ++text;
      } else if (*text == 't') {
        c = '\t';
        ++text;
      }
    }
    *out++ = c;
  }
  return text;
}

// The number text once laid out: everything but the digits of N, which the
// converter's digit writer writes into the field that ends at `last` (none
// for a zero or a special value: last is then null).
struct NumberField {
  char* last;
  char* point;
  char* end;  // the position after the number
};

struct PrefixEnd {
  const char* text;  // at the "%" or the terminator
  char* out;
};

// The prefix does not leave room for the number: the text is cut at the last
// position of ResultBuffer, like any text too long for it, and the rest of
// the prefix is only skipped to find the precision code. A rare case: the
// converters call it from a wrapper kept out of line.
[[gnu::always_inline]] inline PrefixEnd CutOverlongPrefix(const char* text, char* out) {
  text = CopyEscaped<true>(text, out, kTextLimit);
  if (out > kTextLimit) out = kTextLimit;  // the LF of a last CR LF had no room
  while (*text != 0 && *text != '%') ++text;
  return {text, out};
}

// What step 1 read from the format text: where the number goes, its count
// of significant digits and where the suffix starts.
struct FormatPrefix {
  char* out;                   // in ResultBuffer after the prefix, or `aside`
  int digits;                  // from the precision code, else kDefaultDigits
  const char* suffix;          // null when there is none
  char* overflow_prefix_end;   // set when the number is written aside
};

// Step 1: copies the prefix of the format text (nullptr: none) into
// ResultBuffer and reads its precision code (float_dollar.h). A prefix that
// leaves no room for the number goes to kFinishOverlongPrefix (the
// converter's out-of-line call to CutOverlongPrefix), and the number is
// then written at `aside`.
template <PrefixEnd (*kFinishOverlongPrefix)(const char*, char*)>
[[gnu::always_inline]] inline FormatPrefix ReadFormatPrefix(const char* format, char* aside) {
  char* out = ResultBuffer;
  int digits = kDefaultDigits;
  const char* suffix = nullptr;
  char* overflow_prefix_end = nullptr;
  if (format != nullptr) {
    const char* text = CopyEscaped<true>(format, out, kPrefixLimit);
    if (*text != '%' && *text != 0) {
      const PrefixEnd end = kFinishOverlongPrefix(text, out);
      text = end.text;
      overflow_prefix_end = end.out;
      out = aside;
    }
    if (*text == '%') {
      ++text;
      const unsigned code = static_cast<unsigned char>(*text);
      if (IsFloatDollarPrecisionCode(code)) {
        digits = FloatDollarDigitsOfCode(code);
        ++text;
      }
      // The conversion character is skipped unread; a text that ends before
      // it has no suffix.
      if (*text != 0) suffix = text + 1;
    }
  }
  return {out, digits, suffix, overflow_prefix_end};
}

// Appends what fits of the number written at `aside` (its digits included)
// after a prefix that filled most of ResultBuffer. Returns the new end of
// the text. (The room is tested first: in this order the compiler emits the
// code of the loop that this replaced in the converters.)
[[gnu::always_inline]] inline char* AppendAside(char* out, const char* aside, const char* aside_end) {
  for (const char* c = aside; out < kTextLimit && c < aside_end; ++c) *out++ = *c;
  return out;
}

// Step 13: the suffix (nullptr: none) after the number, cut at the last
// position of ResultBuffer, and the terminator.
[[gnu::always_inline]] inline void FinishText(char* out, const char* suffix) {
  if (suffix != nullptr) {
    CopyEscaped<false>(suffix, out, kTextLimit);
    if (out > kTextLimit) out = kTextLimit;
  }
  *out = 0;
}

// The end of the text so far, once the number is laid out. After a prefix
// too long for ResultBuffer (overflow_prefix_end set), the number written
// aside is appended by the converter's out-of-line kAppendNumber, which
// writes its digits first, so that `number` has none left to write.
template <char* (*kAppendNumber)(char* out, char* last, char* point, const char* number_end)>
[[gnu::always_inline]] inline char* EndOfNumber(NumberField& number, char* overflow_prefix_end) {
  char* out = number.end;
  if (overflow_prefix_end != nullptr) [[unlikely]] {
    out = kAppendNumber(overflow_prefix_end, number.last, number.point, number.end);
    number.last = nullptr;
  }
  return out;
}

// «inf», «-inf» or «nan» for an infinity or a NaN whose class and sign
// `status` gives as fxam reports them, since no digits can stand for them.
// A NaN's sign carries no meaning, so none is shown. Returns the end.
[[gnu::always_inline]] inline char* WriteSpecialText(char* out, uint16_t status) {
  if ((status & fxam::kClassMask) == fxam::kInfinity) {
    if (status & fxam::kNegative) *out++ = '-';
    std::memcpy(out, "inf", 3);
  } else {
    std::memcpy(out, "nan", 3);
  }
  return out + 3;
}

// «e+07», «e-05», «e+123», «e-4951»: at least two digits.
inline char* WriteExponent(char* out, int32_t exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  uint32_t magnitude = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : exponent;
  if (magnitude >= 100) {
    if (magnitude >= 1000) {
      *out++ = static_cast<char>('0' + magnitude / 1000);
      magnitude %= 1000;
    }
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// "00" to "99": the two characters of each number below 100, as a 16-bit
// word whose lower byte is the tens' digit.
struct DigitPairs {
  uint16_t pair[100];
};

constexpr DigitPairs MakeDigitPairs() {
  DigitPairs pairs{};
  for (int i = 0; i < 100; ++i) pairs.pair[i] = static_cast<uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return pairs;
}

inline constexpr DigitPairs kDigitPairs = MakeDigitPairs();

// floor(m / 100) = (m * 41) >> 12 for m < 1000: 41 / 4096 exceeds 1/100 by
// 0.000009766, so m 41 / 4096 exceeds m / 100 by less than 0.01, and m /
// 100's fraction is at most 0.99.
inline constexpr int kDivide100Shift = 12;
inline constexpr uint32_t kDivide100Below1000 = 41;
constexpr bool Divide100HoldsBelow1000() {
  for (uint32_t m = 0; m < 1000; ++m)
    if ((m * kDivide100Below1000 >> kDivide100Shift) != m / 100) return false;
  return true;
}
static_assert(Divide100HoldsBelow1000(), "(m * kDivide100Below1000) >> kDivide100Shift is m / 100 below 1000");

// WriteExponent's text, «e», the sign and two or three digits from
// kDigitPairs, with no division and no branch on the count of digits below
// 1000: two four-byte stores, the second three bytes on where there are
// three digits, so that exactly the text's four or five bytes are written
// (a byte behind the text may hold the caller's data once the terminator
// stands before it). Four digits (REAL10 only) go to WriteExponent.
inline char* WriteExponentByPairs(char* out, int32_t exponent) {
  const uint32_t magnitude = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : exponent;
  if (magnitude >= 1000) [[unlikely]] return WriteExponent(out, exponent);
  const uint32_t hundreds = (magnitude * kDivide100Below1000) >> kDivide100Shift;
  const uint64_t pair = kDigitPairs.pair[magnitude - 100 * hundreds];
  const bool three = hundreds != 0;
  const uint64_t sign = exponent < 0 ? '-' : '+';
  const uint64_t text = 'e' | sign << 8 | (three ? (uint64_t{'0'} + hundreds) << 16 | pair << 24 : pair << 16);
  const uint32_t head = static_cast<uint32_t>(text), tail = static_cast<uint32_t>(text >> (8 * three));
  std::memcpy(out, &head, sizeof head);
  std::memcpy(out + three, &tail, sizeof tail);
  return out + 4 + three;
}

// Step 9's layout of a number of decimal exponent E with D significant
// digits: plain for 0 < E < D (L = E), leading zeros for -3 <= E <= -1
// (L = -1, «0.», «0.0» or «0.00» written now at `number`), otherwise one
// digit before the point (L = 0), with an exponent unless E = 0. Returns L.
[[gnu::always_inline]] inline int ChooseLayout(char* number, int32_t exponent, int digits) {
  int layout = 0;
  if (static_cast<uint32_t>(exponent) < static_cast<uint32_t>(digits)) {
    layout = exponent;
  } else if (exponent < 0 && exponent >= -3) {
    layout = -1;
    std::memcpy(number, "0.00", 4);  // the digits overwrite what is not needed
  }
  return layout;
}

// Steps 11 and 12: the digit field and point position for the layout, where
// the digit writer will write N, D digits or, after a carry (N = 10^D), D + 1;
// then the exponent text of the one-digit layout. A carry is rare and moves
// the field by a branch: as arithmetic on the carry it would make every
// digit store wait for the rounding (some 20 cycles on the benchmark's
// machine for float$'s x87 compare).
template <char* (*kWriteExponent)(char*, int32_t) = WriteExponent>
[[gnu::always_inline]] inline NumberField PlaceDigitField(char* number, int layout, int digits,
                                                          int32_t exponent, bool carry) {
  char* last;
  char* point;
  if (layout > 0) {
    // Plain: E + 1 digits, the point, the rest; a carry widens the field.
    last = number + digits;
    point = number + exponent + 1;
    if (carry) [[unlikely]] {
      ++last;
      ++point;
    }
  } else if (layout == 0) {
    // One digit, the point, the rest; a carry adds a digit and a decade.
    if (carry) {
      ++digits;
      ++exponent;
    }
    last = number + digits;
    point = number + 1;
  } else {
    // Leading zeros: Z is the last character of «0.», «0.0» or «0.00». A
    // carry makes N = 10^D, which stands for 10^(E+1): written in place of
    // the last leading zero it shows that power with D + 1 digits (from
    // E = -1 as «1.0000000», its point at Z; otherwise «0.10000000» and
    // «0.010000000», with no point among the digits).
    char* const z = number - exponent;
    last = z + digits;
    point = z;
    if (carry) [[unlikely]] {
      if (exponent < -1) point = number;
    }
  }
  char* out = last + 1;
  if (layout == 0 && exponent != 0) out = kWriteExponent(out, exponent);
  return {last, point, out};
}

}  // namespace
}  // namespace fpbench

#pragma GCC pop_options
