// LibRealToText: one 80-bit value to fixed or scientific text on the x87 unit.
//
// The whole unit state is saved on entry and restored on every exit, so the
// routine works with any number of caller registers in use (up to all eight)
// and hands every register, the control word and the flags back as it found
// them. A base-10 logarithm estimates the decimal exponent, a power of ten
// built from 2^x scales the value to an integer of the wanted digits, and one
// packed-BCD store yields all 18 digits at once.
//
// Every x87 instruction of this converter is in this file, in the small
// forced-inline blocks below. The compiler never touches the x87 unit, so the
// register stack carries values from one block to the next; the blocks name
// no x87 register as an operand or clobber and each states its stack effect.

#include "contestants/lib_real_to_text.h"

#include <cstring>

#include "platform/result_buffer.h"
#include "platform/x87.h"

// Records the address of the fldcw at label 1 for the layout tests.
#define FPBENCH_RECORD_CONTROL_WORD_LOAD FPBENCH_RECORD_LABEL_1("librealtotext_control_word_loads")

namespace fpbench {

namespace {

// ---------------------------------------------------------------------------
// Constants

constexpr uint16_t kInvalidOperationFlag = 0x0001;  // IE in the status word

// fnsave leaves the unit initialised, so the control word in force during the
// conversion is always 0x037F: all six exceptions masked (bits 0-5), bit 6
// set as the unit keeps it, 64-bit precision (bits 8-9 = 11), round to
// nearest (bits 10-11 = 00). The exponent store needs the same word with the
// rounding field set to truncation (0x0C00): 0x037F | 0x0C00 = 0x0F7F.
constexpr uint16_t kConversionControlWord = kX87DefaultControlWord;  // 0x037F
constexpr uint16_t kRoundingFieldTruncate = 0x0C00;
constexpr uint16_t kTruncatingControlWord = kConversionControlWord | kRoundingFieldTruncate;  // 0x0F7F
static_assert(kTruncatingControlWord == 0x0F7F);

constexpr int32_t kMaxDecimals = 15;
constexpr int32_t kMaxWidth = 17;
// Fixed layout stops at 16 significant digits: e + d <= 15 and e <= 15.
constexpr int32_t kMaxFixedExponent = 15;
using real10::kExponentBias, real10::kExponentField;

// The digit text: the sign character, then the 18 digits of the packed store.
constexpr int kPackedDigits = 18;
constexpr int kDigitTextLength = 1 + kPackedDigits;

// The packed BCD operand of fbstp: bytes 0-8 two digits each, least
// significant pair first, the high nibble the more significant digit; byte 9
// bit 7 the sign.
struct PackedDecimal {
  uint8_t pairs[9];
  uint8_t sign;
};
static_assert(sizeof(PackedDecimal) == 10, "fbstp writes 10 bytes");
constexpr uint8_t kPackedSignBit = 0x80;

// ---------------------------------------------------------------------------
// x87 blocks

// Classifies ST(0) and returns the status word holding the class.
// Stack effect: none. Also valid on an empty ST(0), which it reports.
[[gnu::always_inline]] inline uint16_t ExamineTop() {
  uint16_t status;
  asm volatile(
      "fxam\n\t"
      "fnstsw %0"
      : "=a"(status));
  return status;
}

// Writes the whole unit state to *image and initialises the unit (eight free
// registers, control word 0x037F, flags clear). Stack effect: empties it.
[[gnu::always_inline]] inline void SaveUnit(X87State* image) { asm volatile("fnsave %0" : "=m"(*image)); }

// Reloads the state written by SaveUnit. Stack effect: the caller's stack
// replaces whatever this routine left.
[[gnu::always_inline]] inline void RestoreUnit(const X87State* image) { asm volatile("frstor %0" ::"m"(*image)); }

// Stack effect: pushes x. ST(0) = x.
[[gnu::always_inline]] inline void LoadValue(const REAL10* value) { asm volatile("fldt %0" ::"m"(*value)); }

// With x in ST(0), stores L = log10|x| = log10(2) * log2|x| as a 32-bit
// integer rounded toward zero: the truncating control word is in force for
// that one store only.
// The control-word switch costs a few cycles in most code placements but
// about 300 more per call in some (measured on AMD Zen 3 when the first
// fldcw or the store straddles a 64-byte line). Starting the first fldcw
// on a 16-byte boundary keeps it and the store (14 bytes even with 32-bit
// displacements) inside one 16-byte block wherever the linker puts the
// function; the padding costs one or two nops.
// Stack effect: none at the end (x stays in ST(0)); three registers at most.
[[gnu::always_inline]] inline void StoreTruncatedLog10(int32_t* truncated, const uint16_t* truncating_word,
                                    const uint16_t* conversion_word) {
  asm volatile(
      "fldlg2\n\t"        // log10(2), x
      "fld %%st(1)\n\t"   // x, log10(2), x
      "fabs\n\t"          // |x|, log10(2), x
      "fyl2x\n\t"         // L, x
      ".p2align 4\n\t"
      "1: fldcw %1\n\t"   // round toward zero
      FPBENCH_RECORD_CONTROL_WORD_LOAD
      "fistpl %0\n\t"     // x
      "1: fldcw %2\n\t"   // back to round to nearest
      FPBENCH_RECORD_CONTROL_WORD_LOAD
      : "=m"(*truncated)
      : "m"(*truncating_word), "m"(*conversion_word));
}

// With x in ST(0), replaces it by x * 10^shift. 10^shift = 2^t with
// t = shift * log2(10), split as t = n + f with n = t rounded to nearest and
// |f| <= 1/2, the range f2xm1 accepts: 2^t = (1 + (2^f - 1)) * 2^n.
// Stack effect: none at the end (x * 10^shift in ST(0)); four registers at most.
[[gnu::always_inline]] inline void ScaleByPowerOfTen(const int32_t* shift) {
  asm volatile(
      "fldl2t\n\t"             // log2(10), x
      "fimull %0\n\t"          // t, x
      "fld %%st(0)\n\t"        // t, t, x
      "frndint\n\t"            // n, t, x
      "fxch\n\t"               // t, n, x
      "fsub %%st(1), %%st\n\t" // f = t - n, n, x (AT&T order: ST(0) -= ST(1))
      "f2xm1\n\t"              // 2^f - 1, n, x
      "fld1\n\t"               // 1, 2^f - 1, n, x
      "faddp\n\t"              // 2^f, n, x
      "fscale\n\t"             // 10^shift, n, x
      "fstp %%st(1)\n\t"       // 10^shift, x
      "fmulp"                  // x * 10^shift
      :
      : "m"(*shift));
}

// Stores ST(0) rounded to an integer as 18 packed decimal digits and returns
// the status word, whose invalid-operation flag tells a value that did not
// fit (10^18 or more, or not finite). Stack effect: pops x; the stack is
// empty afterwards.
[[gnu::always_inline]] inline uint16_t StorePackedDecimal(PackedDecimal* packed) {
  uint16_t status;
  asm volatile(
      "fbstp %1\n\t"
      "fnstsw %0"
      : "=a"(status), "=m"(*packed));
  return status;
}

// ---------------------------------------------------------------------------
// Text

[[gnu::always_inline]] inline int32_t WriteError(char* dest) {
  std::memcpy(dest, "ERROR", sizeof "ERROR");
  return 0;
}

[[gnu::always_inline]] inline char* WriteSpaces(char* out, int32_t count) {
  for (; count > 0; --count) *out++ = ' ';
  return out;
}

// The sign character, then the 18 digits most significant first, two per
// byte by splitting the nibbles.
[[gnu::always_inline]] inline void UnpackDigits(const PackedDecimal& packed, char* text) {
  text[0] = (packed.sign & kPackedSignBit) ? '-' : ' ';
  for (int byte = 8, at = 1; byte >= 0; --byte, at += 2) {
    text[at] = static_cast<char>('0' + (packed.pairs[byte] >> 4));
    text[at + 1] = static_cast<char>('0' + (packed.pairs[byte] & 0x0F));
  }
}

// Spaces, sign, integer digits, and the point with the decimals unless there
// are none. Returns the end of the text.
[[gnu::always_inline]] inline char* WriteFixed(const char* digit_text, int32_t exponent, int32_t decimals, int32_t width,
                            char* out) {
  // Step 7 sends every exponent above 15 to scientific layout, and e + d <=
  // 15 for e >= 0, so the digits read below lie inside the digit text.
  if (exponent > kMaxFixedExponent || decimals > kMaxDecimals) __builtin_unreachable();
  // 1. The integer part: the digits just before the last `decimals` digits.
  const char* const decimal_digits = digit_text + kDigitTextLength - decimals;
  int32_t integer_count = 1 + (exponent > 0 ? exponent : 0);
  const char* integer_digits = decimal_digits - integer_count;
  // 2. A "1" in front was carried in by rounding, or the exponent came out
  //    one too small: it belongs to the number.
  if (integer_digits[-1] == '1') {
    --integer_digits;
    ++integer_count;
  }
  // 3. Sign position and integer digits fill the width when they fit.
  out = WriteSpaces(out, width - 1 - integer_count);
  // 4. The text.
  *out++ = digit_text[0];
  std::memcpy(out, integer_digits, static_cast<size_t>(integer_count));
  out += integer_count;
  if (decimals > 0) {
    *out++ = '.';
    std::memcpy(out, decimal_digits, static_cast<size_t>(decimals));
    out += decimals;
  }
  return out;
}

// Sign, leading digit, point, decimals, "E", exponent sign and four exponent
// digits. Returns the end of the text.
[[gnu::always_inline]] inline char* WriteScientific(const char* digit_text, int32_t exponent, int32_t decimals, char* out) {
  // 1. The leading digit stands just before the last `decimals` digits; a
  //    "1" before it was carried in by rounding (or the exponent came out one
  //    too small) and takes its place, dropping the last digit.
  const char* leading = digit_text + kDigitTextLength - 1 - decimals;
  if (leading[-1] == '1') {
    --leading;
    ++exponent;
  }
  // 2. Mantissa: the point is written even without decimals.
  *out++ = digit_text[0];
  *out++ = leading[0];
  *out++ = '.';
  std::memcpy(out, leading + 1, static_cast<size_t>(decimals));
  out += decimals;
  // 3. Exponent: |exponent| <= 4952 (the smallest denormal is near
  //    10^-4951), so hundreds <= 49 and every quotient fits 8 bits.
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const uint16_t magnitude = static_cast<uint16_t>(exponent < 0 ? -exponent : exponent);
  const uint8_t hundreds = static_cast<uint8_t>(magnitude / 100);
  const uint8_t units = static_cast<uint8_t>(magnitude % 100);
  out[0] = static_cast<char>('0' + hundreds / 10);
  out[1] = static_cast<char>('0' + hundreds % 10);
  out[2] = static_cast<char>('0' + units / 10);
  out[3] = static_cast<char>('0' + units % 10);
  return out + 4;
}

// ---------------------------------------------------------------------------
// The conversion, shared by both entries; inlined into each so that the
// timed entry gets a copy specialised for its constant arguments.

[[gnu::always_inline]] inline int32_t Convert(const REAL10* source, uintptr_t format, char* dest, uint32_t flags) {
  // 1. Format word, by value or from the address given; bits 16-31 unused.
  const uint32_t format_word = (flags & lib_flags::kFormatByAddress)
                                   ? *reinterpret_cast<const uint32_t*>(format)
                                   : static_cast<uint32_t>(format);
  int32_t decimals = static_cast<int32_t>(format_word & 0xFF);
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  int32_t width = static_cast<int32_t>((format_word >> 8) & 0xFF);
  if (width > kMaxWidth) width = kMaxWidth;
  bool scientific = (flags & lib_flags::kScientific) != 0;

  // 2. An empty ST(0) source fails before anything is saved.
  const bool from_st0 = (flags & lib_flags::kSourceSt0) != 0;
  if (from_st0 && (ExamineTop() & fxam::kClassMask) == fxam::kEmpty) return WriteError(dest);

  // 3. Save the caller's unit; the save leaves it initialised and free.
  X87State image;
  SaveUnit(&image);

  // 4. Load the value: the caller's ST(0) from the image, or memory.
  const REAL10* value;
  if (from_st0) {
    value = reinterpret_cast<const REAL10*>(image.registers[0]);
  } else if (flags & lib_flags::kSourceMemory) {
    value = source;
  } else {
    RestoreUnit(&image);
    return WriteError(dest);
  }
  LoadValue(value);

  // 5. Classify: only finite nonzero values go through the arithmetic.
  const uint16_t examined = ExamineTop();
  const uint16_t value_class = examined & fxam::kClassMask;
  char* out = dest;
  if (value_class == fxam::kNormal || value_class == fxam::kDenormal) {
    // 6. Decimal exponent e: L truncated, one less when L is negative. The
    //    logarithm is negative exactly when |x| < 1, which the exponent field
    //    tells without another x87 round trip.
    const uint16_t truncating_word = kTruncatingControlWord;
    const uint16_t conversion_word = kConversionControlWord;
    int32_t exponent;
    StoreTruncatedLog10(&exponent, &truncating_word, &conversion_word);
    if ((value->sign_exponent & kExponentField) < kExponentBias) --exponent;

    // 7. Layout and the power of ten that brings the wanted digits before
    //    the point.
    int32_t shift;
    if (scientific) {
      shift = decimals - exponent;
    } else if (exponent < 0) {
      shift = decimals;  // small values stay in fixed layout
    } else if (exponent > kMaxFixedExponent) {
      scientific = true;
      decimals = kMaxDecimals;
      shift = kMaxDecimals - exponent;
    } else {
      if (exponent + decimals > kMaxFixedExponent) decimals = kMaxFixedExponent - exponent;
      shift = decimals;
    }

    // 8. Scale; a shift of 0 keeps the value exact.
    if (shift != 0) ScaleByPowerOfTen(&shift);

    // 9. All digits in one store; a value that did not fit is an error.
    PackedDecimal packed;
    if (StorePackedDecimal(&packed) & kInvalidOperationFlag) {
      RestoreUnit(&image);
      return WriteError(dest);
    }
    char digit_text[kDigitTextLength];
    UnpackDigits(packed, digit_text);

    // 10./11. The text in its layout.
    out = scientific ? WriteScientific(digit_text, exponent, decimals, out)
                     : WriteFixed(digit_text, exponent, decimals, width, out);
  } else if (value_class == fxam::kInfinity) {
    // Fixed text, no spaces whatever the width.
    std::memcpy(out, (examined & fxam::kNegative) ? "-INFINITY" : "+INFINITY", 9);
    out += 9;
  } else if (value_class == fxam::kZero) {
    // Either sign: the sign position and one digit, right-aligned in fixed layout.
    if (!scientific) out = WriteSpaces(out, width - 2);
    *out++ = ' ';
    *out++ = '0';
  } else {
    // NaN or an encoding the unit does not support.
    RestoreUnit(&image);
    return WriteError(dest);
  }

  // 12. Terminate and hand the caller's unit back.
  *out = '\0';
  RestoreUnit(&image);
  return 1;
}

}  // namespace

// Both entries live in a section of their own that starts on a 4096-byte
// boundary. On the benchmark's processor a control-word load that changes
// the word costs some hundreds of cycles instead of a few when the loads of
// one call meet in a predictor slot indexed by address bits 0 to 11; with
// the page offsets fixed, that placement depends on this file alone and not
// on whatever code the linker puts before it.
asm(".pushsection librealtotext_code,\"ax\",@progbits\n\t.p2align 12\n\t.popsection");
#define FPBENCH_LIBREALTOTEXT_CODE [[gnu::section("librealtotext_code")]]

FPBENCH_LIBREALTOTEXT_CODE int32_t LibRealToText(const REAL10* source, uintptr_t format, char* dest, uint32_t flags) {
  return Convert(source, format, dest, flags);
}

// 6 decimals and width 0 in the format word; flags 0x802 are the memory
// source (bit 1) and bit 11, which means nothing.
FPBENCH_LIBREALTOTEXT_CODE int32_t LibRealToResult(const REAL10* source) { return Convert(source, 6, ResultBuffer, 0x802); }

}  // namespace fpbench
