#include "peers/timing.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "floatdollar/float_dollar.h"
#include "harness/measurement.h"
#include "platform/result_buffer.h"
#include "platform/cpu.h"
#include "platform/process.h"
#include "platform/x87.h"

namespace fpbench::peers {
namespace {

// What the empty loop calls in place of a converter. noipa keeps the
// compiler from looking into either function, so both loops run the same
// machine code with the same indirect call.
[[gnu::noipa]] int32_t NoConversion(const fpbench::Operand&, const fpbench::ConversionOptions&, char*) {
  return 0;
}

[[gnu::noipa]] uint64_t LoopTicks(ConvertFunction convert, const fpbench::ConversionOptions& options,
                                          const fpbench::Operand* operands, size_t count, uint32_t turns) {
  SerializeExecution();
  const uint64_t start = ReadTimeStampCounter();
  SerializeExecution();
  for (uint32_t turn = 0; turn < turns; ++turn)
    for (size_t i = 0; i < count; ++i) convert(operands[i], options, ResultBuffer);
  SerializeExecution();
  return ReadTimeStampCounter() - start;
}

enum class Chains { kNone, kOne, kSideBySide };

// The loop of the calibration with no chain, the one chain, or
// kSideBySideChains independent chains of the same length side by side.
[[gnu::noipa]] uint64_t ChainTicks(Chains chains) {
  static_assert(kSideBySideChains == 3, "the side-by-side loop below has three chains");
  uint64_t a = 0, b = 0, c = 0;
  uint32_t turns = kCalibrationTurns;
  SerializeExecution();
  const uint64_t start = ReadTimeStampCounter();
  SerializeExecution();
  switch (chains) {
    case Chains::kNone:
      asm volatile(
          "1:\n\t"
          "decl %0\n\t"
          "jnz 1b"
          : "+r"(turns)
          :
          : "cc");
      break;
    case Chains::kOne:
      asm volatile(
          "1:\n\t"
          ".rept %c2\n\t"
          "addq $1, %0\n\t"
          ".endr\n\t"
          "decl %1\n\t"
          "jnz 1b"
          : "+r"(a), "+r"(turns)
          : "i"(kCalibrationAddsPerTurn)
          : "cc");
      break;
    case Chains::kSideBySide:
      asm volatile(
          "1:\n\t"
          ".rept %c4\n\t"
          "addq $1, %0\n\t"
          "addq $1, %1\n\t"
          "addq $1, %2\n\t"
          ".endr\n\t"
          "decl %3\n\t"
          "jnz 1b"
          : "+r"(a), "+r"(b), "+r"(c), "+r"(turns)
          : "i"(kCalibrationAddsPerTurn)
          : "cc");
      break;
  }
  SerializeExecution();
  return ReadTimeStampCounter() - start;
}

void PrepareX87(X87Setup setup) {
  if (setup == X87Setup::kFullStack) {
    FillFpuStack(ClearPowerTableReadyWord);
  } else {
    X87Reset();
  }
}

}  // namespace

Calibration Calibrate() {
  // The least of each loop apart: an interruption of the empty loop would
  // otherwise shorten the difference.
  uint64_t empty = UINT64_MAX, one = UINT64_MAX, side_by_side = UINT64_MAX;
  for (int reading = 0; reading < kCalibrationReadings; ++reading) {
    empty = std::min(empty, ChainTicks(Chains::kNone));
    one = std::min(one, ChainTicks(Chains::kOne));
    side_by_side = std::min(side_by_side, ChainTicks(Chains::kSideBySide));
  }
  return {static_cast<double>(static_cast<int64_t>(one - empty)) / kCalibrationAdds,
          static_cast<double>(static_cast<int64_t>(side_by_side - empty)) / kCalibrationAdds};
}

void SharedCoreRule::Observe(const Calibration& calibration) {
  const double ratio = calibration.SideBySideRatio();
  if (lowest_.size() == kBaselineRank && ratio >= lowest_.back()) return;
  lowest_.insert(std::upper_bound(lowest_.begin(), lowest_.end(), ratio), ratio);
  if (lowest_.size() > kBaselineRank) lowest_.pop_back();
}

double SharedCoreRule::Baseline() const {
  return lowest_.empty() ? kLeastBaseline : std::clamp(lowest_.back(), kLeastBaseline, kMostBaseline);
}

double TicksPerCall(const Converter& converter, const std::vector<fpbench::Operand>& operands, uint32_t turns) {
  const uint64_t empty = LoopTicks(NoConversion, converter.options, operands.data(), operands.size(), turns);
  const uint64_t measured = LoopTicks(converter.convert, converter.options, operands.data(), operands.size(), turns);
  return static_cast<double>(static_cast<int64_t>(measured - empty)) /
         (static_cast<double>(operands.size()) * turns);
}

namespace {

// How often the kernel has taken the processor from this thread so far.
long InvoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}

// A set's values as the takes pass over them. A random set's come in an
// order of their own at every take: the branch predictor learns the order
// of 10,000 values that one converter passes over take after take, as
// retakes and catch-up takes in a row do, and that take no longer costs
// what the values cost. On this machine float$exact on the typical values
// took 88 core cycles after the cell's other rows had run (as in a
// repetition) or on values it had not met, 82 right after a take over the
// same order and 72 to 77 after some thirty; the runs whose catch-up passes
// took a row's every measurement put it at that level for the whole run
// (float$exact 72 against 88, float$fast 86 against 102). The table's six
// values keep their order: a take passes over them thousands of times.
struct TimedValues {
  std::vector<fpbench::Operand> values;
  bool reorder = false;
  std::mt19937_64 order;

