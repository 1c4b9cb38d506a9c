#include "peers/timing.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>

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

enum class Chains { kNone, kOne, kFour };

// The loop of the calibration with no chain, the one chain, or four
// independent chains of the same length side by side.
[[gnu::noipa]] uint64_t ChainTicks(Chains chains) {
  uint64_t a = 0, b = 0, c = 0, d = 0;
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
    case Chains::kFour:
      asm volatile(
          "1:\n\t"
          ".rept %c5\n\t"
          "addq $1, %0\n\t"
          "addq $1, %1\n\t"
          "addq $1, %2\n\t"
          "addq $1, %3\n\t"
          ".endr\n\t"
          "decl %4\n\t"
          "jnz 1b"
          : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(turns)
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
  uint64_t empty = UINT64_MAX, one = UINT64_MAX, four = UINT64_MAX;
  for (int reading = 0; reading < 3; ++reading) {
    empty = std::min(empty, ChainTicks(Chains::kNone));
    one = std::min(one, ChainTicks(Chains::kOne));
    four = std::min(four, ChainTicks(Chains::kFour));
  }
  return {static_cast<double>(static_cast<int64_t>(one - empty)) / kCalibrationAdds,
          static_cast<double>(static_cast<int64_t>(four - empty)) / kCalibrationAdds};
}

double TicksPerCall(const Converter& converter, const std::vector<fpbench::Operand>& operands, uint32_t turns) {
  const uint64_t empty = LoopTicks(NoConversion, converter.options, operands.data(), operands.size(), turns);
  const uint64_t measured = LoopTicks(converter.convert, converter.options, operands.data(), operands.size(), turns);
  return static_cast<double>(static_cast<int64_t>(measured - empty)) /
         (static_cast<double>(operands.size()) * turns);
}

TimingRun RunTiming(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                    const TimingOptions& options) {
  TimingRun run;
  run.repetitions = options.repetitions;
  std::vector<std::vector<fpbench::Operand>> operands(sets.size());
  for (size_t s = 0; s < sets.size(); ++s) {
    operands[s] = sets[s].values;
    run.turns.push_back(static_cast<uint32_t>(std::max<size_t>(
        1, (options.calls_per_measurement + sets[s].values.size() - 1) / sets[s].values.size())));
  }
  run.samples.assign(converters.size(),
                     std::vector<std::vector<Sample>>(sets.size(), std::vector<Sample>(options.repetitions)));

  RaiseProcessPriority();
  StayOnCurrentProcessor();
  run.processor = sched_getcpu();
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    if (options.show_progress)
      std::fprintf(stderr, "\rtiming%s: repetition %d of %d ", options.progress_label.c_str(), repetition + 1,
                   options.repetitions);
    for (size_t s = 0; s < sets.size(); ++s) {
      for (size_t k = 0; k < converters.size(); ++k) {
        const size_t c = (k + static_cast<size_t>(repetition)) % converters.size();
        Sample& sample = run.samples[c][s][repetition];
        const Calibration calibration = Calibrate();
        sample.ticks_per_core_cycle = calibration.ticks_per_core_cycle;
        sample.four_chains_ticks_per_step = calibration.four_chains_ticks_per_step;
        PrepareX87(converters[c].x87_setup);
        sample.ticks = TicksPerCall(converters[c], operands[s], run.turns[s]);
        X87Reset();
      }
    }
  }
  if (options.show_progress) std::fprintf(stderr, "\r%70s\r", "");
  ReleaseProcessor();
  RestoreProcessPriority();
  return run;
}

}  // namespace fpbench::peers
