// Tests of R8ToStr: fixed texts for chosen inputs, the layout rules as
// properties over many inputs, the band of magnitudes just below 2^52, the
// special texts, and the promise that the x87 unit is left exactly as found.

#include "contestants/r8_to_str.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "x87_test_support.h"

using namespace fpbench;

namespace {

double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Room well beyond the 23 bytes the converter may use, so that a write past
// the terminator lands on a guard byte and shows.
constexpr size_t kAreaSize = 64;
constexpr char kGuard = '\x5A';

struct Conversion {
  std::string text;
  int32_t result;
  bool guard_intact;  // nothing written behind the terminator
};

Conversion Convert(double value) {
  char area[kAreaSize];
  std::memset(area, kGuard, sizeof area);
  Conversion c;
  c.result = R8ToStr(value, area);
  const char* end = static_cast<const char*>(std::memchr(area, '\0', sizeof area));
  if (end == nullptr) return {"<no terminator>", c.result, false};
  c.text.assign(area, static_cast<size_t>(end - area));
  c.guard_intact = true;
  for (const char* p = end + 1; p < area + kAreaSize; ++p) c.guard_intact &= (*p == kGuard);
  return c;
}

struct TextCase {
  const char* label;
  double value;
  const char* text;
};

void ExpectTexts(const TextCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].label);
    const Conversion c = Convert(cases[i].value);
    EXPECT_EQ(c.text, cases[i].text);
    EXPECT_EQ(c.result, static_cast<int32_t>(std::strlen(cases[i].text)));
    EXPECT_TRUE(c.guard_intact);
  }
}

// Inputs whose texts show the cut to 16 digits, the half-up rounding, the
// trailing zeros and the three layouts at their borders.
const TextCase kEdgeCases[] = {
    {"quad comparison value", 1.2345678901234568e-07, "1.23456789012346e-7"},
    {"one", 1.0, "1"},
    {"whole number", 12345.0, "12345"},
    {"hundred", 100.0, "1e+2"},
    {"hundred twenty", 120.0, "1.2e+2"},
    {"1e15", 1e15, "1e+15"},
    {"1e16", 1e16, "1e+16"},
    {"tenth", 0.1, "0.1"},
    {"negative", -1.5, "-1.5"},
    {"two thirds", 2.0 / 3.0, "0.666666666666667"},
    {"fifteen nines below one", 0.999999999999999, "0.999999999999999"},
    {"largest below one", 0.9999999999999999, "1"},
    {"1e-5", 1e-5, "0.00001"},
    {"1e-15", 1e-15, "0.000000000000001"},
    {"1.5e-15", 1.5e-15, "1.5e-15"},
    {"1e-16", 1e-16, "1e-16"},
    {"0.0123", 0.0123, "0.0123"},
    {"last digit beyond 15 places", 0.012345678901234567, "1.23456789012346e-2"},
    {"digits both sides", 1234.5678901234569, "1234.56789012346"},
    {"large whole number", 123456789012345678.0, "1.23456789012346e+17"},
    {"2^52", 4503599627370496.0, "4.5035996273705e+15"},
    {"sixteen nines round up", 99999999999999.95, "1e+14"},
    {"halfway rounds up", 100000000000000.5, "100000000000001"},
    {"2^-22 halfway rounds up", 0x1p-22, "2.38418579101563e-7"},
    {"truncated scaling 70/13", 70.0 / 13.0, "5.38461538461538"},
    {"1e300", 1e300, "1e+300"},
    {"largest", 1.7976931348623157e308, "1.79769313486232e+308"},
    {"smallest normal", 2.2250738585072014e-308, "2.2250738585072e-308"},
    {"smallest subnormal", 4.9406564584124654e-324, "4.94065645841246e-324"},
    {"positive zero", 0.0, "0"},
    {"negative zero", -0.0, "0"},
};

TEST(R8ToStrTest, EdgeCaseTexts) { ExpectTexts(kEdgeCases, std::size(kEdgeCases)); }

