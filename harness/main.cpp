// fpbench: times decimal converters in processor cycles per call on the x87
// unit and prints each figure beside the text the converter produced.
#include <cstdint>
#include <getopt.h>

#include <string_view>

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

[[noreturn]] void RefuseArgument(const char* argument) {
  WriteErrorMessage("fpbench: unknown argument '");
  WriteErrorMessage(argument);
  WriteErrorMessage("'\n");
  WriteErrorMessage(kUsage);
  ExitProcess(2);
}

// Handles the command line, read by getopt_long as every program of the
// project reads its options (so "--vers" is "--version"): no argument runs
// the report; --help (or -h) describes it and ends the process, as --version
// given alone does after printing the version; any other argument is a usage
// error that ends it with status 2.
void HandleArguments(int argc, char** argv) {
  if (argc < 2) return;
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'v'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the messages are ours
  // "-" first in the option string: every other argument comes back as 1, in
  // order, so that the first argument that is not --help is the one named.
  for (int opt; (opt = getopt_long(argc, argv, "-h", kOptions, nullptr)) != -1;) {
    if (opt == 'h') continue;
    if (opt == 'v' && argc == 2) {
      PrintText("fpbench " FPBENCH_VERSION "\n");
      ExitProcess(StandardOutputWritten("fpbench", "the version") ? 0 : 1);
    }
    RefuseArgument(opt == 1 ? optarg : argv[optind - 1]);
  }
  // getopt_long ends at "--" and leaves what follows unread.
  if (std::string_view(argv[optind - 1]) == "--") RefuseArgument("--");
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
