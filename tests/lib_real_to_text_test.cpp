// LibRealToText and LibRealToResult: texts, failures, and the caller's x87
// state, which must come back unchanged.

#include "contestants/lib_real_to_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"
#include "x87_test_support.h"

using namespace fpbench;

namespace {

using x87test::X87Test;

constexpr uint32_t kMemory = lib_flags::kSourceMemory;
// When both source bits are set, ST(0) is converted and the memory operand is ignored; the "ST(0)
// wins over memory" case below pins this down.
constexpr uint32_t kSt0 = lib_flags::kSourceSt0;
constexpr uint32_t kSci = lib_flags::kScientific;
constexpr uint32_t kByAddress = lib_flags::kFormatByAddress;
// Every flag bit that means nothing: all but bits 0, 1, 10 and 15.
constexpr uint32_t kMeaninglessFlagBits = ~(kSt0 | kMemory | kByAddress | kSci);
// The four meaningful flags together are 0x8403, whose complement is 0xFFFF7BFC. The assertion
// stops the build if a flag moves to another bit, which would otherwise turn the "meaningless"
// tests into tests of a real flag.
static_assert(kMeaninglessFlagBits == 0xFFFF7BFCu);

// Condition codes C0 to C3 (bits 8, 9, 10, 14): the only status bits that an
// ST(0) source may change, by the examination before the save.
constexpr uint16_t kConditionCodes = 0x4700;

// Packs the format word: decimals in bits 0 to 7, width in bits 8 to 15, so Format(6, 10) is
// 0x0A06. Neither argument is masked, so decimals above 255 would spill into the width; 255 is the
// highest value used here.
constexpr uint32_t Format(uint32_t decimals, uint32_t width = 0) { return decimals | width << 8; }

// Takes the sign and exponent word first so that literals read from the top bits down, while the
// REAL10 initialiser wants the significand first. Bit 15 of sign_exponent is the sign, and bit 63
// of the significand is the explicit leading bit.
constexpr REAL10 Bits(uint16_t sign_exponent, uint64_t significand) { return REAL10{significand, sign_exponent}; }

// A double widened exactly: its 53-bit significand moves to the top of the
// 64-bit one with the explicit leading bit, and the exponent is rebiased from
// 1023 to 16383. Subnormal doubles are normalised on the way.
REAL10 Real10FromDouble(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // Moves bit 63 of the double to bit 15, where REAL10 keeps its sign, so it can be ORed straight
  // onto the exponent.
  const uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t leading = uint64_t{1} << 63;
  // Infinity gets the leading bit and nothing else. A NaN keeps its payload but also has bit 62
  // forced on, so a signalling double NaN comes out quiet; kSignallingNan is therefore written out
  // as bits.
  if (exponent == 0x7FF) return Bits(sign | 0x7FFF, fraction ? (leading | leading >> 1 | fraction << 11) : leading);
  // Zero has to leave before the subnormal branch, because __builtin_clzll is undefined for 0.
  if (exponent == 0 && fraction == 0) return Bits(sign, 0);
  if (exponent == 0) {
    // fraction * 2^-1074 = (fraction << s) * 2^(E - 16383 - 63) for E = 15372 - s.
    const int s = __builtin_clzll(fraction);
    // For the smallest subnormal, fraction 1, s is 63: the significand becomes 2^63 and the
    // exponent field 15309, which gives 2^63 * 2^(15309 - 16383 - 63) = 2^-1074 again.
    return Bits(static_cast<uint16_t>(sign | (15372 - s)), fraction << s);
  }
  // 1.5 has exponent field 1023 and fraction 2^51, so the result is exponent 0x3FFF with
  // significand 0xC000000000000000. The leading bit is implicit in a normal double and must be
  // added here.
  return Bits(static_cast<uint16_t>(sign | (exponent - 1023 + 16383)), leading | fraction << 11);
}

// The timing table's REAL10 values: the decimals rounded to nearest REAL10.
constexpr REAL10 kGroup1 = Bits(0x3FF5, 0xA1D1396CF0728A79);  // 1.23456789012345678e-3
constexpr REAL10 kGroup2 = Bits(0x3FFF, 0x9E06521462CFDB3A);  // 1.23456789012345678
constexpr REAL10 kGroup3 = Bits(0x4009, 0x9A522C27E87EFC17);  // 1234.56789012345678
constexpr REAL10 kGroup4 = Bits(0x4197, 0xEF0C837F2B47B61F);  // 1.23456789012345678e123
// The exponent word 0xBE66 is the sign bit 0x8000 plus 0x3E66, a binary exponent of -409.
constexpr REAL10 kGroup5 = Bits(0xBE66, 0xD0ED23E5A9A6FD5F);  // -1.23456789012345678e-123
constexpr REAL10 kZero = Bits(0x0000, 0);

// Decimals rounded to nearest REAL10 (exact rational arithmetic).
constexpr REAL10 k1em4930 = Bits(0x0005, 0xEDF240A7EC18E59D);      // 1e-4930
constexpr REAL10 kMinus1em4930 = Bits(0x8005, 0xEDF240A7EC18E59D);  // -1e-4930
// This value and k9em4927 lie on either side of the scientific limit. With 6 decimals, 2e-4926
// needs a scaling by 10^(6 + 4926) = 10^4932, which REAL10 can hold, while 9e-4927 needs 10^4933,
// which is beyond kLargest.
constexpr REAL10 k2em4926 = Bits(0x0014, 0x913B1BF67DDA3225);      // 2e-4926
constexpr REAL10 k9em4927 = Bits(0x0013, 0x82B532C43E112D21);      // 9e-4927
constexpr REAL10 k1em1000 = Bits(0x3305, 0x868A9188A89E1467);      // 1e-1000
constexpr REAL10 k1e4000 = Bits(0x73E6, 0xD1BA8323FE558C61);       // 1e4000

// Exactly representable specials and extremes.
constexpr REAL10 kLargest = Bits(0x7FFE, 0xFFFFFFFFFFFFFFFF);       // 1.18973149535723176502e4932
constexpr REAL10 kSmallestNormal = Bits(0x0001, 0x8000000000000000);  // 2^-16382 = 3.36210314311209350626e-4932
// An exponent field of 0 is read with the same scale as a field of 1, so with the leading bit set
// this equals kSmallestNormal and must produce the same text.
constexpr REAL10 kPseudoDenormal = Bits(0x0000, 0x8000000000000000);  // same value, exponent field 0
constexpr REAL10 kSmallestDenormal = Bits(0x0000, 1);                // 2^-16445, about 3.6e-4951
constexpr REAL10 kPlusInfinity = Bits(0x7FFF, 0x8000000000000000);
constexpr REAL10 kMinusInfinity = Bits(0xFFFF, 0x8000000000000000);
constexpr REAL10 kQuietNan = Bits(0x7FFF, 0xC000000000000000);
constexpr REAL10 kMinusQuietNan = Bits(0xFFFF, 0xC000000000000000);
// Bit 62 separates the two NaN kinds: set in kQuietNan, clear here. The low bit must be non-zero,
// or the pattern would be an infinity.
constexpr REAL10 kSignallingNan = Bits(0x7FFF, 0x8000000000000001);
// This and the next two constants have a non-zero exponent field but a clear leading bit. The x87
// has treated such encodings as invalid operands since the 387, and the conversion answers "ERROR"
// for them.
constexpr REAL10 kPseudoInfinity = Bits(0x7FFF, 0x0000000000000000);
constexpr REAL10 kPseudoNan = Bits(0x7FFF, 0x4000000000000000);
constexpr REAL10 kUnnormal = Bits(0x3FFF, 0x4000000000000000);  // 0.5 without its leading bit

// 9999999999999999.5 = 19999999999999999 / 2, exact in 64 significand bits.
REAL10 NineteenNinesHalf() {
  // The integer needs 55 significant bits, more than a double holds, so Real10FromDouble could not
  // supply this value: the literal would already have been rounded to 1e16.
  REAL10 r = x87test::Real10FromInt(19999999999999999);
  // Lowering the exponent field by one halves the value exactly and leaves the significand alone.
  --r.sign_exponent;
  return r;
}

// The destination is pre-filled with a marker so that a write past the
// terminator shows.
constexpr size_t kDestinationSize = 64;
// The marker is the letter Z, which occurs in none of the expected texts, so an untouched byte
// cannot be mistaken for output.
constexpr char kMarker = '\x5A';

struct Conversion {
  std::string text;
  int32_t result;
  size_t bytes_beyond_text;  // bytes after the terminator that changed
};

// Runs one conversion into a fresh marked buffer. The format argument is either the format word
// itself or, with kByAddress, the address of one, hence uintptr_t. The source may be null when the
// flags select ST(0).
Conversion Convert(const REAL10* source, uintptr_t format, uint32_t flags) {
  char dest[kDestinationSize];
  std::memset(dest, kMarker, sizeof dest);
  Conversion c;
  c.result = LibRealToText(source, format, dest, flags);
  // The bounded length keeps the helper inside the buffer if no terminator was written. The text
  // is then 64 characters long and the loop below does not run, so the comparison with the
  // expected text is what fails.
  const size_t length = strnlen(dest, sizeof dest);
  c.text.assign(dest, length);
  c.bytes_beyond_text = 0;
  // Starts one past the terminator and adds 1 for each byte that differs from the marker. Writes
  // beyond the 64 bytes of the buffer are not seen here.
  for (size_t i = length + 1; i < sizeof dest; ++i) c.bytes_beyond_text += dest[i] != kMarker;
  return c;
}

// One conversion and its expected outcome. The result is 1 for a converted value, infinities
// included, and 0 whenever the text is "ERROR".
struct TextCase {
  const char* what;
  REAL10 value;
  uint32_t format;
  uint32_t flags;
  const char* text;
  int32_t result;
};

void CheckTextCases(const TextCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const TextCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const Conversion got = Convert(&c.value, c.format, c.flags);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.bytes_beyond_text, 0u);
    // The longest text is 33 characters: 17 for the clamped width, one for the point and 15 for
    // the clamped decimals.
    EXPECT_LE(got.text.size(), 33u);
  }
}

