// FloatToStr: texts, power tables, the internal routines, x87 register
// behaviour and the code-size figure.
#include "contestants/float_to_str.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "x87_test_support.h"

using namespace fpbench;

extern "C" const char __start_floattostr_code[];
extern "C" const char __stop_floattostr_code[];

namespace {

using x87test::IsEmpty;
using x87test::OccupiedCount;
using x87test::Register;
using x87test::SameBits;
using x87test::Tag;

constexpr size_t kDestinationSize = 18;  // the most the routine may need
constexpr unsigned char kGuardByte = 0xA5;

double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Converts into an area with guard bytes behind the 18 the routine may use,
// and fails the test if any guard byte changed.
std::string Convert(double value) {
  unsigned char area[kDestinationSize + 16];
  std::memset(area, kGuardByte, sizeof area);
  FloatToStr(value, reinterpret_cast<char*>(area));
  for (size_t i = kDestinationSize; i < sizeof area; ++i) {
    EXPECT_EQ(area[i], kGuardByte) << "write beyond the 18-byte destination at " << i;
  }
  const void* end = std::memchr(area, '\0', kDestinationSize);
  EXPECT_NE(end, nullptr) << "no terminating zero within 18 bytes";
  if (end == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(area));
}

class FloatToStrTest : public x87test::X87Test {};

// --- Texts ---------------------------------------------------------------------

struct TextCase {
  double value;
  const char* expected;
};

// The row's name in test listings: the expected text and, since several
// values share a text, the value's bits ("NAN_from_0x7FF0000000000001").
void PrintTo(const TextCase& c, std::ostream* os) {
  uint64_t bits;
  std::memcpy(&bits, &c.value, sizeof bits);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(bits));
  *os << c.expected << "_from_0x" << hex;
}

class FloatToStrTextTest : public x87test::X87Test, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FloatToStrTextTest, WritesExpectedText) {
  const TextCase& c = GetParam();
  const std::string text = Convert(c.value);
  EXPECT_EQ(text, c.expected) << "value " << c.value;
  EXPECT_LE(text.size(), static_cast<size_t>(kFloatToStrMaxLength));
}

const TextCase kTimingTableValues[] = {
    {1.2345678901234568e-07, "1.234568e-007"},
    {1.2345678901234567, "1.234568"},
    {1234.5678901234569, "1234.568"},
    {1.2345678901234568e+123, "1.234568e+123"},
    {-1.2345678901234568e-123, "-1.234568e-123"},
    {0.0, "0"},
};
INSTANTIATE_TEST_SUITE_P(TimingTable, FloatToStrTextTest, ::testing::ValuesIn(kTimingTableValues));

const TextCase kLayouts[] = {
    {0.12345678901234568, "0.1234568"},  // E = -1: a leading "0"
    {0.5, "0.5"},
    {0.1, "0.1"},
    {0.09, "9.000000e-002"},  // just below the plain range
    {0.001, "1.000000e-003"},  // exponent form is never trimmed
    {12345678.9, "1.234568e+007"},  // just above the plain range
    {1234560.4, "1234560"},  // zeros before the point stay
    {1234567.4, "1234567"},
    {9.5, "9.5"},  // estimate one too high, corrected by ten
    {-1.7976931348623157e+308, "-1.797693e+308"},
};
INSTANTIATE_TEST_SUITE_P(Layouts, FloatToStrTextTest, ::testing::ValuesIn(kLayouts));

const TextCase kTiesToEven[] = {
    {1234567.5, "1234568"},
    {1234568.5, "1234568"},
    {123456.75, "123456.8"},
    {100.5, "100.5"},
    // The REAL8 nearest 999999.95 lies just below it, but scaled by ten it
    // rounds to 53 bits at exactly 9999999.5, which ties to 10000000.
    {999999.95, "1000000"},
};
INSTANTIATE_TEST_SUITE_P(TiesToEven, FloatToStrTextTest, ::testing::ValuesIn(kTiesToEven));

