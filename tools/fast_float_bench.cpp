// fast_float_bench: float$fast beside float$ and std::to_chars, timed in one
// process with the benchmark's own measuring procedure.
//
// Every figure is CycleCounter's ticks per call of a loop of 100000 calls
// that starts from FillFpuStack (all eight x87 registers in use, the table
// to be rebuilt), as the timing table measures. The contestants of a table
// are measured one after the other within each repetition, so that a change
// of the machine's speed state hits all of them alike; the tables give the
// median over the repetitions with the lowest and highest figure, and the
// ratios are medians of the ratios within each repetition.
//
// Usage: fast_float_bench [REPETITIONS]   (default 21)
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast.h"
#include "harness/measurement.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/result_buffer.h"
#include "harness/test_values.h"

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

// One contestant of a comparison: what the loop body calls.
struct Contestant {
  const char* name;
  int64_t (*measure)(const TestValueGroup& values);
};

template <typename Body>
int64_t Measure(Body&& body) {
  FillFpuStack(ClearPowerTableReadyWord);
  return CycleCounter(body);
}

// The bodies, as the timing table writes them: a REAL8 by address, REAL4
// and REAL10 through the descriptor (the slot is filled on every turn,
// since the converter empties it).
template <char* (*Convert)(const char*, uintptr_t), const char* kFormat>
int64_t Real8(const TestValueGroup& v) {
  return Measure([&] { Convert(kFormat, reinterpret_cast<uintptr_t>(&v.real8)); });
}

template <char* (*Convert)(const char*, uintptr_t)>
int64_t Real4(const TestValueGroup& v) {
  return Measure([&] {
    OperandSlots[0] = reinterpret_cast<uintptr_t>(&v.real4);
    Convert(nullptr, kLoad | kReal4);
  });
}

template <char* (*Convert)(const char*, uintptr_t)>
int64_t Real10(const TestValueGroup& v) {
  return Measure([&] {
    OperandSlots[0] = reinterpret_cast<uintptr_t>(&v.real10);
    Convert(nullptr, kLoad | kReal10);
  });
}

// The C++ library's shortest-free general format with seven significant
// digits, terminated like the converters' texts. No x87 instruction.
int64_t ToChars(const TestValueGroup& v) {
  return Measure([&] {
    const std::to_chars_result r =
        std::to_chars(ResultBuffer, ResultBuffer + kResultBufferSize - 1, v.real8, std::chars_format::general, 7);
    *r.ptr = 0;
  });
}

constexpr char kDigits15[] = "%Ff";
constexpr char kDigits17[] = "%Hf";
constexpr char kDigits19[] = "%Jf";
constexpr const char* kDefault = nullptr;

// Measures `contestants` on every test value `repetitions` times, in turn
// within each repetition; returns figures[contestant][group][repetition].
using Figures = std::vector<std::vector<std::vector<double>>>;

Figures MeasureAll(const std::vector<Contestant>& contestants, int repetitions) {
  Figures figures(contestants.size(), std::vector<std::vector<double>>(kTestValueGroupCount));
  for (int r = 0; r < repetitions; ++r)
    for (int g = 0; g < kTestValueGroupCount; ++g)
      for (size_t c = 0; c < contestants.size(); ++c)
        figures[c][g].push_back(static_cast<double>(contestants[c].measure(kTestValueGroups[g])));
  return figures;
}

// Per group: each contestant's median (min-max), then the median (min-max)
// of each contestant's figure over the reference's, repetition by repetition.
void PrintTable(const char* title, const std::vector<Contestant>& contestants, size_t reference,
                const Figures& figures) {
  std::printf("\n%s\n%-6s", title, "value");
  for (const Contestant& c : contestants) std::printf(" %22s", c.name);
  for (size_t c = 0; c < contestants.size(); ++c)
    if (c != reference) std::printf("  %s / %s", contestants[c].name, contestants[reference].name);
  std::printf("\n");
  for (int g = 0; g < kTestValueGroupCount; ++g) {
    std::printf("%-6d", g + 1);
    for (size_t c = 0; c < contestants.size(); ++c) {
      const Spread s = SpreadOf(figures[c][g]);
      std::printf(" %8.0f (%5.0f-%5.0f)", s.median, s.low, s.high);
    }
    for (size_t c = 0; c < contestants.size(); ++c) {
      if (c == reference) continue;
      std::vector<double> ratios;
      for (size_t r = 0; r < figures[c][g].size(); ++r)
        ratios.push_back(figures[reference][g][r] > 0 ? figures[c][g][r] / figures[reference][g][r] : 0);
      const Spread s = SpreadOf(ratios);
      std::printf("  %5.2f (%4.2f-%4.2f)", s.median, s.low, s.high);
    }
    std::printf("\n");
  }
}

}  // namespace
}  // namespace fpbench

