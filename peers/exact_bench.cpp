// exact_bench: float$exact beside float$fast and today's exact converters,
// by fpbench-peers' procedure, at the precisions its goals name: REAL8 at 7
// and 17 digits, REAL10 at 19, REAL4 at 9.
//
// Each figure is TicksPerCall over a whole value set (serialised time-stamp
// readings around a loop through the catalogue's kind of indirect call,
// minus the same loop calling nothing), with the calibration chain beside
// it for core cycles, on one processor at raised priority. Ours meet all
// eight x87 registers loaded, today's an empty unit. One repetition times
// every row of a comparison on every set once, the rows' order rotating;
// a figure is the median of the repetitions (lowest and highest beside
// it), a ratio the median of the ratios within each repetition.
//
// Then, for every type, set and digit count 1 to 19, how often the digit
// core's exact comparison ran.
//
// Usage: exact_bench [--repetitions N] [--set-size N]   (default 21, 10000)
#include <getopt.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contestants/catalogue.h"
#include "floatdollar/exact_digits.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_exact.h"
#include "harness/measurement.h"
#include "peers/converters.h"
#include "peers/timing.h"
#include "peers/value_sets.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/process.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"

using namespace fpbench;
using fpbench::peers::Converter;

namespace {

// ---------------------------------------------------------------------------
// Value sets of the three types: fpbench-peers' own

struct OperandSet {
  // Printed in the set column of the tables from Run and ReportSlowPath, so two sets of one
  // comparison need different names.
  std::string name;
  std::vector<Operand> operands;
};

// ---------------------------------------------------------------------------
// The rows

// Today's converters, each with its fixed precision.
template <int kDigits>
int32_t ToCharsDouble(const Operand& x, const ConversionOptions&, char* dest) {
  *std::to_chars(dest, dest + 40, x.real8, std::chars_format::general, kDigits).ptr = 0;
  return 0;
}

int32_t ToCharsFloat9(const Operand& x, const ConversionOptions&, char* dest) {
  *std::to_chars(dest, dest + 40, x.real4, std::chars_format::general, 9).ptr = 0;
  return 0;
}


// std::to_chars writes no terminator but returns the end of its text, so the zero is stored
// through that pointer. The longest text here has a sign, 19 digits, a point and an exponent such
// as e-4932: 1 + 19 + 1 + 6 = 27 characters, well within the 48 offered.
int32_t ToCharsLongDouble19(const Operand& x, const ConversionOptions&, char* dest) {
  *std::to_chars(dest, dest + 48, peers::LongDoubleOf(x.real10), std::chars_format::general, 19).ptr = 0;
  return 0;
}

// Unlike std::to_chars, snprintf ends the text itself. It also reads its format text on each call,
// and that work is part of the time measured.
int32_t SnprintfDouble17(const Operand& x, const ConversionOptions&, char* dest) {
  std::snprintf(dest, 40, "%.17g", x.real8);
  return 0;
}

int32_t SnprintfLongDouble19(const Operand& x, const ConversionOptions&, char* dest) {
  std::snprintf(dest, 48, "%.19Lg", peers::LongDoubleOf(x.real10));
  return 0;
}

// The digit count is a template argument because a converter is called through a plain function
// pointer that has no parameter for it; each count gives a function of its own. The terminator
// goes after the text, so a text that filled kExactToCharsMaxLength would need one more byte in
// dest.
template <int kDigits>
int32_t ExactDouble(const Operand& x, const ConversionOptions&, char* dest) {
  *ExactToChars(dest, dest + kExactToCharsMaxLength, x.real8, kDigits).ptr = 0;
  return 0;
}

int32_t ExactFloat9(const Operand& x, const ConversionOptions&, char* dest) {
  *ExactToChars(dest, dest + kExactToCharsMaxLength, x.real4, 9).ptr = 0;
  return 0;
}

int32_t ExactLongDouble19(const Operand& x, const ConversionOptions&, char* dest) {
  *ExactToChars(dest, dest + kExactToCharsMaxLength, peers::LongDoubleOf(x.real10), 19).ptr = 0;
  return 0;
}

struct Row {
  Converter converter;
  // Run reads this flag, not converter.x87_setup, when it prepares the x87 unit before a
  // measurement. Ours and Today set both, and they must stay in step.
  bool ours;  // from a full stack
};

// float$exact or float$fast through the catalogue, with a format text.
Row Ours(const char* name, const char* label, const char* format) {
  Converter c;
  c.name = name;
  c.label = label;
  c.ours = true;
  c.x87_setup = peers::X87Setup::kFullStack;
  // The name must be one the catalogue knows, since the result is dereferenced at once.
  c.convert = FindContestant(name)->convert;
  c.options.format = format;
  return {c, true};
}

// For the wrappers above, which ignore their ConversionOptions; the options therefore keep their
// defaults, and the precision is fixed by the function passed in.
Row Today(const char* label, peers::ConvertFunction convert) {
  Converter c;
  c.name = label;
  c.label = label;
  c.x87_setup = peers::X87Setup::kEmptyStack;
  c.convert = convert;
  return {c, false};
}

struct Comparison {
  const char* title;
  std::vector<Row> rows;
  // An index into rows, so it must be changed when rows are added or reordered in front of that
  // row.
  size_t base;  // the row every ratio is taken against
  std::vector<OperandSet> sets;
};

// ---------------------------------------------------------------------------
// Measuring

struct Spread {
  double median, low, high;
};

// Takes a copy because it sorts, which leaves the caller's values in repetition order. The list
// must not be empty. With 21 values the median is v[10], the eleventh; with an even count it is
// the upper of the middle two, so v[2] of four.
Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// Measures first and prints afterwards: the loops fill ticks and cycles for all rows and sets,
// then the table is built from them. Every row is timed once per set in a repetition, so entry i
// of any row's list belongs to repetition i, whatever the order the rows ran in.
void Run(const Comparison& comparison, int repetitions, size_t calls_per_measurement) {
  const size_t rows = comparison.rows.size(), sets = comparison.sets.size();
  // ticks[row][set][repetition], cycles the same
  std::vector<std::vector<std::vector<double>>> ticks(rows, std::vector<std::vector<double>>(sets)),
      cycles = ticks;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    for (size_t s = 0; s < sets; ++s) {
      const std::vector<Operand>& operands = comparison.sets[s].operands;
      // Whole passes over the set, at least one: 20000 calls over 10000 operands give 2 turns,
      // over 30000 operands the quotient 0 is raised to 1. The set's size is the divisor, so a set
      // must not be empty.
      const uint32_t turns = static_cast<uint32_t>(std::max<size_t>(1, calls_per_measurement / operands.size()));
      for (size_t k = 0; k < rows; ++k) {
        // With four rows, repetition 0 runs them as 0, 1, 2, 3 and repetition 1 as 1, 2, 3, 0, so
        // no row keeps the same place or the same predecessor's position in time.
        const size_t r = (k + static_cast<size_t>(repetition)) % rows;
        // Calibrated anew right before each measurement, so that a change of clock speed during
        // the run goes into the cycle figure of the measurement it affects.
        const peers::Calibration calibration = peers::Calibrate();
        if (comparison.rows[r].ours) {
          FillFpuStack(ClearPowerTableReadyWord);
        } else {
          X87Reset();
        }
        const double t = peers::TicksPerCall(comparison.rows[r].converter, operands, turns);
        // Empties the x87 registers before anything else uses them: a load onto a full register
        // stack yields a NaN instead of the value.
        X87Reset();
        ticks[r][s].push_back(t);
        // Ticks divided by ticks per core cycle give cycles: 300 ticks at 0.75 ticks per cycle are
        // 400 cycles.
        cycles[r][s].push_back(t / calibration.ticks_per_core_cycle);
      }
    }
  }
  std::printf("\n%s\n\n| converter | set | core cycles | ticks | ratio to %s |\n|---|---|---|---|---|\n",
              comparison.title, comparison.rows[comparison.base].converter.label.c_str());
  for (size_t s = 0; s < sets; ++s) {
    for (size_t r = 0; r < rows; ++r) {
      std::vector<double> ratios;
      // Pairs the two rows' figures of the same repetition, so a disturbance that slows both
      // largely cancels. This differs from dividing the medians: ticks 100, 200, 300 over a base
      // of 100, 50, 200 give ratios 1, 4, 1.5 with median 1.5, while the medians give 200 / 100 =
      // 2.
      for (int i = 0; i < repetitions; ++i) ratios.push_back(ticks[r][s][i] / ticks[comparison.base][s][i]);
      const Spread c = SpreadOf(cycles[r][s]), t = SpreadOf(ticks[r][s]), q = SpreadOf(ratios);
      std::printf("| %s | %s | %.0f (%.0f-%.0f) | %.0f (%.0f-%.0f) | %.2f (%.2f-%.2f) |\n",
                  comparison.rows[r].converter.label.c_str(), comparison.sets[s].name.c_str(), c.median, c.low,
                  c.high, t.median, t.low, t.high, q.median, q.low, q.high);
    }
  }
  std::fflush(stdout);
}

