// fpbench::FastToChars: float$fast's texts, the caller's range, the x87
// contract of a C++ function, and many threads at once.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fast_to_chars_support.h"
#include <fpbench/fast_to_chars.h>
#include "platform/real_types.h"
#include "platform/x87.h"
#include "x87_test_support.h"

namespace {

using namespace fpbench;
using fast_to_chars_test::Value;

Value Of(float x, int digits) {
  Value value{operand::kReal4, {}, digits};
  std::memcpy(value.bytes, &x, sizeof x);
  return value;
}

Value Of(double x, int digits) {
  Value value{operand::kReal8, {}, digits};
  std::memcpy(value.bytes, &x, sizeof x);
  return value;
}

Value Of(REAL10 x, int digits) {
  Value value{operand::kReal10, {}, digits};
  std::memcpy(value.bytes, &x, sizeof x);
  return value;
}

// Values where float$'s layouts, carries, specials and the edges of its
// tables lie, each at every digit count from 1 to 19.
std::vector<Value> EdgeValues() {
  const double doubles[] = {0.0, -0.0, 1.0, -1.5, 3.14159, 0.1, 0.001234568, 1.2345678e-4, 999999.95,
                            9.9999999e22, 1e22, 1e23, 123456789012.0, 1e-300, 1e300, 5e-324,
                            2.2250738585072014e-308, 1.7976931348623157e308, 1e151, 1e-150,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::signaling_NaN()};
  const float floats[] = {1.5f, -0.0f, 1e-45f, 1.17549435e-38f, 3.4028235e38f, 0.3f,
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  const REAL10 real10s[] = {
      {0x8000000000000000ull, 0x3FFF},  // 1
      {0xFFFFFFFFFFFFFFFFull, 0x7FFE},  // the largest
      {0x8000000000000000ull, 0x0001},  // the smallest normal
      {0x0000000000000001ull, 0x0000},  // the smallest denormal
      {0x8000000000000000ull, 0x7FFF},  // infinity
      {0xC000000000000000ull, 0xFFFF},  // a NaN
      {0x4000000000000000ull, 0x3FFF},  // an unnormal: no integer bit
      {0xA000000000000000ull, 0xC002},  // -10
  };
  std::vector<Value> values;
  for (int digits = 1; digits <= 19; ++digits) {
    for (const double x : doubles) values.push_back(Of(x, digits));
    for (const float x : floats) values.push_back(Of(x, digits));
    for (const REAL10& x : real10s) values.push_back(Of(x, digits));
  }
  return values;
}

std::string Describe(const Value& value) {
  char text[64];
  uint64_t low;
  std::memcpy(&low, value.bytes, sizeof low);
  uint16_t high;
  std::memcpy(&high, value.bytes + 8, sizeof high);
  std::snprintf(text, sizeof text, "type %u, bytes %04x:%016llx, %d digits", value.type, high,
                static_cast<unsigned long long>(low), value.digits);
  return text;
}

TEST(FastToCharsTest, GivesFloatDollarFastsTextsAtTheEdges) {
  for (const Value& value : EdgeValues()) {
    EXPECT_EQ(fast_to_chars_test::FastToCharsText(value), fast_to_chars_test::FloatDollarFastText(value))
        << Describe(value);
  }
}

TEST(FastToCharsTest, GivesFloatDollarFastsTextsForRandomPatterns) {
  for (const Value& value : fast_to_chars_test::RandomValues(200000, 19)) {
    ASSERT_EQ(fast_to_chars_test::FastToCharsText(value), fast_to_chars_test::FloatDollarFastText(value))
        << Describe(value);
  }
}

TEST(FastToCharsTest, WritesIntoTheCallersRangeOnly) {
  // «-1.234568e-300» is 14 characters.
  char text[20];
  for (size_t room = 0; room <= 15; ++room) {
    std::memset(text, '#', sizeof text);
    const std::to_chars_result result = FastToChars(text, text + room, -1.2345678e-300, 7);
    if (room < 14) {
      EXPECT_EQ(result.ec, std::errc::value_too_large) << room;
      EXPECT_EQ(result.ptr, text + room) << room;
    } else {
      EXPECT_EQ(result.ec, std::errc{}) << room;
      EXPECT_EQ(std::string(text, result.ptr), "-1.234568e-300") << room;
    }
    for (size_t i = room; i < sizeof text; ++i) ASSERT_EQ(text[i], '#') << "written beyond the range at " << i;
  }
}

TEST(FastToCharsTest, RefusesDigitCountsOutsideOneToNineteen) {
  char text[32];
  for (const int digits : {0, -1, 20, 100}) {
    const std::to_chars_result result = FastToChars(text, text + sizeof text, 1.5, digits);
    EXPECT_EQ(result.ec, std::errc::invalid_argument) << digits;
  }
  EXPECT_EQ(FastToChars(text, text + sizeof text, 1.5f, 19).ec, std::errc{});
}

// The longest texts fit the 28 characters that the header promises.
TEST(FastToCharsTest, TheLongestTextsFitTwentyEightCharacters) {
  char text[28];
  const REAL10 smallest_negative = {0x8000000000000001ull, 0x8001};  // -3.36e-4932
  long double x = 0;
  std::memcpy(&x, &smallest_negative, sizeof smallest_negative);
  const std::to_chars_result result = FastToChars(text, text + sizeof text, x, 19);
  ASSERT_EQ(result.ec, std::errc{});
  EXPECT_EQ(result.ptr - text, 27);  // -, 19 digits, the point, «e-4932»
}

class FastToCharsX87Test : public x87test::X87Test {};

// A C++ caller's state: empty registers, any control word. They come back
// empty, with that control word, and a word that unmasks every exception
// neither faults nor finds a flag of the call pending.
TEST_F(FastToCharsX87Test, HandsTheUnitBackAsACxxFunctionMust) {
  for (const uint16_t control_word : {kX87DefaultControlWord, uint16_t{0x0C7F}, uint16_t{0x0340}, uint16_t{0x0040}}) {
    X87Reset();
    X87LoadControlWord(control_word);
    char text[32];
    for (const double x : {3.14159, 1e-310, 1e300, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
      const std::to_chars_result result = FastToChars(text, text + sizeof text, x, 17);
      ASSERT_EQ(result.ec, std::errc{});
    }
    X87State state;
    X87PeekState(&state);
    EXPECT_EQ(x87test::OccupiedCount(state), 0) << std::hex << control_word;
    EXPECT_EQ(state.control_word, control_word);
    if ((control_word & kX87ExceptionMasks) != kX87ExceptionMasks) {
      EXPECT_EQ(state.status_word & kX87ExceptionFlagsMask, 0) << std::hex << control_word;
    }
    X87Reset();
  }
}

// Eight threads at once, each over all the values from its own start,
// against the texts float$fast gives on one thread.
TEST(FastToCharsTest, EightThreadsAtOnceGiveTheSingleThreadTexts) {
  const std::vector<Value> values = fast_to_chars_test::RandomValues(40000, 8);
  std::vector<std::string> reference;
  for (const Value& value : values) reference.push_back(fast_to_chars_test::FloatDollarFastText(value));
  EXPECT_EQ(fast_to_chars_test::DifferencesFromThreads(values, reference, 8), 0u);
}

}  // namespace