// Further rows at the borders of the layouts and of the three scaling ranges.
const TextCase kLayoutBorders[] = {
    {"ten", 10.0, "1e+1"},
    {"half: zero digits before the point", 0.5, "0.5"},
    {"largest plain fraction", 0.123456789012345, "0.123456789012345"},
    {"1e-14 keeps the plain form", 1e-14, "0.00000000000001"},
    {"999999999999999 is fifteen digits", 999999999999999.0, "999999999999999"},
    {"negative exponent form", -2.5e-20, "-2.5e-20"},
    {"three-digit negative exponent", 1e-100, "1e-100"},
    {"2^63: largest middle range", 9223372036854775808.0, "9.22337203685478e+18"},
    {"2^64: smallest upper range", 18446744073709551616.0, "1.84467440737096e+19"},
    // 2^312 = 8.3436993590660550093...e93 rounds correctly to ...606, but the
    // truncating divisions (remainders merged by OR) cut it to ...6054.
    {"2^312: truncated cut below half", 0x1p312, "8.34369935906605e+93"},
    {"largest subnormal", 2.2250738585072009e-308, "2.2250738585072e-308"},
    {"largest negative", -1.7976931348623157e308, "-1.79769313486232e+308"},
    {"longest text", -1.2345678901234567e-100, "-1.23456789012346e-100"},
};

TEST(R8ToStrTest, LayoutAndRangeBorders) { ExpectTexts(kLayoutBorders, std::size(kLayoutBorders)); }

// Magnitudes from 2^64 / 10^4 up to below 2^52 are too large for the
// multiplications by five to stay within 64 bits. There the integer part of
// the value is N with k = 0: 16 digits cut exactly, then rounded half up.
const TextCase kBandCases[] = {
    // 1844674407370955 is the last value below the band with an integer part of
    // ...955; one quarter more is the first value in the band. Both cut to
    // 1844674407370955, whose 16th digit 5 rounds up.
    {"just below the band", 1844674407370955.0, "1.84467440737096e+15"},
    {"first in the band", 1844674407370955.25, "1.84467440737096e+15"},
    // The binary fraction is cut, not rounded: ...004.5 keeps the 16th digit 4.
    {"fraction cut, not rounded", 2000000000000004.5, "2e+15"},
    {"16th digit 5 rounds up", 2000000000000005.0, "2.00000000000001e+15"},
    {"largest below 2^51", 2251799813685247.75, "2.25179981368525e+15"},
    {"2^51", 2251799813685248.0, "2.25179981368525e+15"},
    {"pi times 10^15", 3141592653589793.0, "3.14159265358979e+15"},
    {"negative, 16th digit 5", -2718281828459045.0, "-2.71828182845905e+15"},
    {"nines round to a power of ten", 3999999999999999.5, "4e+15"},
    {"largest below 2^52", 4503599627370495.5, "4.5035996273705e+15"},
};

TEST(R8ToStrTest, BandBelowTwoToThe52) { ExpectTexts(kBandCases, std::size(kBandCases)); }

struct SpecialCase {
  const char* label;
  uint64_t bits;
  const char* text;
};

// Every NaN is classified by its quiet bit (bit 51) alone.
const SpecialCase kSpecialCases[] = {
    {"+infinity", 0x7FF0000000000000u, "1.#INF"},
    {"-infinity", 0xFFF0000000000000u, "-1.#INF"},
    {"quiet NaN", 0x7FF8000000000000u, "1.#QNAN"},
    {"x87 default NaN", 0xFFF8000000000000u, "-1.#QNAN"},
    {"quiet NaN, full payload", 0x7FFFFFFFFFFFFFFFu, "1.#QNAN"},
    {"signalling NaN, lowest payload", 0x7FF0000000000001u, "1.#SNAN"},
    {"signalling NaN, full payload", 0x7FF7FFFFFFFFFFFFu, "1.#SNAN"},
    {"negative signalling NaN", 0xFFF4000000000000u, "-1.#SNAN"},
};

