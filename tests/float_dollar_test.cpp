// float$: texts of the layouts, precision codes, operand chains and format
// texts; the x87 registers and control word around a call; the power table.

#include "floatdollar/float_dollar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floatdollar/float_dollar_code.h"
#include "floatdollar/power_table_constants.h"
#include "floatdollar/qwtoa.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"
#include "x87_test_support.h"

using namespace fpbench;

namespace {

using x87test::IsEmpty;
using x87test::Real10FromInt;
using x87test::Register;
using x87test::SameBits;

// The REAL10 values of the self-tests, nearest to their decimals.
constexpr REAL10 kPrecisionValue = {0x9E06521462CFDB8Dull, 0x3FFF};  // 1.234567890123456789
constexpr REAL10 kPi = {0xC90FDAA22168C235ull, 0x4000};
constexpr REAL10 kB = {0xF6E6666666666666ull, 0x4005};  // 123.45
constexpr REAL4 kA = 1234.5f;
constexpr REAL8 kC = 113.4567;
constexpr int32_t kCInteger = 113;

// The x87 default NaN.
constexpr REAL10 kDefaultNaN = {0xC000000000000000ull, 0xFFFF};

uint64_t Bits(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double FromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

bool SlotsEmpty() {
  for (uintptr_t slot : OperandSlots)
    if (slot != 0) return false;
  return true;
}

std::string Convert8(double value, const char* format = nullptr) {
  return FloatDollar(format, reinterpret_cast<uintptr_t>(&value));
}

std::string Convert4(float value, const char* format = nullptr) {
  OperandSlots[0] = reinterpret_cast<uintptr_t>(&value);
  return FloatDollar(format, operand::kLoad | operand::kReal4);
}

std::string Convert10(const REAL10& value, const char* format = nullptr) {
  OperandSlots[0] = reinterpret_cast<uintptr_t>(&value);
  return FloatDollar(format, operand::kLoad | operand::kReal10);
}

uintptr_t IntegerSlot(int32_t value) { return static_cast<uint32_t>(value); }

// Loads 8, 7, ..., 1 after a reset, as the harness prepares a measurement:
// ST(0) = 1 ... ST(7) = 8, no register free.
void FillStack() {
  X87Reset();
  const int32_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  x87test::PushIntegers(values, 8);
}

// Whether the unit still holds 1 to 8 in ST(0) to ST(7), bit for bit.
::testing::AssertionResult StackStillFull(const X87State& state) {
  for (int st = 0; st < 8; ++st) {
    if (IsEmpty(state, st)) return ::testing::AssertionFailure() << "ST(" << st << ") is empty";
    const REAL10 expected = Real10FromInt(st + 1);
    const REAL10 actual = Register(state, st);
    if (!SameBits(actual, expected))
      return ::testing::AssertionFailure() << "ST(" << st << ") holds " << std::hex
                                           << actual.sign_exponent << ":" << actual.significand;
  }
  return ::testing::AssertionSuccess();
}

class FloatDollarTest : public x87test::X87Test {
 protected:
  void SetUp() override {
    X87Test::SetUp();
    std::memset(OperandSlots, 0, sizeof OperandSlots);
  }
};

// ---------------------------------------------------------------------------
// Layouts

struct Real8Case {
  double value;
  const char* format;
  const char* text;
};

const Real8Case kLayoutCases[] = {
    {1.2345678901234567, nullptr, "1.234568"},  // E = 0: no exponent
    {12.345678901234567, nullptr, "12.34568"},
    {12345.678901234567, nullptr, "12345.68"},
    {1234567, nullptr, "1234567."},       // E = D - 1: trailing point
    {12345678, nullptr, "1.234568e+07"},  // E = D: exponent layout
    {1234567890.1234567, nullptr, "1.234568e+09"},
    {1.2345678901234568e+123, nullptr, "1.234568e+123"},
    {0.12345678901234568, nullptr, "0.1234568"},
    {0.012345678901234568, nullptr, "0.01234568"},
    {0.0012345678901234567, nullptr, "0.001234568"},
    {0.0001, nullptr, "1.000000e-04"},  // E = -4: exponent layout
    {1.2345678901234568e-07, nullptr, "1.234568e-07"},
    {-1.2345678901234568e-123, nullptr, "-1.234568e-123"},
    {0.0, nullptr, "0"},
    {-0.0, nullptr, "0"},
    {9.9999999, nullptr, "1.0000000e+01"},  // carry at E = 0: D and E grow
    {99.999999, nullptr, "100.00000"},      // carry in the plain layout
    {9999999.9, nullptr, "10000000."},
    {99999999.5, nullptr, "1.0000000e+08"},
    {9.9999999e-5, nullptr, "1.0000000e-04"},
    {0.00099999999, nullptr, "1.0000000e-03"},  // stays in the exponent layout
    {1, nullptr, "1.000000"},
    {10, nullptr, "1.0000000e+01"},  // exact power of ten: E one low, carry
    {100, nullptr, "100.00000"},
    {1000, nullptr, "1000.0000"},
    {0.1, nullptr, "0.1000000"},
    {0.001, nullptr, "0.001000000"},
    {123456, "%1f", "1.e+05"},  // D = 1
    {0.05, "%2f", "0.050"},
    {2, "%0f", "2.000000f"},  // "0" is no code: it is the skipped character
    {0, "\\n-1.2345e-123:\\t%f\\n", "\r\n-1.2345e-123:\t0\r\n"},
    // Negative values in each layout.
    {-12.345678901234567, nullptr, "-12.34568"},
    {-0.012345678901234568, nullptr, "-0.01234568"},
    {-9.9999999, nullptr, "-1.0000000e+01"},
    {-1234567, nullptr, "-1234567."},
    // The three-digit and two-digit exponents of small and large values.
    {1.5e-100, nullptr, "1.500000e-100"},
    {2.5e99, nullptr, "2.500000e+99"},
    {3.25e-10, nullptr, "3.250000e-10"},
    // Rounding half up on the last digit, and no rounding just below.
    {1.25, "%2f", "1.3"},
    {1.2499999, "%2f", "1.2"},
    {0.015625, "%2f", "0.016"},
};

TEST_F(FloatDollarTest, Layouts) {
  for (const Real8Case& c : kLayoutCases) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << (c.format ? c.format : "no format"));
    EXPECT_EQ(Convert8(c.value, c.format), c.text);
  }
}

