// Phases 1 and 2: the REAL8 converters timed with four identical calls per
// loop turn, then each contestant's code size and x87 register behaviour.
#include <cstdint>

#include "contestants/float_to_str.h"
#include "contestants/r8_to_str.h"
#include "floatdollar/float_dollar.h"
#include "harness/console.h"
#include "harness/measurement.h"
#include "harness/phases.h"
#include "platform/decimal.h"
#include "platform/process.h"
#include "platform/result_buffer.h"

namespace fpbench {

namespace {

const REAL8 kSmallValue = 1.23456789012345678e-7;
const REAL8 kMidValue = 1234.56789012345678;

// Each row rests 200 ms first so that the previous one's work has settled.
constexpr uint32_t kRowPauseMs = 200;

template <typename Call>
void TimeQuadRow(const char* label, const char* line_end, Call&& call) {
  SleepMilliseconds(kRowPauseMs);
  const int64_t per_turn = CycleCounter([&] {
    call();
    asm volatile("" ::: "memory");
    call();
    asm volatile("" ::: "memory");
    call();
    asm volatile("" ::: "memory");
    call();
  });
  char figure[11];
  FigureToText(QuarterOfFigure(per_turn), figure);
  PrintText(figure);
  PrintText(label);
  PrintText(ResultBuffer);
  PrintText(line_end);
}

void PrintSizeLine(const char* before, uint32_t size, const char* after) {
  char figure[11];
  UnsignedToDecimal(size, figure);
  PrintText(before);
  PrintText(figure);
  PrintText(after);
}

// R8ToStr's size is the figure of its reference layout: 894 bytes of code
// with its divide-by-ten helper, plus 28.
constexpr uint32_t kR8ToStrReportedSize = 894 + 28;

}  // namespace

void RunQuadComparison() {
  PrintText("\r\n");
  TimeQuadRow(" cycles for 4*float$    \t", "\r\n", [] {
    OperandSlots[0] = reinterpret_cast<uintptr_t>(&kSmallValue);
    FloatDollar(nullptr, operand::kLoad | operand::kReal8);
  });
  TimeQuadRow(" cycles for 4*R8ToStr   \t", "\r\n", [] { R8ToStr(kSmallValue, ResultBuffer); });
  TimeQuadRow(" cycles for 4*FloatToStr\t", "\r\n\n", [] { FloatToStr(kMidValue, ResultBuffer); });
}

void ReportCodeSizes() {
  PrintText("\r\n\nCode sizes and FPU register preservation:");
  PrintSizeLine("\r\nfloat$   \tsize=", FloatDollarCodeSize(), ", all ST regs preserved");
  PrintSizeLine("\r\nFloatToStr\tsize=", FloatToStrCodeSize(), ", ST 6-8 trashed");
  PrintSizeLine("\r\nR8ToStr  \tsize=", kR8ToStrReportedSize, ", no ST regs used");
  PrintText("\r\nUlk's lib\tsize=700");
  PrintText(", all ST regs preserved");
  PrintText("\r\ncrt sprintf\tsize=???");
  PrintText(", all ST regs preserved\r\n");
}

}  // namespace fpbench