using LibRealToTextTest = X87Test;

// ---------------------------------------------------------------------------
// Texts

TEST_F(LibRealToTextTest, TimingTableValues) {
  // Flags 0x802 set bits 1 and 11, and bit 11 is among kMeaninglessFlagBits, so bit 1 alone acts.
  // The 1.2e123 case shows that a switch to scientific drops the requested 6 decimals and prints
  // 15. An exact zero prints no decimals, unlike a small value that rounds to zero.
  const TextCase cases[] = {
      {"1.23456789012345678e-3", kGroup1, Format(6), 0x802, " 0.001235", 1},
      {"1.23456789012345678", kGroup2, Format(6), 0x802, " 1.234568", 1},
      {"1234.56789012345678", kGroup3, Format(6), 0x802, " 1234.567890", 1},
      {"1.23456789012345678e123 switches to scientific", kGroup4, Format(6), 0x802, " 1.234567890123457E+0123", 1},
      {"-1.23456789012345678e-123 keeps its sign", kGroup5, Format(6), 0x802, "-0.000000", 1},
      {"0", kZero, Format(6), 0x802, " 0", 1},
  };
  CheckTextCases(cases, std::size(cases));
}

TEST_F(LibRealToTextTest, FixedLayout) {
  // Padding is worked out after rounding: 9.9999999 with width 5 becomes 10, so three spaces, not
  // four, precede it. Decimals give way to keep 16 significant digits: 1234.567... with 15
  // requested keeps 12, and a 16-digit integer loses the point as well.
  const TextCase cases[] = {
      // Ties round to even when no scaling takes place (0 decimals, e >= 0 or < 0).
      {"2.5 d0", Real10FromDouble(2.5), Format(0), kMemory, " 2", 1},
      {"3.5 d0", Real10FromDouble(3.5), Format(0), kMemory, " 4", 1},
      {"0.5 d0", Real10FromDouble(0.5), Format(0), kMemory, " 0", 1},
      {"-2.5 d0", Real10FromDouble(-2.5), Format(0), kMemory, "-2", 1},
      // Rounding that reaches 1 or a new leading digit.
      {"0.9999999 d6", Real10FromDouble(0.9999999), Format(6), kMemory, " 1.000000", 1},
      {"9.9999999 d6", Real10FromDouble(9.9999999), Format(6), kMemory, " 10.000000", 1},
      {"9.9999999 d6 w5", Real10FromDouble(9.9999999), Format(6, 5), kMemory, "   10.000000", 1},
      {"-9.9999999 d6 w5", Real10FromDouble(-9.9999999), Format(6, 5), kMemory, "  -10.000000", 1},
      {"99.5 d0 w4", Real10FromDouble(99.5), Format(0, 4), kMemory, " 100", 1},
      {"-99.5 d0 w4", Real10FromDouble(-99.5), Format(0, 4), kMemory, "-100", 1},
      {"9999999999999999.5 d2: 17 digits after the carry", NineteenNinesHalf(), Format(2), kMemory,
       " 10000000000000000", 1},
      // Width counts the sign position and the integer digits.
      {"12.5 d2 w5", Real10FromDouble(12.5), Format(2, 5), kMemory, "   12.50", 1},
      {"-1234.5 d2 w10", Real10FromDouble(-1234.5), Format(2, 10), kMemory, "     -1234.50", 1},
      {"123.456 d0", Real10FromDouble(123.456), Format(0), kMemory, " 123", 1},
      {"123.456 d0 w6", Real10FromDouble(123.456), Format(0, 6), kMemory, "   123", 1},
      {"123.456 d0 w4: exactly filled", Real10FromDouble(123.456), Format(0, 4), kMemory, " 123", 1},
      {"123.456 d0 w2: too narrow, no spaces", Real10FromDouble(123.456), Format(0, 2), kMemory, " 123", 1},
      // Clamping: 99 decimals act as 15, width 99 as 17; the longest text.
      {"1.5 d99 w99", Real10FromDouble(1.5), Format(99, 99), kMemory, "                1.500000000000000", 1},
      {"1.5 d16 w18", Real10FromDouble(1.5), Format(16, 18), kMemory, "                1.500000000000000", 1},
      {"1.5 d255 w255", Real10FromDouble(1.5), Format(255, 255), kMemory, "                1.500000000000000", 1},
      // At most 16 significant digits.
      {"1234.56789012345678 d15", kGroup3, Format(15), kMemory, " 1234.567890123457", 1},
      {"1234567890123456 d2", Real10FromDouble(1234567890123456.0), Format(2), kMemory, " 1234567890123456", 1},
      {"5e15 d6", Real10FromDouble(5e15), Format(6), kMemory, " 5000000000000000", 1},
      {"2e16 d2 switches to scientific", Real10FromDouble(2e16), Format(2, 10), kMemory,
       " 2.000000000000000E+0016", 1},
      {"largest finite switches to scientific", kLargest, Format(0), kMemory, " 1.189731495357232E+4932", 1},
      // Small values never switch and round to zero with their sign.
      {"1e-4930 d6", k1em4930, Format(6), kMemory, " 0.000000", 1},
      {"-1e-4930 d6", kMinus1em4930, Format(6), kMemory, "-0.000000", 1},
      {"smallest denormal d15", kSmallestDenormal, Format(15), kMemory, " 0.000000000000000", 1},
      {"0.000123456 d15", Real10FromDouble(0.000123456), Format(15), kMemory, " 0.000123456000000", 1},
      {"-0.0004 d3 rounds to -0.000", Real10FromDouble(-0.0004), Format(3), kMemory, "-0.000", 1},
  };
  CheckTextCases(cases, std::size(cases));
}