// A carry in the leading-zero layout makes N = 10^D, which stands for
// 10^(E+1): shown like the other carries, with D + 1 digits.
const Real8Case kLeadingZeroCarryCases[] = {
    {0.99999999, nullptr, "1.0000000"},
    {0.099999999, nullptr, "0.10000000"},
    {0.0099999999, nullptr, "0.010000000"},
    {0.999, "%2f", "1.00"},
    {0.0999, "%2f", "0.100"},
    {-0.00999, "%2f", "-0.0100"},
};

TEST_F(FloatDollarTest, CarryInTheLeadingZeroLayout) {
  for (const Real8Case& c : kLeadingZeroCarryCases) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << (c.format ? c.format : "no format"));
    EXPECT_EQ(Convert8(c.value, c.format), c.text);
  }
}

// ---------------------------------------------------------------------------
// Precision codes

TEST_F(FloatDollarTest, EveryPrecisionCodeOfTheSelfTestValue) {
  struct CodeCase {
    const char* format;
    const char* text;
  };
  const CodeCase cases[] = {
      {"%1f", "1."},
      {"%2f", "1.2"},
      {"%3f", "1.23"},
      {"%4f", "1.235"},
      {"%5f", "1.2346"},
      {"%6f", "1.23457"},
      {"%7f", "1.234568"},
      {"%8f", "1.2345679"},
      {"%9f", "1.23456789"},
      {"%Af", "1.234567890"},
      {"%Bf", "1.2345678901"},
      {"%Cf", "1.23456789012"},
      {"%Df", "1.234567890123"},
      {"%Ef", "1.2345678901235"},
      {"%Ff", "1.23456789012346"},
      {"%Gf", "1.234567890123457"},
      {"%Hf", "1.2345678901234568"},
      {"%If", "1.23456789012345679"},
      {"%Jf", "1.234567890123456789"},
      // ":" to "@" are the codes 3 to 9 by their character codes.
      {"%:f", "1.23"},
      {"%;f", "1.235"},
      {"%<f", "1.2346"},
      {"%=f", "1.23457"},
      {"%>f", "1.234568"},
      {"%?f", "1.2345679"},
      {"%@f", "1.23456789"},
      // Not codes: the default 7 digits, the character skipped.
      {"%0f", "1.234568f"},
      {"%Kf", "1.234568f"},
      {"%af", "1.234568f"},
      {"%/f", "1.234568f"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Convert10(kPrecisionValue, c.format), c.text);
  }
}

// The code each count of digits is written with is the one float$ reads
// back as that count, and the format text made of it asks float$ for it.
TEST_F(FloatDollarTest, PrecisionCodeOfEveryDigitCountReadsBackAsThatCount) {
  const char kCodes[] = "123456789ABCDEFGHIJ";
  for (int digits = 1; digits <= kFloatDollarMaxDigits; ++digits) {
    SCOPED_TRACE(digits);
    EXPECT_EQ(FloatDollarPrecisionCode(digits), kCodes[digits - 1]);
    const unsigned code = static_cast<unsigned char>(FloatDollarPrecisionCode(digits));
    EXPECT_TRUE(IsFloatDollarPrecisionCode(code));
    EXPECT_EQ(FloatDollarDigitsOfCode(code), digits);
    const std::string text = Convert10(kPrecisionValue, FloatDollarFormatFor(digits).text);
    EXPECT_EQ(text.size(), static_cast<size_t>(digits) + 1) << text;  // the digits and the point
  }
  for (unsigned char no_code : {'0', 'K', 'a', '/', '%', '\0'}) EXPECT_FALSE(IsFloatDollarPrecisionCode(no_code)) << no_code;
}