// How often the exact comparison runs: every operand of the set at every
// digit count, through ExactToChars.
void ReportSlowPath(const char* type, const OperandSet& set) {
  std::printf("| %s | %s |", type, set.name.c_str());
  char text[kExactToCharsMaxLength];
  for (int digits = 1; digits <= kExactMaxDigits; ++digits) {
    // The counter keeps running across calls, so the figure for one digit count is the difference
    // around its loop; conversions made earlier, the timed ones included, drop out.
    const uint64_t before = ExactDigitsSlowPathCount();
    for (const Operand& x : set.operands) {
      switch (x.type) {
        case RealType::kReal4: ExactToChars(text, text + sizeof text, x.real4, digits); break;
        case RealType::kReal8: ExactToChars(text, text + sizeof text, x.real8, digits); break;
        case RealType::kReal10: ExactToChars(text, text + sizeof text, peers::LongDoubleOf(x.real10), digits); break;
      }
    }
    std::printf(" %" PRIu64 " |", ExactDigitsSlowPathCount() - before);
  }
  std::printf("\n");
}

}  // namespace

constexpr char kUsage[] =
    "usage: exact_bench [--repetitions N] [--set-size N]\n"
    "\n"
    "Times float$exact beside float$fast, ExactToChars, std::to_chars and snprintf\n"
    "at REAL8 7 and 17, REAL10 19 and REAL4 9 digits, then counts the exact\n"
    "comparisons per type, set and digit count.\n"
    "\n"
    "  --repetitions N  repetitions of every measurement, 1 to 1001 (default 21)\n"
    "  --set-size N     values per random set, 1 to 10000000 (default 10000)\n"
    "  --help           print this text\n";