TEST_F(LibRealToTextTest, ScientificLayout) {
  // The scaling shift is the decimals minus the decimal exponent, so fewer decimals reach smaller
  // values: the smallest normal converts with 0 decimals (shift 4932), while 1e-4930 fails with 6
  // (shift 4936). The exponent is printed with a sign and four digits.
  const TextCase cases[] = {
      {"1.23456789012345678e-3 d6", kGroup1, Format(6), kMemory | kSci, " 1.234568E-0003", 1},
      {"1.23456789012345678e-3 d0: point kept", kGroup1, Format(0), kMemory | kSci, " 1.E-0003", 1},
      {"9.9999999 d6: carry into the exponent", Real10FromDouble(9.9999999), Format(6), kMemory | kSci,
       " 1.000000E+0001", 1},
      {"1.5 d6", Real10FromDouble(1.5), Format(6), kMemory | kSci, " 1.500000E+0000", 1},
      {"-1.5 d6 w10: width ignored", Real10FromDouble(-1.5), Format(6, 10), kMemory | kSci, "-1.500000E+0000", 1},
      {"0.5 d0: exponent -1", Real10FromDouble(0.5), Format(0), kMemory | kSci, " 5.E-0001", 1},
      {"1.5e-10 d3", Real10FromDouble(1.5e-10), Format(3), kMemory | kSci, " 1.500E-0010", 1},
      {"-1e100 d2", Real10FromDouble(-1e100), Format(2), kMemory | kSci, "-1.00E+0100", 1},
      {"1e-1000 d3", k1em1000, Format(3), kMemory | kSci, " 1.000E-1000", 1},
      {"1e4000 d2", k1e4000, Format(2), kMemory | kSci, " 1.00E+4000", 1},
      {"d99 clamps to 15", kGroup2, Format(99), kMemory | kSci, " 1.234567890123457E+0000", 1},
      // The smallest magnitudes: a shift of 4933 or more overflows 10^shift.
      {"2e-4926 d6: shift 4932", k2em4926, Format(6), kMemory | kSci, " 2.000000E-4926", 1},
      {"9e-4927 d6: shift 4933", k9em4927, Format(6), kMemory | kSci, "ERROR", 0},
      {"1e-4930 d6", k1em4930, Format(6), kMemory | kSci, "ERROR", 0},
      {"smallest normal d0", kSmallestNormal, Format(0), kMemory | kSci, " 3.E-4932", 1},
      {"pseudo-denormal converts as its value", kPseudoDenormal, Format(0), kMemory | kSci, " 3.E-4932", 1},
      {"smallest denormal d0", kSmallestDenormal, Format(0), kMemory | kSci, "ERROR", 0},
      {"largest finite d3", kLargest, Format(3), kMemory | kSci, " 1.190E+4932", 1},
  };
  CheckTextCases(cases, std::size(cases));
}