TEST_F(FloatDollarTest, PiWith18Digits) { EXPECT_EQ(Convert10(kPi, "%If"), "3.14159265358979324"); }

TEST_F(FloatDollarTest, Real4AndReal10OperandsByAddress) {
  EXPECT_EQ(Convert4(1.23456789f), "1.234568");
  EXPECT_EQ(Convert4(-1.23456789e-23f), "-1.234568e-23");
  EXPECT_EQ(Convert4(1.23456789e-5f), "1.234568e-05");
  EXPECT_EQ(Convert10({0xA1D1396CF0728A79ull, 0x3FF5}), "0.001234568");
  EXPECT_EQ(Convert10({0xD0ED23E5A9A6FD5Full, 0xBE66}), "-1.234568e-123");
  EXPECT_EQ(Convert10({0, 0}), "0");
  EXPECT_TRUE(SlotsEmpty());
}

// ---------------------------------------------------------------------------
// Operand chains

struct ChainCase {
  uint32_t descriptor;
  uintptr_t slots[kOperandSlotCount];
  const char* text;
};

TEST_F(FloatDollarTest, OperandChainsLeftToRight) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(&kA);
  const uintptr_t b = reinterpret_cast<uintptr_t>(&kB);
  const uintptr_t c = reinterpret_cast<uintptr_t>(&kC);
  const uintptr_t n = IntegerSlot(kCInteger);
  const ChainCase cases[] = {
      {0x11708, {a, b, c}, "123.4567"},     // a / b + c
      {0x36C8, {a, b, n}, "1.722109e+07"},  // a * b * 113
      {0x4708, {a, b, n}, "0.08849558"},    // a / b / 113
      {0x1648, {a, b, n}, "1470.950"},      // a + b + 113
      // The order of subtraction and division: accumulator first.
      {0x688, {a, b}, "1111.050"},  // a - b
      // a / b rounds down to exactly 10, a power of ten: E one low, carry.
      {0x708, {a, b}, "1.0000000e+01"},
      {0xE88, {a, b}, "1357.950"},                   // a - (-b)
      {0x6A8, {a, b}, "-1357.950"},                  // (-a) - b
      {0x0848, {a, IntegerSlot(113)}, "1121.500"},   // a + (-113)
      {0x0048, {a, IntegerSlot(-113)}, "1121.500"},  // a + (-113 by value)
      {0x28, {a}, "-1234.500"},                      // -a
      {0x10, {c}, "113.4567"},
      // Five integers: 1 + 2 + 3 + 4 + 5.
      {0x01041040,
       {IntegerSlot(1), IntegerSlot(2), IntegerSlot(3), IntegerSlot(4), IntegerSlot(5)},
       "15.00000"},
      // Each operation rounds on its own: 1 / 3 * 3 falls just short of 1,
      // and the rounding carries in the leading-zero layout.
      {0x3100, {IntegerSlot(1), IntegerSlot(3), IntegerSlot(3)}, "1.0000000"},
      // An integer operand is the slot's lower 32 bits: bits above them are
      // not part of it, even when they alone make the slot non-zero.
      {0x00, {uintptr_t{1} << 32}, "0"},
      {0x00, {(uintptr_t{0xFFFF} << 32) | IntegerSlot(-113)}, "-113.0000"},
      {0x48, {a, uintptr_t{1} << 40}, "1234.500"},  // a + 0
  };
  for (const ChainCase& chain : cases) {
    SCOPED_TRACE(testing::Message() << "descriptor 0x" << std::hex << chain.descriptor);
    std::memcpy(OperandSlots, chain.slots, sizeof OperandSlots);
    EXPECT_EQ(std::string(FloatDollar("%f", chain.descriptor)), chain.text);
    EXPECT_TRUE(SlotsEmpty());
  }
}

