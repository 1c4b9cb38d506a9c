// float$exact and its reentrant entry ExactToChars: correctly rounded
// digits with ties to even, float$'s layouts, a carry into the next decade
// with D digits, the values that take the exact comparison, the buffer
// contract; float$'s interface (format texts, operand chains, unknown
// operations) with float$'s texts wherever float$'s digits are the correct
// ones, and the caller's x87 state as it was. (The proof over billions of
// values against MPFR is exact_check; here the cases that show each rule.)

#include "floatdollar/float_dollar_exact.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "converter_comparison.h"
#include "floatdollar/exact_digits.h"
#include "floatdollar/float_dollar.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"
#include "x87_test_support.h"

extern "C" const char __start_floatdollar_exact_code[];
extern "C" const char __stop_floatdollar_exact_code[];

using namespace fpbench;

namespace {

std::string TextOf(double value, int digits) {
  char text[kExactToCharsMaxLength];
  const std::to_chars_result r = ExactToChars(text, text + sizeof text, value, digits);
  EXPECT_EQ(r.ec, std::errc{});
  return std::string(text, r.ptr);
}

std::string TextOf(const REAL10& value, int digits) {
  long double x;
  static_assert(sizeof x >= sizeof value);
  std::memset(&x, 0, sizeof x);
  std::memcpy(&x, &value, sizeof value);
  char text[kExactToCharsMaxLength];
  const std::to_chars_result r = ExactToChars(text, text + sizeof text, x, digits);
  EXPECT_EQ(r.ec, std::errc{});
  return std::string(text, r.ptr);
}

struct TextCase {
  const char* label;
  double value;
  int digits;
  const char* text;
};

const TextCase kReal8Cases[] = {
    // float$'s layouts for each decimal exponent.
    {"plain", 1234.5678, 7, "1234.568"},
    {"plain, the point after the last digit", 1234567, 7, "1234567."},
    {"one digit before the point", 1.5, 7, "1.500000"},
    {"one digit, one significant digit", 7, 1, "7."},
    {"exponent layout", 12345678, 7, "1.234568e+07"},
    {"leading zeros, E = -1", 0.12345678, 7, "0.1234568"},
    {"leading zeros, E = -3", 0.0012345678, 7, "0.001234568"},
    {"exponent layout below 10^-3", 0.00012345678, 7, "1.234568e-04"},
    {"three exponent digits", 1.5e-300, 3, "1.50e-300"},
    {"negative", -2.75, 3, "-2.75"},
    {"the largest REAL8", 1.7976931348623157e308, 17, "1.7976931348623157e+308"},
    {"the smallest REAL8 denormal", 4.9406564584124654e-324, 1, "5.e-324"},
    {"the smallest REAL8 denormal, 19 digits", 4.9406564584124654e-324, 19, "4.940656458412465442e-324"},
    {"the smallest normal REAL8", 2.2250738585072014e-308, 17, "2.2250738585072014e-308"},
    // Digits beyond those of the REAL8 are the exact binary value's.
    {"0.1 at 19 digits", 0.1, 19, "0.1000000000000000056"},
    {"10^23 at 19 digits", 1e23, 19, "9.999999999999999161e+22"},
    {"2^63 at 19 digits, plain", 9223372036854775808.0, 19, "9223372036854775808."},
    // Ties go to the even digit, as printf rounds: exactly halfway with a
    // power of ten the table holds exactly (10^0 to 10^55)...
    {"2.5 to even", 2.5, 1, "2."},
    {"3.5 to even", 3.5, 1, "4."},
    {"0.125 to even", 0.125, 2, "0.12"},
    {"0.375 to even", 0.375, 2, "0.38"},
    {"2^-10 ties at 6 digits", 0.0009765625, 6, "9.76562e-04"},
    {"a tie at 16 digits", 1234567890123456.5, 16, "1234567890123456."},
    // ...and with one it does not (the value divided by 10^k), which takes
    // the exact comparison.
    {"25 to even", 25, 1, "2.e+01"},
    {"35 to even", 35, 1, "4.e+01"},
    {"1.5e20 to even", 1.5e20, 1, "2.e+20"},
    {"1.25e20 to even", 1.25e20, 2, "1.2e+20"},
    // Next to a tie on either side.
    {"just below 2.5", 2.4999999999999996, 1, "2."},
    {"just above 2.5", 2.5000000000000004, 1, "3."},
    // A carry into the next decade shows D digits of the new exponent.
    {"9.5 carries", 9.5, 1, "1.e+01"},
    {"9.96 carries into the plain layout", 9.96, 2, "10."},
    {"0.99999999 carries to 1", 0.99999999, 7, "1.000000"},
    {"0.099999999 carries to E = -1", 0.099999999, 7, "0.1000000"},
    {"0.00099999999 carries to E = -3", 0.00099999999, 7, "0.001000000"},
    {"0.000099999999 carries to E = -4", 0.000099999999, 7, "1.000000e-04"},
    {"9999999.5 carries out of the plain layout", 9999999.5, 7, "1.000000e+07"},
    {"999999.96 carries into the last plain position", 999999.96, 7, "1000000."},
    // Zeros and the special values.
    {"zero", 0.0, 7, "0"},
    {"minus zero", -0.0, 7, "0"},
    {"infinity", std::bit_cast<double>(uint64_t{0x7FF0000000000000}), 7, "inf"},
    {"minus infinity", std::bit_cast<double>(uint64_t{0xFFF0000000000000}), 7, "-inf"},
    {"a quiet NaN", std::bit_cast<double>(uint64_t{0x7FF8000000000000}), 7, "nan"},
    {"a negative signalling NaN", std::bit_cast<double>(uint64_t{0xFFF0000000000001}), 7, "nan"},
};

TEST(ExactToChars, Real8Texts) {
  for (const TextCase& c : kReal8Cases) EXPECT_EQ(TextOf(c.value, c.digits), c.text) << c.label;
}

struct Real10Case {
  const char* label;
  REAL10 value;
  int digits;
  const char* text;
};

const Real10Case kReal10Cases[] = {
    {"pi", {0xC90FDAA22168C235ull, 0x4000}, 19, "3.141592653589793239"},
    {"the largest REAL10", {0xFFFFFFFFFFFFFFFFull, 0x7FFE}, 19, "1.189731495357231765e+4932"},
    {"the smallest REAL10 denormal", {1, 0}, 19, "3.645199531882474603e-4951"},
    {"the smallest normal REAL10", {0x8000000000000000ull, 0x0001}, 19, "3.362103143112093506e-4932"},
    {"a pseudo-denormal, the same value", {0x8000000000000000ull, 0x0000}, 19, "3.362103143112093506e-4932"},
    {"2^64 - 1 ties at 19 digits and goes to even", {0xFFFFFFFFFFFFFFFFull, 0x403E}, 19, "1.844674407370955162e+19"},
    {"2^64 - 3 ties and stays even", {0xFFFFFFFFFFFFFFFDull, 0x403E}, 19, "1.844674407370955161e+19"},
    {"an unnormal is nan, as float$ writes it", {0x4000000000000000ull, 0x4000}, 7, "nan"},
    {"a pseudo-infinity is nan", {0, 0x7FFF}, 7, "nan"},
    {"minus infinity", {0x8000000000000000ull, 0xFFFF}, 7, "-inf"},
    {"minus zero", {0, 0x8000}, 7, "0"},
};

TEST(ExactToChars, Real10Texts) {
  for (const Real10Case& c : kReal10Cases) EXPECT_EQ(TextOf(c.value, c.digits), c.text) << c.label;
}

TEST(ExactToChars, Real4Texts) {
  char text[kExactToCharsMaxLength];
  const struct {
    float value;
    int digits;
    const char* text;
  } cases[] = {{0.1f, 9, "0.100000001"}, {3.4028235e38f, 9, "3.40282347e+38"}, {1e-45f, 9, "1.40129846e-45"},
               {16777216.0f, 9, "16777216.0"}, {0.5f, 1, "0.5"}, {-1.5f, 1, "-2."}};
  for (const auto& c : cases) {
    const std::to_chars_result r = ExactToChars(text, text + sizeof text, c.value, c.digits);
    ASSERT_EQ(r.ec, std::errc{});
    EXPECT_EQ(std::string(text, r.ptr), c.text);
  }
}

// The digits and exponent of glibc's %.*e, which rounds exactly, ties to
// even: a reference that shares no code with the converter.
std::string ScientificDigits(const std::string& text, int* exponent) {
  std::string digits;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'e'; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  *exponent = i < text.size() ? std::stoi(text.substr(i + 1)) : 0;
  return digits;
}

// The digits and exponent of an ExactToChars text in any of its layouts.
std::string LaidOutDigits(std::string text, int* exponent) {
  if (text[0] == '-') text.erase(0, 1);
  if (text.find('e') != std::string::npos) return ScientificDigits(text, exponent);
  std::string digits;
  for (char c : text)
    if (c != '.') digits += c;
  if (text.rfind("0.", 0) == 0 && text.size() > 2) {  // leading zeros
    const size_t first = digits.find_first_not_of('0');
    *exponent = -static_cast<int>(first);
    return digits.substr(first);
  }
  *exponent = static_cast<int>(text.find('.')) - 1;
  return digits;
}

TEST(ExactToChars, RandomReal8AgainstTheCLibrary) {
  std::mt19937_64 random(18);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value) || value == 0) continue;
    const int digits = 1 + static_cast<int>(random() % 19);
    char reference[64];
    std::snprintf(reference, sizeof reference, "%.*e", digits - 1, value);
    int expected_exponent, exponent;
    const std::string expected = ScientificDigits(reference, &expected_exponent);
    const std::string text = TextOf(value, digits);
    EXPECT_EQ(LaidOutDigits(text, &exponent), expected) << reference << " against " << text;
    EXPECT_EQ(exponent, expected_exponent) << reference << " against " << text;
  }
}

