// qwtoa: digits right to left from `last`, a point where the digits reach
// `point`, nothing else touched.

#include "floatdollar/qwtoa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace fpbench;

namespace {

constexpr char kUntouched = '#';
constexpr int kFieldSize = 64;
constexpr int kLastIndex = 40;  // room for 21 characters on the left, 23 on the right

// Runs qwtoa into a field of kUntouched with `last` at kLastIndex and the
// point at kLastIndex + point_offset. Returns the written text, which must
// end at `last` and be surrounded by untouched characters.
std::string Emit(uint64_t value, int point_offset) {
  char field[kFieldSize];
  std::fill(field, field + kFieldSize, kUntouched);
  char* const last = field + kLastIndex;
  qwtoa(&value, last, last + point_offset);

  int first = kLastIndex;
  while (first > 0 && field[first - 1] != kUntouched) --first;
  for (int i = kLastIndex + 1; i < kFieldSize; ++i) {
    EXPECT_EQ(field[i], kUntouched) << "written right of last, at last + " << i - kLastIndex;
  }
  return std::string(field + first, field + kLastIndex + 1);
}

// The same text from the C library, with the point put in by hand.
std::string Expected(uint64_t value, int point_offset) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  std::string text = digits;
  const int n = static_cast<int>(text.size());
  // The point stands before the digit that would have gone to `point`:
  // -point_offset digits to its right.
  if (point_offset <= 0 && -point_offset <= n - 1) text.insert(text.end() + point_offset, '.');
  return text;
}

struct EmitCase {
  uint64_t value;
  int point_offset;  // point - last
  const char* text;
};

// Edge cases of the digit emitter: the point rule and the 64/32-bit steps.
const EmitCase kEmitCases[] = {
    {0, 5, "0"},
    {1, 0, "1."},
    {12345, -2, "123.45"},
    {10000000, -7, "1.0000000"},
    {10000000, -6, "10.000000"},
    {10000000, -8, "10000000"},  // the point lies left of the first digit
    {7, -1, "7"},
    {42, 1, "42"},
    {1234567, 0, "1234567."},
    {4294967295u, 5, "4294967295"},    // 2^32 - 1: 32-bit steps only
    {4294967296u, 5, "4294967296"},    // 2^32: one 64-bit step, then 32-bit steps
    {42949672960u, 5, "42949672960"},  // 10 * 2^32: the first quotient is exactly 2^32
    {9223372036854775807u, 5, "9223372036854775807"},
    {9223372036854775808u, 5, "9223372036854775808"},       // 2^63
    {18446744073709551615u, 5, "18446744073709551615"},     // 2^64 - 1, 20 digits
    {18446744073709551615u, -19, "1.8446744073709551615"},  // the point after the first of 20
    {10000000000000000000u, -19, "1.0000000000000000000"},
    {9999999999999999999u, -9, "9999999999.999999999"},
};

TEST(QwtoaTest, EdgeCases) {
  for (const EmitCase& c : kEmitCases) {
    SCOPED_TRACE(testing::Message()
                 << c.value << " point at last" << std::showpos << c.point_offset);
    EXPECT_EQ(Emit(c.value, c.point_offset), c.text);
  }
}

TEST(QwtoaTest, ReadsTheNumberWithoutChangingIt) {
  const uint64_t value = 12345678901234567890u;
  uint64_t copy = value;
  char field[32];
  qwtoa(&copy, field + 25, field + 5);
  EXPECT_EQ(copy, value);
}

// Every width from 1 to 20 digits, with every point position that splits the
// digits and some that miss them, against the C library's digits.
TEST(QwtoaTest, RandomValuesOfEveryWidthMatchTheLibrary) {
  std::mt19937_64 random(20090330);
  for (int width = 1; width <= 20; ++width) {
    for (int trial = 0; trial < 200; ++trial) {
      uint64_t value;
      if (width == 20) {
        value = 10000000000000000000u + random() % 8446744073709551616u;
      } else {
        uint64_t low = 1;
        for (int i = 1; i < width; ++i) low *= 10;
        value = low + random() % (9 * low);
        if (width == 1) value = random() % 10;
      }
      const int point_offset = static_cast<int>(random() % 24) - 21;  // -21 to +2
      SCOPED_TRACE(testing::Message() << value << " point at last" << std::showpos << point_offset);
      ASSERT_EQ(Emit(value, point_offset), Expected(value, point_offset));
    }
  }
}

// Values around the boundaries where the 64-bit step hands over to the
// 32-bit step and where a reciprocal is most likely to be off by one.
TEST(QwtoaTest, ValuesAroundPowersOfTwoAndTen) {
  std::vector<uint64_t> values;
  for (int bit = 0; bit < 64; ++bit) {
    const uint64_t power = uint64_t{1} << bit;
    for (uint64_t delta = 0; delta < 3; ++delta) {
      values.push_back(power + delta);
      values.push_back(power - delta);
    }
  }
  for (uint64_t power = 1; power <= 1000000000000000000u; power *= 10) {
    values.push_back(power);
    values.push_back(power - 1);
    values.push_back(power * 10 - 1);
  }
  values.push_back(UINT64_MAX);
  values.push_back(UINT64_MAX - 9);
  for (uint64_t value : values) {
    SCOPED_TRACE(value);
    ASSERT_EQ(Emit(value, 3), Expected(value, 3));
  }
}

}  // namespace
