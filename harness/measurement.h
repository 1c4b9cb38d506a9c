// The one measuring procedure behind every figure of the report, and the
// x87 state in which the timing table measures.
#pragma once

#include <cstdint>

#include "platform/cpu.h"
#include "platform/process.h"
#include "platform/x87.h"

// Bounds of the records of FPBENCH_LOOP_TAIL.
extern "C" const int32_t __start_measurement_loop_heads[];
extern "C" const int32_t __stop_measurement_loop_heads[];

namespace fpbench {

inline constexpr int32_t kMeasurementLoopCount = 100000;

// The loop count (the divisor of the result) and the loop counter that both
// loops of a measurement count down in memory, one subtract per turn.
extern int32_t MeasurementLoopCount;
extern uint32_t MeasurementLoopCounter;

// One turn of a measurement loop ends here: a subtract in memory and a
// branch back to the loop head while the counter is not zero. Both loops end
// with exactly this pair, so the empty loop measures the loop's own cost.
// Each tail also records where its head is (as an offset from the record),
// so that a test can check the heads' alignment in the binary.
#define FPBENCH_LOOP_TAIL(head)                                   \
  asm goto("subl $1, %0\n\t"                                      \
           "jnz %l[" #head "]\n\t"                                \
           ".pushsection measurement_loop_heads,\"a\",@progbits\n\t" \
           ".balign 4\n\t"                                        \
           ".long %l[" #head "] - .\n\t"                          \
           ".popsection"                                          \
           : "+m"(MeasurementLoopCounter)                         \
           :                                                      \
           : "cc", "memory"                                       \
           : head)

// The quotient rounding of the report: `dividend / divisor` on the x87 unit,
// rounded to nearest with ties to even (the reset control word).
// Stack effect: fild pushes one, fidiv replaces it, fistp pops it: net zero.
inline int64_t X87DivideRounded(int64_t dividend, int32_t divisor) {
  int64_t quotient;
  asm volatile(
      "fildll %1\n\t"
      "fidivl %2\n\t"
      "fistpll %0"
      : "=m"(quotient)
      : "m"(dividend), "m"(divisor)
      : "memory");
  return quotient;
}

// Times `body` in cycles per loop iteration: an empty loop of 100000 turns
// calibrates the loop's own cost, the same loop with `body` inside is timed,
// the difference is divided by the count. Every time-stamp reading follows a
// serialising instruction. The x87 unit is reset afterwards, which also
// discards whatever the body left in it.
//
// `body` is inlined into the loop; it must keep every converter call it makes
// (each call is to another translation unit and so cannot be hoisted or
// merged; the barrier after the body keeps its stores in the loop too).
template <typename Body>
[[gnu::always_inline]] inline int64_t CycleCounter(Body&& body) {
  MeasurementLoopCount = kMeasurementLoopCount;
  RaiseProcessPriority();
  StayOnCurrentProcessor();

  SerializeExecution();
  const uint64_t empty_start = ReadTimeStampCounter();
  MeasurementLoopCounter = kMeasurementLoopCount;
  SerializeExecution();
  // The loop heads are plain labels. They start on a 16-byte boundary
  // because the harness is compiled with -falign-loops=16, which aligns the
  // head of every loop, these included.
empty_loop:
  FPBENCH_LOOP_TAIL(empty_loop);
  SerializeExecution();
  const uint64_t overhead = ReadTimeStampCounter() - empty_start;

  SerializeExecution();
  const uint64_t measured_start = ReadTimeStampCounter();
  MeasurementLoopCounter = kMeasurementLoopCount;
  SerializeExecution();
measured_loop:
  body();
  asm volatile("" ::: "memory");
  FPBENCH_LOOP_TAIL(measured_loop);
  SerializeExecution();
  const uint64_t measured = ReadTimeStampCounter() - measured_start;

  ReleaseProcessor();
  RestoreProcessPriority();
  X87Reset();
  const int64_t cycles = static_cast<int64_t>(measured - overhead);
  return X87DivideRounded(cycles, MeasurementLoopCount);
}

#undef FPBENCH_LOOP_TAIL

// Resets the x87 unit, runs `prepare_converters` (which puts back whatever
// converter state a measurement must start from, such as a table to be
// rebuilt, and touches no x87 register), and loads 8, 7, ..., 1 so that
// ST(0) = 1 ... ST(7) = 8 and no register is free.
void FillFpuStack(void (*prepare_converters)());

// The printed figure: the quotient's low 32 bits as unsigned decimal text
// (a negative quotient prints as a large number). `buffer` holds 11 bytes.
void FigureToText(int64_t quotient, char* buffer);

// The per-call figure of a four-call loop body: the quotient's low 32 bits
// as a signed number, shifted right arithmetically by 2 (rounded down).
int32_t QuarterOfFigure(int64_t per_turn);

}  // namespace fpbench