  const std::vector<fpbench::Operand>& ForNextTake() {
    if (reorder) std::shuffle(values.begin(), values.end(), order);
    return values;
  }
};

Sample TakeMeasurement(const Converter& converter, TimedValues* operands, uint32_t turns,
                       const TimingOptions& options, SharedCoreRule* rule) {
  // The new order is drawn before the calibration and the x87 setup, so
  // that nothing but the timed calls runs between the setup and the loop.
  const std::vector<fpbench::Operand>& values = operands->ForNextTake();
  const Calibration before = options.calibrate();
  const long switches = InvoluntarySwitches();
  PrepareX87(converter.x87_setup);
  Sample sample;
  sample.ticks = TicksPerCall(converter, values, turns);
  X87Reset();
  sample.interrupted = InvoluntarySwitches() != switches;
  const Calibration after = options.calibrate();
  rule->Observe(before);
  rule->Observe(after);
  sample.ticks_per_core_cycle = (before.ticks_per_core_cycle + after.ticks_per_core_cycle) / 2;
  sample.side_by_side_ratio = std::max(before.SideBySideRatio(), after.SideBySideRatio());
  return sample;
}

// Which of two takes to keep: an undisturbed one, else the one whose core
// was least shared.
bool Better(const Sample& take, const Sample& kept) {
  if (take.interrupted != kept.interrupted) return !take.interrupted;
  return take.side_by_side_ratio < kept.side_by_side_ratio;
}

// One measurement under the retake rule: taken again while another thread
// disturbed it, up to max_retakes times. `episode` says that the
// measurement before used up its retakes on a shared core: the sharing
// outlasts the retakes, so while it lasts each measurement is taken once,
// and the catch-up passes take it again.
Sample MeasureUndisturbed(const Converter& converter, TimedValues* operands,
                          uint32_t turns, const TimingOptions& options, SharedCoreRule* rule, bool* episode) {
  Sample kept;
  const int most_retakes = *episode ? 0 : options.max_retakes;
  for (int take = 0; take <= most_retakes; ++take) {
    const Sample sample = TakeMeasurement(converter, operands, turns, options, rule);
    if (take == 0 || Better(sample, kept)) kept = sample;
    kept.retakes = take;
    const bool shared = rule->Shared(sample.side_by_side_ratio);
    if (!shared) *episode = false;
    if (!sample.interrupted && !shared) return kept;
    if (!sample.interrupted && !rule->MetFreeCore()) break;
  }
  if (rule->Shared(kept.side_by_side_ratio)) *episode = true;
  return kept;
}

// The verdicts against the whole run's baseline, which the first
// measurements did not know yet, then each figure's band.
void JudgeSamples(TimingRun* run, const SharedCoreRule& rule) {
  run->unshared_baseline = rule.Baseline();
  run->shared_core_threshold = rule.Threshold();
  for (auto& per_set : run->samples)
    for (auto& per_repetition : per_set) {
      for (Sample& sample : per_repetition) {
        sample.shared_core = sample.side_by_side_ratio > run->shared_core_threshold;
        sample.above_band = false;
      }
      MarkAboveBand(&per_repetition);
    }
}

// The catch-up passes over the measurements still disturbed, in their share
// of the repetitions' time (which began at `start`) and what is left of the
// wait for a free core.
void CatchUp(const std::vector<Converter>& converters, std::vector<TimedValues>* operands,
             const TimingOptions& options, std::chrono::steady_clock::time_point start, SharedCoreRule* rule,
             TimingRun* run) {
  const auto catch_up_start = std::chrono::steady_clock::now();
  const auto share_end = catch_up_start + (catch_up_start - start) * options.catch_up_time_share;
  const auto catch_up_end =
      share_end + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                      std::max(0.0, options.most_wait_for_free_core_seconds - run->waited_for_free_core_seconds)));
  // The wait left extends the passes only while a measurement stays on a
  // shared core: one only above its band was taken on a free core, which
  // waiting does not bring (a cell's passes chasing the band on a free core
  // spent 15 s of the program's wait here, and left the cells after none).
  auto passes_end = [&] { return SharedCoreMeasurements(*run) > 0 ? catch_up_end : share_end; };
  while (run->catch_up_passes < options.catch_up_passes && DisturbedMeasurements(*run) > 0 &&
         std::chrono::steady_clock::now() < passes_end()) {
    ++run->catch_up_passes;
    if (options.show_progress)
      std::fprintf(stderr, "\rtiming%s: catch-up pass %d, %zu measurements ", options.progress_label.c_str(),
                   run->catch_up_passes, DisturbedMeasurements(*run));
    for (int repetition = 0; repetition < options.repetitions && std::chrono::steady_clock::now() < passes_end();
         ++repetition) {
      for (size_t s = 0; s < operands->size(); ++s) {
        for (size_t k = 0; k < converters.size(); ++k) {
          const size_t c = (k + static_cast<size_t>(repetition)) % converters.size();
          Sample& kept = run->samples[c][s][repetition];
          if (!kept.disturbed()) continue;
          // A calibration first: while the core is shared, a take would
          // only meet it again, and the calibration costs a fraction of one.
          const Calibration probe = options.calibrate();
          rule->Observe(probe);
          if (rule->Shared(probe.SideBySideRatio())) continue;
          bool episode = false;
          Sample take = MeasureUndisturbed(converters[c], &(*operands)[s], run->turns[s], options, rule, &episode);
          take.retakes += kept.retakes + 1;
          if (!take.interrupted && !rule->Shared(take.side_by_side_ratio)) {
            take.caught_up = true;
            kept = take;
          } else {
            kept.retakes = take.retakes;
          }
        }
      }
    }
    JudgeSamples(run, *rule);
  }
  // Time beyond the passes' share counts as waiting for a free core.
  run->waited_for_free_core_seconds +=
      std::max(0.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - share_end).count());
}

}  // namespace