TEST(R8ToStrTest, SpecialTexts) {
  for (const SpecialCase& row : kSpecialCases) {
    SCOPED_TRACE(row.label);
    const Conversion c = Convert(FromBits(row.bits));
    EXPECT_EQ(c.text, row.text);
    EXPECT_EQ(c.result, static_cast<int32_t>(std::strlen(row.text)));
    EXPECT_TRUE(c.guard_intact);
  }
}

// A whole number below 10^15 prints as its digits when its last digit is not
// zero, and otherwise in exponent form with the trailing zeros dropped.
std::string ExpectedWholeNumberText(uint64_t n) {
  std::string digits = std::to_string(n);
  if (digits.back() != '0') return digits;
  const size_t power = digits.size() - 1;
  while (digits.back() == '0') digits.pop_back();
  std::string text(1, digits[0]);
  if (digits.size() > 1) text.append(".").append(digits, 1);
  return text.append("e+").append(std::to_string(power));
}

TEST(R8ToStrTest, WholeNumbersBelow1e15) {
  std::vector<uint64_t> numbers;
  for (uint64_t n = 1; n <= 3000; ++n) numbers.push_back(n);
  // Powers of ten and their neighbours, and numbers with many trailing zeros.
  for (uint64_t p = 10; p < 1000000000000000u; p *= 10) {
    numbers.insert(numbers.end(), {p - 1, p, p + 1, 7 * p, 123 * p % 1000000000000000u});
  }
  std::mt19937_64 random(20090330);
  std::uniform_int_distribution<uint64_t> below_1e15(1, 999999999999999u);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t n = below_1e15(random);
    numbers.push_back(n);
    numbers.push_back(n - n % 1000);  // ends in zeros
  }
  for (uint64_t n : numbers) {
    if (n == 0) continue;
    const Conversion c = Convert(static_cast<double>(n));
    ASSERT_EQ(c.text, ExpectedWholeNumberText(n)) << "n = " << n;
    ASSERT_EQ(c.result, static_cast<int32_t>(c.text.size())) << "n = " << n;
  }
}

// Checks one text against the shape rules: at most 15 significant digits,
// and an exponent form that never shows 0 or -1 and never a leading zero.
// Returns "" or the rule that the text breaks.
std::string BrokenShapeRule(const std::string& text) {
  if (text == "0") return "";  // zero of either sign
  if (text.size() > kR8ToStrMaxLength) return "longer than kR8ToStrMaxLength characters";
  const size_t e = text.find('e');
  const std::string mantissa = text.substr(0, e);
  // Significant digits start at the first digit other than zero.
  const size_t first_significant = mantissa.find_first_of("123456789");
  if (first_significant == std::string::npos) return "no significant digit";
  size_t significant = 0;
  for (size_t i = first_significant; i < mantissa.size(); ++i) significant += (mantissa[i] != '.');
  if (significant > 15) return "more than 15 significant digits";
  if (e == std::string::npos) return "";
  const std::string exponent = text.substr(e + 1);
  if (exponent.size() < 2 || (exponent[0] != '+' && exponent[0] != '-')) return "exponent without sign";
  if (exponent[1] == '0') return "exponent 0 or with a leading zero";
  if (exponent == "-1") return "exponent -1";
  if (exponent.size() > 4) return "exponent of more than three digits";
  return "";
}

TEST(R8ToStrTest, ShapeOfEveryText) {
  std::vector<double> values;
  // Powers of ten across the whole range, and values just around them.
  for (int p = -323; p <= 308; ++p) {
    const double v = std::strtod(("1e" + std::to_string(p)).c_str(), nullptr);
    values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL), 9.5 * v, -v});
  }
  // Random bit patterns over the whole exponent range, subnormals included.
  std::mt19937_64 random(1234567);
  for (int i = 0; i < 100000; ++i) values.push_back(FromBits(random()));
  for (int i = 0; i < 10000; ++i) values.push_back(FromBits(random() & 0x800FFFFFFFFFFFFFu));  // subnormals

  for (double v : values) {
    const Conversion c = Convert(v);
    if (!std::isfinite(v)) continue;  // NaN and infinity have their own test
    ASSERT_EQ(BrokenShapeRule(c.text), "") << c.text;
    ASSERT_EQ(c.result, static_cast<int32_t>(c.text.size())) << c.text;
    ASSERT_TRUE(c.guard_intact) << c.text;
  }
}