// Descriptors outside the contract never reach the caller's registers: a
// first operation other than load starts the accumulator, a later load
// starts it afresh, an unknown operation gives «nan».
TEST_F(FloatDollarTest, DescriptorsOutsideTheContractKeepTheCallersRegisters) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(&kA);
  const uintptr_t b = reinterpret_cast<uintptr_t>(&kB);
  const ChainCase cases[] = {
      {0x09, {a}, "1234.500"},                   // first operand "added" to nothing
      {0x0B, {a}, "1234.500"},                   // first operand "multiplied"
      {0x08 | (0x18 << 6), {a, b}, "123.4500"},  // a later load replaces the accumulator
      {0x08 | (0x1D << 6), {a, b}, "nan"},       // operation 5
      {0x08 | (0x1F << 6), {a, b}, "nan"},       // operation 7
      {0x08 | (0x1D << 6) | (0x19 << 12), {a, b, b}, "nan"},  // nan stays nan
  };
  for (const ChainCase& chain : cases) {
    SCOPED_TRACE(testing::Message() << "descriptor 0x" << std::hex << chain.descriptor);
    FillStack();
    std::memcpy(OperandSlots, chain.slots, sizeof OperandSlots);
    EXPECT_EQ(std::string(FloatDollar(nullptr, chain.descriptor)), chain.text);
    X87State state;
    X87PeekState(&state);
    EXPECT_TRUE(StackStillFull(state));
    EXPECT_TRUE(SlotsEmpty());
  }
}

// The sixth slot is the end mark: a sixth operand is not read or cleared.
TEST_F(FloatDollarTest, AtMostFiveOperands) {
  for (int k = 0; k < kOperandSlotCount; ++k) OperandSlots[k] = IntegerSlot(k + 1);
  EXPECT_EQ(std::string(FloatDollar(nullptr, 0x01041040)), "15.00000");
  for (int k = 0; k < 5; ++k) EXPECT_EQ(OperandSlots[k], 0u);
  EXPECT_EQ(OperandSlots[5], IntegerSlot(6));
  OperandSlots[5] = 0;
}

// ---------------------------------------------------------------------------
// Format texts

TEST_F(FloatDollarTest, FormatTexts) {
  const Real8Case cases[] = {
      {1.5, nullptr, "1.500000"},
      {1.5, "", "1.500000"},
      {1.5, "%f", "1.500000"},
      {1.5, "x=%3f", "x=1.50"},
      {1.5, "%3f units", "1.50 units"},
      {1.5, "a\\nb%f", "a\r\nb1.500000"},
      {1.5, "a\\tb%f\\t\\n", "a\tb1.500000\t\r\n"},
      {1.5, "\\x\\\\%f", "\\x\\\\1.500000"},  // other escapes stay as they are
      {1.5, "\\%f", "\\1.500000"},            // "%" ends the prefix right after a backslash
      {1.5, "%f%f", "1.500000%f"},            // a "%" in the suffix is text
      {1.5, "%f\\", "1.500000\\"},
      {1.5, "%3f\\n%", "1.50\r\n%"},
      {1.5, "%ff", "1.500000f"},
      // Texts that end early: the number stands where the text ended.
      {1.5, "no percent ", "no percent 1.500000"},
      {1.5, "trailing \\", "trailing \\1.500000"},
      {1.5, "x=%", "x=1.500000"},   // ends right after "%"
      {1.5, "x=%3", "x=1.50"},      // ends right after the code
      {1.5, "x=%f", "x=1.500000"},  // ends right after the conversion character
      {0, "x=%", "x=0"},
  };
  for (const Real8Case& c : cases) {
    SCOPED_TRACE(c.format ? c.format : "no format");
    EXPECT_EQ(Convert8(c.value, c.format), c.text);
  }
}

// A text longer than ResultBuffer is cut at its last position, 319
// characters and the terminator, whatever part of it runs over.
TEST_F(FloatDollarTest, OverlongTextsAreCutToTheBuffer) {
  const size_t kLongest = kResultBufferSize - 1;
  struct CutCase {
    std::string format;
    std::string text;
  };
  const std::vector<CutCase> cases = {
      {std::string(400, 'x') + "%f", std::string(kLongest, 'x')},
      {std::string(400, 'x'), std::string(kLongest, 'x')},
      {std::string(300, 'x') + "%f!", std::string(300, 'x') + "-1.500000!"},
      {std::string(315, 'x') + "%f", std::string(315, 'x') + "-1.5"},
      {std::string(318, 'x') + "\\n%f", std::string(318, 'x') + "\r"},
      {"%f" + std::string(400, 'y'), "-1.500000" + std::string(kLongest - 9, 'y')},
      {"%f" + std::string(309, 'y') + "\\n", "-1.500000" + std::string(309, 'y') + "\r"},
      {std::string(200, 'x') + "%f" + std::string(200, 'y'),
       std::string(200, 'x') + "-1.500000" + std::string(kLongest - 209, 'y')},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.format.substr(0, 20) + "... of " + std::to_string(c.format.size()));
    const std::string text = Convert8(-1.5, c.format.c_str());
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), kLongest);
  }
}

// ---------------------------------------------------------------------------
// Values outside the contract

