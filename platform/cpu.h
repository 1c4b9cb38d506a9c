// The two processor instructions behind every cycle figure.
#pragma once

#include <cstdint>

namespace fpbench {

// cpuid with function 0, used only for its side effect: no earlier
// instruction is still in flight when it completes. The values it returns
// are discarded.
inline void SerializeExecution() {
  uint32_t eax = 0, ebx, ecx = 0, edx;
  asm volatile("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx)::"memory");
}

// The 64-bit time-stamp counter. On processors with an invariant TSC it
// ticks at a constant rate, which is what the figures count; it is not
// serialising by itself, hence SerializeExecution before each reading.
inline uint64_t ReadTimeStampCounter() {
  uint32_t low, high;
  asm volatile("rdtsc" : "=a"(low), "=d"(high)::"memory");
  return (uint64_t{high} << 32) | low;
}

}  // namespace fpbench
