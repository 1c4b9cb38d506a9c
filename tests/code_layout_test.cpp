// The measured placements of the x87 converters' control-word loads.
//
// On the benchmark's processor a control-word load that changes the word
// costs some 370 cycles instead of 3 when the loads of one call meet in one
// slot of a predictor indexed by address bits 0 to 11 (see
// x87test::ControlWordPredictorSlot), and the same cost has met some copies
// of a binary for reasons no slot rule shows (calls out of line between the
// two loads, the padding before float$fast's second load).
// Each converter lives in a page-aligned section, so these page offsets
// depend on its own source alone. This test pins the offsets at which the
// figures were measured: an edit that moves one fails here, naming the
// measurement to repeat before the table below is updated.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "floatdollar/float_dollar_code.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "x87_test_support.h"

extern "C" const char __start_floattostr_code[];
extern "C" const int32_t __start_floattostr_control_word_loads[];
extern "C" const int32_t __stop_floattostr_control_word_loads[];
extern "C" const char __start_librealtotext_code[];
extern "C" const int32_t __start_librealtotext_control_word_loads[];
extern "C" const int32_t __stop_librealtotext_control_word_loads[];

namespace {

using namespace fpbench;

struct PinnedLoads {
  const char* converter;
  const char* section_start;
  const int32_t* records_begin;
  const int32_t* records_end;
  std::vector<uintptr_t> page_offsets;  // of each fldcw, in the order recorded
  const char* measured;                 // what was timed with them there
};

// The build that was measured: g++ 12.2, Release (-O2), on AMD EPYC
// (family 25). Another compiler lays the code out otherwise, so the pins
// hold for that one alone.
const PinnedLoads kPinnedLoads[] = {
    {"float$", __start_floatdollar_code, __start_floatdollar_control_word_loads,
     __stop_floatdollar_control_word_loads, {0x3a3, 0x650},
     "fpbench's timing-table rows of float$ (interleaved with the previous build, medians within their spread)"},
    {"float$fast", __start_floatdollar_fast_code, __start_floatdollar_fast_control_word_loads,
     __stop_floatdollar_fast_control_word_loads, {0x1365, 0x159e},
     "fast_float_bench's table of every digit count through the x87 path, a REAL10 chain (no path at 17 to 19 digits "
     "some 330 ticks above the rest; one operand runs in integers and loads no control word)"},
    {"FloatToStr", __start_floattostr_code, __start_floattostr_control_word_loads,
     __stop_floattostr_control_word_loads, {0x02d, 0x145},
     "fpbench's timing-table rows of FloatToStr"},
    {"LibRealToText", __start_librealtotext_code, __start_librealtotext_control_word_loads,
     __stop_librealtotext_control_word_loads, {0x140, 0x148, 0x700, 0x708},
     "fpbench's timing-table rows of Ulk's lib (each switch's first fldcw on a 16-byte boundary)"},
};

bool IsTheMeasuredBuild() {
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__clang__) && __GNUC__ == 12
  return true;
#else
  return false;
#endif
}

std::string Hex(const std::vector<uintptr_t>& offsets) {
  std::string text;
  char item[16];
  for (const uintptr_t offset : offsets) {
    std::snprintf(item, sizeof item, "%s0x%03lx", text.empty() ? "" : " ", static_cast<unsigned long>(offset));
    text += item;
  }
  return text;
}

TEST(CodeLayoutTest, ControlWordLoadsStayWhereTheyWereMeasured) {
  if (!IsTheMeasuredBuild()) GTEST_SKIP() << "the pins hold for the measured build: g++ 12, optimised, uninstrumented";
  for (const PinnedLoads& pinned : kPinnedLoads) {
    SCOPED_TRACE(pinned.converter);
    const uintptr_t start = reinterpret_cast<uintptr_t>(pinned.section_start);
    EXPECT_EQ(start % 4096, 0u) << "the section starts on a page";
    std::vector<uintptr_t> offsets;
    for (const uintptr_t address : x87test::RecordedControlWordLoads(pinned.records_begin, pinned.records_end))
      offsets.push_back(address - start);
    EXPECT_EQ(offsets, pinned.page_offsets)
        << pinned.converter << "'s fldcw now at page offsets " << Hex(offsets) << ", measured at "
        << Hex(pinned.page_offsets) << ": repeat the measurement (" << pinned.measured
        << ") before pinning the new offsets here";
    // No two of a converter's loads in one slot: more than the loads of one
    // call need, and true of every pinned placement.
    for (size_t i = 0; i < offsets.size(); ++i) {
      for (size_t j = i + 1; j < offsets.size(); ++j) {
        EXPECT_NE(x87test::ControlWordPredictorSlot(offsets[i]), x87test::ControlWordPredictorSlot(offsets[j]))
            << "the loads at 0x" << std::hex << offsets[i] << " and 0x" << offsets[j] << " share a predictor slot";
      }
    }
  }
}

// float$fast's second control-word load follows eight bytes of padding
// (.nops 8): three were measured before its common case moved to integers,
// six after that (three would put both loads in one predictor slot), and
// eight since the integer path's common steps and the work beyond the
// table's reach met (with six there, every path through the x87 path paid
// some 330 ticks more per call in three of five runs of fast_float_bench;
// with none or one, in the first layout, the loads met in one slot on some
// paths of 17 to 19 digits). The padding must stay an eight-byte nop right
// before the load.
TEST(CodeLayoutTest, FloatDollarFastKeepsItsMeasuredPadding) {
  if (!IsTheMeasuredBuild()) GTEST_SKIP() << "the pins hold for the measured build: g++ 12, optimised, uninstrumented";
  const std::vector<uintptr_t> loads = x87test::RecordedControlWordLoads(
      __start_floatdollar_fast_control_word_loads, __stop_floatdollar_fast_control_word_loads);
  ASSERT_EQ(loads.size(), 2u);
  const unsigned char eight_byte_nop[8] = {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00};  // nopl 0(%rax,%rax,1)
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(loads[1] - 8), eight_byte_nop, 8), 0)
      << "the eight bytes before the second fldcw are no longer the padding";
  const uintptr_t start = reinterpret_cast<uintptr_t>(__start_floatdollar_fast_code);
  EXPECT_EQ(loads[1] - 8 - start, 0x1596u) << "the padding moved: repeat fast_float_bench's table of every digit count";
}

}  // namespace
