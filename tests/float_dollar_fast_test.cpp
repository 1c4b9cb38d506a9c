// float$fast: the same texts, slots and x87 state as float$ on the cases
// that show float$'s contract; the exponent step's hand-over next to powers
// of ten; WriteDigitLanes against qwtoa; its code section.

#include "floatdollar/float_dollar_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "floatdollar/decimal_thresholds.h"
#include "floatdollar/digit_lanes.h"
#include "floatdollar/exact_step.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "floatdollar/format_and_layout.h"
#include "floatdollar/qwtoa.h"
#include "platform/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"
#include "subprocess.h"
#include "converter_comparison.h"
#include "x87_test_support.h"

using namespace fpbench;

namespace {

using comparison::Case;
using comparison::Outcome;
using comparison::StartingState;

// REAL10 of a REAL8 or REAL4, exactly (normal values only).
REAL10 Widen(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  return {(bits << 11) | (uint64_t{1} << 63),
          static_cast<uint16_t>(((bits >> 63) << 15) | (biased - 1023 + 16383))};
}

constexpr double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }
constexpr uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// Runs the case through both converters from `state`; fails with what
// differs.
::testing::AssertionResult SameAsFloatDollar(const Case& c, const StartingState& state) {
  static Outcome reference, fast;
  StartingState both = state;
  if (PowerTableReadyWord() == 0) both.clear_ready_word = true;  // both build it
  comparison::Run(FloatDollar, c, both, &reference);
  comparison::Run(FloatDollarFast, c, both, &fast);
  const std::string why = comparison::Difference(reference, fast);
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs in" << why << ": float$ \""
                                       << comparison::Printable(reference.text) << "\", float$fast \""
                                       << comparison::Printable(fast.text) << "\"";
}

constexpr StartingState kFullStack = {8, kX87DefaultControlWord, false};
// As a benchmark loop calls it from the second call on: the precision flag
// set, which lets float$fast work in integers alone; and the same from an
// empty unit, as every C caller calls it.
constexpr StartingState kFullStackAfterACall = {8, kX87DefaultControlWord, false, comparison::kPrecisionFlag};
constexpr StartingState kEmptyUnitAfterACall = {0, kX87DefaultControlWord, false, comparison::kPrecisionFlag};

class FloatDollarFastTest : public x87test::X87Test {};

// ---------------------------------------------------------------------------
// The same texts as float$

// Values that show float$'s layouts, carries, specials and reach; each is
// converted with no format and with every precision code.
const double kReal8Values[] = {
    1.2345678901234567, 12.345678901234567, 12345.678901234567, 1234567, 12345678,
    1234567890.1234567, 1.2345678901234568e+123, 0.12345678901234568, 0.012345678901234568,
    0.0012345678901234567, 0.0001, 1.2345678901234568e-07, -1.2345678901234568e-123, 0.0, -0.0,
    9.9999999, 99.999999, 9999999.9, 99999999.5, 9.9999999e-5, 0.00099999999, 1, 10, 100, 1000,
    0.1, 0.001, 0.99999999, 0.099999999, 0.0099999999, 0.05, 1.25, 1.2499999, 0.015625,
    1.7976931348623157e308, 2.2250738585072014e-308, 1.5e151, 1.5e-150, 9.999999e150, 1.5e-149,
    1e-9, 1e25, 1e-15, 1e-18, 1.0000000000000001e-24, 9.5, 9.223372036854775807e18,
    FromBits(1), FromBits(0x7FF0000000000000), FromBits(0xFFF0000000000000),
    FromBits(0x7FF8000000000000), FromBits(0x7FF0000000000001)};

const char* const kPrecisionFormats[] = {
    nullptr, "%1f", "%2f", "%3f", "%4f", "%5f", "%6f", "%7f", "%8f", "%9f", "%Af", "%Bf",
    "%Cf", "%Df", "%Ef", "%Ff", "%Gf", "%Hf", "%If", "%Jf", "%:f", "%@f", "%0f", "%Kf"};

TEST_F(FloatDollarFastTest, Real8ByAddressWithEveryPrecisionCode) {
  for (double value : kReal8Values) {
    for (const char* format : kPrecisionFormats) {
      SCOPED_TRACE(testing::Message() << value << " with " << (format ? format : "no format"));
      for (const StartingState& state : {kFullStack, kFullStackAfterACall, kEmptyUnitAfterACall})
        EXPECT_TRUE(SameAsFloatDollar({format, reinterpret_cast<uintptr_t>(&value), {}}, state));
    }
  }
}