TEST_F(LibRealToTextTest, ZerosAndSpecials) {
  // An exact negative zero loses its sign, whereas a negative value that merely rounds to zero
  // keeps it, as -0.0004 does in FixedLayout. Width applies to a zero in fixed layout but not in
  // scientific, and not to infinities in either.
  const REAL10 minus_zero = Bits(0x8000, 0);
  const TextCase cases[] = {
      {"0 w10 fixed", kZero, Format(6, 10), kMemory, "         0", 1},
      {"-0 w10 fixed", minus_zero, Format(6, 10), kMemory, "         0", 1},
      {"0 w2 fixed", kZero, Format(6, 2), kMemory, " 0", 1},
      {"0 w99 fixed: width 17", kZero, Format(6, 99), kMemory, "                0", 1},
      {"0 w10 scientific", kZero, Format(6, 10), kMemory | kSci, " 0", 1},
      {"-0 w10 scientific", minus_zero, Format(6, 10), kMemory | kSci, " 0", 1},
      {"+inf", kPlusInfinity, Format(6), kMemory, "+INFINITY", 1},
      {"-inf", kMinusInfinity, Format(6), kMemory, "-INFINITY", 1},
      {"+inf w17: no spaces", kPlusInfinity, Format(6, 17), kMemory, "+INFINITY", 1},
      {"-inf scientific", kMinusInfinity, Format(6, 17), kMemory | kSci, "-INFINITY", 1},
      {"quiet NaN", kQuietNan, Format(6), kMemory, "ERROR", 0},
      {"negative quiet NaN", kMinusQuietNan, Format(6, 10), kMemory, "ERROR", 0},
      {"signalling NaN", kSignallingNan, Format(6), kMemory | kSci, "ERROR", 0},
      {"pseudo-infinity", kPseudoInfinity, Format(6), kMemory, "ERROR", 0},
      {"pseudo-NaN", kPseudoNan, Format(6), kMemory, "ERROR", 0},
      {"unnormal", kUnnormal, Format(6), kMemory, "ERROR", 0},
  };
  CheckTextCases(cases, std::size(cases));
}