// Values that are ties by construction and a power that the table does not
// hold exactly: N + 1/2 times 10^j for j > 0 is an integer (a REAL8 when it
// fits in 53 bits) whose rounding at D digits is a tie only the exact
// comparison sees.
TEST(ExactDigits, TiesThatTakeTheExactComparison) {
  const uint64_t before = ExactDigitsSlowPathCount();
  int ties = 0;
  for (uint64_t n = 10; n < 99999; n += 7) {
    const int digits = static_cast<int>(std::to_string(n).size());
    if (std::to_string(n + 1).size() != std::to_string(n).size()) continue;  // a carry: elsewhere
    const std::string expected = std::to_string(n % 2 == 0 ? n : n + 1);
    for (uint64_t scale = 10, j = 1; n * scale * 2 < (uint64_t{1} << 53); scale *= 10, ++j) {
      const double value = static_cast<double>(n * scale + scale / 2);  // (n + 1/2) * 10^j
      int exponent;
      EXPECT_EQ(LaidOutDigits(TextOf(value, digits), &exponent), expected) << value;
      EXPECT_EQ(exponent, digits - 1 + static_cast<int>(j)) << value;
      ++ties;
    }
  }
  EXPECT_GT(ties, 10000);
  EXPECT_GE(ExactDigitsSlowPathCount() - before, static_cast<uint64_t>(ties) / 2);
}