// The division helper is exact for every 64-bit argument.
TEST(R8ToStrTest, Div64By10IsExact) {
  std::vector<uint64_t> values = {0, 1, 9, 10, 11, 99, 100, UINT64_MAX, UINT64_MAX - 1,
                                  UINT64_MAX - 5, UINT64_MAX - 6, 10000000000000000000u,
                                  9999999999999999999u, 0xFFFFFFFFu, 0x100000000u, 0x100000009u};
  for (uint64_t q = 1; q <= UINT64_MAX / 10; q = q * 3 + 1) {
    values.insert(values.end(), {10 * q - 1, 10 * q, 10 * q + 9});  // around every multiple
  }
  std::mt19937_64 random(42);
  for (int i = 0; i < 100000; ++i) values.push_back(random());
  for (uint64_t x : values) {
    ASSERT_EQ(r8_to_str_detail::Div64By10(x), x / 10) << "x = " << x;
  }
}

// Values that drive every path: each scaling range, each layout, the specials.
std::vector<double> ValuesOfEveryPath() {
  std::vector<double> values;
  for (const TextCase& row : kEdgeCases) values.push_back(row.value);
  for (const TextCase& row : kBandCases) values.push_back(row.value);
  for (const SpecialCase& row : kSpecialCases) values.push_back(FromBits(row.bits));
  return values;
}

// The parts of a saved state that a converter using no x87 instruction
// cannot change. The instruction and operand pointers are left out: some
// processors rewrite them on a context switch.
void ExpectSameUnitState(const X87State& before, const X87State& after) {
  EXPECT_EQ(after.control_word, before.control_word);
  EXPECT_EQ(after.status_word, before.status_word);
  EXPECT_EQ(after.tag_word, before.tag_word);
  for (int st = 0; st < 8; ++st) {
    EXPECT_EQ(std::memcmp(after.registers[st], before.registers[st], 10), 0) << "ST(" << st << ")";
  }
}

class R8ToStrX87Test : public x87test::X87Test {
 protected:
  // Converts every value between two reads of the state; the texts are only
  // collected here so that no other code runs between the reads.
  void ConvertAllBetweenReads(X87State* before, X87State* after) {
    const std::vector<double> values = ValuesOfEveryPath();
    std::vector<char> area(values.size() * 32);
    X87PeekState(before);
    for (size_t i = 0; i < values.size(); ++i) R8ToStr(values[i], &area[32 * i]);
    X87PeekState(after);
    EXPECT_STREQ(&area[0], kEdgeCases[0].text);  // the calls did run
  }
};

TEST_F(R8ToStrX87Test, FullStackIsUntouched) {
  // Eight registers in use and a control word unlike the default one, so that
  // a push, a pop or a control word change would all show.
  X87LoadControlWord(0x0C7F);  // masks as the default, 24-bit precision, round toward zero
  const int32_t values[8] = {1, -2, 3, -4, 5, -6, 7, 123456789};
  x87test::PushIntegers(values, 8);
  X87State before, after;
  ConvertAllBetweenReads(&before, &after);
  ASSERT_EQ(x87test::OccupiedCount(before), 8);
  ExpectSameUnitState(before, after);
}

TEST_F(R8ToStrX87Test, EmptyStackIsUntouched) {
  // Registers hold old values behind empty tags; a push and pop would
  // overwrite them, which the byte comparison would show.
  const int32_t values[8] = {11, 22, 33, 44, 55, 66, 77, 88};
  x87test::PushIntegers(values, 8);
  X87Reset();
  X87State before, after;
  ConvertAllBetweenReads(&before, &after);
  ASSERT_EQ(x87test::OccupiedCount(before), 0);
  ExpectSameUnitState(before, after);
}

}  // namespace