TEST_F(LibRealToTextTest, NoSourceSelectedIsAnError) {
  // The value itself is convertible, so the errors below can come only from the flags.
  const REAL10 value = Real10FromDouble(1.5);
  const TextCase cases[] = {
      {"flags 0", value, Format(6), 0, "ERROR", 0},
      {"scientific only", value, Format(6), kSci, "ERROR", 0},
      {"format by address only", value, Format(6), 0x800, "ERROR", 0},
      {"every meaningless bit", value, Format(6), kMeaninglessFlagBits, "ERROR", 0},
  };
  CheckTextCases(cases, std::size(cases));
}

TEST_F(LibRealToTextTest, TimingEntryWithEightRegistersFull) {
  struct EntryCase {
    REAL10 value;
    const char* text;
  } const cases[] = {
      {kGroup1, " 0.001235"},   {kGroup2, " 1.234568"}, {kGroup3, " 1234.567890"},
      {kGroup4, " 1.234567890123457E+0123"}, {kGroup5, "-0.000000"}, {kZero, " 0"},
  };
  // Filling the stack leaves no free register, so the entry has to make its own room and then put
  // back what it displaced.
  const int32_t stack[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.text);
    X87Reset();
    x87test::PushIntegers(stack, 8);
    X87State before, after;
    X87PeekState(&before);
    const int32_t result = LibRealToResult(&c.value);
    X87PeekState(&after);
    // The state has been captured by now. Resetting before the expectations keeps the full stack
    // away from the test framework's own code.
    X87Reset();
    EXPECT_EQ(result, 1);
    // No two cases share a text, so a call that failed to write ResultBuffer would show the
    // previous case's text and fail.
    EXPECT_STREQ(ResultBuffer, c.text);
    EXPECT_EQ(after.tag_word, before.tag_word);
    EXPECT_EQ(after.status_word, before.status_word);
    // Ten bytes are one 80-bit register. Comparing bits rather than values also catches a change
    // of encoding.
    for (int st = 0; st < 8; ++st) EXPECT_EQ(0, std::memcmp(after.registers[st], before.registers[st], 10)) << st;
  }
}

