#include "harness/measurement.h"

#include "platform/decimal.h"

namespace fpbench {

int32_t MeasurementLoopCount;
uint32_t MeasurementLoopCounter;

namespace {
// fild reads its operands from memory: the values the registers will hold.
const int32_t kStackFill[8] = {8, 7, 6, 5, 4, 3, 2, 1};
}  // namespace

void FillFpuStack(void (*prepare_converters)()) {
  X87Reset();
  prepare_converters();
  // Stack effect: eight pushes onto the empty unit, leaving it full.
  asm volatile(
      "fildl 0(%0)\n\t"
      "fildl 4(%0)\n\t"
      "fildl 8(%0)\n\t"
      "fildl 12(%0)\n\t"
      "fildl 16(%0)\n\t"
      "fildl 20(%0)\n\t"
      "fildl 24(%0)\n\t"
      "fildl 28(%0)"
      :
      : "r"(kStackFill)
      : "memory");
}

void FigureToText(int64_t quotient, char* buffer) {
  UnsignedToDecimal(static_cast<uint32_t>(quotient), buffer);
}

int32_t QuarterOfFigure(int64_t per_turn) {
  return static_cast<int32_t>(static_cast<uint32_t>(per_turn)) >> 2;
}

}  // namespace fpbench