const TextCase kWholeNumbers[] = {
    {5.0, "5"},
    {9.0, "9"},    // estimate one too high: the leading "0" is dropped
    {99.0, "99"},  // likewise
    {-1234.0, "-1234"},
    {1000000.0, "1000000"},
    {10000000.0, "10000000"},
    {999999999999999.0, "999999999999999"},
    {1e15, "1000000000000000"},
    {4503599627370495.0, "4503599627370495"},     // 2^52 - 1
    {-4503599627370495.0, "-4503599627370495"},   // the longest text: 17 characters
    {4503599627370496.0, "4.503600e+015"},        // 2^52 takes the general path
};
INSTANTIATE_TEST_SUITE_P(WholeNumbers, FloatToStrTextTest, ::testing::ValuesIn(kWholeNumbers));

const TextCase kEighthDigit[] = {
    {9999999.7, "1.000000e+007"},
    {0.99999996, "1"},
    {0.099999999, "0.1"},
    {1e23, "1.000000e+023"},
};
INSTANTIATE_TEST_SUITE_P(RoundingReachesEighthDigit, FloatToStrTextTest, ::testing::ValuesIn(kEighthDigit));

const TextCase kRangeEnds[] = {
    {4.9406564584124654e-324, "4.940656e-324"},  // smallest subnormal
    {-4.9406564584124654e-324, "-4.940656e-324"},
    {2.2250738585072014e-308, "2.225074e-308"},  // smallest normal
    {1.7976931348623157e+308, "1.797693e+308"},  // largest
};
INSTANTIATE_TEST_SUITE_P(RangeEnds, FloatToStrTextTest, ::testing::ValuesIn(kRangeEnds));

const TextCase kValuesWithoutEstimate[] = {
    {-0.0, "-0"},
    {std::numeric_limits<double>::infinity(), "INF"},
    {-std::numeric_limits<double>::infinity(), "-INF"},
    {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {-std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {FromBits(0x7FF0000000000001), "NAN"},  // signalling
    {FromBits(0xFFFFFFFFFFFFFFFF), "NAN"},
};
INSTANTIATE_TEST_SUITE_P(ValuesWithoutEstimate, FloatToStrTextTest,
                         ::testing::ValuesIn(kValuesWithoutEstimate));

// --- Tables --------------------------------------------------------------------

// Exact 10^power as little-endian 32-bit limbs.
std::vector<uint32_t> ExactPowerOfTen(int power) {
  std::vector<uint32_t> limbs{1};
  for (int i = 0; i < power; ++i) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t product = uint64_t{limb} * 10 + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry) limbs.push_back(static_cast<uint32_t>(carry));
  }
  return limbs;
}

bool BitAt(const std::vector<uint32_t>& limbs, int64_t bit) {
  return bit >= 0 && ((limbs[bit / 32] >> (bit % 32)) & 1u);
}

// The REAL10 nearest a positive integer, ties to even.
REAL10 NearestReal10(const std::vector<uint32_t>& limbs) {
  const int64_t bit_length = 32 * int64_t(limbs.size() - 1) + 32 - __builtin_clz(limbs.back());
  const int64_t lowest_kept = bit_length - 64;
  uint64_t significand = 0;
  for (int64_t bit = bit_length - 1; bit >= lowest_kept; --bit) {
    significand = (significand << 1) | BitAt(limbs, bit);
  }
  bool sticky = false;
  for (int64_t bit = lowest_kept - 2; bit >= 0 && !sticky; --bit) sticky = BitAt(limbs, bit);
  int64_t top_bit = bit_length - 1;
  if (BitAt(limbs, lowest_kept - 1) && (sticky || (significand & 1))) {
    if (++significand == 0) {  // carried out of 64 bits
      significand = uint64_t{1} << 63;
      ++top_bit;
    }
  }
  return REAL10{significand, static_cast<uint16_t>(top_bit + 16383)};
}