// ---------------------------------------------------------------------------
// Format and flags words

TEST_F(LibRealToTextTest, FormatByAddressAndUnusedBitsChangeNothing) {
  struct Setting {
    REAL10 value;
    uint32_t format;
    uint32_t flags;
  } const settings[] = {
      {kGroup3, Format(6), kMemory},           {kGroup3, Format(2, 12), kMemory},
      {kGroup4, Format(3), kMemory | kSci},     {Real10FromDouble(-9.9999999), Format(6, 5), kMemory},
      {kGroup1, Format(99, 99), kMemory},      {kZero, Format(6, 10), kMemory},
      {kPlusInfinity, Format(6), kMemory},     {kQuietNan, Format(6), kMemory},
      {k1em4930, Format(6), kMemory | kSci},
  };
  for (const Setting& s : settings) {
    const Conversion by_value = Convert(&s.value, s.format, s.flags);
    SCOPED_TRACE(by_value.text);
    const uint32_t word = s.format;
    // The added bits all lie above bit 15, so decimals and width stay the same: 0x0C02 becomes
    // 0xA5C30C02. The pattern shows that the upper half of the word is ignored.
    const uint32_t word_high_bits = s.format | 0xA5C30000u;
    const Conversion by_address = Convert(&s.value, reinterpret_cast<uintptr_t>(&word), s.flags | kByAddress);
    const Conversion high_bits = Convert(&s.value, word_high_bits, s.flags);
    // Combines both variations, since the upper half must also be ignored when the word is fetched
    // through the address.
    const Conversion high_bits_by_address =
        Convert(&s.value, reinterpret_cast<uintptr_t>(&word_high_bits), s.flags | kByAddress);
    // kMeaninglessFlagBits leaves out kByAddress, so the format is still taken by value here.
    const Conversion meaningless_flags = Convert(&s.value, s.format, s.flags | kMeaninglessFlagBits);
    // The plain call serves as the reference, so this test shows agreement between the variants;
    // the correctness of the texts rests on the tests above.
    for (const Conversion* c : {&by_address, &high_bits, &high_bits_by_address, &meaningless_flags}) {
      EXPECT_EQ(c->text, by_value.text);
      EXPECT_EQ(c->result, by_value.result);
    }
  }
}

// ---------------------------------------------------------------------------
// The caller's x87 state

// Adds status bits through a saved image: masked exception flags and
// condition codes as a caller might have left them.
void AddStatusBits(uint16_t bits) {
  X87State state;
  X87SaveState(&state);
  // ORing leaves the stack top field in bits 11 to 13 as it was, provided the argument has none of
  // those bits. Changing them would renumber the registers.
  state.status_word |= bits;
  X87RestoreState(&state);
}

// Frees ST(0) without popping, so ST(1) to ST(7) stay occupied.
// Stack effect: ST(0) becomes empty, top unchanged.
void FreeTop() { asm volatile("ffree %%st(0)" :::); }

// Compares two snapshots of the unit. The mask selects the status bits that must match: 0xFFFF for
// the whole word, or 0xB8FF when the condition codes may differ.
void ExpectSameUnit(const X87State& before, const X87State& after, uint16_t status_mask) {
  EXPECT_EQ(after.control_word, before.control_word);
  EXPECT_EQ(after.status_word & status_mask, before.status_word & status_mask);
  EXPECT_EQ(after.tag_word, before.tag_word);
  // Empty registers are compared too, so even stale contents have to come back bit for bit.
  for (int st = 0; st < 8; ++st)
    EXPECT_EQ(0, std::memcmp(after.registers[st], before.registers[st], 10)) << "ST(" << st << ")";
}

// PE, UE, DE and IE set (all masked) and the condition codes C3, C2 and C0.
constexpr uint16_t kCallerStatusBits = 0x0001 | 0x0002 | 0x0010 | 0x0020 | 0x4500;

