// Phase 4: every converter timed on the six test values, each row printed as
// its cycle figure, its label and the text that the converter produced.
#include <cstdint>
#include <cstdio>

#include "contestants/float_to_str.h"
#include "contestants/lib_real_to_text.h"
#include "floatdollar/float_dollar.h"
#include "harness/console.h"
#include "harness/measurement.h"
#include "harness/phases.h"
#include "harness/test_values.h"
#include "platform/result_buffer.h"

namespace fpbench {

namespace {

using namespace operand;

// What a converter writes before a positive number. LibRealToText (row 5)
// writes a space where the sign would stand; the row leaves that space out.
enum class PositiveSign { kNothing, kSpace };

// Times one row with a full x87 stack and float$'s table marked for a
// rebuild (the row's first call builds it), and prints it.
template <typename Body>
void TimeRow(const char* label, PositiveSign positive_sign, Body&& body) {
  FillFpuStack(ClearPowerTableReadyWord);
  const int64_t cycles = CycleCounter(body);
  char figure[11];
  FigureToText(cycles, figure);
  PrintText(figure);
  PrintText(label);
  const char* text = ResultBuffer;
  if (positive_sign == PositiveSign::kSpace && *text == ' ') ++text;
  PrintText(text);
  PrintText("\r\n");
}

}  // namespace

void RunTimingTable() {
  for (int group = 0; group < kTestValueGroupCount; ++group) {
    const TestValueGroup& values = kTestValueGroups[group];

    TimeRow(" cycles for FloatToStr\t", PositiveSign::kNothing,
            [&] { FloatToStr(values.real8, ResultBuffer); });
    TimeRow(" cycles for float$ REAL4\t", PositiveSign::kNothing, [&] {
      OperandSlots[0] = reinterpret_cast<uintptr_t>(&values.real4);
      FloatDollar(nullptr, kLoad | kReal4);
    });
    TimeRow(" cycles for float$ REAL8\t", PositiveSign::kNothing,
            [&] { FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&values.real8)); });
    TimeRow(" cycles for float$ REAL10\t", PositiveSign::kNothing, [&] {
      OperandSlots[0] = reinterpret_cast<uintptr_t>(&values.real10);
      FloatDollar(nullptr, kLoad | kReal10);
    });
    TimeRow(" cycles for Ulk's lib\t", PositiveSign::kSpace, [&] { LibRealToResult(&values.real10); });
    TimeRow(" cycles for sprintf  \t", PositiveSign::kNothing,
            [&] { std::sprintf(ResultBuffer, "%.7g", values.real8); });

    if (group + 1 < kTestValueGroupCount) PrintText("\r\n---------\n");
  }
}

}  // namespace fpbench