::testing::AssertionResult EntryIsNearest(const REAL10& entry, int power) {
  const REAL10 expected = NearestReal10(ExactPowerOfTen(power));
  if (SameBits(entry, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "10^" << power << ": table holds " << std::hex
                                       << entry.sign_exponent << ":" << entry.significand
                                       << ", nearest is " << expected.sign_exponent << ":"
                                       << expected.significand;
}

TEST(FloatToStrTables, EveryEntryIsTheNearestReal10ToItsPowerOfTen) {
  for (int k = 1; k <= 15; ++k) EXPECT_TRUE(EntryIsNearest(FloatToStrConstants.TenPowers1[k - 1], k));
  for (int k = 1; k <= 15; ++k) EXPECT_TRUE(EntryIsNearest(FloatToStrConstants.TenPowers16[k - 1], 16 * k));
  for (int k = 1; k <= 18; ++k) EXPECT_TRUE(EntryIsNearest(FloatToStrConstants.TenPowers256[k - 1], 256 * k));
}

TEST(FloatToStrTables, DataBlockIsTenThenTheThreeTablesWithoutGaps) {
  EXPECT_EQ(FloatToStrConstants.ten, 10.0);
  const auto* base = reinterpret_cast<const char*>(&FloatToStrConstants);
  EXPECT_EQ(reinterpret_cast<const char*>(&FloatToStrConstants.TenPowers1[0]) - base, 8);
  EXPECT_EQ(reinterpret_cast<const char*>(&FloatToStrConstants.TenPowers16[0]) - base, 158);
  EXPECT_EQ(reinterpret_cast<const char*>(&FloatToStrConstants.TenPowers256[0]) - base, 308);
  EXPECT_EQ(kFloatToStrDataSize, 488u);
}

// --- Internal routines ---------------------------------------------------------

// Pushes a REAL8, runs PowerOfTenScale(n) on it and pops the result.
double ScaleByPowerOfTen(double value, int32_t n, uint16_t control_word) {
  double result;
  X87LoadControlWord(control_word);
  asm volatile("fldl %0" ::"m"(value));  // pushes value
  PowerOfTenScale(n);
  asm volatile("fstpl %0" : "=m"(result));  // pops the result
  return result;
}

constexpr uint16_t k53BitNearest = 0x027F;

struct ScaleCase {
  double value;
  int32_t n;
  double expected;
};

TEST_F(FloatToStrTest, PowerOfTenScaleMultipliesOrDivides) {
  const ScaleCase cases[] = {
      {3.0, 0, 3.0},                 // no factor at all
      {5.0, -1, 0.5},                // a divide leaves value / p, not p / value
      {1.0, 22, 1e22},               // 10^6 * 10^16, both exact
      {1e22, -22, 1.0},
      {1.0, 15, 1e15},
      {1.0, 16, 1e16},
      {2.5, 3, 2500.0},
      // The first trace: E = -7, one exact factor 10^13.
      {1.2345678901234568e-07, 13, 1.2345678901234568e-07 * 1e13},
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(ScaleByPowerOfTen(c.value, c.n, k53BitNearest), c.expected) << c.value << " * 10^" << c.n;
  }
}

// The REAL10 entry rounded to 53 bits, ties to even, as a REAL8.
double RoundedTo53Bits(const REAL10& entry) {
  uint64_t significand = entry.significand >> 11;
  const uint64_t dropped = entry.significand & 0x7FF;
  if (dropped > 0x400 || (dropped == 0x400 && (significand & 1))) ++significand;
  int exponent = entry.sign_exponent - 16383;
  if (significand >> 53) {
    significand >>= 1;
    ++exponent;
  }
  const uint64_t bits = (uint64_t(exponent + 1023) << 52) | (significand & ((uint64_t{1} << 52) - 1));
  return FromBits(bits);
}

TEST_F(FloatToStrTest, PowerOfTenScaleRoundsTheFirstProductToo) {
  // p starts at 1, so p = 1 * 10^(16k) is rounded to 53 bits before it meets
  // the value: 1.0 * 10^n then is the table entry rounded to 53 bits.
  for (int k = 2; k <= 15; ++k) {
    const double expected = RoundedTo53Bits(FloatToStrConstants.TenPowers16[k - 1]);
    EXPECT_EQ(ScaleByPowerOfTen(1.0, 16 * k, k53BitNearest), expected) << "10^" << 16 * k;
  }
  EXPECT_EQ(ScaleByPowerOfTen(1.0, 256, k53BitNearest), RoundedTo53Bits(FloatToStrConstants.TenPowers256[0]));
}

TEST_F(FloatToStrTest, PowerOfTenScaleLeavesTheRegistersBelowAlone) {
  const int32_t below[5] = {11, 12, 13, 14, 15};
  x87test::PushIntegers(below, 5);
  X87State before;
  X87PeekState(&before);
  EXPECT_EQ(ScaleByPowerOfTen(7.0, -1, k53BitNearest), 0.7);
  X87State after;
  X87PeekState(&after);
  EXPECT_EQ(X87StackTop(after.status_word), X87StackTop(before.status_word));
  for (int st = 0; st < 5; ++st) EXPECT_TRUE(SameBits(Register(after, st), Register(before, st))) << st;
}

// Pushes an integer, stores it with UnpackBcd18 and returns the digits.
std::string UnpackInteger(int64_t value) {
  asm volatile("fildll %0" ::"m"(value));  // pushes value
  UnpackBcd18();                                        // pops it
  return std::string(BcdDigits, kBcdDigitCount);
}

std::string UnpackReal8(double value) {
  asm volatile("fldl %0" ::"m"(value));  // pushes value
  UnpackBcd18();                                      // pops it
  return std::string(BcdDigits, kBcdDigitCount);
}

TEST_F(FloatToStrTest, UnpackBcd18SpreadsDigitsMostSignificantFirst) {
  EXPECT_EQ(UnpackInteger(123456789012345678), "123456789012345678");
  EXPECT_EQ(UnpackInteger(999999999999999999), "999999999999999999");
  EXPECT_EQ(UnpackInteger(1234567), "000000000001234567");
  EXPECT_EQ(UnpackInteger(0), "000000000000000000");
  // Rounded by the control word in force: nearest, ties to even.
  EXPECT_EQ(UnpackReal8(2.5), "000000000000000002");
  EXPECT_EQ(UnpackReal8(3.5), "000000000000000004");
  EXPECT_EQ(UnpackReal8(9999999.5), "000000000010000000");
  X87State state;
  X87PeekState(&state);
  EXPECT_EQ(OccupiedCount(state), 0);
}

// --- x87 register behaviour ---------------------------------------------------

const double kRegisterCaseValues[] = {
    1234.5678901234569,        // general path
    5.0,                       // whole-number path
    -1.2345678901234568e-123,  // negative, divide-free multiply
    1.7976931348623157e+308,   // divide by 10^302
    4.9406564584124654e-324,   // subnormal
    -0.0,
    std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

// Caller control words to run under: the reset state, one with rounding
// toward zero and 24-bit precision, which the routine must not work with,
// and two that unmask exceptions, under which no call may fault or leave a
// fault pending (the work raises invalid operations for -0.0, a NaN or a
// full stack, and inexact results).
const uint16_t kCallerControlWords[] = {0x037F, 0x0C7F, x87test::kUnmaskingControlWords[0],
                                        x87test::kUnmaskingControlWords[1]};

const int32_t kCallerValues[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The registers as a caller leaves them, 1 to `occupied` from ST(0) down.
void ArrangeCaller(uint16_t control_word, int occupied) {
  X87Reset();
  X87LoadControlWord(control_word);
  x87test::PushIntegers(kCallerValues, occupied);
}

TEST_F(FloatToStrTest, KeepsCallersTopFiveAndControlWordAndEmptiesTheThreeBelow) {
  for (int occupied = 0; occupied <= 8; ++occupied) {
    for (const double value : kRegisterCaseValues) {
      ArrangeCaller(kX87DefaultControlWord, occupied);
      const std::string reset_state_text = Convert(value);
      for (const uint16_t control_word : kCallerControlWords) {
        ArrangeCaller(control_word, occupied);
        X87State before;
        X87PeekState(&before);

        std::string text;
        X87State after;
        const x87test::FpuFault fault = x87test::RunCatchingFpuFaults([&] {
          text = Convert(value);
          X87PeekState(&after);
        });

        SCOPED_TRACE(::testing::Message() << "value " << value << ", " << occupied
                                          << " registers occupied, control word " << std::hex
                                          << control_word << ", text " << text);
        X87Reset();
        ASSERT_EQ(fault, x87test::FpuFault::kNone);
        EXPECT_FALSE(x87test::FaultPending(after)) << "status word " << std::hex << after.status_word;
        EXPECT_EQ(text, reset_state_text);
        EXPECT_EQ(after.control_word, control_word);
        EXPECT_EQ(X87StackTop(after.status_word), X87StackTop(before.status_word)) << "depth changed";
        for (int st = 0; st < 5; ++st) {
          EXPECT_EQ(Tag(after, st), Tag(before, st)) << "ST(" << st << ")";
          EXPECT_TRUE(SameBits(Register(after, st), Register(before, st))) << "ST(" << st << ")";
        }
        for (int st = 5; st < 8; ++st) EXPECT_TRUE(IsEmpty(after, st)) << "ST(" << st << ")";
        EXPECT_LE(text.size(), static_cast<size_t>(kFloatToStrMaxLength));
        if (occupied <= 5) {
          X87Reset();
          EXPECT_EQ(text, Convert(value)) << "three free registers must be enough";
        }
      }
    }
  }
}

// The status word's exception flags, stack fault and error summary: what a
// call leaves of them is the caller's business afterwards.
constexpr uint16_t kFlagBits = kX87ExceptionFlagsMask | kX87StackFaultFlag | kX87ErrorSummaryFlag;

// The caller's registers and control word as ArrangeCaller sets them, with
// the exception flags `flags` raised beforehand (masked ones: a caller
// whose earlier work raised them and has not cleared them).
void ArrangeCallerWithFlags(uint16_t control_word, int occupied, uint16_t flags) {
  ArrangeCaller(control_word, occupied);
  X87State state;
  X87SaveState(&state);
  state.status_word = static_cast<uint16_t>(state.status_word | flags);
  X87RestoreState(&state);
}

// The flags FloatToStr leaves: it clears the caller's on entry, so under a
// caller word that masks every exception only the flags of its own work
// remain, whatever the caller had raised (the same as from clear flags);
// under a caller word that unmasks one it clears its own on the way out,
// so that none can fault at the caller's next x87 instruction: none remain.
TEST_F(FloatToStrTest, TheStatusWordItLeavesDoesNotDependOnTheCallersFlags) {
  const struct {
    const char* label;
    uint16_t control_word;
    uint16_t flags_before;
  } callers[] = {
      {"reset word, no flags", 0x037F, 0},
      {"reset word, zero divide raised", 0x037F, 0x0004},
      {"reset word, invalid operation and stack fault raised", 0x037F, 0x0041},
      {"reset word, every flag raised", 0x037F, 0x007F},
      {"53-bit, toward zero, overflow and underflow raised", 0x0E7F, 0x0018},
      {"unmasks IE ZE OE, precision and underflow raised", x87test::kUnmaskingControlWords[0], 0x0030},
      {"unmasks IE ZE OE rounding up, denormal raised", x87test::kUnmaskingControlWords[1], 0x0002},
      {"unmasks all six, no flags", 0x0340, 0},
  };
  for (const double value : kRegisterCaseValues) {
    for (const int occupied : {0, 5, 8}) {
      // The flags of FloatToStr's own work, from a caller without any.
      ArrangeCaller(kX87DefaultControlWord, occupied);
      Convert(value);
      const uint16_t own_flags = X87StatusWord() & kFlagBits;
      for (const auto& caller : callers) {
        ArrangeCallerWithFlags(caller.control_word, occupied, caller.flags_before);
        X87State after;
        const x87test::FpuFault fault = x87test::RunCatchingFpuFaults([&] {
          Convert(value);
          X87PeekState(&after);
        });
        X87Reset();
        SCOPED_TRACE(::testing::Message() << "value " << value << ", " << occupied << " registers occupied, "
                                          << caller.label << std::hex << ": status word 0x" << after.status_word);
        ASSERT_EQ(fault, x87test::FpuFault::kNone);
        const bool masks_all = (caller.control_word & kX87ExceptionMasks) == kX87ExceptionMasks;
        EXPECT_EQ(after.status_word & kFlagBits, masks_all ? own_flags : 0);
      }
    }
  }
}

// The flags its own work raises, under the reset word from clear flags:
// inexact scaling, a denormal operand, the invalid operation and zero
// divide of -0.0's logarithm, the invalid operation of an infinity or NaN,
// and the stack overflow of a full stack (invalid operation with stack
// fault). +0.0 touches nothing (see below).
TEST_F(FloatToStrTest, ItsOwnWorkRaisesTheseFlags) {
  const struct {
    double value;
    int occupied;
    uint16_t flags;
  } cases[] = {
      {1234.5678901234569, 0, 0x0020},                        // PE
      {5.0, 0, 0x0020},                                       // PE
      {0.1, 5, 0x0020},                                       // PE, three registers free
      {4.9406564584124654e-324, 0, 0x0022},                   // PE DE
      {-0.0, 0, 0x0005},                                      // IE ZE
      {std::numeric_limits<double>::infinity(), 0, 0x0001},   // IE
      {std::numeric_limits<double>::quiet_NaN(), 0, 0x0001},  // IE
      {1234.5678901234569, 8, 0x0041},                        // IE SF
      {-0.0, 8, 0x0041},                                      // IE SF
  };
  for (const auto& c : cases) {
    ArrangeCaller(kX87DefaultControlWord, c.occupied);
    Convert(c.value);
    const uint16_t flags = X87StatusWord() & kFlagBits;
    X87Reset();
    EXPECT_EQ(flags, c.flags) << "value " << c.value << ", " << c.occupied << " registers occupied";
  }
}

TEST_F(FloatToStrTest, PositiveZeroLeavesAFullStackUntouched) {
  x87test::PushIntegers(kCallerValues, 8);
  X87State before;
  X87PeekState(&before);
  EXPECT_EQ(Convert(0.0), "0");
  X87State after;
  X87PeekState(&after);
  EXPECT_EQ(after.status_word, before.status_word);
  EXPECT_EQ(after.tag_word, before.tag_word);
  for (int st = 0; st < 8; ++st) EXPECT_TRUE(SameBits(Register(after, st), Register(before, st))) << st;
}

TEST_F(FloatToStrTest, FirstCallOnAFullStackIsLostAndTheNextConverts) {
  const TextCase cases[] = {
      {1234.5678901234569, "1234.568"},
      {5.0, "5"},
      {-1.2345678901234568e-123, "-1.234568e-123"},
  };
  for (const TextCase& c : cases) {
    X87Reset();
    x87test::PushIntegers(kCallerValues, 8);
    EXPECT_EQ(Convert(c.value), kFloatToStrStackFullText) << c.expected;
    X87State state;
    X87PeekState(&state);
    EXPECT_EQ(OccupiedCount(state), 5);
    EXPECT_EQ(Convert(c.value), c.expected);
  }
}

TEST_F(FloatToStrTest, ArgumentsWithTheirOwnTextKeepItOnAFullStack) {
  const TextCase cases[] = {
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const TextCase& c : cases) {
    X87Reset();
    x87test::PushIntegers(kCallerValues, 8);
    EXPECT_EQ(Convert(c.value), c.expected);
  }
}

TEST_F(FloatToStrTest, EmptyStackStaysEmpty) {
  for (const double value : kRegisterCaseValues) {
    X87Reset();
    Convert(value);
    X87State state;
    X87PeekState(&state);
    EXPECT_EQ(OccupiedCount(state), 0) << value;
    EXPECT_EQ(X87StackTop(state.status_word), 0u) << value;
  }
}

// --- Code size -------------------------------------------------------------------

TEST(FloatToStrCodeSize, IsTheSectionBetweenItsBoundsPlusTheDataBlock) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(__start_floattostr_code);
  const uintptr_t stop = reinterpret_cast<uintptr_t>(__stop_floattostr_code);
  ASSERT_LT(start, stop);
  EXPECT_EQ(FloatToStrCodeSize(), (stop - start) + 488);

  const auto inside = [&](uintptr_t address) { return address >= start && address < stop; };
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&FloatToStr), start) << "FloatToStr opens the counted code";
  EXPECT_TRUE(inside(reinterpret_cast<uintptr_t>(&PowerOfTenScale)));
  EXPECT_LT(reinterpret_cast<uintptr_t>(&FloatToStr), reinterpret_cast<uintptr_t>(&PowerOfTenScale));
  EXPECT_FALSE(inside(reinterpret_cast<uintptr_t>(&UnpackBcd18)));
}

}  // namespace