TEST_F(FloatDollarFastTest, Real4AndReal10ThroughTheDescriptor) {
  const float real4s[] = {1.23456789f, -1.23456789e-23f, 1.23456789e-5f, 10.0f, 1e10f, 0.1f,
                          1e-45f,      3.4028235e38f,    -0.0f,          1.0f,  0.5f,  9.999999f};
  const REAL10 real10s[] = {
      {0x9E06521462CFDB8Dull, 0x3FFF},  // 1.234567890123456789
      {0xC90FDAA22168C235ull, 0x4000},  // pi
      {0xA1D1396CF0728A79ull, 0x3FF5}, {0xD0ED23E5A9A6FD5Full, 0xBE66}, {0, 0}, {1, 0},
      {0xFFFFFFFFFFFFFFFFull, 0x7FFE}, {0xFFFFFFFFFFFFFFFFull, 0xFFFE}, {0x8000000000000000ull, 0x0001},
      {0x9800000000000000ull, 0x4002}, {0x8000000000000000ull, 0x403E},  // 9.5, 2^63
      {0xA000000000000000ull, 0x4002}, {0xC000000000000000ull, 0xFFFF},  // 10, the default NaN
      {0x4000000000000000ull, 0x4000},                                    // an unnormal
      {0x8000000000000000ull, 0x0000},                                    // a pseudo-denormal
  };
  for (const char* format : kPrecisionFormats) {
    for (const float& value : real4s) {
      SCOPED_TRACE(testing::Message() << value << " with " << (format ? format : "no format"));
      for (const StartingState& state : {kFullStack, kFullStackAfterACall, kEmptyUnitAfterACall})
        EXPECT_TRUE(SameAsFloatDollar({format, operand::kReal4, {reinterpret_cast<uintptr_t>(&value)}}, state));
    }
    for (const REAL10& value : real10s) {
      SCOPED_TRACE(testing::Message() << std::hex << value.sign_exponent << ":" << value.significand << " with "
                                      << (format ? format : "no format"));
      for (const StartingState& state : {kFullStack, kFullStackAfterACall, kEmptyUnitAfterACall})
        EXPECT_TRUE(SameAsFloatDollar({format, operand::kReal10, {reinterpret_cast<uintptr_t>(&value)}}, state));
    }
  }
}

// Chains of every type and operation, negations, an integer operand, five
// operands, and descriptors outside the contract.
TEST_F(FloatDollarFastTest, OperandChains) {
  static const REAL4 a = 1234.5f;
  static const REAL10 b = {0xF6E6666666666666ull, 0x4005};  // 123.45
  static const REAL8 c = 113.4567;
  const uintptr_t pa = reinterpret_cast<uintptr_t>(&a), pb = reinterpret_cast<uintptr_t>(&b),
                  pc = reinterpret_cast<uintptr_t>(&c);
  const uintptr_t n = 113, minus = static_cast<uint32_t>(-113);
  const Case cases[] = {
      {"%f", 0x11708, {pa, pb, pc}}, {"%f", 0x36C8, {pa, pb, n}}, {"%f", 0x4708, {pa, pb, n}},
      {"%f", 0x1648, {pa, pb, n}},   {"%f", 0x688, {pa, pb}},     {"%f", 0x708, {pa, pb}},
      {"%f", 0xE88, {pa, pb}},       {"%f", 0x6A8, {pa, pb}},     {"%f", 0x0848, {pa, n}},
      {"%f", 0x0048, {pa, minus}},   {"%f", 0x28, {pa}},          {"%f", 0x10, {pc}},
      {"%f", 0x00, {n}},             {"%f", 0x20, {minus}},
      {nullptr, 0x01041040, {1, 2, 3, 4, 5}}, {nullptr, 0x01041040, {1, 2, 3, 4, 5, 6}},
      {nullptr, 0x3100, {1, 3, 3}},  {nullptr, 0x09, {pa}},       {nullptr, 0x08 | (0x18 << 6), {pa, pb}},
      {nullptr, 0x08 | (0x1D << 6), {pa, pb}}, {nullptr, 0x08 | (0x1F << 6) | (0x19 << 12), {pa, pb, pb}},
      {"%Jf", 0x11708, {pa, pb, pc}}, {"%1f", 0x4708, {pa, pb, n}},
  };
  for (const Case& chain : cases) {
    SCOPED_TRACE(testing::Message() << "descriptor 0x" << std::hex << chain.source);
    EXPECT_TRUE(SameAsFloatDollar(chain, kFullStack));
  }
}

// An integer slot whose lower half is 0 but whose upper half is set does not
// end the list, and its operand is 0 (the slot's lower 32 bits): «0», as
// float$ printed it before it took the class of an integer from its slot.
TEST_F(FloatDollarFastTest, AnIntegerSlotWithOnlyItsUpperHalfSetIsZero) {
  OperandSlots[0] = uintptr_t{1} << 32;
  EXPECT_STREQ(FloatDollarFast("%f", operand::kLoad | operand::kInteger), "0");
  EXPECT_EQ(OperandSlots[0], 0u);
}

TEST_F(FloatDollarFastTest, FormatTexts) {
  const double value = -1.5;
  const std::vector<std::string> formats = comparison::FormatTextCases();
  for (const std::string& format : formats) {
    SCOPED_TRACE(format.substr(0, 24) + "... of " + std::to_string(format.size()));
    EXPECT_TRUE(SameAsFloatDollar({format.c_str(), reinterpret_cast<uintptr_t>(&value), {}}, kFullStack));
    const double zero = 0;
    EXPECT_TRUE(SameAsFloatDollar({format.c_str(), reinterpret_cast<uintptr_t>(&zero), {}}, kFullStack));
  }
}

// ---------------------------------------------------------------------------
// The x87 unit around a call: float$'s register-state rows

struct StateRow {
  const char* label;
  StartingState state;
};