TEST_F(FloatDollarTest, InfinitiesAndNaNs) {
  EXPECT_EQ(Convert8(FromBits(0x7FF0000000000000)), "inf");
  EXPECT_EQ(Convert8(FromBits(0xFFF0000000000000)), "-inf");
  EXPECT_EQ(Convert8(FromBits(0x7FF8000000000000)), "nan");
  EXPECT_EQ(Convert8(FromBits(0xFFF8000000000000)), "nan");
  EXPECT_EQ(Convert8(FromBits(0x7FF0000000000001)), "nan");  // signalling
  EXPECT_EQ(Convert4(-__builtin_inff()), "-inf");
  EXPECT_EQ(Convert10(kDefaultNaN), "nan");
  EXPECT_EQ(Convert10({0x4000000000000000ull, 0x4000}), "nan");  // unnormal: no valid value
  EXPECT_EQ(Convert8(FromBits(0x7FF0000000000000), "[%3f]"), "[inf]");
}

// Beyond the table's reach the value is first reduced by exact steps of
// 10^22; the digits are those of the value, the exponent may take four places.
TEST_F(FloatDollarTest, MagnitudesBeyondTheTablesReach) {
  const Real8Case cases8[] = {
      {1.7976931348623157e308, nullptr, "1.797693e+308"},
      {1.7976931348623157e308, "%Jf", "1.797693134862315707e+308"},
      {FromBits(1), nullptr, "4.940656e-324"},  // the smallest denormal
      {FromBits(1), "%1f", "5.e-324"},
      {2.2250738585072014e-308, nullptr, "2.225074e-308"},
      {1.2345678901234567e300, nullptr, "1.234568e+300"},
      {-1.5e151, nullptr, "-1.500000e+151"},
      {1.5e-150, nullptr, "1.500000e-150"},
      // The two ends of the reach for 7 digits: entries 299 and 0.
      {9.999999e150, nullptr, "9.999999e+150"},
      {1.5e150, nullptr, "1.500000e+150"},
      {1.5e-149, nullptr, "1.500000e-149"},
  };
  for (const Real8Case& c : cases8) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << (c.format ? c.format : "no format"));
    EXPECT_EQ(Convert8(c.value, c.format), c.text);
  }
  EXPECT_EQ(Convert10({1, 0}), "3.645200e-4951");  // the smallest REAL10 denormal
  EXPECT_EQ(Convert10({0xFFFFFFFFFFFFFFFFull, 0x7FFE}), "1.189731e+4932");
  EXPECT_EQ(Convert10({0xFFFFFFFFFFFFFFFFull, 0xFFFE}), "-1.189731e+4932");
  EXPECT_EQ(Convert10({0x8000000000000000ull, 0x0001}), "3.362103e-4932");
}

// With 19 digits a rounded magnitude of 2^63 or more does not fit the signed
// store; it is stored unsigned.
TEST_F(FloatDollarTest, NineteenDigitsAtAndAbove2To63) {
  EXPECT_EQ(Convert10({0x9800000000000000ull, 0x4002}, "%Jf"), "9.500000000000000000");
  EXPECT_EQ(Convert10({0x9400000000000000ull, 0x4002}, "%Jf"), "9.250000000000000000");
  EXPECT_EQ(Convert10(Real10FromInt(INT64_MAX), "%Jf"), "9223372036854775807.");
  EXPECT_EQ(Convert10({0x8000000000000000ull, 0x403E}, "%Jf"), "9223372036854775808.");  // 2^63
  // 10 itself: E comes out one low and the carry makes N = 10^19, 20 digits.
  EXPECT_EQ(Convert10({0xA000000000000000ull, 0x4002}, "%Jf"), "1.0000000000000000000e+01");
  EXPECT_EQ(Convert10({0x9800000000000000ull, 0xC002}, "x%Jfy"), "x-9.500000000000000000y");
}

// From 17 digits, a table entry that lies low can leave the rounded integer
// of a value that rounds to a one and zeros one digit short; it is raised to
// that one and zeros, so the field is always full.
TEST_F(FloatDollarTest, SeventeenToNineteenDigitsNeverFallShort) {
  const Real8Case cases[] = {
      {1e-9, "%Hf", "1.0000000000000000e-09"},
      {1e25, "%Hf", "1.0000000000000000e+25"},
      {1e-15, "%If", "1.00000000000000000e-15"},
      {1e-18, "%Jf", "1.000000000000000000e-18"},
      {1.0000000000000001e-24, "%Jf", "1.000000000000000000e-24"},
  };
  for (const Real8Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << c.format);
    EXPECT_EQ(Convert8(c.value, c.format), c.text);
  }
}

// ---------------------------------------------------------------------------
// The x87 unit around a call