// The value and the integers share eight registers, so occupied may be 8 only when value_in_st0 is
// false.
struct StateCase {
  const char* what;
  int occupied;      // registers loaded below the value, 0 to 7
  bool value_in_st0;  // otherwise only the integers are loaded
  bool free_top;     // ST(0) freed after loading
  REAL10 st0_value;
  // Passed as the source pointer in every case. Where ST(0) is selected it would print a different
  // text, so a wrong choice of source shows.
  REAL10 memory_value;
  uint32_t format;
  uint32_t flags;
  const char* text;
  int32_t result;
};

TEST_F(LibRealToTextTest, CallerStateComesBackUnchanged) {
  const REAL10 one_and_half = Real10FromDouble(1.5);
  const REAL10 pi_ish = Real10FromDouble(3.14159265358979);
  const StateCase cases[] = {
      {"memory, empty stack", 0, false, false, {}, kGroup3, Format(6), kMemory, " 1234.567890", 1},
      {"memory, one integer", 1, false, false, {}, kGroup3, Format(6), kMemory, " 1234.567890", 1},
      {"memory, two integers", 2, false, false, {}, kGroup3, Format(6), kMemory, " 1234.567890", 1},
      {"ST(0), one below", 1, true, false, pi_ish, kGroup3, Format(6), kSt0, " 3.141593", 1},
      {"ST(0) empty, one below", 1, true, true, pi_ish, kGroup3, Format(6), kSt0, "ERROR", 0},
      {"memory, eight integers", 8, false, false, {}, kGroup3, Format(6), kMemory, " 1234.567890", 1},
      {"memory, eight integers, scientific", 8, false, false, {}, kGroup4, Format(6), kMemory | kSci,
       " 1.234568E+0123", 1},
      {"memory, failed store", 8, false, false, {}, k1em4930, Format(6), kMemory | kSci, "ERROR", 0},
      {"memory, NaN", 3, false, false, {}, kQuietNan, Format(6), kMemory, "ERROR", 0},
      {"memory, infinity", 3, false, false, {}, kMinusInfinity, Format(6), kMemory, "-INFINITY", 1},
      {"memory, zero", 8, false, false, {}, kZero, Format(6, 5), kMemory, "    0", 1},
      {"no source", 8, false, false, {}, kGroup3, Format(6), 0, "ERROR", 0},
      {"ST(0), alone", 0, true, false, pi_ish, kGroup3, Format(6), kSt0, " 3.141593", 1},
      {"ST(0), eight full", 7, true, false, pi_ish, kGroup3, Format(4, 8), kSt0, "       3.1416", 1},
      {"ST(0) wins over memory", 7, true, false, one_and_half, kGroup3, Format(2), kSt0 | kMemory, " 1.50", 1},
      {"ST(0), NaN", 7, true, false, kQuietNan, kGroup3, Format(2), kSt0, "ERROR", 0},
      {"ST(0), zero", 7, true, false, kZero, kGroup3, Format(2), kSt0, " 0", 1},
      {"ST(0), denormal", 7, true, false, kSmallestDenormal, kGroup3, Format(2), kSt0, " 0.00", 1},
      {"ST(0) empty, stack otherwise empty", 0, false, false, {}, kGroup3, Format(6), kSt0, "ERROR", 0},
      {"ST(0) empty, seven below", 7, true, true, pi_ish, kGroup3, Format(6), kSt0 | kMemory, "ERROR", 0},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    X87Reset();
    const int32_t integers[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    x87test::PushIntegers(integers, c.occupied);
    if (c.value_in_st0) x87test::PushReal10(c.st0_value);
    if (c.free_top) FreeTop();
    // Comes after the loads and the ffree, because x87 instructions alter the condition codes and
    // would disturb the prepared status.
    AddStatusBits(kCallerStatusBits);
    X87State before, after;
    X87PeekState(&before);
    const Conversion got = Convert(&c.memory_value, c.format, c.flags);
    X87PeekState(&after);
    X87Reset();
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.result, c.result);
    // An ST(0) source is examined before the save: only the condition codes
    // may differ, and they then hold the class of ST(0).
    const bool examined = (c.flags & kSt0) != 0;
    ExpectSameUnit(before, after, examined ? static_cast<uint16_t>(~kConditionCodes) : 0xFFFF);
    const bool st0_empty = c.free_top || !c.value_in_st0;
    if (examined && st0_empty) {
      // AddStatusBits had set C3, C2 and C0, which reads as 0x4500 under this mask. A result of
      // 0x4100 therefore needs C2 cleared, so it cannot be left over from the caller. C1 is left
      // out of the check.
      EXPECT_EQ(after.status_word & 0x4500, 0x4100);  // C3 and C0: empty
    }
  }
}