const StateRow kStateRows[] = {
    {"full stack", {8, 0x037F, false}},
    {"full stack, table rebuilt in the call", {8, 0x037F, true}},
    {"53-bit precision", {8, 0x027F, false}},
    {"24-bit precision", {8, 0x007F, false}},
    {"rounding down", {8, 0x077F, false}},
    {"rounding up", {8, 0x0B7F, false}},
    {"rounding toward zero", {8, 0x0F7F, false}},
    {"infinity bit set", {8, 0x137F, false}},
    {"three registers in use", {3, 0x037F, false}},
    {"two registers in use", {2, 0x037F, false}},
    {"one register in use", {1, 0x037F, false}},
    {"no register in use", {0, 0x037F, false}},
    {"no register in use, table rebuilt", {0, 0x037F, true}},
    {"a caller word that unmasks invalid, zero divide, overflow", {8, 0x0372, false}},
    {"the same rounding up, two registers in use", {2, 0x0B72, false}},
    {"a caller word that unmasks all six, table rebuilt", {5, 0x0340, true}},
    {"a caller word that unmasks all six, no register in use", {0, 0x0340, false}},
    // Flags that earlier work left set: float$fast works in integers alone
    // where float$ would raise nothing new.
    {"full stack, precision flag set", {8, 0x037F, false, comparison::kPrecisionFlag}},
    {"no register in use, precision flag set", {0, 0x037F, false, comparison::kPrecisionFlag}},
    {"one register in use, every flag set", {1, 0x037F, false, 0x3F}},
    {"full stack, every flag but precision set", {8, 0x037F, false, 0x1F}},
    {"53-bit precision rounding up, every flag set", {8, 0x0A7F, false, 0x3F}},
    {"unmasked invalid, zero divide, overflow; the masked flags set", {8, 0x0372, false, 0x3F}},
    {"unmasked all but precision, precision flag set, no register in use", {0, 0x0360 | 0x20, false, 0x20}},
    {"precision flag set, table rebuilt", {8, 0x037F, true, comparison::kPrecisionFlag}},
};

TEST_F(FloatDollarFastTest, RegistersControlWordAndFlagsAsFloatDollarLeavesThem) {
  static const REAL4 real4 = 1.23456789e-5f;
  static const REAL10 large = {0xEF0C837F2B47B61Full, 0x4197};
  static const REAL4 a = 1234.5f;
  static const REAL10 b = {0xF6E6666666666666ull, 0x4005};
  static const REAL8 c = 113.4567;
  static const double values[] = {1.23456789012345678e-7, 0.0, FromBits(0x7FF8000000000000), 1.0, 1.5, 10.0, 1e300};
  std::vector<Case> calls;
  for (const double& v : values) calls.push_back({nullptr, reinterpret_cast<uintptr_t>(&v), {}});
  calls.push_back({"%1f", reinterpret_cast<uintptr_t>(&values[4]), {}});  // 1.5 + 0.5 is exact
  calls.push_back({nullptr, operand::kReal4, {reinterpret_cast<uintptr_t>(&real4)}});
  calls.push_back({"%Jf", operand::kReal10, {reinterpret_cast<uintptr_t>(&large)}});
  calls.push_back({"\\na/b+c=%f", 0x11708,
                   {reinterpret_cast<uintptr_t>(&a), reinterpret_cast<uintptr_t>(&b), reinterpret_cast<uintptr_t>(&c)}});
  for (const StateRow& row : kStateRows) {
    for (const Case& call : calls) {
      SCOPED_TRACE(testing::Message() << row.label << ", source 0x" << std::hex << call.source);
      EXPECT_TRUE(SameAsFloatDollar(call, row.state));
    }
  }
}

// With the stack full, the eight registers and the control word come back
// as they were: checked outright, not only against float$.
TEST_F(FloatDollarFastTest, AFullRegisterStackComesBackUnchanged) {
  for (uint16_t word : {0x037F, 0x027F, 0x0F7F}) {
    X87Reset();
    for (int i = 7; i >= 0; --i) x87test::PushReal10(comparison::kRegisterContents[i]);
    X87LoadControlWord(word);
    const double value = 1234.5678;
    EXPECT_STREQ(FloatDollarFast(nullptr, reinterpret_cast<uintptr_t>(&value)), "1234.568");
    X87State state;
    X87PeekState(&state);
    EXPECT_EQ(state.control_word, word);
    for (int st = 0; st < 8; ++st) {
      ASSERT_FALSE(x87test::IsEmpty(state, st)) << "ST(" << st << ")";
      EXPECT_TRUE(x87test::SameBits(x87test::Register(state, st), comparison::kRegisterContents[st]))
          << "ST(" << st << ")";
    }
  }
}

TEST_F(FloatDollarFastTest, UsesAndRebuildsFloatDollarsPowerTable) {
  const double value = 1.0;
  FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&value));
  X87Reset();
  const std::vector<double> built(PowerTable, PowerTable + kPowerTableSize);
  PowerTable[0] = PowerTable[299] = 0.0;  // a rebuild restores every entry
  ClearPowerTableReadyWord();
  EXPECT_STREQ(FloatDollarFast(nullptr, reinterpret_cast<uintptr_t>(&value)), "1.000000");
  X87Reset();
  EXPECT_NE(PowerTableReadyWord(), 0u);
  EXPECT_EQ(std::memcmp(built.data(), PowerTable, sizeof PowerTable), 0);
  // A built table is used as it stands.
  const double saved = PowerTable[150];
  PowerTable[150] = 0.0;
  FloatDollarFast(nullptr, reinterpret_cast<uintptr_t>(&value));
  X87Reset();
  EXPECT_EQ(PowerTable[150], 0.0);
  PowerTable[150] = saved;
}

// ---------------------------------------------------------------------------
// The exponent from the bits, and the hand-over next to powers of ten

// The binary form of a positive REAL10, a denormal's normalised.
BinaryForm FormOf(const REAL10& x) {
  const int32_t biased = x.sign_exponent & 0x7FFF;
  if (biased != 0) return {x.significand, biased - 16383};
  const int shift = std::countl_zero(x.significand);
  return {x.significand << shift, -16445 + 63 - shift};
}