TEST(ExactToChars, TextTooLongForTheBuffer) {
  const double value = -1.2345678901234567e-300;
  const std::string whole = TextOf(value, 19);
  ASSERT_EQ(whole.size(), 26u);
  char text[32];
  for (size_t size = 0; size < whole.size(); ++size) {
    std::memset(text, '#', sizeof text);
    const std::to_chars_result r = ExactToChars(text, text + size, value, 19);
    EXPECT_EQ(r.ec, std::errc::value_too_large) << size;
    EXPECT_EQ(r.ptr, text + size);
    EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '#')) << "nothing written, " << size;
  }
  const std::to_chars_result r = ExactToChars(text, text + whole.size(), value, 19);
  EXPECT_EQ(r.ec, std::errc{});
  EXPECT_EQ(r.ptr, text + whole.size());
}

TEST(ExactToChars, DigitCountOutsideOneToNineteen) {
  char text[kExactToCharsMaxLength];
  for (int digits : {0, -1, 20, 1000}) {
    const std::to_chars_result r = ExactToChars(text, text + sizeof text, 1.5, digits);
    EXPECT_EQ(r.ec, std::errc::invalid_argument) << digits;
  }
}

// The longest texts fit kExactToCharsMaxLength.
TEST(ExactToChars, LongestTexts) {
  EXPECT_EQ(TextOf(REAL10{0xFFFFFFFFFFFFFFFFull, 0xFFFE}, 19).size(), 27u);
  EXPECT_EQ(TextOf(REAL10{1, 0x8000}, 19).size(), 27u);  // «-3.645199531882474603e-4951»
  EXPECT_LE(TextOf(-0.0012345678901234567, 19).size(), static_cast<size_t>(kExactToCharsMaxLength));
}

