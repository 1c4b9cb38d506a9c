// Timing of converters over value sets, the harness's way: serialised
// time-stamp readings around a loop, minus the same loop with nothing
// converted; beside every measurement a loop of known core cost, so that
// each figure can also be given in core cycles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

struct Calibration {
  // Time-stamp ticks per core cycle: the one chain.
  double ticks_per_core_cycle = 0;
  // Ticks per step of four independent chains of the same length side by
  // side: a core of four integer units runs them in the same cycles as the
  // one chain, unless another thread on the same core takes units away.
  double four_chains_ticks_per_step = 0;
};

// The calibration now: the least of three readings of each loop (a
// reading can only be lengthened by an interruption).
Calibration Calibrate();

// Ticks per call of `converter` over `turns` passes through `operands`,
// minus the same passes calling a converter that does nothing.
double TicksPerCall(const Converter& converter, const std::vector<fpbench::Operand>& operands, uint32_t turns);

struct TimingOptions {
  int repetitions = 21;
  // Calls per measurement: a set smaller than this is passed through again.
  size_t calls_per_measurement = 20000;
  bool show_progress = false;
  std::string progress_label;  // after "timing" in the progress line: the cell's place in the grid
};

// One measurement: its figure and the calibration taken just before it.
struct Sample {
  double ticks = 0;
  double ticks_per_core_cycle = 0;
  double four_chains_ticks_per_step = 0;
  double core_cycles() const { return ticks / ticks_per_core_cycle; }
};

struct TimingRun {
  int processor = -1;  // the one processor every measurement ran on
  int repetitions = 0;
  std::vector<uint32_t> turns;  // per set
  // samples[converter][set][repetition]
  std::vector<std::vector<std::vector<Sample>>> samples;
};

// Each repetition times every converter on every set once; the order of
// the converters rotates from one repetition to the next. The whole run
// stays on the processor it starts on, at raised priority where allowed.
TimingRun RunTiming(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                    const TimingOptions& options);

}  // namespace fpbench::peers