// floor(log10 x) of a positive REAL10 from the thresholds: exactly, but
// within kFarThresholdError units of a far power's threshold.
int32_t ExactDecimalExponent(const REAL10& x) {
  const BinaryForm form = FormOf(x);
  int32_t exponent = kFirstPower - 1;
  for (int32_t k = kFirstPower; k <= kLastPower; ++k) {
    const DecimalThreshold t = DecimalThresholdOf(k);
    if (form.binary_exponent > t.binary_exponent ||
        (form.binary_exponent == t.binary_exponent && form.significand >= t.significand))
      ++exponent;
  }
  return exponent;
}

DecimalExponentGuess GuessOf(const REAL10& x) {
  const BinaryForm form = FormOf(x);
  return DecimalExponentFromBits(form.significand, form.binary_exponent);
}


// Rows next to powers of ten of all three types: whether the bits must hand
// over (the value lies within the band of a threshold) or decide.
struct HandOverRow {
  const char* label;
  REAL10 value;
  bool handed_over;
};

const HandOverRow kHandOverRows[] = {
    // Exact powers, where float$'s logarithm gives one less: always handed over.
    {"REAL8 10", Widen(10), true},
    {"REAL8 1e22", Widen(1e22), true},
    {"REAL4 1e10", Widen(static_cast<double>(1e10f)), true},
    {"REAL10 1e27", {0xCECB8F27F4200F3Aull, 0x4058}, true},
    // The REAL8 nearest to a power, and its neighbours a unit away (2048
    // units of the 64-bit significand, within the band of 4096).
    {"REAL8 0.1, above 10^-1", Widen(0.1), true},
    {"REAL8 below 0.1", Widen(FromBits(Bits(0.1) - 1)), true},
    {"REAL8 above 10", Widen(FromBits(Bits(10.0) + 1)), true},
    {"REAL8 below 10", Widen(FromBits(Bits(10.0) - 1)), true},
    {"REAL8 1e-100, below 10^-100", Widen(1e-100), true},
    {"REAL8 1e150", Widen(1e150), true},
    // Three REAL8 units away: outside the band on both sides.
    {"REAL8 three units above 10", Widen(FromBits(Bits(10.0) + 3)), false},
    {"REAL8 three units below 10", Widen(FromBits(Bits(10.0) - 3)), false},
    {"REAL8 three units above 1e-100", Widen(FromBits(Bits(1e-100) + 3)), false},
    // REAL4 neighbours lie 2^40 units away: always decided by the bits.
    {"REAL4 above 10", Widen(static_cast<double>(std::nextafter(10.0f, 11.0f))), false},
    {"REAL4 below 10", Widen(static_cast<double>(std::nextafter(10.0f, 9.0f))), false},
    {"REAL4 0.001", Widen(static_cast<double>(0.001f)), false},
    {"REAL4 1e-30", Widen(static_cast<double>(1e-30f)), false},
    // REAL10 at the band's edges around 10 = 0xA000000000000000 * 2^-60.
    {"REAL10 10 + 4096 units", {0xA000000000001000ull, 0x4002}, true},
    {"REAL10 10 + 4097 units", {0xA000000000001001ull, 0x4002}, false},
    {"REAL10 10 - 4096 units", {0x9FFFFFFFFFFFF000ull, 0x4002}, true},
    {"REAL10 10 - 4097 units", {0x9FFFFFFFFFFFEFFFull, 0x4002}, false},
    // 1 = 10^0 starts its binade, which holds no other power, and the
    // values just below it lie in the binade underneath: the bits decide.
    {"REAL10 1", {0x8000000000000000ull, 0x3FFF}, false},
    {"REAL10 just below 1", {0xFFFFFFFFFFFFFFFFull, 0x3FFE}, false},
    // Beyond the power table's reach the bits decide as well, but next to a
    // power: the nearest REAL8 to 1e300 lies within the band.
    {"REAL8 1e300", Widen(1e300), true},
    {"REAL8 3e-200", Widen(3e-200), false},
    {"REAL8 1.7e308", Widen(1.7e308), false},
    // REAL8 denormals, normalised as the unit holds them.
    {"REAL8 smallest denormal", {0x8000000000000000ull, 16383 - 1074}, false},
    // REAL10 far out: the largest, the smallest normal and denormals.
    {"REAL10 largest", {0xFFFFFFFFFFFFFFFFull, 0x7FFE}, false},
    {"REAL10 smallest normal", {0x8000000000000000ull, 0x0001}, false},
    {"REAL10 smallest denormal", {0x0000000000000001ull, 0x0000}, false},
    {"REAL10 largest denormal", {0x7FFFFFFFFFFFFFFFull, 0x0000}, false},
    {"REAL10 about 1.1e4000", {0xE9C1826FB9B6E2DBull, 16383 + 13287}, false},
};

TEST_F(FloatDollarFastTest, HandOverNextToPowersOfTen) {
  for (const HandOverRow& row : kHandOverRows) {
    SCOPED_TRACE(row.label);
    const DecimalExponentGuess guess = GuessOf(row.value);
    EXPECT_EQ(guess.handed_over, row.handed_over);
    if (!guess.handed_over) {
      EXPECT_EQ(guess.exponent, ExactDecimalExponent(row.value));
      EXPECT_EQ(guess.exponent, LogDecimalExponent(row.value));
    }
    // The texts agree with every digit count, positive and negative.
    for (const char* format : kPrecisionFormats) {
      for (uint16_t sign : {0, 0x8000}) {
        const REAL10 value = {row.value.significand, static_cast<uint16_t>(row.value.sign_exponent | sign)};
        EXPECT_TRUE(SameAsFloatDollar({format, operand::kReal10, {reinterpret_cast<uintptr_t>(&value)}}, kFullStack))
            << (format ? format : "no format");
      }
    }
  }
}

