// FloatToStr: a REAL8 to seven significant digits with the x87 unit doing all
// of the numeric work. The decimal exponent comes from the binary one, one
// scaling by a power of ten brings the magnitude into the seven-digit range,
// and the unit's packed-BCD store turns the scaled value into digits.
//
// The routine saves no x87 register. Its pushes land on the three register
// positions above the caller's top (the caller's ST(7), ST(6), ST(5)) and all
// are popped again, so those positions end empty and ST(0)..ST(4) are never
// touched. Between the asm blocks below the x87 stack holds the routine's own
// values; the compiler never uses the unit, so they survive the C++ in between.
#include "contestants/float_to_str.h"

#include <cstring>

#include "contestants/float_to_str_tables.h"
#include "platform/x87.h"

// FloatToStr and PowerOfTenScale, and nothing else, live in this section, so
// that the linker's bounds of it measure them for the code-size report;
// no_reorder keeps them in source order, PowerOfTenScale after FloatToStr.
#define FPBENCH_FLOATTOSTR_COUNTED_CODE [[gnu::section("floattostr_code"), gnu::no_reorder, gnu::noinline, gnu::noclone]]

// The section starts on a 4096-byte boundary, so that the two control-word
// loads of a call sit at the same page offsets in every binary: on the
// benchmark's processor such a load costs some hundreds of cycles instead of
// a few when the loads of one call meet in a predictor slot indexed by
// address bits 0 to 11, and the offsets then depend on this file alone.
asm(".pushsection floattostr_code,\"ax\",@progbits\n\t.p2align 12\n\t.popsection");

extern "C" const char __start_floattostr_code[];
extern "C" const char __stop_floattostr_code[];

// Records the address of the fldcw at label 1 for the layout tests.
#define FPBENCH_RECORD_CONTROL_WORD_LOAD FPBENCH_RECORD_LABEL_1("floattostr_control_word_loads")

