// fast_float_bench: float$fast beside float$, std::to_chars and snprintf,
// timed in one process with the benchmark's own measuring procedure.
//
// Every figure is CycleCounter's ticks per call of a loop of 100000 calls.
// Two caller states: a full stack (FillFpuStack: all eight x87 registers in
// use, as the timing table measures) and an empty unit (as every C or C++
// caller calls: reset, nothing loaded); in both the table is to be rebuilt
// by the first call. The value sets: each of the timing table's six values
// alone, then 4096 random values cycled through in one loop (typical:
// magnitudes 1e-5 to 1e7 of either sign; full range: random finite REAL8 bit
// patterns; REAL10: random canonical encodings over the whole range), which
// is where mispredicted branches show. The contestants of a table are
// measured one after the other within each repetition, so that a change of
// the machine's speed state hits all of them alike; the tables give the
// median over the repetitions with the lowest and highest figure, and the
// ratios are medians of the ratios within each repetition.
//
// Usage: fast_float_bench [--reach | --digits=P] [REPETITIONS]   (default 21)
#include <getopt.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast.h"
#include "harness/measurement.h"
#include "harness/test_values.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"

namespace fpbench {
namespace {

using namespace operand;

struct Spread {
  double median, low, high;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// ---------------------------------------------------------------------------
// Value sets

constexpr size_t kRandomSetSize = 4096;  // a power of two: the loop wraps with a mask

struct ValueSet {
  std::string name;
  std::vector<REAL8> real8;  // one value, or kRandomSetSize
  std::vector<REAL4> real4;
  std::vector<REAL10> real10;
};

// Magnitudes 10^-5 to 10^7, log-uniform, either sign.
std::vector<REAL8> Typical() {
  std::mt19937_64 random(0x7970'6963'616C'0017);
  std::uniform_real_distribution<double> exponent(-5.0, 7.0);
  std::vector<REAL8> values(kRandomSetSize);
  for (REAL8& v : values) v = (random() & 1 ? -1 : 1) * std::pow(10.0, exponent(random));
  return values;
}

// Random finite bit patterns: magnitudes over the whole range, denormals
// and zeros as often as they occur among the patterns.
std::vector<REAL8> FullRange() {
  std::mt19937_64 random(0x6675'6C6C'0000'0017);
  std::vector<REAL8> values(kRandomSetSize);
  for (REAL8& v : values) {
    uint64_t bits;
    do bits = random();
    while ((bits & 0x7FF0000000000000) == 0x7FF0000000000000);
    v = std::bit_cast<REAL8>(bits);
  }
  return values;
}

// The full range's patterns split at the power table's reach (10^-149 to
// 10^150 at 7 digits, a little less at more digits): the normal values with
// 10^-140 <= |x| < 10^140, and those with |x| < 10^-160 or |x| >= 10^160.
std::vector<REAL8> FullRangePart(bool beyond_reach) {
  std::mt19937_64 random(0x7265'6163'6800'0017);
  std::vector<REAL8> values;
  while (values.size() < kRandomSetSize) {
    const REAL8 v = std::bit_cast<REAL8>(random());
    const double magnitude = std::fabs(v);
    if (!std::isnormal(v)) continue;
    if (beyond_reach ? (magnitude < 1e-160 || magnitude >= 1e160) : (magnitude >= 1e-140 && magnitude < 1e140))
      values.push_back(v);
  }
  return values;
}

// Random canonical REAL10 encodings: any sign, any exponent of a normal
// number, the integer bit set.
std::vector<REAL10> Real10Range() {
  std::mt19937_64 random(0x7265'616C'3130'0017);
  std::vector<REAL10> values(kRandomSetSize);
  for (REAL10& v : values)
    v = {random() | (uint64_t{1} << 63),
         static_cast<uint16_t>((random() & 0x8000) | (1 + random() % 0x7FFE))};
  return values;
}

std::vector<ValueSet> TableSets() {
  std::vector<ValueSet> sets;
  for (int g = 0; g < kTestValueGroupCount; ++g)
    sets.push_back({std::to_string(g + 1), {kTestValueGroups[g].real8}, {kTestValueGroups[g].real4},
                    {kTestValueGroups[g].real10}});
  return sets;
}

// ---------------------------------------------------------------------------
// Contestants

enum class CallerState { kFullStack, kEmptyUnit };

template <typename Body>
int64_t Measure(CallerState state, Body&& body) {
  if (state == CallerState::kFullStack) {
    FillFpuStack(ClearPowerTableReadyWord);
  } else {
    X87Reset();
    ClearPowerTableReadyWord();
  }
  return CycleCounter(body);
}

// One contestant of a comparison: what the loop body calls, for a set.
struct Contestant {
  std::string name;
  int64_t (*measure)(CallerState state, const ValueSet& set, int digits);
};

// The value of turn i: the set wraps around.
template <typename T>
const T& Turn(const std::vector<T>& values, uint32_t i) {
  return values[i & (values.size() - 1)];
}

// The bodies, as the timing table writes them: a REAL8 by address, REAL4
// and REAL10 through the descriptor (the slot is filled on every turn,
// since the converter empties it).

template <char* (*Convert)(const char*, uintptr_t)>
int64_t Real8(CallerState state, const ValueSet& set, int digits) {
  const FloatDollarFormatText text = FloatDollarFormatFor(digits);
  const char* format = digits == 7 ? nullptr : text.text;
  uint32_t i = 0;
  return Measure(state, [&] { Convert(format, reinterpret_cast<uintptr_t>(&Turn(set.real8, i++))); });
}

template <char* (*Convert)(const char*, uintptr_t)>
int64_t Real4(CallerState state, const ValueSet& set, int) {
  uint32_t i = 0;
  return Measure(state, [&] {
    OperandSlots[0] = reinterpret_cast<uintptr_t>(&Turn(set.real4, i++));
    Convert(nullptr, kLoad | kReal4);
  });
}

template <char* (*Convert)(const char*, uintptr_t)>
int64_t Real10(CallerState state, const ValueSet& set, int digits) {
  const FloatDollarFormatText text = FloatDollarFormatFor(digits);
  const char* format = digits == 7 ? nullptr : text.text;
  uint32_t i = 0;
  return Measure(state, [&] {
    OperandSlots[0] = reinterpret_cast<uintptr_t>(&Turn(set.real10, i++));
    Convert(format, kLoad | kReal10);
  });
}

// The C++ library's general format with D significant digits, terminated
// like the converters' texts. No x87 instruction.
int64_t ToChars(CallerState state, const ValueSet& set, int digits) {
  uint32_t i = 0;
  return Measure(state, [&] {
    const std::to_chars_result r = std::to_chars(ResultBuffer, ResultBuffer + kResultBufferSize - 1,
                                                 Turn(set.real8, i++), std::chars_format::general, digits);
    *r.ptr = 0;
  });
}

// snprintf "%.Dg".
int64_t Snprintf(CallerState state, const ValueSet& set, int digits) {
  uint32_t i = 0;
  return Measure(state,
                 [&] { std::snprintf(ResultBuffer, kResultBufferSize, "%.*g", digits, Turn(set.real8, i++)); });
}

// ---------------------------------------------------------------------------
// Tables

// figures[contestant][set][repetition]
using Figures = std::vector<std::vector<std::vector<double>>>;

Figures MeasureAll(const std::vector<Contestant>& contestants, const std::vector<ValueSet>& sets, CallerState state,
                   int digits, int repetitions) {
  Figures figures(contestants.size(), std::vector<std::vector<double>>(sets.size()));
  for (int r = 0; r < repetitions; ++r)
    for (size_t s = 0; s < sets.size(); ++s)
      for (size_t c = 0; c < contestants.size(); ++c)
        figures[c][s].push_back(static_cast<double>(contestants[c].measure(state, sets[s], digits)));
  return figures;
}

// Per set: each contestant's median (min-max), then the median (min-max)
// of each contestant's figure over the reference's, repetition by repetition.
void PrintTable(const std::string& title, const std::vector<Contestant>& contestants, size_t reference,
                const std::vector<ValueSet>& sets, const Figures& figures) {
  std::printf("\n%s\n%-10s", title.c_str(), "value");
  for (const Contestant& c : contestants) std::printf(" %20s", c.name.c_str());
  for (size_t c = 0; c < contestants.size(); ++c)
    if (c != reference) std::printf("  %s / %s", contestants[c].name.c_str(), contestants[reference].name.c_str());
  std::printf("\n");
  for (size_t s = 0; s < sets.size(); ++s) {
    std::printf("%-10s", sets[s].name.c_str());
    for (size_t c = 0; c < contestants.size(); ++c) {
      const Spread sp = SpreadOf(figures[c][s]);
      std::printf(" %6.0f (%5.0f-%5.0f)", sp.median, sp.low, sp.high);
    }
    for (size_t c = 0; c < contestants.size(); ++c) {
      if (c == reference) continue;
      std::vector<double> ratios;
      for (size_t r = 0; r < figures[c][s].size(); ++r)
        ratios.push_back(figures[reference][s][r] > 0 ? figures[c][s][r] / figures[reference][s][r] : 0);
      const Spread sp = SpreadOf(ratios);
      std::printf("  %5.2f (%4.2f-%4.2f)", sp.median, sp.low, sp.high);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

void Compare(const std::string& title, const std::vector<Contestant>& contestants, size_t reference,
             const std::vector<ValueSet>& sets, CallerState state, int digits, int repetitions) {
  PrintTable(title, contestants, reference, sets, MeasureAll(contestants, sets, state, digits, repetitions));
}

}  // namespace
}  // namespace fpbench

constexpr char kUsage[] =
    "usage: fast_float_bench [--reach | --digits=P] [REPETITIONS]\n"
    "\n"
    "Times float$fast beside float$, std::to_chars and snprintf at 7, 15, 17\n"
    "and 19 digits, from a full stack and from an empty unit, on the timing\n"
    "table's values and random sets, then REAL4 and REAL10, in interleaved\n"
    "repetitions (1 to 10000, default 21); prints each figure's median and\n"
    "spread, then float$fast at every digit count and the code sizes.\n"
    "--reach times only the random magnitudes, a minute's run: REAL8 over\n"
    "the full range, its parts within and beyond the power table's reach\n"
    "and typical values, at 7, 15, 17 and 19 digits beside to_chars, both\n"
    "caller states, and REAL10 over its whole range at 7, 17 and 19 digits\n"
    "beside float$.\n"
    "--digits=P (1 to 19) times the REAL8 tables at P digits alone, for quick\n"
    "comparisons of two builds.\n";

namespace fpbench {
namespace {

// The random sets alone: where values beyond the power table's reach and
// random magnitudes decide the cost.
void CompareRandomMagnitudes(int repetitions) {
  const std::vector<ValueSet> full_range = {{"full range", FullRange(), {}, {}},
                                            {"in reach", FullRangePart(false), {}, {}},
                                            {"beyond", FullRangePart(true), {}, {}},
                                            {"typical", Typical(), {}, {}}};
  for (int digits : {7, 15, 17, 19}) {
    const std::vector<Contestant> contestants = {
        {"to_chars(general," + std::to_string(digits) + ")", ToChars},
        {"float$fast", Real8<FloatDollarFast>},
    };
    const std::string title = "REAL8, " + std::to_string(digits) + " digits";
    Compare(title + ", stack full", contestants, 0, full_range, CallerState::kFullStack, digits, repetitions);
    Compare(title + ", empty unit", contestants, 0, full_range, CallerState::kEmptyUnit, digits, repetitions);
  }
  const std::vector<ValueSet> real10_range = {{"REAL10 range", {}, {}, Real10Range()}};
  const std::vector<Contestant> real10 = {{"float$", Real10<FloatDollar>}, {"float$fast", Real10<FloatDollarFast>}};
  for (int digits : {7, 17, 19})
    Compare("REAL10, " + std::to_string(digits) + " digits, stack full", real10, 0, real10_range,
            CallerState::kFullStack, digits, repetitions);
}

}  // namespace
}  // namespace fpbench

// The command line: --help, --reach, --digits=P and at most one count,
// options anywhere before "--"; anything else is a usage error (status 2).
struct BenchOptions {
  int repetitions = 21;
  bool random_magnitudes_only = false;
  int only_digits = 0;  // 0: every table
};

BenchOptions ReadOptions(int argc, char** argv) {
  using namespace fpbench;
  static const option kOptions[] = {{"digits", required_argument, nullptr, 'd'},
                                    {"reach", no_argument, nullptr, 'r'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  auto usage_error = [] {
    std::fputs(kUsage, stderr);
    std::exit(2);
  };
  BenchOptions options;
  uint64_t number = 0;
  opterr = 0;  // the usage instead of getopt's message
  for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    if (c == 'h') {
      std::fputs(kUsage, stdout);
      std::exit(StandardOutputWritten("fast_float_bench", "the usage") ? 0 : 1);
    }
    if (c == 'r') {
      options.random_magnitudes_only = true;
    } else if (c == 'd' && ReadWholeNumber(optarg, 1, 19, &number)) {
      options.only_digits = static_cast<int>(number);
    } else {
      usage_error();
    }
  }
  if (argc - optind > 1 || (options.random_magnitudes_only && options.only_digits != 0)) usage_error();
  if (optind < argc) {
    if (!ReadWholeNumber(argv[optind], 1, 10000, &number)) usage_error();
    options.repetitions = static_cast<int>(number);
  }
  return options;
}

int main(int argc, char** argv) {
  using namespace fpbench;
  const BenchOptions options = ReadOptions(argc, argv);
  const int repetitions = options.repetitions;
  const bool random_magnitudes_only = options.random_magnitudes_only;
  std::printf("ticks per call, median (min-max) of %d interleaved repetitions\n", repetitions);
  if (random_magnitudes_only) {
    CompareRandomMagnitudes(repetitions);
    return StandardOutputWritten("fast_float_bench", "the tables") ? 0 : 1;
  }

  std::vector<ValueSet> real8_sets = TableSets();
  real8_sets.push_back({"typical", Typical(), {}, {}});
  real8_sets.push_back({"full range", FullRange(), {}, {}});
  std::vector<ValueSet> real10_sets = TableSets();
  real10_sets.push_back({"REAL10 range", {}, {}, Real10Range()});

  std::vector<int> digit_counts = {7, 15, 17, 19};
  if (options.only_digits != 0) digit_counts = {options.only_digits};
  for (int digits : digit_counts) {
    const std::string to_chars = "to_chars(general," + std::to_string(digits) + ")";
    const std::vector<Contestant> contestants = {
        {to_chars, ToChars},
        {"snprintf %." + std::to_string(digits) + "g", Snprintf},
        {"float$", Real8<FloatDollar>},
        {"float$fast", Real8<FloatDollarFast>},
    };
    const std::string title = "REAL8, " + std::to_string(digits) + " digits";
    Compare(title + ", stack full", contestants, 0, real8_sets, CallerState::kFullStack, digits, repetitions);
    Compare(title + ", empty unit", contestants, 0, real8_sets, CallerState::kEmptyUnit, digits, repetitions);
  }
  if (options.only_digits != 0) return StandardOutputWritten("fast_float_bench", "the tables") ? 0 : 1;

  const std::vector<Contestant> real4 = {{"float$", Real4<FloatDollar>}, {"float$fast", Real4<FloatDollarFast>}};
  Compare("REAL4, 7 digits, stack full", real4, 0, TableSets(), CallerState::kFullStack, 7, repetitions);
  const std::vector<Contestant> real10 = {{"float$", Real10<FloatDollar>}, {"float$fast", Real10<FloatDollarFast>}};
  Compare("REAL10, 7 digits, stack full", real10, 0, real10_sets, CallerState::kFullStack, 7, repetitions);
  Compare("REAL10, 7 digits, empty unit", real10, 0, real10_sets, CallerState::kEmptyUnit, 7, repetitions);

  // Every digit count on every value, float$fast alone: a placement that
  // makes the two control-word loads meet in one predictor slot on some
  // path shows as a figure hundreds of ticks above its neighbours. One
  // operand runs in integers (no control-word load after the first call);
  // a chain, here the REAL10 times the integer 1, takes the x87 path with
  // both loads.
  const int few = std::min(repetitions, 5);
  const std::vector<ValueSet> table = TableSets();
  for (const bool real10 : {false, true}) {
    std::printf("\nfloat$fast, %s, every digit count, stack full: median of %d\n%-6s",
                real10 ? "REAL10 * 1 (a chain: the x87 path)" : "REAL8 (integers)", few, "value");
    for (int digits = 1; digits <= 19; ++digits) std::printf(" %4d", digits);
    std::printf("\n");
    for (size_t g = 0; g < table.size(); ++g) {
      std::printf("%-6zu", g + 1);
      for (int digits = 1; digits <= 19; ++digits) {
        std::vector<double> figures;
        for (int r = 0; r < few; ++r) {
          const FloatDollarFormatText text = FloatDollarFormatFor(digits);
          const char* format = text.text;
          uint32_t i = 0;
          figures.push_back(static_cast<double>(
              real10 ? Measure(CallerState::kFullStack,
                               [&] {
                                 OperandSlots[0] = reinterpret_cast<uintptr_t>(&Turn(table[g].real10, i++));
                                 OperandSlots[1] = 1;
                                 FloatDollarFast(format, kLoad | kReal10 | (kMultiply | kInteger) << kFieldBits);
                               })
                     : Real8<FloatDollarFast>(CallerState::kFullStack, table[g], digits)));
        }
        std::printf(" %4.0f", SpreadOf(figures).median);
      }
      std::printf("\n");
    }
  }

  std::printf("\ncode bytes (with the 28-byte constant block): float$ %u, float$fast %u"
              " and its threshold tables %u\n",
              FloatDollarCodeSize(), FloatDollarFastCodeSize(), FloatDollarFastTableSize());
  return StandardOutputWritten("fast_float_bench", "the tables") ? 0 : 1;
}