constexpr char kUsage[] =
    "usage: fast_float_bench [REPETITIONS]\n"
    "\n"
    "Times float$fast beside float$ (and std::to_chars) in interleaved\n"
    "repetitions (1 to 10000, default 21) and prints each figure's median and\n"
    "spread, then float$fast at every digit count and the code sizes.\n";

int main(int argc, char** argv) {
  using namespace fpbench;
  const int repetitions = static_cast<int>(ReadCountArgument(argc, argv, "fast_float_bench", kUsage, 1, 10000, 21));
  std::printf("ticks per call, median (min-max) of %d interleaved repetitions; stack full\n", repetitions);

  const std::vector<Contestant> seven = {
      {"to_chars(general,7)", ToChars},
      {"float$", Real8<FloatDollar, kDefault>},
      {"float$fast", Real8<FloatDollarFast, kDefault>},
  };
  PrintTable("REAL8, 7 digits", seven, 0, MeasureAll(seven, repetitions));

  struct Pair {
    const char* title;
    Contestant reference, fast;
  };
  const Pair pairs[] = {
      {"REAL4, 7 digits", {"float$", Real4<FloatDollar>}, {"float$fast", Real4<FloatDollarFast>}},
      {"REAL10, 7 digits", {"float$", Real10<FloatDollar>}, {"float$fast", Real10<FloatDollarFast>}},
      {"REAL8, 15 digits", {"float$", Real8<FloatDollar, kDigits15>}, {"float$fast", Real8<FloatDollarFast, kDigits15>}},
      {"REAL8, 17 digits", {"float$", Real8<FloatDollar, kDigits17>}, {"float$fast", Real8<FloatDollarFast, kDigits17>}},
      {"REAL8, 19 digits", {"float$", Real8<FloatDollar, kDigits19>}, {"float$fast", Real8<FloatDollarFast, kDigits19>}},
  };
  for (const Pair& pair : pairs) {
    const std::vector<Contestant> two = {pair.reference, pair.fast};
    PrintTable(pair.title, two, 0, MeasureAll(two, repetitions));
  }

  // Every digit count on every value, float$fast alone: a placement that
  // makes the two control-word loads meet in one predictor slot on some
  // path shows as a figure hundreds of ticks above its neighbours.
  std::printf("\nfloat$fast, REAL8, every digit count: median of %d\n%-6s", std::min(repetitions, 5), "value");
  for (int digits = 1; digits <= 19; ++digits) std::printf(" %4d", digits);
  std::printf("\n");
  for (int g = 0; g < kTestValueGroupCount; ++g) {
    std::printf("%-6d", g + 1);
    for (int digits = 1; digits <= 19; ++digits) {
      const FloatDollarFormatText format = FloatDollarFormatFor(digits);
      std::vector<double> figures;
      for (int r = 0; r < std::min(repetitions, 5); ++r)
        figures.push_back(static_cast<double>(
            Measure([&] { FloatDollarFast(format.text, reinterpret_cast<uintptr_t>(&kTestValueGroups[g].real8)); })));
      std::printf(" %4.0f", SpreadOf(figures).median);
    }
    std::printf("\n");
  }

  std::printf("\ncode bytes (with the 28-byte constant block): float$ %u, float$fast %u"
              " and its threshold table %u\n",
              FloatDollarCodeSize(), FloatDollarFastCodeSize(), FloatDollarFastTableSize());
  return StandardOutputWritten("fast_float_bench", "the tables") ? 0 : 1;
}