TEST_F(FloatDollarTest, AFullRegisterStackComesBackUnchanged) {
  const REAL10 large = {0xEF0C837F2B47B61Full, 0x4197};
  const float real4 = 1.23456789e-5f;
  const double real8 = 1.23456789012345678e-7;
  for (int variant = 0; variant < 8; ++variant) {
    SCOPED_TRACE(variant);
    FillStack();
    if (variant == 1) ClearPowerTableReadyWord();  // rebuilds the table inside the call
    std::string text;
    switch (variant) {
      case 0:
      case 1:
        text = Convert8(real8);
        EXPECT_EQ(text, "1.234568e-07");
        break;
      case 2:
        text = Convert4(real4);
        EXPECT_EQ(text, "1.234568e-05");
        break;
      case 3:
        text = Convert10(large);
        EXPECT_EQ(text, "1.234568e+123");
        break;
      case 4:
        text = Convert8(0.0);
        EXPECT_EQ(text, "0");
        break;
      case 5:
        text = Convert8(FromBits(0x7FF8000000000000));
        EXPECT_EQ(text, "nan");
        break;
      case 6:
        text = Convert10({0xFFFFFFFFFFFFFFFFull, 0x7FFE}, "%Jf");
        EXPECT_EQ(text, "1.189731495357231755e+4932");
        break;
      case 7:
        OperandSlots[0] = reinterpret_cast<uintptr_t>(&kA);
        OperandSlots[1] = reinterpret_cast<uintptr_t>(&kB);
        OperandSlots[2] = reinterpret_cast<uintptr_t>(&kC);
        text = FloatDollar("\\na/b+c=%f", 0x11708);
        EXPECT_EQ(text, "\r\na/b+c=123.4567");
        break;
    }
    X87State state;
    X87PeekState(&state);
    EXPECT_TRUE(StackStillFull(state));
    EXPECT_EQ(state.control_word, kX87DefaultControlWord);
  }
}

// Any caller control word comes back; the texts do not depend on it.
TEST_F(FloatDollarTest, TheCallersControlWordComesBack) {
  const uint16_t words[] = {0x037F, 0x027F, 0x007F, 0x077F, 0x0B7F, 0x0F7F, 0x137F};
  for (uint16_t word : words) {
    SCOPED_TRACE(testing::Message() << "control word 0x" << std::hex << word);
    for (const Real8Case& c : kLayoutCases) {
      FillStack();
      X87LoadControlWord(word);
      EXPECT_EQ(Convert8(c.value, c.format), c.text) << c.value;
      X87State state;
      X87PeekState(&state);
      EXPECT_EQ(state.control_word, word);
      EXPECT_TRUE(StackStillFull(state));
    }
  }
}

// The caller's x87 state around a call: how many registers it has in use
// (ST(0) first, as a stack), whether it freed ST(0) with ffree, and its
// control word, which may unmask exceptions.
struct CallerState {
  const char* what;
  int in_use;
  bool top_freed;
  uint16_t control_word;
};

// One call of float$: one REAL8 by address (descriptor 0), or a chain.
struct StateCall {
  const char* what;
  double real8;
  uint32_t descriptor;
  uintptr_t slots[3];
  const char* text;
  bool raises_invalid;  // its own work raises the invalid operation
};

std::string CallWith(const StateCall& call) {
  if (call.descriptor == 0) return Convert8(call.real8);
  std::memcpy(OperandSlots, call.slots, sizeof call.slots);
  return FloatDollar(nullptr, call.descriptor);
}

// Calls whose own work raises exceptions (a signalling NaN, 1/0, 0/0, the
// unknown operation) and calls that raise none but the inexact result.
std::vector<StateCall> StateCalls() {
  static const float zero = 0.0f;
  const uintptr_t a = reinterpret_cast<uintptr_t>(&kA);
  const uintptr_t b = reinterpret_cast<uintptr_t>(&kB);
  const uintptr_t z = reinterpret_cast<uintptr_t>(&zero);
  return {
      {"REAL8", 1234.5678901234, 0, {}, "1234.568", false},
      {"negative zero", -0.0, 0, {}, "0", false},
      {"infinity", __builtin_inf(), 0, {}, "inf", false},
      {"signalling NaN", FromBits(0x7FF0000000000001), 0, {}, "nan", true},
      {"denormal", FromBits(1), 0, {}, "4.940656e-324", false},
      {"a / b", 0, 0x708, {a, b}, "1.0000000e+01", false},
      {"1 / 0", 0, 0x300, {IntegerSlot(1), z}, "inf", false},
      {"0 / 0", 0, 0x308, {z, z}, "nan", true},
      {"unknown operation", 0, 0x08 | (0x1D << 6), {a, b}, "nan", true},
  };
}

// Registers 11, 22, ... from ST(0) down; ST(0) freed when asked.
void ArrangeCaller(const CallerState& state) {
  X87Reset();
  X87LoadControlWord(state.control_word);
  const int32_t values[8] = {11, 22, 33, 44, 55, 66, 77, 88};
  x87test::PushIntegers(values, state.in_use);
  if (state.top_freed) asm volatile("ffree %%st(0)" :::);
}