namespace fpbench {

char BcdDigits[kBcdDigitCount];

namespace {

// 0x027F = 0x003F (all six exceptions masked: every fault gets the unit's
// default response) + 0x0040 (reserved bit, reads as one) + 0x0200
// (precision control 10b: 53-bit significand) + rounding control 00b (to
// nearest, ties to even).
constexpr uint16_t kReservedControlBit = 0x0040;
const uint16_t kWorkingControlWord = kX87ExceptionMasks | kReservedControlBit | kX87Precision53;
static_assert(kX87ExceptionMasks + kReservedControlBit + kX87Precision53 == 0x027F);

// The bottom of the seven-digit range; a scaled value below it is one decimal
// digit short.
const REAL8 kSevenDigitFloor = 1000000.0;

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kExponentField = uint64_t{0x7FF} << 52;

// Estimates for finite non-zero REAL8: round(e2 * log10(2)) with e2 from
// -1074 (smallest subnormal) to 1023, that is -323 to 308. Anything else is
// the integer indefinite that fistp stores for a NaN or infinite product.
constexpr int32_t kLowestEstimate = -323;
constexpr uint32_t kEstimateSpan = 308 - kLowestEstimate;

// Whole numbers with estimates 0..15 (below 2^52, up to 16 digits) are
// written digit for digit.
constexpr uint32_t kWholeNumberEstimateLimit = 16;

// BcdDigits index of d1 when the rounded integer has seven digits; the
// eighth digit from the end is non-zero only when rounding reached 10^7.
constexpr int kWindowStart = kBcdDigitCount - 7;
constexpr int kCarryDigit = kWindowStart - 1;

// --- x87 steps --------------------------------------------------------------

// Clears the exception flags, saves the caller's control word and switches
// to the working one. Stack effect: none.
[[gnu::always_inline]] inline void EnterWorkingControlWord(uint16_t* callers_word) {
  asm volatile(
      "fnclex\n\t"
      "fnstcw %0\n\t"
      "1: fldcw %1\n\t" FPBENCH_RECORD_CONTROL_WORD_LOAD
      : "=m"(*callers_word)
      : "m"(kWorkingControlWord));
}

// Loads the caller's control word back. The work ran with every exception
// masked; under a caller word that unmasks one, a flag that the work raised
// (the invalid operation of a full stack or of -0.0, inexact results) would
// fault at the caller's next x87 instruction, so the flags are cleared first.
// Stack effect: none.
[[gnu::always_inline]] inline void LeaveWorkingControlWord(const uint16_t* callers_word) {
  if ((*callers_word & kX87ExceptionMasks) != kX87ExceptionMasks) [[unlikely]] {
    asm volatile("fnclex" :::);
  }
  asm volatile("1: fldcw %0\n\t" FPBENCH_RECORD_CONTROL_WORD_LOAD ::"m"(*callers_word));
}

// Loads x and returns round(e2 * log10(2)), e2 the binary exponent of x.
// Stack effect: pushes x and leaves it (three deep on the way: x, a copy of
// x split by fxtract into exponent and significand, then log10(2)).
[[gnu::always_inline]] inline int32_t LoadAndEstimateExponent(const uint64_t* x_bits) {
  int32_t estimate;
  asm volatile(
      "fldl %1\n\t"           // x
      "fld %%st(0)\n\t"       // x, x
      "fxtract\n\t"           // m, e2, x
      "fstp %%st(0)\n\t"      // e2, x
      "fldlg2\n\t"            // log10(2), e2, x
      "fmulp\n\t"             // e2*log10(2), x
      "fistpl %0"             // x
      : "=m"(estimate)
      : "m"(*x_bits));
  return estimate;
}

// Whether the value on top equals itself rounded to an integer.
// Stack effect: none (a rounded copy is pushed and popped by the compare).
[[gnu::always_inline]] inline bool TopIsWholeNumber() {
  bool equal;
  asm volatile(
      "fld %%st(0)\n\t"           // x, x
      "frndint\n\t"               // round(x), x
      "fucomip %%st(1), %%st"     // x
      : "=@ccz"(equal));
  return equal;
}

// Whether the value on top is below 1000000.0.
// Stack effect: none (the floor is pushed and popped by the compare).
[[gnu::always_inline]] inline bool TopIsBelowSevenDigitFloor() {
  bool floor_above;
  asm volatile(
      "fldl %1\n\t"               // floor, s
      "fcomip %%st(1), %%st"      // s; CF and ZF clear when floor > s
      : "=@cca"(floor_above)
      : "m"(kSevenDigitFloor));
  return floor_above;
}

// Stack effect: none (top replaced by top * 10).
[[gnu::always_inline]] inline void MultiplyTopByTen() {
  asm volatile("fmull %0" ::"m"(FloatToStrConstants.ten));
}

// Stack effect: pops one (x, on the paths that write no digits).
[[gnu::always_inline]] inline void DiscardTop() { asm volatile("fstp %%st(0)" :::); }

// p = p * factor with p on top. Stack effect: none (factor pushed, then
// multiplied into p and popped).
[[gnu::always_inline]] inline void MultiplyPowerBy(const REAL10& factor) {
  asm volatile(
      "fldt %0\n\t"   // factor, p, value
      "fmulp"         // p*factor, value
      ::"m"(factor));
}

// --- Text ---------------------------------------------------------------------

// Texts for the arguments that have no decimal exponent (negative zero,
// infinities, NaNs) and for the call that found the register stack full.
// `out` follows any "-" already written at `dest`. At most 14 characters.
// Inlined, so that it counts with FloatToStr in the code-size figure.
[[gnu::always_inline]] inline char* WriteTextWithoutEstimate(
    char* dest, char* out, uint64_t magnitude_bits) {
  const char* text;
  if (magnitude_bits == 0) {
    text = "0";  // after the "-": negative zero
  } else if ((magnitude_bits & kExponentField) == kExponentField) {
    if (magnitude_bits != kExponentField) {
      out = dest;  // a NaN's sign carries no meaning
      text = "NAN";
    } else {
      text = "INF";
    }
  } else {
    // A finite non-zero value always has an estimate, so the argument was
    // lost: the caller left no free register for it.
    out = dest;
    text = kFloatToStrStackFullText;
  }
  while ((*out = *text++) != '\0') ++out;
  return out;
}

// Four packed-BCD bytes b0..b3 (b0 the least significant pair, in the low
// byte of `four_bytes`) as eight ASCII digits that, stored little-endian,
// read most significant first: the high half-byte of b3 first, the low
// half-byte of b0 last.
inline uint64_t SpreadBcdDigits(uint32_t four_bytes) {
  uint64_t x = four_bytes;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;  // b0 b1 | b2 b3 into 32-bit lanes
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;   // each byte into its own 16-bit lane
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;   // lane i: low byte = low digit, high byte = high digit
  // Little-endian, that reads lo0 hi0 lo1 hi1 ...; reversed it reads hi3 lo3 ... hi0 lo0.
  return __builtin_bswap64(x) + 0x3030303030303030ull;  // + '0' in every byte
}

}  // namespace

// Input: the value on top of the x87 stack, not negative, below 10^18.
// Output: BcdDigits holds its 18 decimal digits, most significant first.
[[gnu::noinline, gnu::noclone]] void UnpackBcd18() {
  // 1. Round to an integer (by the control word) and store as packed BCD:
  //    bytes 0..8 hold two digits each, low digit in the low half-byte,
  //    byte 0 the least significant pair; byte 9 is the sign.
  //    Stack effect: pops one.
  uint8_t packed[10];
  asm volatile("fbstp %0" : "=m"(packed));

  // 2. Spread the digits, most significant first, as ASCII: byte 8, then
  //    bytes 7..4 and 3..0 eight digits at a time (byte by byte measured
  //    some thirty cycles slower per call).
  BcdDigits[0] = static_cast<char>('0' + (packed[8] >> 4));
  BcdDigits[1] = static_cast<char>('0' + (packed[8] & 0x0F));
  uint64_t bytes0to7;
  std::memcpy(&bytes0to7, packed, sizeof bytes0to7);
  const uint64_t digits2to9 = SpreadBcdDigits(static_cast<uint32_t>(bytes0to7 >> 32));
  const uint64_t digits10to17 = SpreadBcdDigits(static_cast<uint32_t>(bytes0to7));
  std::memcpy(BcdDigits + 2, &digits2to9, sizeof digits2to9);
  std::memcpy(BcdDigits + 10, &digits10to17, sizeof digits10to17);
}

FPBENCH_FLOATTOSTR_COUNTED_CODE void FloatToStr(REAL8 value, char* dest) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);

  // 1. Positive zero is the one value decided on the bits alone; it touches
  //    no x87 register, whatever the register state.
  if (bits == 0) {
    dest[0] = '0';
    dest[1] = '\0';
    return;
  }

  // 2. The sign goes to the text; the rest works on the magnitude x.
  char* out = dest;
  if (bits & kSignBit) {
    *out++ = '-';
    bits &= ~kSignBit;
  }

  // 3. Flags clear, 53-bit precision, round to nearest.
  uint16_t callers_control_word;
  EnterWorkingControlWord(&callers_control_word);

  // 4. Decimal exponent estimate E; x stays on the stack.
  //    The one branch hint of the project not written [[unlikely]]: that
  //    spelling carries another probability, under which the compiler swaps
  //    two instructions of the seven-digit path, and that placement costs
  //    some 300 ticks per call in the timing table (measured on AMD family
  //    25: the control-word loads then meet in one predictor slot).
  int32_t exponent = LoadAndEstimateExponent(&bits);
  if (__builtin_expect(static_cast<uint32_t>(exponent - kLowestEstimate) > kEstimateSpan, 0)) {
    DiscardTop();
    out = WriteTextWithoutEstimate(dest, out, bits);
    LeaveWorkingControlWord(&callers_control_word);
    return;
  }

  if (static_cast<uint32_t>(exponent) < kWholeNumberEstimateLimit && TopIsWholeNumber()) {
    // 5. Whole numbers below 2^52: every digit, no point. The last E + 1
    //    digits hold x, with one leading zero when E came out one too high.
    UnpackBcd18();
    const char* digit = BcdDigits + (kBcdDigitCount - 1 - exponent);
    const char* const end = BcdDigits + kBcdDigitCount;
    if (*digit == '0') ++digit;
    while (digit != end) *out++ = *digit++;
  } else {
    // 6. Scale into the seven-digit range, give or take one digit.
    PowerOfTenScale(6 - exponent);

    // 7. One digit short: one more factor of ten.
    if (TopIsBelowSevenDigitFloor()) {
      MultiplyTopByTen();
      --exponent;
    }

    // 8. Round to an integer, ties to even, and take its digits.
    UnpackBcd18();

    // 9. Rounding reached 10000000: the window moves one digit left, onto
    //    "1000000", and the exponent grows by one.
    const char* d = BcdDigits + kWindowStart;
    if (BcdDigits[kCarryDigit] != '0') {
      --d;
      ++exponent;
    }

    // 10. Lay out d1..d7.
    if (static_cast<uint32_t>(exponent + 1) <= 7) {
      // Plain notation for E from -1 to 6: the point after E + 1 digits
      // (after a "0" when there are none), then trailing zeros and a bare
      // point trimmed. The point stops the trimming, and d1 is never "0".
      const int integer_digits = exponent + 1;
      if (integer_digits == 0) *out++ = '0';
      for (int i = 0; i < 7; ++i) {
        if (i == integer_digits) *out++ = '.';
        *out++ = d[i];
      }
      if (integer_digits < 7) {
        while (out[-1] == '0') --out;
        if (out[-1] == '.') --out;
      }
    } else {
      // Exponent notation, untrimmed: d1.d2...d7e+EEE.
      const uint32_t magnitude = exponent < 0 ? 0u - static_cast<uint32_t>(exponent)
                                              : static_cast<uint32_t>(exponent);
      out[0] = d[0];
      out[1] = '.';
      std::memcpy(out + 2, d + 1, 6);
      out[8] = 'e';
      out[9] = exponent < 0 ? '-' : '+';
      out[10] = static_cast<char>('0' + magnitude / 100);
      out[11] = static_cast<char>('0' + magnitude / 10 % 10);
      out[12] = static_cast<char>('0' + magnitude % 10);
      out += 13;
    }
  }

  *out = '\0';
  LeaveWorkingControlWord(&callers_control_word);
}

