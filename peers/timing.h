// Timing of converters over value sets, the harness's way: serialised
// time-stamp readings around a loop, minus the same loop with nothing
// converted; beside every measurement a loop of known core cost, so that
// each figure can also be given in core cycles, and chains side by side
// that show whether another thread shared the core, in which case the
// measurement is taken again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <functional>
#include <vector>

#include "peers/converters.h"
#include "peers/value_sets.h"

namespace fpbench::peers {

// The calibration chain: kCalibrationAdds dependent integer additions, each
// waiting for the one before, so each takes exactly one core cycle (the
// latency of an add on every x86-64 core); the loop around them runs beside
// the chain and is subtracted as the same loop without the adds.
inline constexpr uint32_t kCalibrationAddsPerTurn = 1000;
inline constexpr uint32_t kCalibrationTurns = 200;
inline constexpr uint32_t kCalibrationAdds = kCalibrationAddsPerTurn * kCalibrationTurns;

// Chains of the same length side by side. Three leave integer units free on
// a core of four or more (every x86-64 core of the last decade), so on a
// core of its own they take the cycles of the one chain; four did not fit
// in one cycle on the AMD EPYC of family 26 this was tuned on (1.026 to
// 1.046 times one chain with nothing else on the core), six took 1.29.
// Another thread on the core takes units away and lengthens them.
inline constexpr int kSideBySideChains = 3;

// Each loop of a calibration is read this often and the least reading
// kept: a reading can only be lengthened by an interruption or a slower
// moment of the clock.
inline constexpr int kCalibrationReadings = 5;

struct Calibration {
  // Time-stamp ticks per core cycle: the one chain.
  double ticks_per_core_cycle = 0;
  // Ticks per step of the kSideBySideChains chains side by side.
  double side_by_side_ticks_per_step = 0;
  // Steps side by side over steps of one chain: the reading that shows a
  // shared core.
  double SideBySideRatio() const { return side_by_side_ticks_per_step / ticks_per_core_cycle; }
};

// The calibration now. A test hands RunTiming a stand-in of this signature.
Calibration Calibrate();
using Calibrator = std::function<Calibration()>;

// When the chains side by side say that another thread shared the core.
// The baseline is what they take on a core of their own, and the run
// measures it: the kBaselineRank-th lowest ratio of its calibrations so
// far, and no less than 1, since chains side by side cannot take fewer
// cycles per step than one (lower ratios come from a clock that changed
// between the two loops: 0.94 to 0.99 in 1% of one run here). A core
// shared for most of a run still shows unshared moments among its
// thousands of calibrations. Nor more than kMostBaseline: three chains
// need three of the four or more integer units of every x86-64 core of the
// last decade, and four chains, which do not fit, took at most 1.050 times
// one chain on a free core of the AMD EPYC this was tuned on; a run whose
// lowest ratios lie above that never met its core free (1.07 to 1.13 in
// runs here where the host shared every processor throughout, at twice the
// cycles of a free core), and its measurements are judged shared instead of
// that level becoming the baseline.
inline constexpr size_t kBaselineRank = 5;
inline constexpr double kLeastBaseline = 1.0;
inline constexpr double kMostBaseline = 1.05;
// Calibrations taken before the first measurement, so that the first
// verdicts have a baseline.
inline constexpr int kBaselineCalibrations = 20;
// A ratio this far above the baseline is a shared core. With nothing else
// on the core, three chains took 0.99 to 1.005 times one chain in 98% of
// the calibrations of one busy run here, and measurements above 1.13
// took up to 2 to 3.6 times the cycles of the others (float$fast on the
// timing table's values: 50 against 99 and 186).
inline constexpr double kSharedCoreMargin = 0.02;

class SharedCoreRule {
 public:
  // Adds one calibration's ratio to the baseline's readings.
  void Observe(const Calibration& calibration);
  // The baseline so far; with fewer readings than kBaselineRank, the
  // highest of them (none: kLeastBaseline); within kLeastBaseline and
  // kMostBaseline.
  double Baseline() const;
  double Threshold() const { return Baseline() * (1 + kSharedCoreMargin); }
  bool Shared(double side_by_side_ratio) const { return side_by_side_ratio > Threshold(); }
  // Whether the run has met its core free: its kBaselineRank lowest ratios
  // lie within kMostBaseline. Until it has, a retake would only meet the
  // same sharing again.
  bool MetFreeCore() const { return !lowest_.empty() && lowest_.back() <= kMostBaseline; }

