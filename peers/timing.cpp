#include "peers/timing.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>

#include "harness/measurement.h"
#include "platform/cpu.h"
#include "platform/process.h"
#include "platform/x87.h"

namespace peers {
namespace {

// What the empty loop calls in place of a converter. noipa keeps the
// compiler from looking into either function, so both loops run the same
// machine code with the same indirect call.
__attribute__((noipa)) void NoConversion(REAL8) {}

__attribute__((noipa)) uint64_t LoopTicks(void (*convert)(REAL8), const REAL8* values, size_t count,
                                          uint32_t turns) {
  SerializeExecution();
  const uint64_t start = ReadTimeStampCounter();
  SerializeExecution();
  for (uint32_t turn = 0; turn < turns; ++turn)
    for (size_t i = 0; i < count; ++i) convert(values[i]);
  SerializeExecution();
  return ReadTimeStampCounter() - start;
}

// The chain of additions, or (with_adds false) its loop alone.
__attribute__((noipa)) uint64_t ChainTicks(bool with_adds) {
  uint64_t chain = 0;
  uint32_t turns = kCalibrationTurns;
  SerializeExecution();
  const uint64_t start = ReadTimeStampCounter();
  SerializeExecution();
  if (with_adds) {
    asm volatile(
        "1:\n\t"
        ".rept %c2\n\t"
        "addq $1, %0\n\t"
        ".endr\n\t"
        "decl %1\n\t"
        "jnz 1b"
        : "+r"(chain), "+r"(turns)
        : "i"(kCalibrationAddsPerTurn)
        : "cc");
  } else {
    asm volatile(
        "1:\n\t"
        "decl %1\n\t"
        "jnz 1b"
        : "+r"(chain), "+r"(turns)
        :
        : "cc");
  }
  SerializeExecution();
  return ReadTimeStampCounter() - start;
}

void PrepareX87(X87Setup setup) {
  if (setup == X87Setup::kFullStack) {
    FillFpuStack();
  } else {
    X87Reset();
  }
}

}  // namespace

double TicksPerCoreCycle() {
  // The least of each loop apart: an interruption of the empty loop would
  // otherwise shorten the difference.
  uint64_t empty = UINT64_MAX, chain = UINT64_MAX;
  for (int reading = 0; reading < 3; ++reading) {
    empty = std::min(empty, ChainTicks(false));
    chain = std::min(chain, ChainTicks(true));
  }
  return static_cast<double>(static_cast<int64_t>(chain - empty)) / kCalibrationAdds;
}

double TicksPerCall(void (*convert)(REAL8), const std::vector<REAL8>& values, uint32_t turns) {
  const uint64_t empty = LoopTicks(NoConversion, values.data(), values.size(), turns);
  const uint64_t measured = LoopTicks(convert, values.data(), values.size(), turns);
  return static_cast<double>(static_cast<int64_t>(measured - empty)) /
         (static_cast<double>(values.size()) * turns);
}

TimingRun RunTiming(const std::vector<Contestant>& contestants, const std::vector<ValueSet>& sets,
                    const TimingOptions& options) {
  TimingRun run;
  run.repetitions = options.repetitions;
  for (const ValueSet& set : sets)
    run.turns.push_back(static_cast<uint32_t>(
        std::max<size_t>(1, (options.calls_per_measurement + set.values.size() - 1) / set.values.size())));
  run.samples.assign(contestants.size(),
                     std::vector<std::vector<Sample>>(sets.size(), std::vector<Sample>(options.repetitions)));

  RaiseProcessPriority();
  StayOnCurrentProcessor();
  run.processor = sched_getcpu();
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    if (options.show_progress)
      std::fprintf(stderr, "\rtiming: repetition %d of %d ", repetition + 1, options.repetitions);
    for (size_t s = 0; s < sets.size(); ++s) {
      for (size_t k = 0; k < contestants.size(); ++k) {
        const size_t c = (k + static_cast<size_t>(repetition)) % contestants.size();
        Sample& sample = run.samples[c][s][repetition];
        sample.ticks_per_core_cycle = TicksPerCoreCycle();
        PrepareX87(contestants[c].x87_setup);
        sample.ticks = TicksPerCall(contestants[c].convert, sets[s].values, run.turns[s]);
        X87Reset();
      }
    }
  }
  if (options.show_progress) std::fprintf(stderr, "\r%40s\r", "");
  ReleaseProcessor();
  RestoreProcessPriority();
  return run;
}

}  // namespace peers