// Input: the value on top of the x87 stack and n, |n| <= 4863.
// Output: the value on top replaced by value * 10^n, every product and the
// final product or quotient rounded per the control word in force.
FPBENCH_FLOATTOSTR_COUNTED_CODE void PowerOfTenScale(int32_t n) {
  // 1. Work with the magnitude of n; its sign picks multiply or divide.
  const uint32_t a = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);

  // 2. p = 1. Stack effect: pushes p above the value.
  asm volatile("fld1" :::);

  // 3.-5. One table factor per base-16 digit of a (base-32 for the top one);
  //       a zero digit contributes no factor.
  if (const uint32_t k = a % 16) MultiplyPowerBy(FloatToStrConstants.TenPowers1[k - 1]);
  if (const uint32_t k = a / 16 % 16) MultiplyPowerBy(FloatToStrConstants.TenPowers16[k - 1]);
  if (const uint32_t k = a / 256 % 32) MultiplyPowerBy(FloatToStrConstants.TenPowers256[k - 1]);

  // 6. Apply p to the value. Stack effect: pops p. (In AT&T syntax, fdivrp
  //    %st, %st(1) is the form that leaves value / p, not p / value.)
  if (n < 0) {
    asm volatile("fdivrp %%st, %%st(1)" :::);
  } else {
    asm volatile("fmulp %%st, %%st(1)" :::);
  }
}

uint32_t FloatToStrCodeSize() {
  return static_cast<uint32_t>(__stop_floattostr_code - __start_floattostr_code) + kFloatToStrDataSize;
}

}  // namespace fpbench
