// The measuring procedure and the x87 state the timing table measures in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "floatdollar/float_dollar.h"
#include "harness/measurement.h"
#include "harness/phases.h"
#include "x87_test_support.h"

using namespace fpbench;

namespace {

using x87test::X87Test;

class FillFpuStackTest : public X87Test {};

// What the preparation saw of the unit, and how often it ran.
X87State state_seen_by_preparation;
int preparation_runs = 0;

void RecordingPreparation() {
  X87PeekState(&state_seen_by_preparation);
  ++preparation_runs;
}

void NoPreparation() {}

TEST_F(FillFpuStackTest, LeavesOneToEightInAFullStack) {
  FillFpuStack(NoPreparation);
  X87State state;
  X87PeekState(&state);
  EXPECT_EQ(state.control_word, kX87DefaultControlWord);
  EXPECT_EQ(state.status_word & (kX87ExceptionFlagsMask | kX87StackFaultFlag), 0);
  for (int st = 0; st < 8; ++st) {
    EXPECT_FALSE(x87test::IsEmpty(state, st)) << "ST(" << st << ")";
    EXPECT_TRUE(x87test::SameBits(x87test::Register(state, st), x87test::Real10FromInt(st + 1)))
        << "ST(" << st << ")";
  }
}

TEST_F(FillFpuStackTest, OneMoreLoadOverflowsTheStack) {
  FillFpuStack(NoPreparation);
  const int32_t nine = 9;
  asm volatile("fildl %0" ::"m"(nine));  // Stack effect: push onto a full stack.
  const uint16_t status = X87StatusWord();
  EXPECT_TRUE(status & kX87StackFaultFlag);
  EXPECT_TRUE(status & 0x0001) << "invalid operation";
  EXPECT_TRUE(status & 0x0200) << "C1 set: overflow, not underflow";
}

// The preparation runs once, after the reset (a register left loaded and a
// changed control word are gone) and before the loads.
TEST_F(FillFpuStackTest, RunsThePreparationOnceOnTheResetUnit) {
  const int32_t leftover = 5;
  asm volatile("fildl %0" ::"m"(leftover));  // Stack effect: one push.
  X87LoadControlWord(0x0F7F);
  preparation_runs = 0;
  FillFpuStack(RecordingPreparation);
  EXPECT_EQ(preparation_runs, 1);
  EXPECT_EQ(state_seen_by_preparation.control_word, kX87DefaultControlWord);
  EXPECT_EQ(x87test::OccupiedCount(state_seen_by_preparation), 0);
  X87State after;
  X87PeekState(&after);
  EXPECT_EQ(x87test::OccupiedCount(after), 8);
}

// The preparation the report passes: float$ builds its table afresh on the
// first call of every row.
TEST_F(FillFpuStackTest, ReportPreparationMarksThePowerTableForARebuild) {
  const double one = 1.0;
  FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&one));
  X87Reset();
  ASSERT_NE(PowerTableReadyWord(), 0u) << "a built table has a non-zero ready word";
  FillFpuStack(ClearPowerTableReadyWord);
  EXPECT_EQ(PowerTableReadyWord(), 0u);
  FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&one));
  EXPECT_NE(PowerTableReadyWord(), 0u) << "the next call rebuilt the table";
}

TEST(CycleQuotient, RoundsToNearestWithTiesToEven) {
  X87Reset();
  const struct {
    int64_t raw;
    int64_t quotient;
  } cases[] = {
      {250000, 2},  {350000, 4},   {249999, 2},      {250001, 3},
      {-100000, -1}, {-250000, -2}, {0, 0},          {12345678900000, 123456789},
  };
  for (const auto& c : cases) EXPECT_EQ(X87DivideRounded(c.raw, kMeasurementLoopCount), c.quotient) << c.raw;
}

TEST(CycleFigure, PrintsTheLowWordAsUnsigned) {
  const struct {
    int64_t quotient;
    const char* text;
  } cases[] = {
      {0, "0"}, {123, "123"}, {-1, "4294967295"}, {(int64_t{1} << 32) + 5, "5"},
  };
  for (const auto& c : cases) {
    char text[11];
    FigureToText(c.quotient, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(CycleFigure, QuarterOfAFourCallFigureRoundsDownAndKeepsTheSign) {
  EXPECT_EQ(QuarterOfFigure(7), 1);
  EXPECT_EQ(QuarterOfFigure(400), 100);
  EXPECT_EQ(QuarterOfFigure(-1), -1);
  char text[11];
  FigureToText(QuarterOfFigure(-1), text);
  EXPECT_STREQ(text, "4294967295");
}

TEST(CycleCounter, AnEmptyBodyCostsNextToNothing) {
  // Both loops have the same shape, so an empty body measures the noise
  // alone. The smallest of several figures is immune to a stray interrupt.
  int64_t smallest = INT64_MAX;
  for (int i = 0; i < 7; ++i) smallest = std::min(smallest, std::abs(CycleCounter([] {})));
  EXPECT_LE(smallest, 20);
}

TEST(CycleCounter, RunsTheBodyOnEveryTurnAndResetsTheUnit) {
  static uint32_t turns;
  turns = 0;
  const int32_t one = 1;
  CycleCounter([&] {
    asm volatile("incl %0" : "+m"(turns));
    asm volatile("fildl %0" ::"m"(one));  // Stack effect: +1 per turn, never popped.
  });
  EXPECT_EQ(turns, uint32_t(kMeasurementLoopCount));
  X87State state;
  X87PeekState(&state);
  EXPECT_EQ(x87test::OccupiedCount(state), 0) << "the unit is reset after the measurement";
}

TEST(CycleCounter, EveryLoopHeadStartsOnASixteenByteBoundary) {
  // Referring to the phases links in their measurement loops; each loop
  // tail recorded where its head is.
  asm volatile("" ::"r"(&RunTimingTable), "r"(&RunQuadComparison));
  const int32_t* record = __start_measurement_loop_heads;
  const ptrdiff_t records = __stop_measurement_loop_heads - record;
  // Six timing-table rows and three quad rows, two loops each, at least.
  EXPECT_GE(records, 18);
  for (; record != __stop_measurement_loop_heads; ++record) {
    const uintptr_t head = reinterpret_cast<uintptr_t>(record) + static_cast<intptr_t>(*record);
    EXPECT_EQ(head % 16, 0u) << "loop head at " << reinterpret_cast<const void*>(head);
  }
}

}  // namespace