 private:
  std::vector<double> lowest_;  // the kBaselineRank lowest ratios, ascending
};

// Ticks per call of `converter` over `turns` passes through `operands`,
// minus the same passes calling a converter that does nothing.
double TicksPerCall(const Converter& converter, const std::vector<fpbench::Operand>& operands, uint32_t turns);

// A measurement that another thread disturbed is taken again, each time
// with a calibration of its own, at most this often: one whose core was
// shared (the chains side by side) or whose processor the kernel gave to
// another thread while it ran (the measured loop then holds that thread's
// time slice: 2 to 20 times the cycles of the others when the machine ran
// twice as many threads as it has processors). Of the takes, an
// undisturbed one is kept, else the one whose core was least shared.
// A run that has not met its core free yet (SharedCoreRule::MetFreeCore)
// takes a shared measurement once, as does one inside an episode of
// sharing (below).
inline constexpr int kMaxRetakes = 3;

// Sharing that the chains do not see: a sibling thread that takes few
// integer units (one waiting on memory, or on its instruction fetch) leaves
// the chains side by side within 1% while a converter's cycles rise by up
// to a third (fmt::format_to on the timing table's six values: 210 to 295
// core cycles with clean calibrations on a busy host, 213 to 243 in runs
// when the host was idle). Another thread can only add cycles, so the
// unshared cost of a figure lies at the low end of its repetitions: a
// repetition more than kBandMargin above the lower quartile (kBandQuantile)
// of its figure's undisturbed repetitions counts as disturbed too. With the
// host idle, 75% of every row's repetitions lay within 3.1% of that
// quartile and 90% within 7.4%.
inline constexpr double kBandQuantile = 0.25;
inline constexpr double kBandMargin = 0.05;

// Sharing comes in episodes: here the host took a processor for 4 to 15
// seconds in a row, within which every retake met it again, then left it
// free or shared it in bursts of milliseconds. So a measurement that used
// up its retakes on a shared core starts an episode, in which each
// measurement is taken once until one finds the core free; and when the
// repetitions are done, every measurement still disturbed (its core shared,
// its processor taken, or above its figure's band) is taken again, with the
// retake rule, in up to kCatchUpPasses passes, each take after a
// calibration that finds the core free. A take that is not disturbed
// replaces it, and the verdicts are given again after each pass. The
// passes end once they have taken kCatchUpTimeShare of the time the
// repetitions took (a quarter keeps the default run of every cell within
// two minutes here while the host shared its processors), and, while a
// measurement stays on a shared core, what is left of the wait for a free
// core (below).
inline constexpr int kCatchUpPasses = 100;  // while the core stays shared a pass costs a calibration a measurement
inline constexpr double kCatchUpTimeShare = 0.25;

// A run whose warm-up met no free core (SharedCoreRule::MetFreeCore) waits
// for one, calibrating, before its first measurement: such an episode held
// every processor here for 4 to 15 seconds, longer than a run of the
// timing table's cell (2 to 5 seconds), and a run of 8 seconds met it in
// every measurement but one when the budget was 10 seconds. The program
// waits this long at most, over all its cells together, there and in the
// catch-up passes.
inline constexpr double kMostWaitForFreeCoreSeconds = 20.0;

struct TimingOptions {
  int repetitions = 21;
  // Calls per measurement: a set smaller than this is passed through again.
  size_t calls_per_measurement = 20000;
  bool show_progress = false;
  std::string progress_label;  // after "timing" in the progress line: the cell's place in the grid
  Calibrator calibrate = Calibrate;
  int max_retakes = kMaxRetakes;
  int catch_up_passes = kCatchUpPasses;
  double catch_up_time_share = kCatchUpTimeShare;
  double most_wait_for_free_core_seconds = kMostWaitForFreeCoreSeconds;
};

// One measurement: its figure and the calibrations taken just before and
// just after it. Another thread that came to the core while the loops ran
// shows in the second.
struct Sample {
  double ticks = 0;
  double ticks_per_core_cycle = 0;  // the mean of the two
  double side_by_side_ratio = 0;    // the larger of the two
  int retakes = 0;           // takes beyond the first, the catch-up passes' included
  bool caught_up = false;    // replaced by a take of a catch-up pass
  bool interrupted = false;  // the kernel switched to another thread during it
  bool shared_core = false;  // against the run's final threshold
  bool above_band = false;   // undisturbed by the above, but over its figure's band
  bool disturbed() const { return interrupted || shared_core || above_band; }
  double core_cycles() const { return ticks / ticks_per_core_cycle; }
};

struct TimingRun {
  int processor = -1;  // the one processor every measurement ran on
  int repetitions = 0;
  std::vector<uint32_t> turns;  // per set
  // samples[converter][set][repetition]
  std::vector<std::vector<std::vector<Sample>>> samples;
  // The shared-core rule at the end of the run, whose threshold gave each
  // sample's verdict.
  double unshared_baseline = 0;
  double shared_core_threshold = 0;
  int catch_up_passes = 0;  // passes made
  double waited_for_free_core_seconds = 0;  // before the repetitions, and in the passes beyond their share
  bool met_free_core = false;  // at the end
};

// Each repetition times every converter on every set once; the order of
// the converters rotates from one repetition to the next, and each take of
// a random set meets its values in a new order. The whole run
// stays on the processor it starts on, at raised priority where allowed.
// At the end every sample is judged against the run's final threshold,
// then each figure's band, and the catch-up passes take the disturbed ones
// again.
TimingRun RunTiming(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                    const TimingOptions& options);

// Marks the samples of one figure (its repetitions) that lie above its band;
// with none undisturbed, none. The lower quartile is the undisturbed cost
// of rank floor(kBandQuantile * (n - 1)) from the lowest (0-based), of n:
// the lowest itself for up to four.
void MarkAboveBand(std::vector<Sample>* samples);

// Counts over the run's samples.
size_t DisturbedMeasurements(const TimingRun& run);   // left disturbed after their retakes
size_t SharedCoreMeasurements(const TimingRun& run);  // of them, with their core shared
size_t AboveBandMeasurements(const TimingRun& run);   // of them, above their figure's band
size_t RetakenMeasurements(const TimingRun& run);     // taken more than once
size_t Retakes(const TimingRun& run);                 // takes beyond the first, all told
size_t CaughtUpMeasurements(const TimingRun& run);    // replaced by a catch-up pass

// The repetitions in which no measurement of `converters` on set s was
// disturbed; every repetition where there is no such one.
std::vector<int> UndisturbedRepetitions(const TimingRun& run, const std::vector<size_t>& converters, size_t s);
// Every measurement of converter c on set s was disturbed, even after its
// retakes: its figure is a shared core's or an interrupted one's.
bool HasNoUndisturbedMeasurement(const TimingRun& run, size_t c, size_t s);
// More than half of the repetitions had a measurement of `converters` on
// set s disturbed (the band's included): a figure over their undisturbed
// repetitions rests on the few left, or on disturbed ones where none is.
bool HasMostlyDisturbedRepetitions(const TimingRun& run, const std::vector<size_t>& converters, size_t s);

}  // namespace fpbench::peers