// Every register comes back as the call found it: one in use with its bits,
// an empty one empty; no stack fault is raised, the invalid operation only
// by the own work of the call, and no exception is left pending.
TEST_F(FloatDollarTest, TheCallersRegistersComeBackAsTheyWere) {
  const CallerState states[] = {
      {"no register in use", 0, false, 0x037F},
      {"one register", 1, false, 0x037F},
      {"two registers", 2, false, 0x037F},
      {"three registers", 3, false, 0x037F},
      {"eight registers", 8, false, 0x037F},
      {"two, ST(0) freed", 2, true, 0x037F},
      {"one register, rounding up", 1, false, 0x0B7F},
      {"no register, 0x0372", 0, false, 0x0372},
      {"one register, 0x0372", 1, false, 0x0372},
      {"two registers, 0x0372", 2, false, 0x0372},
      {"three registers, 0x0372", 3, false, 0x0372},
      {"eight registers, 0x0372", 8, false, 0x0372},
      {"three, ST(0) freed, 0x0372", 3, true, 0x0372},
      {"no register, 0x0B72", 0, false, 0x0B72},
      {"one register, 0x0B72", 1, false, 0x0B72},
      {"two registers, 0x0B72", 2, false, 0x0B72},
      {"eight registers, 0x0B72", 8, false, 0x0B72},
  };
  for (const CallerState& state : states) {
    for (const StateCall& call : StateCalls()) {
      for (const bool rebuild : {false, true}) {
        SCOPED_TRACE(testing::Message() << state.what << ", " << call.what << (rebuild ? ", table rebuilt" : ""));
        ArrangeCaller(state);
        if (rebuild) ClearPowerTableReadyWord();
        X87State before, after;
        X87PeekState(&before);
        std::string text;
        const x87test::FpuFault fault = x87test::RunCatchingFpuFaults([&] {
          text = CallWith(call);
          X87PeekState(&after);
        });
        X87Reset();
        ASSERT_EQ(fault, x87test::FpuFault::kNone);
        EXPECT_EQ(text, call.text);
        EXPECT_TRUE(SlotsEmpty());
        EXPECT_EQ(after.control_word, before.control_word);
        EXPECT_EQ(X87StackTop(after.status_word), X87StackTop(before.status_word));
        for (int st = 0; st < 8; ++st) {
          EXPECT_EQ(x87test::Tag(after, st), x87test::Tag(before, st)) << "tag of ST(" << st << ")";
          if (!IsEmpty(before, st)) {
            EXPECT_TRUE(SameBits(Register(after, st), Register(before, st))) << "ST(" << st << ")";
          }
        }
        EXPECT_EQ(after.status_word & kX87StackFaultFlag, 0) << "stack fault raised";
        const bool masked = (state.control_word & kX87ExceptionMasks) == kX87ExceptionMasks;
        if (masked) {
          EXPECT_EQ((after.status_word & kX87InvalidOperationFlag) != 0, call.raises_invalid);
        }
        EXPECT_FALSE(x87test::FaultPending(after)) << "status word " << std::hex << after.status_word;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The power table

TEST_F(FloatDollarTest, ClearingTheReadyWordRebuildsTheWholeTable) {
  Convert8(1.0);
  ASSERT_NE(PowerTableReadyWord(), 0u);
  std::vector<double> built(PowerTable, PowerTable + kPowerTableSize);

  // A ready table is used as it stands, not rebuilt on every call.
  const double saved = PowerTable[150];
  PowerTable[150] = 0.0;
  Convert8(1.0);
  EXPECT_EQ(PowerTable[150], 0.0);
  PowerTable[150] = saved;

  std::vector<std::string> before;
  for (const Real8Case& c : kLayoutCases) before.push_back(Convert8(c.value, c.format));

  PowerTable[299] = 0.0;  // a rebuild restores every entry
  ClearPowerTableReadyWord();
  EXPECT_EQ(PowerTableReadyWord(), 0u);
  FillStack();
  EXPECT_EQ(Convert8(kLayoutCases[0].value), kLayoutCases[0].text);
  X87Reset();
  EXPECT_NE(PowerTableReadyWord(), 0u);
  EXPECT_EQ(std::memcmp(built.data(), PowerTable, sizeof PowerTable), 0);

  for (size_t i = 0; i < before.size(); ++i) {
    ClearPowerTableReadyWord();
    EXPECT_EQ(Convert8(kLayoutCases[i].value, kLayoutCases[i].format), before[i]);
  }
}

// The table recomputed in integers: 300 products with 0.1, each rounded down
// to a 64-bit significand, each stored rounded down to 53 bits.
TEST_F(FloatDollarTest, TableMatchesAnExactRecomputation) {
  Convert8(1.0);  // make sure the table is built

  // Value = significand * 2^exponent.
  uint64_t product = kPowerTableStartValue.significand;  // about 1.0e156
  int exponent = kPowerTableStartValue.sign_exponent - 16383 - 63;
  const uint64_t factor = kPowerTableFactor.significand;  // 0.1
  const int factor_exponent = kPowerTableFactor.sign_exponent - 16383 - 63;
  for (int i = 0; i < kPowerTableSize; ++i) {
    const unsigned __int128 full = static_cast<unsigned __int128>(product) * factor;
    const int shift = (full >> 127) ? 64 : 63;  // keep 64 significant bits, dropping the rest
    product = static_cast<uint64_t>(full >> shift);
    exponent += factor_exponent + shift;
    // REAL8: 53 bits, the explicit leading bit dropped, exponent biased.
    const uint64_t significand53 = product >> 11;
    const int unbiased = exponent + 11 + 52;
    const uint64_t bits = (static_cast<uint64_t>(unbiased + 1023) << 52) |
                          (significand53 & ((uint64_t{1} << 52) - 1));
    ASSERT_EQ(Bits(PowerTable[i]), bits) << "entry " << i;
  }
}

// The stated accuracy: 10^0 to 10^22 exact; no entry above the nearest REAL8
// to its power of ten, none more than one unit in the last place below it.
// The nearest REAL8 comes from strtod, which rounds correctly.
TEST_F(FloatDollarTest, TableEntriesLieWithinOneUnitBelowTheirPowers) {
  Convert8(1.0);
  double exact = 1.0;
  for (int k = 0; k <= 22; ++k, exact *= 10) {
    EXPECT_EQ(PowerTable[155 - k], exact) << "10^" << k;
  }
  for (int i = 0; i < kPowerTableSize; ++i) {
    const int k = 155 - i;
    const std::string decimal = "1e" + std::to_string(k);
    const uint64_t nearest = Bits(std::strtod(decimal.c_str(), nullptr));
    const uint64_t entry = Bits(PowerTable[i]);
    EXPECT_LE(entry, nearest) << "10^" << k << " lies above the nearest REAL8";
    EXPECT_GE(entry, nearest - 1) << "10^" << k << " lies more than one unit below";
  }
  EXPECT_NE(PowerTableReadyWord(), 0u);  // the lower half of 10^155 is not zero
}

// ---------------------------------------------------------------------------
// Code size

TEST(FloatDollarCodeSizeTest, CountsTheSectionAndTheConstantBlock) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(__start_floatdollar_code);
  const uintptr_t stop = reinterpret_cast<uintptr_t>(__stop_floatdollar_code);
  ASSERT_LT(start, stop);
  EXPECT_EQ(FloatDollarCodeSize(), stop - start + 28);
  const uintptr_t float_dollar = reinterpret_cast<uintptr_t>(&FloatDollar);
  const uintptr_t emitter = reinterpret_cast<uintptr_t>(&qwtoa);
  EXPECT_GE(float_dollar, start);
  EXPECT_LT(float_dollar, stop);
  EXPECT_GE(emitter, start);
  EXPECT_LT(emitter, stop);
  // The size report stays with the callers, outside the measured code.
  const uintptr_t size_report = reinterpret_cast<uintptr_t>(&FloatDollarCodeSize);
  EXPECT_TRUE(size_report < start || size_report >= stop);
}

// The two control-word loads of a call must not share a slot of the
// benchmark processor's predictor (x87test::ControlWordPredictorSlot), or
// each call costs some 370 cycles more. The section starts on a page, so the
// slot's address bits are those of the offsets that this build gives the
// instructions.
TEST(FloatDollarLayoutTest, ControlWordLoadsUseDifferentPredictorSlots) {
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the layout matters only in the optimised, uninstrumented build that is timed";
#endif
  const uintptr_t start = reinterpret_cast<uintptr_t>(__start_floatdollar_code);
  const uintptr_t stop = reinterpret_cast<uintptr_t>(__stop_floatdollar_code);
  EXPECT_EQ(start % 4096, 0u);
  const std::vector<uintptr_t> loads = x87test::RecordedControlWordLoads(
      __start_floatdollar_control_word_loads, __stop_floatdollar_control_word_loads);
  for (const uintptr_t address : loads) {
    ASSERT_GE(address, start);
    ASSERT_LT(address, stop);
  }
  ASSERT_EQ(loads.size(), 2u) << "one fldcw to enter, one to leave";
  EXPECT_NE(x87test::ControlWordPredictorSlot(loads[0]), x87test::ControlWordPredictorSlot(loads[1]))
      << "the fldcw at page offsets 0x" << std::hex << loads[0] % 4096 << " and 0x"
      << loads[1] % 4096 << " share a slot: move one (any other of the 32 slots will do)";
}

}  // namespace
