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

namespace {

using namespace operand;

// Times one row with a full x87 stack and float$'s table marked for a
// rebuild (the row's first call builds it), and prints it. For row 5 one
// leading space of the text is skipped: that converter writes a space where
// a positive sign would stand.
template <typename Body>
void TimeRow(const char* label, bool skip_sign_space, Body&& body) {
  FillFpuStack(ClearPowerTableReadyWord);
  const int64_t cycles = CycleCounter(body);
  char figure[11];
  FigureToText(cycles, figure);
  PrintText(figure);
  PrintText(label);
  const char* text = ResultBuffer;
  if (skip_sign_space && *text == ' ') ++text;
  PrintText(text);
  PrintText("\r\n");
}

}  // namespace

void RunTimingTable() {
  for (int group = 0; group < kTestValueGroupCount; ++group) {
    const TestValueGroup& values = kTestValueGroups[group];

    TimeRow(" cycles for FloatToStr\t", false, [&] { FloatToStr(values.real8, ResultBuffer); });
    TimeRow(" cycles for float$ REAL4\t", false, [&] {
      OperandSlots[0] = reinterpret_cast<uintptr_t>(&values.real4);
      FloatDollar(nullptr, kLoad | kReal4);
    });
    TimeRow(" cycles for float$ REAL8\t", false,
            [&] { FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&values.real8)); });
    TimeRow(" cycles for float$ REAL10\t", false, [&] {
      OperandSlots[0] = reinterpret_cast<uintptr_t>(&values.real10);
      FloatDollar(nullptr, kLoad | kReal10);
    });
    TimeRow(" cycles for Ulk's lib\t", true, [&] { LibRealToResult(&values.real10); });
    TimeRow(" cycles for sprintf  \t", false, [&] { std::sprintf(ResultBuffer, "%.7g", values.real8); });

    if (group + 1 < kTestValueGroupCount) PrintText("\r\n---------\n");
  }
}
