// The retake rule of a timing run: a measurement whose calibration shows
// another thread on the core is taken again, a bounded number of times,
// against a baseline the run measures. A stand-in calibration scripts what
// the chains side by side report; the converter is timed for real, on one
// value and a few calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "peers/converters.h"
#include "peers/report.h"
#include "peers/timing.h"
#include "peers/value_sets.h"

using namespace fpbench;

namespace {

using peers::Calibration;
using peers::SharedCoreRule;

Calibration WithRatio(double ratio) { return {1.0, ratio}; }

struct RuleCase {
  const char* label;
  std::vector<double> ratios;  // observed in this order
  double baseline;
};

TEST(PeersSharedCoreRule, BaselineIsALowRatioOfTheRunBetweenOneAndTheMost) {
  static_assert(peers::kBaselineRank == 5, "the cases below count five lowest ratios");
  const RuleCase cases[] = {
      {"nothing observed yet", {}, 1.0},
      {"fewer than five: the highest of them", {1.04, 1.03}, 1.04},
      {"the fifth lowest, whatever the order", {1.2, 1.036, 1.3, 1.037, 1.036, 1.5, 1.038, 1.036, 1.04}, 1.038},
      {"a few low readings of a changing clock do not pull it under 1", {0.94, 0.97, 1.0, 1.001, 1.0, 0.99}, 1.0},
      {"a core shared at first: later unshared readings bring it down",
       {1.2, 1.21, 1.19, 1.2, 1.22, 1.0, 1.0, 1.01, 1.0, 1.0}, 1.01},
      {"a core shared throughout does not make its level the baseline",
       {1.13, 1.09, 1.12, 1.1, 1.11, 1.14, 1.12}, peers::kMostBaseline},
      {"just under the most: kept", {1.049, 1.048, 1.049, 1.049, 1.049, 1.2}, 1.049},
  };
  for (const RuleCase& c : cases) {
    SharedCoreRule rule;
    for (double ratio : c.ratios) rule.Observe(WithRatio(ratio));
    EXPECT_DOUBLE_EQ(rule.Baseline(), c.baseline) << c.label;
    EXPECT_DOUBLE_EQ(rule.Threshold(), c.baseline * (1 + peers::kSharedCoreMargin)) << c.label;
  }
}

// A processor whose three chains never fit in the cycles of one (1.036
// times one chain with nothing else on the core) is judged against its own
// baseline: the fixed threshold of 1.05 that this rule replaced would have
// called a fifth of such a run's measurements shared at 1.05 to 1.06.
TEST(PeersSharedCoreRule, JudgesAgainstTheBaselineNotAFixedRatio) {
  SharedCoreRule rule;
  for (int i = 0; i < 20; ++i) rule.Observe(WithRatio(1.036));
  EXPECT_FALSE(rule.Shared(1.036));
  EXPECT_FALSE(rule.Shared(1.055));
  EXPECT_TRUE(rule.Shared(1.07));
  EXPECT_TRUE(rule.Shared(1.12));
}

TEST(PeersSharedCoreRule, MeetsAFreeCoreOnceItsLowestRatiosAreWithinTheMost) {
  SharedCoreRule rule;
  EXPECT_FALSE(rule.MetFreeCore()) << "nothing observed";
  for (int i = 0; i < 30; ++i) rule.Observe(WithRatio(1.09 + 0.001 * i));
  EXPECT_FALSE(rule.MetFreeCore()) << "shared throughout";
  for (int i = 0; i < 4; ++i) rule.Observe(WithRatio(1.0));
  EXPECT_FALSE(rule.MetFreeCore()) << "four free readings: the fifth lowest is still a shared one";
  rule.Observe(WithRatio(1.05));
  EXPECT_TRUE(rule.MetFreeCore());
}

constexpr peers::Cell kCell = {fpbench::RealType::kReal8, 7};

// One run of the ratio base on one value, its calibrations scripted by
// `ratio_of_call` (the n-th call of the calibration, counting from 0: the
// first kBaselineCalibrations are the run's warm-up, then each take of a
// measurement calls it before and after its loops).
struct ScriptedRun {
  std::vector<peers::Converter> converters;
  std::vector<peers::ValueSet> sets;
  peers::TimingRun run;
  int calibrations = 0;
};

ScriptedRun RunWithScriptedCalibrations(int repetitions, size_t calls, int catch_up_passes,
                                        std::function<Calibration(int)> calibration_of_call,
                                        double wait_seconds = 0, double catch_up_time_share = 1000) {
  ScriptedRun scripted;
  for (const peers::Converter& converter : peers::ConvertersAt(kCell))
    if (converter.name == peers::kRatioBaseName) scripted.converters.push_back(converter);
  scripted.sets = {{"one", "one value", fpbench::RealType::kReal8, {fpbench::OperandOf(1.5)}}};
  peers::TimingOptions options;
  options.repetitions = repetitions;
  options.calls_per_measurement = calls;
  options.catch_up_passes = catch_up_passes;
  options.catch_up_time_share = catch_up_time_share;  // by default the passes a case asks for, however quick
  options.most_wait_for_free_core_seconds = wait_seconds;
  options.calibrate = [&] { return calibration_of_call(scripted.calibrations++); };
  scripted.run = peers::RunTiming(scripted.converters, scripted.sets, options);
  return scripted;
}

// The retake rule alone: no catch-up passes and no wait for a free core
// (their own tests below).
ScriptedRun RunWithCalibrations(int repetitions, std::function<double(int)> ratio_of_call, int catch_up_passes = 0) {
  return RunWithScriptedCalibrations(repetitions, 10, catch_up_passes,
                                     [&](int call) { return WithRatio(ratio_of_call(call)); });
}

constexpr int kWarmUp = peers::kBaselineCalibrations;

// The calls of the calibration that a run of `repetitions` measurements
// makes: the warm-up, and two for each take.
int CalibrationsOf(const peers::TimingRun& run, int repetitions) {
  return kWarmUp + 2 * (repetitions + static_cast<int>(peers::Retakes(run)));
}

// The take-th take of the whole run, before or after its loops (the
// stand-in does not know which measurement it calibrates, only the order).
int CallOf(int take, bool after) { return kWarmUp + 2 * take + (after ? 1 : 0); }

TEST(PeersRetakeRule, AnUnsharedCoreTakesEachMeasurementOnce) {
  const ScriptedRun scripted = RunWithCalibrations(4, [](int) { return 1.0; });
  // A take beyond the first here can only be an interrupted one.
  EXPECT_EQ(scripted.calibrations, CalibrationsOf(scripted.run, 4));
  EXPECT_EQ(peers::SharedCoreMeasurements(scripted.run), 0u);
  for (const peers::Sample& sample : scripted.run.samples[0][0]) EXPECT_FALSE(sample.shared_core);
  EXPECT_DOUBLE_EQ(scripted.run.unshared_baseline, 1.0);
}

TEST(PeersRetakeRule, ASharedMeasurementIsTakenAgainUntilTheCoreIsFree) {
  // The first measurement meets a shared core before its first take and
  // after its second, then a free one.
  const ScriptedRun scripted = RunWithCalibrations(
      3, [](int call) { return call == CallOf(0, false) || call == CallOf(1, true) ? 1.3 : 1.0; });
  const std::vector<peers::Sample>& samples = scripted.run.samples[0][0];
  EXPECT_EQ(scripted.calibrations, CalibrationsOf(scripted.run, 3));
  EXPECT_GE(samples[0].retakes, 2);  // two for the core; an interruption may add one
  EXPECT_FALSE(samples[0].shared_core);
  EXPECT_DOUBLE_EQ(samples[0].side_by_side_ratio, 1.0) << "the unshared take is kept";
  EXPECT_EQ(peers::SharedCoreMeasurements(scripted.run), 0u);
  EXPECT_GE(peers::RetakenMeasurements(scripted.run), 1u);
  EXPECT_GE(peers::Retakes(scripted.run), 2u);
  EXPECT_FALSE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
}

TEST(PeersRetakeRule, RetakesAreBoundedAndAFigureOfNoUnsharedMeasurementIsMarked) {
  // Free during the warm-up, shared ever after: the first measurement uses
  // up its retakes, which starts an episode of sharing, so the next ones
  // are taken once each (an interruption may add a take).
  const ScriptedRun scripted = RunWithCalibrations(3, [](int call) { return call < kWarmUp ? 1.0 : 1.25; });
  const std::vector<peers::Sample>& samples = scripted.run.samples[0][0];
  EXPECT_EQ(samples[0].retakes, peers::kMaxRetakes);
  for (const peers::Sample& sample : samples) {
    EXPECT_LE(sample.retakes, peers::kMaxRetakes);
    EXPECT_TRUE(sample.shared_core);
  }
  for (size_t r = 1; r < samples.size(); ++r)
    if (!samples[r].interrupted) {
      EXPECT_EQ(samples[r].retakes, 0) << r;
    }
  EXPECT_EQ(scripted.calibrations, CalibrationsOf(scripted.run, 3));
  EXPECT_EQ(peers::SharedCoreMeasurements(scripted.run), 3u);
  EXPECT_TRUE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
  // With no undisturbed repetition the figure falls back on all of them.
  EXPECT_EQ(peers::UndisturbedRepetitions(scripted.run, {0}, 0), (std::vector<int>{0, 1, 2}));
}

TEST(PeersRetakeRule, AnEpisodeOfSharingEndsWithTheFirstFreeTake) {
  // Shared for the first measurement's four takes (eight calls), which
  // begins the episode, and for the second's one take; the third finds the
  // core free, which ends it, so the fourth, shared at its first take, is
  // taken again as usual.
  const int free_from = kWarmUp + 2 * (1 + peers::kMaxRetakes) + 2;
  const int shared_again = free_from + 2;  // the fourth measurement's first take
  const ScriptedRun scripted = RunWithCalibrations(4, [&](int call) {
    return (call >= kWarmUp && call < free_from) || (call >= shared_again && call < shared_again + 2) ? 1.25 : 1.0;
  });
  const std::vector<peers::Sample>& samples = scripted.run.samples[0][0];
  if (peers::Retakes(scripted.run) != static_cast<size_t>(peers::kMaxRetakes + 1))
    GTEST_SKIP() << "an interruption moved the takes; the stand-in cannot tell";
  EXPECT_EQ(samples[0].retakes, peers::kMaxRetakes);
  EXPECT_TRUE(samples[0].shared_core);
  EXPECT_EQ(samples[1].retakes, 0) << "inside the episode: taken once";
  EXPECT_TRUE(samples[1].shared_core);
  EXPECT_EQ(samples[2].retakes, 0);
  EXPECT_FALSE(samples[2].shared_core);
  EXPECT_EQ(samples[3].retakes, 1) << "the episode over: a shared take is taken again";
  EXPECT_FALSE(samples[3].shared_core);
}

TEST(PeersRetakeRule, ACoreSharedThroughoutLeavesEveryFigureMarked) {
  // The host shares the processor from the warm-up on, at a level that the
  // run's own lowest ratios would otherwise have taken for a free core; no
  // free moment has come to wait for, so nothing is taken again for the
  // core (an interruption still is).
  const ScriptedRun scripted = RunWithCalibrations(3, [](int call) { return call % 3 == 0 ? 1.09 : 1.11; });
  EXPECT_DOUBLE_EQ(scripted.run.unshared_baseline, peers::kMostBaseline);
  for (const peers::Sample& sample : scripted.run.samples[0][0]) {
    EXPECT_TRUE(sample.shared_core);
    if (!sample.interrupted) {
      EXPECT_EQ(sample.retakes, 0);
    }
  }
  EXPECT_TRUE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
}

TEST(PeersRetakeRule, TheFinalVerdictUsesTheWholeRunsBaseline) {
  // Lightly shared from the start (under kMostBaseline), free from the
  // third take on: the first two takes met a baseline that was a shared
  // core's and were not taken again, but the run's baseline at its end
  // calls them shared, and the figure leaves them out.
  const ScriptedRun scripted = RunWithCalibrations(8, [](int call) { return call < CallOf(2, false) ? 1.04 : 1.0; });
  const std::vector<peers::Sample>& samples = scripted.run.samples[0][0];
  EXPECT_DOUBLE_EQ(scripted.run.unshared_baseline, 1.0);
  EXPECT_TRUE(samples[0].shared_core);
  EXPECT_TRUE(samples[1].shared_core);
  for (size_t r = 2; r < samples.size(); ++r) EXPECT_FALSE(samples[r].shared_core) << r;
  const std::vector<int> kept = peers::UndisturbedRepetitions(scripted.run, {0}, 0);
  ASSERT_FALSE(kept.empty());
  EXPECT_GE(kept.front(), 2) << "the band may leave out others, never bring these back";
}

// The band: samples of one figure in core cycles (ticks at one tick per
// cycle), with the verdicts of the calibration given.
struct BandCase {
  const char* label;
  std::vector<double> core_cycles;
  std::vector<int> shared;       // repetitions on a shared core
  std::vector<int> above_band;   // expected
};

TEST(PeersBand, LeavesOutWhatLiesAboveTheLowerQuartileOfTheUndisturbed) {
  static_assert(peers::kBandQuantile == 0.25 && peers::kBandMargin == 0.05, "the cases below count on them");
  const BandCase cases[] = {
      {"all alike", {100, 100, 100, 100}, {}, {}},
      {"the quartile of six is the second lowest: 101, band to 106.05",
       {110, 101, 104, 100, 200, 106}, {}, {0, 4}},
      {"the figure's upper half at another level, as fmt::format_to on the table",
       {214, 216, 290, 218, 285, 221, 280, 276, 217}, {}, {2, 4, 6, 7}},
      {"a shared sample neither joins the quartile nor is marked",
       {50, 50, 100, 102, 104, 120}, {0, 1}, {5}},
      {"every sample shared: none marked", {100, 300, 500}, {0, 1, 2}, {}},
      {"one undisturbed sample: its own quartile", {100, 300, 500}, {1, 2}, {}},
      {"two undisturbed: the lower is the quartile", {107, 100}, {}, {0}},
      {"three undisturbed: the lowest is the quartile", {104, 100, 107}, {}, {2}},
      {"four undisturbed: still the lowest", {104, 100, 107, 106}, {}, {2, 3}},
      {"five undisturbed: the second lowest", {104, 100, 107, 106, 110}, {}, {4}},
      {"no measurable cost (a few calls within the clock's noise): no band", {-3, 0, 4, 40}, {}, {}},
  };
  for (const BandCase& c : cases) {
    std::vector<peers::Sample> samples(c.core_cycles.size());
    for (size_t r = 0; r < samples.size(); ++r) {
      samples[r].ticks = c.core_cycles[r];
      samples[r].ticks_per_core_cycle = 1;
    }
    for (int r : c.shared) samples[r].shared_core = true;
    peers::MarkAboveBand(&samples);
    std::vector<int> marked;
    for (size_t r = 0; r < samples.size(); ++r)
      if (samples[r].above_band) marked.push_back(static_cast<int>(r));
    EXPECT_EQ(marked, c.above_band) << c.label;
    for (int r : marked) EXPECT_TRUE(samples[r].disturbed()) << c.label;
  }
}

TEST(PeersBand, ARunLeavesOutMeasurementsThatCostMoreWhileTheChainsReadFree) {
  // Every fourth take meets sharing the chains do not see: their ratio says
  // free, but the stand-in's one chain reports a third of the ticks per
  // core cycle, so the take's core cycles come out three times the others'.
  constexpr int kRepetitions = 12;
  auto light_sharing = [](int take) { return take % 4 == 3; };
  const ScriptedRun scripted = RunWithScriptedCalibrations(kRepetitions, 2000, 0, [&](int call) {
    const int take = (call - kWarmUp) / 2;
    const double ticks_per_core_cycle = call >= kWarmUp && light_sharing(take) ? 1.0 / 3 : 1.0;
    return Calibration{ticks_per_core_cycle, ticks_per_core_cycle};  // three chains as fast as one
  });
  // A take's sample keeps its calibrations' ticks per core cycle, which tells
  // the lightly shared ones apart (an interruption retaken shifts the takes).
  const std::vector<peers::Sample>& samples = scripted.run.samples[0][0];
  auto lightly_shared = [&](int r) { return samples[r].ticks_per_core_cycle < 0.5; };
  // A take the system interrupted as well (a busy machine) is disturbed
  // already and not the band's to mark.
  size_t light = 0;
  for (int r = 0; r < kRepetitions; ++r) {
    EXPECT_FALSE(samples[r].shared_core) << r;
    if (!lightly_shared(r) || samples[r].interrupted) continue;
    ++light;
    EXPECT_TRUE(samples[r].above_band) << r;
  }
  EXPECT_GE(light, 1u);
  EXPECT_GE(peers::AboveBandMeasurements(scripted.run), light);
  for (int r : peers::UndisturbedRepetitions(scripted.run, {0}, 0)) EXPECT_FALSE(lightly_shared(r)) << r;
  EXPECT_FALSE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
}

// An episode of sharing longer than the immediate retakes: free in the
// warm-up, shared for every take of the repetitions, free again after.
TEST(PeersCatchUp, MeasurementsDisturbedThroughTheRepetitionsAreTakenAgainAtTheEnd) {
  constexpr int kRepetitions = 3;
  // The repetitions' calls: four takes of the first measurement, one of
  // each after it (the episode); an interruption adds some, which only
  // moves the free core later into the passes.
  const int repetitions_end = kWarmUp + 2 * (1 + peers::kMaxRetakes) + 2 * 2;
  const ScriptedRun scripted = RunWithCalibrations(
      kRepetitions, [&](int call) { return call >= kWarmUp && call < repetitions_end ? 1.25 : 1.0; }, 5);
  // A pass finds the core free; another may take again what the band left
  // out (ten calls a measurement lie within the clock's noise).
  EXPECT_GE(scripted.run.catch_up_passes, 1);
  for (const peers::Sample& sample : scripted.run.samples[0][0]) {
    EXPECT_FALSE(sample.shared_core);
    EXPECT_TRUE(sample.caught_up);
    EXPECT_GE(sample.retakes, 1) << "the catch-up take counts";
  }
  EXPECT_EQ(peers::CaughtUpMeasurements(scripted.run), static_cast<size_t>(kRepetitions));
  EXPECT_FALSE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
}

TEST(PeersCatchUp, ACoreSharedToTheEndKeepsItsMeasurementsAndItsMarksAfterTheBoundedPasses) {
  const ScriptedRun scripted = RunWithCalibrations(3, [](int call) { return call < kWarmUp ? 1.0 : 1.25; }, 2);
  EXPECT_EQ(scripted.run.catch_up_passes, 2);
  // Each pass calibrates once for each measurement, finds the core shared
  // and takes nothing.
  EXPECT_EQ(scripted.calibrations, CalibrationsOf(scripted.run, 3) + 2 * 3);
  for (const peers::Sample& sample : scripted.run.samples[0][0]) {
    EXPECT_TRUE(sample.shared_core);
    EXPECT_FALSE(sample.caught_up);
  }
  EXPECT_EQ(peers::CaughtUpMeasurements(scripted.run), 0u);
  EXPECT_TRUE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
}

TEST(PeersCatchUp, MeasurementsOnlyAboveTheirBandDoNotSpendTheWaitForAFreeCore) {
  // The chains read free throughout; every fourth take meets sharing they
  // do not see (a third of the ticks per core cycle), which leaves it above
  // its band. The passes have no share of their own, and the wait's budget
  // is for a shared core, which this run never meets.
  auto light_sharing = [](int take) { return take % 4 == 3; };
  const ScriptedRun scripted = RunWithScriptedCalibrations(
      12, 2000, 1000,
      [&](int call) {
        const double ticks_per_core_cycle = call >= kWarmUp && light_sharing((call - kWarmUp) / 2) ? 1.0 / 3 : 1.0;
        return Calibration{ticks_per_core_cycle, ticks_per_core_cycle};
      },
      /*wait_seconds=*/2, /*catch_up_time_share=*/0);
  ASSERT_EQ(peers::SharedCoreMeasurements(scripted.run), 0u);
  EXPECT_GE(peers::AboveBandMeasurements(scripted.run), 1u);
  EXPECT_EQ(scripted.run.catch_up_passes, 0);
  EXPECT_LT(scripted.run.waited_for_free_core_seconds, 0.5);
}

// A run that starts inside an episode of sharing waits it out before its
// first measurement, calibrating; one whose episode outlasts the wait goes
// on, its figures marked.
TEST(PeersWaitForFreeCore, ARunStartingOnASharedCoreWaitsForItToComeFree) {
  constexpr int kSharedCalls = kWarmUp + 40;
  const ScriptedRun scripted = RunWithScriptedCalibrations(
      3, 10, 0, [](int call) { return WithRatio(call < kSharedCalls ? 1.12 : 1.0); }, 60);
  EXPECT_TRUE(scripted.run.met_free_core);
  EXPECT_DOUBLE_EQ(scripted.run.unshared_baseline, 1.0);
  EXPECT_LT(scripted.run.waited_for_free_core_seconds, 60) << "it stops waiting once five readings came out free";
  for (const peers::Sample& sample : scripted.run.samples[0][0]) EXPECT_FALSE(sample.shared_core);
  EXPECT_GE(scripted.calibrations, kSharedCalls + peers::kBaselineRank + 2 * 3);
}

TEST(PeersWaitForFreeCore, TheWaitIsBounded) {
  const ScriptedRun scripted =
      RunWithScriptedCalibrations(3, 10, 0, [](int) { return WithRatio(1.12); }, 0.05);
  EXPECT_FALSE(scripted.run.met_free_core);
  EXPECT_GE(scripted.run.waited_for_free_core_seconds, 0.05);
  EXPECT_LT(scripted.run.waited_for_free_core_seconds, 5);
  EXPECT_TRUE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
}

// A figure that most of its repetitions stayed disturbed for rests on the
// few left, which the band has cut to within 5% of its lowest: the table
// marks it "m" ("s" where none is left). Its ratio rests on the
// repetitions in which the base was undisturbed too.
struct LeftOutCase {
  const char* label;
  int repetitions;
  std::vector<int> shared, interrupted, above_band;  // of the figure's converter
  std::vector<int> base_above_band;
  bool none_left, mostly, mostly_with_base;
};

TEST(PeersFigureMarks, AFigureOfMostlyDisturbedRepetitionsIsMarked) {
  const LeftOutCase cases[] = {
      {"none disturbed", 3, {}, {}, {}, {}, false, false, false},
      {"one of three", 3, {}, {}, {1}, {}, false, false, false},
      {"two of three", 3, {0}, {}, {2}, {}, false, true, true},
      {"all three", 3, {0, 1}, {2}, {}, {}, true, true, true},
      {"exactly half: not most", 4, {0}, {}, {3}, {}, false, false, false},
      {"one shared and interrupted counts once", 4, {0, 1}, {1, 2}, {}, {}, false, true, true},
      {"eleven of 21 above the band", 21, {}, {}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, {}, false, true, true},
      {"ten of 21", 21, {}, {}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, {}, false, false, false},
      {"one of three, the base another: the ratio keeps one", 3, {}, {}, {0}, {1}, false, false, true},
      {"one of three, the base the same one", 3, {}, {}, {0}, {0}, false, false, false},
      {"one of three, the base the two others: no ratio undisturbed", 3, {}, {}, {0}, {1, 2}, false, false, true},
  };
  for (const LeftOutCase& c : cases) {
    peers::TimingRun run;
    run.repetitions = c.repetitions;
    run.samples.assign(2, std::vector<std::vector<peers::Sample>>(1, std::vector<peers::Sample>(c.repetitions)));
    std::vector<peers::Sample>& samples = run.samples[0][0];
    for (int r : c.shared) samples[r].shared_core = true;
    for (int r : c.interrupted) samples[r].interrupted = true;
    for (int r : c.above_band) samples[r].above_band = true;
    for (int r : c.base_above_band) run.samples[1][0][r].above_band = true;
    EXPECT_EQ(peers::HasNoUndisturbedMeasurement(run, 0, 0), c.none_left) << c.label;
    EXPECT_EQ(peers::HasMostlyDisturbedRepetitions(run, {0}, 0), c.mostly) << c.label;
    EXPECT_EQ(peers::HasMostlyDisturbedRepetitions(run, {0, 1}, 0), c.mostly_with_base) << c.label;
  }
}

TEST(PeersFigureMarks, TheTableMarksAFigureOfMostlyDisturbedRepetitions) {
  // Shared through the first three of five measurements (the first uses up
  // its retakes, which begins an episode, so the next two are taken once),
  // free after; no catch-up passes to take them again.
  constexpr int kRepetitions = 5;
  const int free_from = kWarmUp + 2 * (1 + peers::kMaxRetakes) + 2 * 2;
  const ScriptedRun scripted = RunWithScriptedCalibrations(kRepetitions, 2000, 0, [&](int call) {
    return WithRatio(call >= kWarmUp && call < free_from ? 1.25 : 1.0);
  });
  ASSERT_EQ(peers::SharedCoreMeasurements(scripted.run), 3u);
  EXPECT_FALSE(peers::HasNoUndisturbedMeasurement(scripted.run, 0, 0));
  EXPECT_TRUE(peers::HasMostlyDisturbedRepetitions(scripted.run, {0}, 0));
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  peers::PrintTimingTable(out, kCell, scripted.converters, scripted.sets, scripted.run, 0);
  std::fclose(out);
  const std::string table(text, size);
  std::free(text);
  const std::string row = scripted.converters[0].label;
  const size_t at = table.find("\n  " + row);
  ASSERT_NE(at, std::string::npos) << table;
  const std::string line = table.substr(at + 1, table.find('\n', at + 1) - at - 1);
  EXPECT_EQ(line.substr(line.size() - 2), " m") << table;
}

// What a stand-in converter was called with, in order.
std::vector<double> recorded_values;

int32_t RecordValue(const fpbench::Operand& x, const fpbench::ConversionOptions&, char*) {
  recorded_values.push_back(x.real8);
  return 0;
}

// A take of a random set meets its values in an order of its own (the
// branch predictor would learn an order met take after take); the table's
// values keep theirs.
TEST(PeersTakeOrder, EachTakeOfARandomSetMeetsItsValuesInANewOrder) {
  constexpr size_t kValues = 16;
  peers::ValueSet random_set{"random", "random values", fpbench::RealType::kReal8, {}};
  random_set.random = true;
  peers::ValueSet table{"table", "fixed values", fpbench::RealType::kReal8, {}};
  for (size_t i = 0; i < kValues; ++i) {
    random_set.values.push_back(fpbench::OperandOf(1.0 + static_cast<double>(i)));
    table.values.push_back(fpbench::OperandOf(-1.0 - static_cast<double>(i)));
  }
  peers::Converter recorder;
  recorder.name = recorder.label = "recorder";
  recorder.convert = RecordValue;
  peers::TimingOptions options;
  options.repetitions = 4;
  options.calls_per_measurement = kValues;  // one pass a take
  options.catch_up_passes = 0;
  options.most_wait_for_free_core_seconds = 0;
  options.calibrate = [] { return WithRatio(1.0); };
  recorded_values.clear();
  const peers::TimingRun run = peers::RunTiming({recorder}, {random_set, table}, options);
  ASSERT_EQ(recorded_values.size() % kValues, 0u);
  std::vector<std::vector<double>> random_takes, table_takes;
  for (size_t at = 0; at < recorded_values.size(); at += kValues) {
    const std::vector<double> take(recorded_values.begin() + at, recorded_values.begin() + at + kValues);
    (take[0] > 0 ? random_takes : table_takes).push_back(take);
  }
  ASSERT_EQ(random_takes.size() + table_takes.size(), 2 * 4 + peers::Retakes(run)) << "a pass per take";
  ASSERT_GE(random_takes.size(), 4u);
  for (const std::vector<double>& take : table_takes) {
    for (size_t i = 0; i < kValues; ++i) EXPECT_EQ(take[i], table.values[i].real8) << "the table's order";
  }
  for (size_t t = 0; t < random_takes.size(); ++t) {
    std::vector<double> sorted = random_takes[t];
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < kValues; ++i) EXPECT_EQ(sorted[i], random_set.values[i].real8) << "take " << t;
    if (t > 0) {
      EXPECT_NE(random_takes[t], random_takes[t - 1]) << "take " << t << " in the order of the one before";
    }
  }
}

}  // namespace