TimingRun RunTiming(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                    const TimingOptions& options) {
  TimingRun run;
  run.repetitions = options.repetitions;
  std::vector<TimedValues> operands(sets.size());
  for (size_t s = 0; s < sets.size(); ++s) {
    operands[s].values = sets[s].values;
    operands[s].reorder = sets[s].random;
    operands[s].order.seed(sets[s].seed + s);
    run.turns.push_back(static_cast<uint32_t>(std::max<size_t>(
        1, (options.calls_per_measurement + sets[s].values.size() - 1) / sets[s].values.size())));
  }
  run.samples.assign(converters.size(),
                     std::vector<std::vector<Sample>>(sets.size(), std::vector<Sample>(options.repetitions)));

  RaiseProcessPriority();
  StayOnCurrentProcessor();
  run.processor = sched_getcpu();
  SharedCoreRule rule;
  for (int reading = 0; reading < kBaselineCalibrations; ++reading) rule.Observe(options.calibrate());
  const auto wait_start = std::chrono::steady_clock::now();
  const auto wait_end = wait_start + std::chrono::duration<double>(options.most_wait_for_free_core_seconds);
  while (!rule.MetFreeCore() && std::chrono::steady_clock::now() < wait_end) rule.Observe(options.calibrate());
  const auto start = std::chrono::steady_clock::now();
  run.waited_for_free_core_seconds = std::chrono::duration<double>(start - wait_start).count();
  bool episode = false;
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    if (options.show_progress)
      std::fprintf(stderr, "\rtiming%s: repetition %d of %d ", options.progress_label.c_str(), repetition + 1,
                   options.repetitions);
    for (size_t s = 0; s < sets.size(); ++s) {
      for (size_t k = 0; k < converters.size(); ++k) {
        const size_t c = (k + static_cast<size_t>(repetition)) % converters.size();
        run.samples[c][s][repetition] =
            MeasureUndisturbed(converters[c], &operands[s], run.turns[s], options, &rule, &episode);
      }
    }
  }
  JudgeSamples(&run, rule);
  CatchUp(converters, &operands, options, start, &rule, &run);
  run.met_free_core = rule.MetFreeCore();
  if (options.show_progress) std::fprintf(stderr, "\r%70s\r", "");
  ReleaseProcessor();
  RestoreProcessPriority();
  return run;
}