// Around thresholds, out to four bands' width: wherever float$'s logarithm
// differs from the exact exponent the bits hand over, and wherever they do
// not, they give the exact exponent. Every near power (every REAL8 can meet)
// and every 29th far one, denormals included; about 1200 values each. Far
// thresholds are within kFarThresholdError units of exact, so the exact
// side is not asserted that close to them.
TEST_F(FloatDollarFastTest, TheBitsHandOverWhereverTheLogarithmErrs) {
  const int32_t first = PowerBelowBinade(-16445) + 1;
  for (int32_t k = first; k < kLastPower; k += (k >= kFirstNearPower && k <= kLastNearPower) ? 1 : 29) {
    const DecimalThreshold t = DecimalThresholdOf(k);
    const int64_t reach = 4 * static_cast<int64_t>(HandOverBandOf(k));
    for (int64_t offset = -reach; offset <= reach; offset += reach / 600 | 1) {
      REAL10 x;
      if (!Real10NextToThreshold(t, offset, &x)) continue;
      const int32_t exact = offset >= 0 ? k : k - 1;
      const DecimalExponentGuess guess = GuessOf(x);
      const bool next_to_threshold = offset >= -static_cast<int64_t>(kFarThresholdError) &&
                                     offset <= static_cast<int64_t>(kFarThresholdError);
      if (LogDecimalExponent(x) != exact && !next_to_threshold) {
        ASSERT_TRUE(guess.handed_over) << "10^" << k << ", offset " << offset;
      }
      if (!guess.handed_over) {
        ASSERT_EQ(guess.exponent, exact) << "10^" << k << ", offset " << offset;
      }
    }
  }
}

// Random magnitudes over the whole x87 range, denormals included: the bits
// agree with the logarithm whenever they decide, and they decide nearly
// always.
TEST_F(FloatDollarFastTest, TheBitsAgreeWithTheLogarithmAwayFromPowersOfTen) {
  std::mt19937_64 random(20090330);
  int decided = 0;
  constexpr int kDraws = 200000;
  for (int i = 0; i < kDraws; ++i) {
    REAL10 x = {random() | (uint64_t{1} << 63), static_cast<uint16_t>(random() % 0x7FFF)};
    if (x.sign_exponent == 0) x.significand >>= 1 + random() % 63;  // a denormal
    const DecimalExponentGuess guess = GuessOf(x);
    if (guess.handed_over) continue;
    ++decided;
    ASSERT_EQ(guess.exponent, LogDecimalExponent(x)) << std::hex << x.sign_exponent << ":" << x.significand;
  }
  EXPECT_GT(decided, kDraws - 10);
}

// ---------------------------------------------------------------------------
// WriteDigitLanes against qwtoa

constexpr char kUntouched = '#';
constexpr int kFieldSize = 64;
constexpr int kLastIndex = 40;

// The whole field after one writer, untouched bytes included.
template <typename Writer>
std::string Field(Writer write, uint64_t value, int point_offset) {
  char field[kFieldSize];
  std::fill(field, field + kFieldSize, kUntouched);
  write(value, field + kLastIndex, field + kLastIndex + point_offset);
  return std::string(field, field + kFieldSize);
}

::testing::AssertionResult WritesAsQwtoa(uint64_t value, int point_offset) {
  const std::string expected =
      Field([](uint64_t v, char* last, char* point) { qwtoa(&v, last, point); }, value, point_offset);
  const std::string actual = Field(WriteDigitLanes, value, point_offset);
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << value << " with the point at last" << std::showpos << point_offset
                                       << ": qwtoa \"" << expected << "\", lanes \"" << actual << "\"";
}

// The layouts of float$ for every digit count D: the point after the first
// digit, inside, at the end, before the digits (the leading-zero layout)
// and far off; the integers of D digits, one short and after a carry.
TEST(WriteDigitLanesTest, LayoutsAndCarriesOfEveryDigitCount) {
  std::mt19937_64 random(7);
  for (int digits = 1; digits <= 19; ++digits) {
    const uint64_t low = digit_lanes::kPowersOfTen[digits - 1];
    std::vector<uint64_t> values = {low, low * 10 - 1, low * 10, low - 1, low + 1};  // carry: low * 10
    for (int i = 0; i < 20; ++i) values.push_back(low + random() % (9 * low));
    for (uint64_t value : values) {
      for (int point = -digits - 3; point <= 3; ++point) ASSERT_TRUE(WritesAsQwtoa(value, point));
    }
  }
}

TEST(WriteDigitLanesTest, EdgeValuesAndTheWidestNumbers) {
  const uint64_t values[] = {0, 1, 9, 10, 99999999, 100000000, 9999999999999999, 10000000000000000,
                             uint64_t{1} << 32, (uint64_t{1} << 32) - 1, 9223372036854775807u,
                             9223372036854775808u, 10000000000000000000u, 18446744073709551615u};
  for (uint64_t value : values)
    for (int point = -24; point <= 24; ++point) ASSERT_TRUE(WritesAsQwtoa(value, point));
}