// ---------------------------------------------------------------------------
// FloatDollarExact: float$'s interface

using comparison::Case;
using comparison::Outcome;
using comparison::StartingState;

class FloatDollarExactTest : public x87test::X87Test {};

// A converter that does nothing: the state a call should leave behind.
char* NoCall(const char*, uintptr_t) { return ResultBuffer; }

// The x87 state of two outcomes: registers, tags, control word, and the
// exception, stack-fault and error-summary flags with the stack top.
::testing::AssertionResult SameX87State(const Outcome& a, const Outcome& b) {
  Outcome x = a, y = b;
  std::memcpy(y.text, x.text, sizeof x.text);
  std::memcpy(y.slots, x.slots, sizeof x.slots);
  const std::string why = comparison::Difference(x, y);
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "x87 state differs in" << why;
}

// Runs the case through float$exact from `state`: the x87 unit must come
// back exactly as it was (flags included, for every caller word), the
// slots empty; returns its text.
std::string RunExact(const Case& c, const StartingState& state) {
  static Outcome before, after;
  comparison::Run(NoCall, c, state, &before);
  comparison::Run(FloatDollarExact, c, state, &after);
  EXPECT_TRUE(SameX87State(before, after));
  // The slots of the list, up to its first zero and at most five, are
  // emptied; the others stay.
  bool in_list = true;
  for (int k = 0; k < kOperandSlotCount; ++k) {
    in_list = in_list && k < 5 && c.slots[k] != 0;
    EXPECT_EQ(after.slots[k], in_list ? 0u : c.slots[k]) << "slot " << k;
  }
  EXPECT_NE(std::memchr(after.text, 0, kResultBufferSize), nullptr) << "no terminator within ResultBuffer";
  return after.text;
}

std::string RunFloatDollar(const Case& c, const StartingState& state) {
  static Outcome out;
  StartingState both = state;
  if (PowerTableReadyWord() == 0) both.clear_ready_word = true;
  comparison::Run(FloatDollar, c, both, &out);
  return out.text;
}

constexpr StartingState kFullStack = {8, kX87DefaultControlWord, false};

const char* const kPrecisionFormats[] = {
    nullptr, "%1f", "%2f", "%3f", "%4f", "%5f", "%6f", "%7f", "%8f", "%9f", "%Af", "%Bf",
    "%Cf", "%Df", "%Ef", "%Ff", "%Gf", "%Hf", "%If", "%Jf", "%:f", "%@f", "%0f", "%Kf"};

// The precision code's digit count, float$'s reading: "1" to "9" give 1 to
// 9, ":" to "J" give 3 to 19, anything else the default seven; and what
// follows the conversion character, which is skipped unread.
struct PrecisionCode {
  int digits;
  std::string suffix;
};

PrecisionCode ReadPrecisionCode(const char* format) {
  if (format == nullptr) return {7, ""};
  const char* rest = format + 1;
  const unsigned code = static_cast<unsigned char>(*rest);
  int digits = 7;
  if (code >= '1' && code <= 'J') {
    digits = code <= '9' ? static_cast<int>(code - '0') : static_cast<int>(code) - ('A' - 10);
    ++rest;
  }
  return {digits, *rest != 0 ? rest + 1 : ""};
}