TEST_F(LibRealToTextTest, ExaminationReportsTheClassOfSt0) {
  struct ClassCase {
    REAL10 value;
    uint16_t condition_codes;  // C3 C2 C1 C0 as fxam sets them
  } const cases[] = {
      {Real10FromDouble(2.0), 0x0400},    // normal, positive
      {Real10FromDouble(-2.0), 0x0600},   // normal, negative
      {kZero, 0x4000},                    // zero
      {kPlusInfinity, 0x0500},            // infinity
      {kQuietNan, 0x0100},                // NaN
      {kSmallestDenormal, 0x4400},        // denormal
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.condition_codes);
    X87Reset();
    x87test::PushReal10(c.value);
    // The null source is harmless because only ST(0) is selected. The text is discarded; the test
    // is about the status word left behind.
    Convert(nullptr, Format(6), kSt0);
    // C1 is included here, as it carries the sign: 2.0 gives 0x0400 and -2.0 gives 0x0600.
    EXPECT_EQ(X87StatusWord() & kConditionCodes, c.condition_codes);
    X87Reset();
  }
}

TEST_F(LibRealToTextTest, CallerControlWordNeitherMattersNorChanges) {
  // Rounding up with 24-bit precision, rounding down with 53-bit precision,
  // truncation, round-to-nearest with every exception unmasked, and the
  // invalid, zero-divide and overflow exceptions unmasked (the conversion's
  // own inexact and invalid results must not fault).
  const uint16_t control_words[] = {0x087F, 0x067F, 0x0F7F, 0x0340, x87test::kUnmaskingControlWords[0],
                                    x87test::kUnmaskingControlWords[1]};
  // Several cases would change if the caller's mode leaked in: rounding up would turn 2.5 into 3,
  // rounding down would turn -2.5 into -3, truncation would print 9.999999, and 24-bit precision
  // could not deliver 15 decimals.
  const TextCase cases[] = {
      {"1.23456789012345678 d15 scientific", kGroup2, Format(15), kMemory | kSci, " 1.234567890123457E+0000", 1},
      {"1234.56789012345678 d15", kGroup3, Format(15), kMemory, " 1234.567890123457", 1},
      {"1.23456789012345678e123", kGroup4, Format(6), kMemory, " 1.234567890123457E+0123", 1},
      {"-1.23456789012345678e-123 scientific", kGroup5, Format(15), kMemory | kSci, "-1.234567890123457E-0123", 1},
      {"2.5 d0", Real10FromDouble(2.5), Format(0), kMemory, " 2", 1},
      {"-2.5 d0", Real10FromDouble(-2.5), Format(0), kMemory, "-2", 1},
      {"9.9999999 d6", Real10FromDouble(9.9999999), Format(6), kMemory, " 10.000000", 1},
      {"1e-4930 scientific fails", k1em4930, Format(6), kMemory | kSci, "ERROR", 0},
      {"signalling NaN", kSignallingNan, Format(6), kMemory, "ERROR", 0},
      {"unnormal", kUnnormal, Format(6), kMemory, "ERROR", 0},
      {"minus infinity", kMinusInfinity, Format(6), kMemory, "-INFINITY", 1},
      {"smallest denormal", kSmallestDenormal, Format(6), kMemory | kSci, "ERROR", 0},
  };
  for (const uint16_t word : control_words) {
    SCOPED_TRACE(word);
    for (const TextCase& c : cases) {
      SCOPED_TRACE(c.what);
      X87Reset();
      // Must follow the reset, which would otherwise put the default control word back.
      X87LoadControlWord(word);
      X87State before, after;
      X87PeekState(&before);
      Conversion got;
      const x87test::FpuFault fault = x87test::RunCatchingFpuFaults([&] {
        got = Convert(&c.value, c.format, c.flags);
        X87PeekState(&after);
      });
      X87Reset();
      // Stops the test on a fault, since got and after may then never have been filled in.
      ASSERT_EQ(fault, x87test::FpuFault::kNone);
      // An unmasked x87 exception is raised by a later waiting instruction, not by the one that
      // caused it. The snapshot is therefore also checked for one that is still pending after the
      // call.
      EXPECT_FALSE(x87test::FaultPending(after));
      EXPECT_EQ(got.text, c.text);
      EXPECT_EQ(got.result, c.result);
      EXPECT_EQ(after.control_word, word);
      // All the cases read from memory, so nothing is examined before the save and the complete
      // status word has to match, even where the conversion was inexact or invalid.
      ExpectSameUnit(before, after, 0xFFFF);
    }
  }
}

}  // namespace