TEST(WriteDigitLanesTest, RandomValuesOfEveryWidth) {
  std::mt19937_64 random(20090330);
  for (int bits = 1; bits <= 64; ++bits) {
    for (int trial = 0; trial < 300; ++trial) {
      const uint64_t value = (random() >> (64 - bits)) | (uint64_t{1} << (bits - 1));
      ASSERT_TRUE(WritesAsQwtoa(value, static_cast<int>(random() % 26) - 22));
    }
  }
}

// The lanes of eight digits for every value they take: the magic
// multipliers' bounds and the lanes' borrows hold for each, leading zeros
// included (the reference counts up in characters).
TEST(WriteDigitLanesTest, EightDigitsOfEveryValueBelowTenToTheEight) {
  char expected[8];
  std::memset(expected, '0', sizeof expected);
  for (uint64_t value = 0; value < digit_lanes::kTen8; ++value) {
    const uint64_t word = digit_lanes::EightDigits(value);
    if (std::memcmp(&word, expected, sizeof word) != 0) {
      char actual[9] = {};
      std::memcpy(actual, &word, sizeof word);
      FAIL() << value << ": \"" << actual << "\"";
    }
    for (int i = 7; i >= 0 && ++expected[i] > '9'; --i) expected[i] = '0';
  }
}

// The one-store writer of seven digits: the same bytes as qwtoa for every
// point float$'s layouts give (among the digits, right after them, before
// them) and one far off, on the edges of the range and random values.
TEST(WriteDigitLanesTest, SevenDigitFieldWritesAsQwtoa) {
  std::mt19937_64 random(1234567);
  std::vector<uint64_t> values = {1000000, 1000001, 9999999, 1234568, 9000000, 1010101};
  for (int i = 0; i < 200; ++i) values.push_back(1000000 + random() % 9000000);
  for (uint64_t value : values) {
    for (int point = -10; point <= 2; ++point) {
      const std::string expected =
          Field([](uint64_t v, char* last, char* at) { qwtoa(&v, last, at); }, value, point);
      ASSERT_EQ(Field(WriteSevenDigitField, value, point), expected) << value << " with the point at last" << point;
    }
  }
}

// The exponent text by digit pairs: the text of WriteExponent for every
// decimal exponent a REAL10 can have, the same end, and nothing written
// before `out` or behind the text (the caller's bytes may stand there).
TEST(WriteExponentByPairsTest, WritesWhatWriteExponentWritesForEveryExponent) {
  for (int32_t exponent = -4951; exponent <= 4951; ++exponent) {
    char expected[16], actual[24];
    std::fill(expected, expected + sizeof expected, kUntouched);
    std::fill(actual, actual + sizeof actual, kUntouched);
    char* const expected_end = WriteExponent(expected, exponent);
    char* const actual_end = WriteExponentByPairs(actual + 4, exponent);
    ASSERT_EQ(actual_end - (actual + 4), expected_end - expected) << exponent;
    ASSERT_EQ(std::string(actual + 4, actual_end), std::string(expected, expected_end)) << exponent;
    ASSERT_EQ(std::string(actual, actual + 4), std::string(4, kUntouched)) << exponent;
    ASSERT_EQ(std::string(actual_end, actual + sizeof actual), std::string(actual + sizeof actual - actual_end, kUntouched))
        << exponent;
  }
}

// ---------------------------------------------------------------------------
// The code section and the command-line name

TEST(FloatDollarFastCodeTest, ItsOwnPageAlignedSection) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(__start_floatdollar_fast_code);
  const uintptr_t stop = reinterpret_cast<uintptr_t>(__stop_floatdollar_fast_code);
  ASSERT_LT(start, stop);
  EXPECT_EQ(FloatDollarFastCodeSize(), stop - start + 28);
  EXPECT_EQ(FloatDollarFastTableSize(), sizeof kNearThresholds + sizeof kCoarseSignificands);
  const uintptr_t entry = reinterpret_cast<uintptr_t>(&FloatDollarFast);
  EXPECT_GE(entry, start);
  EXPECT_LT(entry, stop);
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(start % 4096, 0u);
#endif
}

// The two loads in different predictor slots, as float$'s layout test asks.
TEST(FloatDollarFastCodeTest, ControlWordLoadsUseDifferentPredictorSlots) {
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the layout matters only in the optimised, uninstrumented build that is timed";
#endif
  const std::vector<uintptr_t> loads = x87test::RecordedControlWordLoads(
      __start_floatdollar_fast_control_word_loads, __stop_floatdollar_fast_control_word_loads);
  ASSERT_EQ(loads.size(), 2u) << "one fldcw to enter, one to leave";
  EXPECT_NE(x87test::ControlWordPredictorSlot(loads[0]), x87test::ControlWordPredictorSlot(loads[1]))
      << "the fldcw at page offsets 0x" << std::hex << loads[0] % 4096 << " and 0x" << loads[1] % 4096
      << " share a slot: move one";
}