// With a precision code and nothing around it, the text is ExactToChars's.
TEST_F(FloatDollarExactTest, Real8ByAddressIsExactToCharsWithEveryPrecisionCode) {
  for (const TextCase& c : kReal8Cases) {
    for (const char* format : kPrecisionFormats) {
      SCOPED_TRACE(testing::Message() << c.label << " with " << (format ? format : "no format"));
      const PrecisionCode code = ReadPrecisionCode(format);
      EXPECT_EQ(RunExact({format, reinterpret_cast<uintptr_t>(&c.value), {}}, kFullStack),
                TextOf(c.value, code.digits) + code.suffix);
    }
  }
}

TEST_F(FloatDollarExactTest, EveryOperandTypeAloneThroughTheDescriptor) {
  static const float real4 = 0.1f;
  static const REAL10 pi = {0xC90FDAA22168C235ull, 0x4000};
  static const double real8 = -2.5;
  const struct {
    Case c;
    const char* text;
  } rows[] = {
      {{"%9f", operand::kReal4, {reinterpret_cast<uintptr_t>(&real4)}}, "0.100000001"},
      {{"%Jf", operand::kReal10, {reinterpret_cast<uintptr_t>(&pi)}}, "3.141592653589793239"},
      {{"%Jf", operand::kReal10 | operand::kNegate, {reinterpret_cast<uintptr_t>(&pi)}}, "-3.141592653589793239"},
      {{"%1f", operand::kReal8, {reinterpret_cast<uintptr_t>(&real8)}}, "-2."},
      {{"%1f", operand::kReal8 | operand::kNegate, {reinterpret_cast<uintptr_t>(&real8)}}, "2."},
      {{"%f", operand::kInteger, {113}}, "113.0000"},
      {{"%f", operand::kInteger, {static_cast<uint32_t>(-2147483647 - 1)}}, "-2.147484e+09"},
      {{"%Af", operand::kInteger | operand::kNegate, {static_cast<uint32_t>(-2147483647 - 1)}}, "2147483648."},
      // The slot's lower 32 bits: zero when only the upper half is set.
      {{"%f", operand::kInteger, {uintptr_t{1} << 32}}, "0"},
      // The operation field of the first operand is not read.
      {{"%f", operand::kDivide | operand::kInteger, {7}}, "7.000000"},
  };
  for (const auto& row : rows) EXPECT_EQ(RunExact(row.c, kFullStack), row.text) << row.text;
}

