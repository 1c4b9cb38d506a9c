// fpbench: times decimal converters in processor cycles per call on the x87
// unit and prints each figure beside the text the converter produced.
#include <cstdint>
#include <cstring>

#include <fpbench/version.h>

#include "floatdollar/float_dollar.h"
#include "harness/console.h"
#include "harness/phases.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench {

namespace {

// pi rounded to the 64-bit significand.
const REAL10 kPi = {0xC90FDAA22168C235ull, 0x4000};

// Between the self-tests and the timing table the system gets a moment to
// settle after the printing.
constexpr uint32_t kSettleMs = 100;

constexpr char kUsage[] = "usage: fpbench [--help | --version]\n";

constexpr char kHelp[] =
    "usage: fpbench [--help | --version]\n"
    "\n"
    "Times routines that turn binary floating-point numbers into decimal text\n"
    "(float$, FloatToStr, R8ToStr, Ulk's lib, sprintf) on the x87 unit and\n"
    "prints, in this order: a four-call comparison, the converters' code sizes\n"
    "and how they treat the x87 registers, float$'s self-tests, a timing table\n"
    "of six values, and pi. Every figure is time-stamp-counter ticks per call,\n"
    "beside the text the converter produced. It then waits for one key (with\n"
    "no terminal on standard input it ends at once) and exits 0, or 1 when the\n"
    "report could not be written.\n"
    "\n"
    "Measure with an optimised build (the default Release build): the figures\n"
    "of an unoptimised build are meaningless. --version prints the version.\n";

// Handles the command line: no argument runs the report; --help (or -h)
// describes it and ends the process, as --version alone does after printing
// the version; any other argument is a usage error that ends it with
// status 2.
void HandleArguments(int argc, char** argv) {
  if (argc < 2) return;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    PrintText("fpbench " FPBENCH_VERSION "\n");
    ExitProcess(StandardOutputWritten("fpbench", "the version") ? 0 : 1);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0) {
      WriteErrorMessage("fpbench: unknown argument '");
      WriteErrorMessage(argv[i]);
      WriteErrorMessage("'\n");
      WriteErrorMessage(kUsage);
      ExitProcess(2);
    }
  }
  PrintText(kHelp);
  ExitProcess(StandardOutputWritten("fpbench", "the usage") ? 0 : 1);
}

}  // namespace

}  // namespace fpbench

int main(int argc, char** argv) {
  using namespace fpbench;
  HandleArguments(argc, argv);
#ifndef __OPTIMIZE__
  // The report itself stays as it is; only the reader is told.
  WriteErrorMessage(
      "fpbench: warning: this build is not optimised; its cycle figures are meaningless "
      "(build with -DCMAKE_BUILD_TYPE=Release to measure)\n");
#endif

  X87Reset();

  RunQuadComparison();
  ReportCodeSizes();
  RunFloatDollarSelfTests();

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
  ExitProcess(StandardOutputWritten("fpbench", "the report") ? 0 : 1);
}