// The steps' drift bound against its derivation (StepsDriftBound): for
// every count of steps a REAL10 can need (up to 226) in both directions,
// G(n), the largest sum of 2^-frac(psi + j c) over psi, recomputed where a
// term wraps to 1, times the largest 2^psi that `wide` allows, stays within
// the bound. A bound of n / 2 or a base of 1 fails here.
TEST(FloatDollarFastStepsTest, TheDriftBoundCoversEveryPhaseOfTheSteps) {
  const long double c = 22 * std::log2(10.0L) - 73;  // the phase that one step of 10^22 moves
  const auto fraction = [](long double v) { return v - std::floor(v); };
  for (const int direction : {1, -1}) {
    for (uint32_t n = 1; n <= 229; ++n) {
      long double largest = 0;
      for (uint32_t k = 0; k < n; ++k) {
        const long double psi = fraction(-direction * static_cast<long double>(k) * c);
        long double sum = 0;
        for (uint32_t j = 0; j < n; ++j)
          sum += j == k ? 1.0L : std::exp2(-fraction(psi + direction * static_cast<long double>(j) * c));
        largest = std::max(largest, sum);
      }
      for (const uint64_t wide : {uint64_t{1} << 63, uint64_t{3} << 62, ~uint64_t{0}}) {
        const long double needed = (static_cast<long double>(wide) + 7) / 0x1p63L * largest;
        ASSERT_GE(static_cast<long double>(StepsDriftBound(wide, n)), needed)
            << n << " steps, direction " << direction << ", wide 0x" << std::hex << wide;
      }
    }
  }
}

// Unsigned integers of any width, 32 bits a word, least significant first:
// just enough to hold x 10^k and 10^-k's denominators exactly (by hand, so
// that the quick suite needs no GMP, which only the fuzz and MPFR checks do).
using WideInteger = std::vector<uint32_t>;

WideInteger WideTimes(WideInteger a, uint64_t factor) {
  unsigned __int128 carry = 0;
  for (uint32_t& word : a) {
    const unsigned __int128 t = static_cast<unsigned __int128>(word) * factor + carry;
    word = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  for (; carry != 0; carry >>= 32) a.push_back(static_cast<uint32_t>(carry));
  return a;
}

WideInteger WideShiftedUp(WideInteger a, int bits) {
  for (; bits >= 32; bits -= 32) a.insert(a.begin(), 0);
  return bits == 0 ? a : WideTimes(a, uint64_t{1} << bits);
}

WideInteger WidePlus(WideInteger a, const WideInteger& b) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const uint64_t t = uint64_t{a[i]} + (i < b.size() ? b[i] : 0) + carry;
    a[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) a.push_back(static_cast<uint32_t>(carry));
  return a;
}