// Chains evaluate to float$'s REAL10; where float$'s seven digits are the
// correctly rounded ones the text is float$'s.
TEST_F(FloatDollarExactTest, OperandChainsAsFloatDollarEvaluatesThem) {
  struct Operands {
    REAL4 a = 1234.5f;
    REAL10 b = {0xF6E6666666666666ull, 0x4005};  // 123.45
    REAL8 c = 113.4567;
  };
  static const Operands operands;
  const uintptr_t pa = reinterpret_cast<uintptr_t>(&operands.a), pb = reinterpret_cast<uintptr_t>(&operands.b);
  const uintptr_t pc = reinterpret_cast<uintptr_t>(&operands.c), n = 113, minus = static_cast<uint32_t>(-113);
  // a * b / c, a * b - 113, a + b, a - b, a * -113, five integers summed
  // (the sixth slot is past the descriptor's fields).
  const Case cases[] = {
      {"%f", 0x08 | (0x1B << 6) | (0x14 << 12), {pa, pb, pc}}, {"%Cf", 0x08 | (0x1B << 6) | (0x02 << 12), {pa, pb, n}},
      {"%f", 0x08 | (0x19 << 6), {pa, pb}},                    {"%3f", 0x08 | (0x1A << 6), {pa, pb}},
      {"%f", 0x08 | (0x03 << 6), {pa, minus}},                 {nullptr, 0x01041040, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& chain : cases) {
    SCOPED_TRACE(testing::Message() << "descriptor 0x" << std::hex << chain.source);
    EXPECT_EQ(RunExact(chain, kFullStack), RunFloatDollar(chain, kFullStack));
  }
  // Where float$ carries, the exact digits of the same value: D digits in
  // float$'s layout for the new exponent. 1234.5 / 123.45 lies just below
  // 10 as a REAL10 quotient rounded down, and rounds to 10.
  EXPECT_EQ(RunExact({"%f", 0x708, {pa, pb}}, kFullStack), "10.00000");
  EXPECT_EQ(RunFloatDollar({"%f", 0x708, {pa, pb}}, kFullStack), "1.0000000e+01");
  EXPECT_EQ(RunExact({nullptr, 0x3100, {1, 3, 3}}, kFullStack), "1.000000");  // 1 / 3 * 3 just below 1
  EXPECT_EQ(RunFloatDollar({nullptr, 0x3100, {1, 3, 3}}, kFullStack), "1.0000000");
  // (1234.5 + 123.45) / 113 at 19 digits: the quotient of the REAL10 sum,
  // 1357.95 / 113 = 12.0172566371681415929...
  EXPECT_EQ(RunExact({"%Jf", 0x08 | (0x19 << 6) | (0x04 << 12), {pa, pb, n}}, kFullStack).substr(0, 15),
            "12.017256637168");
}

// Unknown operations give «nan», never touch the caller's registers, and
// still empty the slots they came in.
TEST_F(FloatDollarExactTest, DescriptorsWithUnknownOperationsGiveNan) {
  static const REAL4 a = 1234.5f;
  static const REAL10 b = {0xF6E6666666666666ull, 0x4005};
  const uintptr_t pa = reinterpret_cast<uintptr_t>(&a), pb = reinterpret_cast<uintptr_t>(&b);
  const Case cases[] = {
      {nullptr, 0x08 | (0x1D << 6), {pa, pb}},
      {nullptr, 0x08 | (0x1F << 6) | (0x19 << 12), {pa, pb, pb}},
      {"%Jf", 0x08 | (0x1E << 6), {pa, pb}},
      {"x=%f!", 0x08 | (0x19 << 6) | (0x05 << 12), {pa, pb, 3}},
  };
  const StartingState states[] = {kFullStack, {0, 0x037F, false}, {3, 0x0340, false}, {8, 0x0372, false}};
  for (const StartingState& state : states) {
    for (const Case& c : cases) {
      const std::string text = RunExact(c, state);
      EXPECT_NE(text.find("nan"), std::string::npos) << text;
      EXPECT_EQ(text.find("nan"), c.format && c.format[0] == 'x' ? 2u : 0u) << text;
    }
  }
}

// Format texts: prefix and suffix with escapes, texts without "%", texts
// that end early, prefixes that fill ResultBuffer: float$'s text, for a
// value whose digits float$ gets right.
TEST_F(FloatDollarExactTest, FormatTextsAsFloatDollarWritesThem) {
  const double value = -1.5;
  const double zero = 0;
  const std::vector<std::string> formats = comparison::FormatTextCases();
  for (const std::string& format : formats) {
    SCOPED_TRACE(format.substr(0, 24) + "... of " + std::to_string(format.size()));
    for (const double* x : {&value, &zero}) {
      const Case c = {format.c_str(), reinterpret_cast<uintptr_t>(x), {}};
      const std::string text = RunExact(c, kFullStack);
      EXPECT_EQ(text, RunFloatDollar(c, kFullStack));
      EXPECT_LT(text.size(), kResultBufferSize);
    }
  }
}

// The caller's unit comes back exactly as it was: registers in use and
// empty ones, every control word (also those that unmask exceptions), the
// flags; for the lone operand (no x87 instruction) and for a chain (fnsave
// and frstor), and for operands that would raise exceptions in float$.
TEST_F(FloatDollarExactTest, TheCallersX87StateComesBackAsItWas) {
  static const REAL10 large = {0xEF0C837F2B47B61Full, 0x4197};
  static const REAL10 unnormal = {0x4000000000000000ull, 0x4000};
  static const REAL8 snan = std::bit_cast<double>(uint64_t{0x7FF0000000000001});
  static const REAL8 one = 1.0, zero = 0.0;
  static const REAL4 a = 1234.5f;
  const uintptr_t pz = reinterpret_cast<uintptr_t>(&zero), po = reinterpret_cast<uintptr_t>(&one);
  const Case calls[] = {
      {nullptr, reinterpret_cast<uintptr_t>(&one), {}},
      {"%Jf", reinterpret_cast<uintptr_t>(&snan), {}},
      {"%Jf", operand::kReal10, {reinterpret_cast<uintptr_t>(&large)}},
      {"%f", operand::kReal10, {reinterpret_cast<uintptr_t>(&unnormal)}},
      {"%f", operand::kReal8 | ((operand::kDivide | operand::kReal8) << 6), {po, pz}},  // 1/0
      {"%f", operand::kReal8 | ((operand::kDivide | operand::kReal8) << 6), {pz, pz}},  // 0/0
      {"%f", operand::kReal10 | ((operand::kMultiply | operand::kReal10) << 6),
       {reinterpret_cast<uintptr_t>(&large), reinterpret_cast<uintptr_t>(&large)}},  // overflow
      {"%f", operand::kReal4 | ((operand::kAdd | operand::kInteger) << 6), {reinterpret_cast<uintptr_t>(&a), 7}},
  };
  const StartingState states[] = {
      {8, 0x037F, false}, {8, 0x027F, false}, {8, 0x0F7F, false}, {3, 0x037F, false}, {1, 0x037F, false},
      {0, 0x037F, false}, {8, 0x0372, false}, {2, 0x0B72, false}, {5, 0x0340, false}, {0, 0x0340, false},
  };
  for (const StartingState& state : states) {
    for (const Case& call : calls) {
      SCOPED_TRACE(testing::Message() << state.registers_in_use << " registers, control word 0x" << std::hex
                                      << state.control_word << ", descriptor 0x" << call.source);
      RunExact(call, state);
    }
  }
}

// Flags the caller had set stay set, and none is added.
TEST_F(FloatDollarExactTest, TheCallersFlagsStayAsTheyWere) {
  static const REAL8 one = 1.0, three = 3.0;
  const Case chain = {"%Jf", operand::kReal8 | ((operand::kDivide | operand::kReal8) << 6),
                      {reinterpret_cast<uintptr_t>(&one), reinterpret_cast<uintptr_t>(&three)}};
  for (const Case& c : {chain, Case{nullptr, reinterpret_cast<uintptr_t>(&three), {}}}) {
    X87Reset();
    static const int32_t kThree = 3;
    // Stack effect: pushes 1 (1/3 raises the precision flag), then pops it.
    asm volatile("fld1\n\tfidivl %0\n\tfstp %%st(0)" ::"m"(kThree));
    const uint16_t flags = X87StatusWord() & kX87ExceptionFlagsMask;
    ASSERT_NE(flags, 0);
    std::memcpy(OperandSlots, c.slots, sizeof OperandSlots);
    FloatDollarExact(c.format, c.source);
    EXPECT_EQ(X87StatusWord() & kX87ExceptionFlagsMask, flags);
    X87Reset();
  }
}

// Its own section from a page boundary, with the converter in it; the
// sizes it reports are the section's and the table's.
TEST_F(FloatDollarExactTest, CodeSectionAndTable) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(__start_floatdollar_exact_code);
  const uintptr_t stop = reinterpret_cast<uintptr_t>(__stop_floatdollar_exact_code);
  EXPECT_EQ(start % 4096, 0u);
  const uintptr_t entry = reinterpret_cast<uintptr_t>(&FloatDollarExact);
  EXPECT_GE(entry, start);
  EXPECT_LT(entry, stop);
  EXPECT_EQ(FloatDollarExactCodeSize(), stop - start);
  EXPECT_EQ(FloatDollarExactTableSize(), sizeof(ExactPower) * kExactPowersCount);
}

}  // namespace