void MarkAboveBand(std::vector<Sample>* samples) {
  std::vector<double> undisturbed;
  for (const Sample& sample : *samples)
    if (!sample.disturbed()) undisturbed.push_back(sample.core_cycles());
  if (undisturbed.empty()) return;
  std::sort(undisturbed.begin(), undisturbed.end());
  const double quartile = undisturbed[static_cast<size_t>(kBandQuantile * static_cast<double>(undisturbed.size() - 1))];
  if (quartile <= 0) return;  // a cost within the clock's noise: nothing to hold the others against
  for (Sample& sample : *samples)
    if (!sample.disturbed() && sample.core_cycles() > quartile * (1 + kBandMargin)) sample.above_band = true;
}

namespace {

template <typename Count>
size_t CountSamples(const TimingRun& run, Count count) {
  size_t total = 0;
  for (const auto& per_set : run.samples)
    for (const auto& per_repetition : per_set)
      for (const Sample& sample : per_repetition) total += count(sample);
  return total;
}

}  // namespace

size_t DisturbedMeasurements(const TimingRun& run) {
  return CountSamples(run, [](const Sample& sample) { return sample.disturbed() ? 1 : 0; });
}

size_t SharedCoreMeasurements(const TimingRun& run) {
  return CountSamples(run, [](const Sample& sample) { return sample.shared_core ? 1 : 0; });
}

size_t AboveBandMeasurements(const TimingRun& run) {
  return CountSamples(run, [](const Sample& sample) { return sample.above_band ? 1 : 0; });
}

size_t RetakenMeasurements(const TimingRun& run) {
  return CountSamples(run, [](const Sample& sample) { return sample.retakes > 0 ? 1 : 0; });
}

size_t CaughtUpMeasurements(const TimingRun& run) {
  return CountSamples(run, [](const Sample& sample) { return sample.caught_up ? 1 : 0; });
}

size_t Retakes(const TimingRun& run) {
  return CountSamples(run, [](const Sample& sample) { return static_cast<size_t>(sample.retakes); });
}

namespace {

// Whether a measurement of `converters` on set s was disturbed in repetition r.
bool IsDisturbedRepetition(const TimingRun& run, const std::vector<size_t>& converters, size_t s, int r) {
  return std::any_of(converters.begin(), converters.end(), [&](size_t c) { return run.samples[c][s][r].disturbed(); });
}

}  // namespace

std::vector<int> UndisturbedRepetitions(const TimingRun& run, const std::vector<size_t>& converters, size_t s) {
  std::vector<int> undisturbed, all;
  for (int r = 0; r < run.repetitions; ++r) {
    all.push_back(r);
    if (!IsDisturbedRepetition(run, converters, s, r)) undisturbed.push_back(r);
  }
  return undisturbed.empty() ? all : undisturbed;
}

bool HasNoUndisturbedMeasurement(const TimingRun& run, size_t c, size_t s) {
  const std::vector<Sample>& samples = run.samples[c][s];
  return std::all_of(samples.begin(), samples.end(), [](const Sample& sample) { return sample.disturbed(); });
}

bool HasMostlyDisturbedRepetitions(const TimingRun& run, const std::vector<size_t>& converters, size_t s) {
  int disturbed = 0;
  for (int r = 0; r < run.repetitions; ++r)
    if (IsDisturbedRepetition(run, converters, s, r)) ++disturbed;
  return 2 * disturbed > run.repetitions;
}

}  // namespace fpbench::peers