bool WideLess(WideInteger a, WideInteger b) {
  while (!a.empty() && a.back() == 0) a.pop_back();
  while (!b.empty() && b.back() == 0) b.pop_back();
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

// The 128-bit powers' product against the exact x 10^k, k = -22 n, for
// every step count of a normal REAL8: with the result wide = W 2^(e-63),
// R = x 10^k / 2^(e-63) = num / den exactly, and W <= R < W + 1 + 2^-62,
// that is W den <= num and num 2^62 < ((W + 1) 2^62 + 1) den. A power
// rounded up, a wrong exponent or a product cut at the wrong bit fails.
TEST(FloatDollarFastStepsTest, ThePreciseStepPowerLiesJustBelowTheExactProduct) {
  std::mt19937_64 random(0x5354'4550'0000'0017);
  for (int32_t n = -14; n <= 14; ++n) {
    const int k = -22 * n;
    for (int i = 0; i < 120; ++i) {
      const uint64_t significand = i == 0 ? uint64_t{1} << 63 : i == 1 ? ~uint64_t{0} : random() | uint64_t{1} << 63;
      const BinaryForm x = {significand, static_cast<int32_t>(random() % 2000) - 1000};
      const BinaryForm wide = PreciseStepProduct(x, n);
      ASSERT_GE(wide.significand, uint64_t{1} << 63) << n;
      // R = significand 10^k 2^s with s = x's exponent - wide's.
      const int s = x.binary_exponent - wide.binary_exponent;
      WideInteger num = {static_cast<uint32_t>(significand), static_cast<uint32_t>(significand >> 32)};
      WideInteger den = {1};
      for (int j = 0; j < (k < 0 ? -k : k); ++j) {
        if (k > 0) num = WideTimes(num, 10);
        else den = WideTimes(den, 10);
      }
      if (s > 0) num = WideShiftedUp(num, s);
      else den = WideShiftedUp(den, -s);
      EXPECT_FALSE(WideLess(num, WideTimes(den, wide.significand)))
          << "10^" << k << " times 0x" << std::hex << significand << ": the result lies above the exact product";
      const WideInteger upper = WidePlus(WideShiftedUp(WidePlus(WideTimes(den, wide.significand), den), 62), den);
      EXPECT_TRUE(WideLess(WideShiftedUp(num, 62), upper))
          << "10^" << k << " times 0x" << std::hex << significand << ": the result lies more than 1 + 2^-62 below";
    }
  }
}

// What the window beyond the table's reach rests on, from 16 digits on: the
// steps one by one (exact_step.h) give r in [wide - drift + 1, wide + 1]
// for wide = PreciseStepProduct(x, n) and drift = StepsDriftBound(wide, |n|),
// in wide's binade wherever wide keeps the drift from the binade's low end
// and 1 from its top, as PlanBeyondReach requires. Half the drift, or a
// wide two units low, fails.
TEST(FloatDollarFastStepsTest, TheStepsOneByOneLieInTheWindowOfThePreciseProduct) {
  std::mt19937_64 random(0x5749'4E44'4F57'0017);
  for (int32_t n = -14; n <= 14; ++n) {
    if (n == 0) continue;
    const uint32_t steps = static_cast<uint32_t>(n < 0 ? -n : n);
    for (int i = 0; i < 20000; ++i) {
      const uint64_t significand = i == 0 ? uint64_t{1} << 63 : i == 1 ? ~uint64_t{0} : random() | uint64_t{1} << 63;
      const BinaryForm x = {significand, static_cast<int32_t>(random() % 1400) - 700};
      const BinaryForm wide = PreciseStepProduct(x, n);
      const uint64_t drift = StepsDriftBound(wide.significand, steps);
      if (wide.significand - (uint64_t{1} << 63) < drift || wide.significand == ~uint64_t{0}) continue;
      BinaryForm r = x;
      for (uint32_t j = 0; j < steps; ++j) r = n > 0 ? OverExactStep(r) : TimesExactStep(r);
      ASSERT_EQ(r.binary_exponent, wide.binary_exponent) << "n " << n << ", 0x" << std::hex << significand;
      ASSERT_LE(r.significand, wide.significand + 1) << "n " << n << ", 0x" << std::hex << significand;
      ASSERT_GE(r.significand, wide.significand - drift + 1) << "n " << n << ", 0x" << std::hex << significand;
    }
  }
}

// OverExactStep's division by 10^22 against a 128-bit division: x =
// u 2^(e-63), 10^22 = d 2^10 with d = 5^22 2^12, so the quotient is
// floor(u 2^S / d) with S = 64 (63 from u = d on, to keep 64 bits) and its
// exponent e - 73 - (S - 63). The reciprocal's product can only err where
// the exact quotient's fraction lies next to 0 or 1: there u 2^(S-12) is
// within 2 of a multiple of 5^22, which gives the dividends by construction.
TEST(FloatDollarFastStepsTest, TheDivisionByTenToThe22IsExact) {
  using u128 = unsigned __int128;
  constexpr uint64_t kFive22 = 2384185791015625;  // 5^22
  constexpr uint64_t d = kFive22 << 12;
  ASSERT_EQ(u128{d} << 10, u128{100000000000ull} * 100000000000ull);  // 10^22
  constexpr uint64_t kTop = uint64_t{1} << 63, kAll = ~uint64_t{0};
  std::vector<uint64_t> dividends = {kTop, kTop + 1, d - 1, d, d + 1, kAll - 1, kAll};
  std::mt19937_64 random(22);
  for (int i = 0; i < 100000; ++i) dividends.push_back(random() | kTop);
  // u with u 2^(S-12) = j (mod 5^22) for j from -2 to 2, in both halves.
  const auto power_mod = [](u128 base, int count) {
    u128 r = 1;
    for (int i = 0; i < count; ++i) r = r * base % kFive22;
    return static_cast<uint64_t>(r);
  };
  const u128 half = (u128{kFive22} + 1) / 2;  // the inverse of 2 modulo 5^22
  for (const int shift : {52, 51}) {
    const uint64_t inverse = power_mod(half, shift);  // of 2^shift
    const uint64_t low = shift == 52 ? kTop : d, high = shift == 52 ? d - 1 : kAll;
    for (int j = -2; j <= 2; ++j) {
      const uint64_t j_modulo = j < 0 ? kFive22 - static_cast<uint64_t>(-j) : static_cast<uint64_t>(j);
      const uint64_t residue = static_cast<uint64_t>(u128{inverse} * j_modulo % kFive22);  // u's
      const uint64_t first = low + (residue + kFive22 - low % kFive22) % kFive22;
      const uint64_t count = (high - first) / kFive22 + 1;
      std::vector<uint64_t> near;
      for (const uint64_t k : {uint64_t{0}, uint64_t{1}, count / 2, count - 2, count - 1}) near.push_back(first + k * kFive22);
      for (int i = 0; i < 1000; ++i) near.push_back(first + random() % count * kFive22);
      for (const uint64_t u : near) {
        // The construction's claim: the remainder lies within 2 2^12 of 0 or d.
        const u128 remainder = (u128{u} << (shift + 12)) % d;
        ASSERT_TRUE(remainder <= (2 << 12) || d - remainder <= (2 << 12)) << "u 0x" << std::hex << u;
        ASSERT_EQ(u >= d, shift == 51);
      }
      dividends.insert(dividends.end(), near.begin(), near.end());
    }
  }
  for (const uint64_t u : dividends) {
    const bool wide = u >= d;
    const int shift = wide ? 63 : 64;
    const uint64_t expected = static_cast<uint64_t>((u128{u} << shift) / d);
    for (const int32_t e : {int32_t{1000}, int32_t{-5}}) {
      const BinaryForm q = OverExactStep({u, e});
      ASSERT_EQ(q.significand, expected) << "u 0x" << std::hex << u;
      ASSERT_EQ(q.binary_exponent, e - 73 - (shift - 63)) << "u 0x" << std::hex << u;
    }
    ASSERT_GE(expected, kTop) << "u 0x" << std::hex << u;
  }
}

TEST(FloatDollarFastCodeTest, FpconvKnowsItByNameInAnyCase) {
  const std::string values = "1.5\n10\n0x3FB999999999999A\n-1e-300\nnan\n";
  const subprocess::Result reference = subprocess::Run({FPCONV_BINARY, "float$", "--format", "%Jf"}, values);
  ASSERT_EQ(reference.exit_code, 0);
  for (const char* name : {"float$fast", "FLOAT$FAST", "Float$Fast"}) {
    const subprocess::Result fast = subprocess::Run({FPCONV_BINARY, name, "--format", "%Jf"}, values);
    EXPECT_EQ(fast.exit_code, 0) << name << ": " << fast.err;
    EXPECT_EQ(fast.out, reference.out) << name;
  }
}

}  // namespace
