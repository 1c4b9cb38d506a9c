// fpbench: times decimal converters in processor cycles per call on the x87
// unit and prints each figure beside the text the converter produced.
#include <cstdint>

#include "floatdollar/float_dollar.h"
#include "harness/console.h"
#include "harness/phases.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace {

// pi rounded to the 64-bit significand.
const REAL10 kPi = {0xC90FDAA22168C235ull, 0x4000};

// Between the self-tests and the timing table the system gets a moment to
// settle after the printing.
constexpr uint32_t kSettleMs = 100;

}  // namespace

int main() {
  X87Reset();

  RunQuadComparison();
  ReportCodeSizes();
  RunFloatTests();

  PrintText("\r\nfinit is ON");
  PrintText("\tVersion 1.4, 30 March 2009\r\nCredits to wuxel for the qwtoa algo\r\n\n");
  SleepMilliseconds(kSettleMs);

  RunTimingTable();

  // pi with eighteen significant digits; no line end follows it.
  OperandSlots[0] = reinterpret_cast<uintptr_t>(&kPi);
  PrintText(FloatDollar("\\nPI = %If", operand::kLoad | operand::kReal10));

  bool extended;
  WaitForKey(&extended);

  // A report that did not reach its reader must not end as a success.
  if (ConsoleWriteFailed()) {
    WriteErrorMessage("fpbench: the report could not be written to standard output\n");
    ExitProcess(1);
  }
  ExitProcess(0);
}