int main(int argc, char** argv) {
  uint64_t repetitions = 21, set_size = 10000;
  // Starting at 256 keeps these codes clear of the character codes getopt_long returns itself, '?'
  // for an unknown option and ':' for a missing argument.
  enum Code { kRepetitions = 256, kSetSize, kHelp };
  const option long_options[] = {{"repetitions", required_argument, nullptr, kRepetitions},
                                 {"set-size", required_argument, nullptr, kSetSize},
                                 {"help", no_argument, nullptr, kHelp},
                                 {nullptr, 0, nullptr, 0}};
  // Silences getopt's own messages; the program prints one of its own with the usage text.
  opterr = 0;
  int code;
  // There are no short options. The leading colon makes a missing argument come back as ':', which
  // ends in the default case like an unknown option.
  while ((code = getopt_long(argc, argv, ":", long_options, nullptr)) != -1) {
    bool read = true;
    switch (code) {
      // The lower bound of 1 matters later: SpreadOf needs at least one value, and Run divides by
      // the size of a set.
      case kRepetitions: read = ReadWholeNumber(optarg, 1, 1001, &repetitions); break;
      case kSetSize: read = ReadWholeNumber(optarg, 1, 10000000, &set_size); break;
      case kHelp:
        std::fputs(kUsage, stdout);
        return StandardOutputWritten("exact_bench", "the usage") ? 0 : 1;
      default: read = false; break;
    }
    if (!read) {
      // optind already points past what was just read, so the element before it is the culprit:
      // for "--set-size 0" the value "0", for "--set-size=0" the whole argument.
      std::fprintf(stderr, "exact_bench: bad option or value '%s'\n\n%s", argv[optind - 1], kUsage);
      return 2;
    }
  }
  // getopt_long moves arguments that are not options to the end, so anything left from optind on
  // is a stray one, wherever it stood on the command line.
  if (optind != argc) {
    std::fprintf(stderr, "exact_bench: unexpected argument '%s'\n\n%s", argv[optind], kUsage);
    return 2;
  }

  // Each random set from its own seed, as fpbench-peers draws them.
  const OperandSet real8_table = {"table", peers::TableValues(RealType::kReal8)};
  const OperandSet real8_typical = {"typical", peers::TypicalValues(RealType::kReal8, set_size, 0xE8E4)};
  const OperandSet real8_full = {"full range", peers::FullRangeValues(RealType::kReal8, set_size, 0xE8F4)};
  const OperandSet real4_typical = {"typical", peers::TypicalValues(RealType::kReal4, set_size, 0xE4E4)};
  const OperandSet real4_full = {"full range", peers::FullRangeValues(RealType::kReal4, set_size, 0xE4F4)};
  const OperandSet real10_typical = {"typical", peers::TypicalValues(RealType::kReal10, set_size, 0xE10E4)};
  const OperandSet real10_full = {"full range", peers::FullRangeValues(RealType::kReal10, set_size, 0xE10F4)};

  // The number between a comparison's rows and its sets is the base index: 1 is float$fast in the
  // 7-digit comparison, 3 is std::to_chars in the others. The titles and labels are plain text and
  // must be kept in line with the digits and formats beside them.
  const std::vector<Comparison> comparisons = {
      {"REAL8, 7 digits",
       {Ours("float$exact", "float$exact REAL8", nullptr), Ours("float$fast", "float$fast REAL8", nullptr),
        Today("ExactToChars(double, 7)", ExactDouble<7>), Today("std::to_chars(general, 7)", ToCharsDouble<7>)},
       1,
       {real8_table, real8_typical, real8_full}},
      {"REAL8, 17 digits",
       {Ours("float$exact", "float$exact REAL8 %Hf", "%Hf"), Ours("float$fast", "float$fast REAL8 %Hf", "%Hf"),
        Today("ExactToChars(double, 17)", ExactDouble<17>),
        Today("std::to_chars(double, general, 17)", ToCharsDouble<17>), Today("snprintf %.17g", SnprintfDouble17)},
       3,
       {real8_typical, real8_full}},
      {"REAL10, 19 digits",
       {Ours("float$exact", "float$exact REAL10 %Jf", "%Jf"), Ours("float$fast", "float$fast REAL10 %Jf", "%Jf"),
        Today("ExactToChars(long double, 19)", ExactLongDouble19),
        Today("std::to_chars(long double, general, 19)", ToCharsLongDouble19),
        Today("snprintf %.19Lg", SnprintfLongDouble19)},
       3,
       {real10_typical, real10_full}},
      {"REAL4, 9 digits",
       {Ours("float$exact", "float$exact REAL4 %9f", "%9f"), Ours("float$fast", "float$fast REAL4 %9f", "%9f"),
        Today("ExactToChars(float, 9)", ExactFloat9), Today("std::to_chars(float, general, 9)", ToCharsFloat9)},
       3,
       {real4_typical, real4_full}},
  };

  std::printf("exact_bench: %" PRIu64 " repetitions, %" PRIu64 " values per random set\n", repetitions, set_size);
  RaiseProcessPriority();
  // Pinned before the first calibration, so that calibration and measurement run on the same core.
  // Both settings are undone before the counts below, which do not depend on time.
  StayOnCurrentProcessor();
  std::printf("processor %d\n", sched_getcpu());
  for (const Comparison& comparison : comparisons) Run(comparison, static_cast<int>(repetitions), 20000);
  ReleaseProcessor();
  RestoreProcessPriority();

  // The heading has one column per digit count up to kExactMaxDigits, the same bound
  // ReportSlowPath loops to; the 19 in the text is written out by hand.
  std::printf("\nExact comparisons per digit count 1 to 19 (each set's values at every count)\n\n| type | set |");
  for (int d = 1; d <= kExactMaxDigits; ++d) std::printf(" %d |", d);
  std::printf("\n|---|---|");
  for (int d = 1; d <= kExactMaxDigits; ++d) std::printf("---|");
  std::printf("\n");
  ReportSlowPath("REAL8", real8_typical);
  ReportSlowPath("REAL8", real8_full);
  ReportSlowPath("REAL4", real4_typical);
  ReportSlowPath("REAL4", real4_full);
  ReportSlowPath("REAL10", real10_typical);
  ReportSlowPath("REAL10", real10_full);
  return StandardOutputWritten("exact_bench", "the tables") ? 0 : 1;
}
