// Reading and arranging the x87 unit's state in tests.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench::x87test {

// Pushes the 32-bit integers in reverse so that ST(0) = values[0],
// ST(1) = values[1], ... Stack effect: +count.
inline void PushIntegers(const int32_t* values, int count) {
  for (int i = count - 1; i >= 0; --i) asm volatile("fildl %0" ::"m"(values[i]));
}

// Pushes one REAL10. Stack effect: +1.
inline void PushReal10(const REAL10& value) { asm volatile("fldt %0" ::"m"(value)); }

// Bytes of ST(i) in a saved image, as a REAL10.
inline REAL10 Register(const X87State& state, int st) {
  REAL10 value;
  std::memcpy(&value, state.registers[st], sizeof value);
  return value;
}

// Tag of ST(i): 0 valid, 1 zero, 2 special, 3 empty.
inline unsigned Tag(const X87State& state, int st) { return X87TagOf(state, static_cast<unsigned>(st)); }

inline bool IsEmpty(const X87State& state, int st) { return Tag(state, st) == kX87TagEmpty; }

inline int OccupiedCount(const X87State& state) {
  int count = 0;
  for (int st = 0; st < 8; ++st) count += !IsEmpty(state, st);
  return count;
}

inline REAL10 Real10FromInt(int64_t v) {
  // Exact for |v| < 2^63: normalise the magnitude into the explicit-bit significand.
  REAL10 r{0, 0};
  if (v == 0) return r;
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int shift = __builtin_clzll(m);
  r.significand = m << shift;
  r.sign_exponent = static_cast<uint16_t>((v < 0 ? 0x8000 : 0) | (16383 + 63 - shift));
  return r;
}

inline bool SameBits(const REAL10& a, const REAL10& b) {
  return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

// Caller control words that unmask exceptions: 0x72 leaves invalid
// operation, zero divide and overflow unmasked (denormal, underflow and
// precision stay masked), with 64-bit precision and round to nearest
// (0x0372) or round up (0x0B72).
inline constexpr uint16_t kUnmaskingControlWords[] = {0x0372, 0x0B72};

// Whether an x87 exception fault is pending: a flag set whose mask is clear
// (the unit then sets ES and B, and its next waiting instruction faults).
inline bool FaultPending(const X87State& state) {
  const uint16_t unmasked = ~state.control_word & kX87ExceptionMasks;
  return (state.status_word & unmasked) != 0 || (state.status_word & kX87ErrorSummaryFlag) != 0 ||
         (state.status_word & kX87BusyFlag) != 0;
}

enum class FpuFault { kNone, kInsideTheCall, kAtTheNextInstruction };

inline std::ostream& operator<<(std::ostream& os, FpuFault fault) {
  switch (fault) {
    case FpuFault::kNone:
      return os << "no fault";
    case FpuFault::kInsideTheCall:
      return os << "SIGFPE inside the call";
    case FpuFault::kAtTheNextInstruction:
      return os << "SIGFPE at the caller's next x87 instruction";
  }
  return os;
}

namespace detail {
inline sigjmp_buf fault_jump;
inline volatile sig_atomic_t call_returned;
inline void JumpOutOfFault(int) { siglongjmp(fault_jump, 1); }
}  // namespace detail

// Runs `call` and then an fwait, as the caller's next x87 instruction, with
// SIGFPE turned into a result instead of the end of the test binary. After
// a fault the unit holds the signal handler's clean state; reset it.
template <typename Call>
FpuFault RunCatchingFpuFaults(Call&& call) {
  struct sigaction catcher {};
  struct sigaction previous {};
  catcher.sa_handler = detail::JumpOutOfFault;
  sigemptyset(&catcher.sa_mask);
  sigaction(SIGFPE, &catcher, &previous);
  FpuFault fault = FpuFault::kNone;
  detail::call_returned = 0;
  if (sigsetjmp(detail::fault_jump, 1) == 0) {
    call();
    detail::call_returned = 1;
    asm volatile("fwait" ::: "memory");  // may fault into the handler
  } else {
    fault = detail::call_returned ? FpuFault::kAtTheNextInstruction : FpuFault::kInsideTheCall;
  }
  sigaction(SIGFPE, &previous, nullptr);
  return fault;
}

// The slot of the benchmark processor's control-word predictor that a
// control-word load at `address` takes, measured on AMD family 25 model 1:
// five bits, each the XOR of address bits that alias (0 and 9; 1 and 8; 2
// and 7; 3, 6 and 10; 4, 5 and 11). Two loads of one call in one slot cost
// some 370 cycles more per call.
inline unsigned ControlWordPredictorSlot(uintptr_t address) {
  const auto bit = [address](int i) { return static_cast<unsigned>(address >> i) & 1u; };
  return (bit(0) ^ bit(9)) | (bit(1) ^ bit(8)) << 1 | (bit(2) ^ bit(7)) << 2 |
         (bit(3) ^ bit(6) ^ bit(10)) << 3 | (bit(4) ^ bit(5) ^ bit(11)) << 4;
}

// The addresses of the fldcw instructions that a converter records in a
// section of offsets (each record holds the instruction's distance from the
// record itself), each checked to be an fldcw m16 (D9 /5).
inline std::vector<uintptr_t> RecordedControlWordLoads(const int32_t* begin, const int32_t* end) {
  std::vector<uintptr_t> loads;
  for (const int32_t* record = begin; record < end; ++record) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(record) + *record;
    const auto* code = reinterpret_cast<const unsigned char*>(address);
    EXPECT_EQ(code[0], 0xD9);         // fldcw m16 ...
    EXPECT_EQ(code[1] & 0x38, 0x28);  // ... /5
    loads.push_back(address);
  }
  return loads;
}

// Resets the unit around every test, so each test starts from the default
// state and a test that leaves registers behind cannot disturb the next.
class X87Test : public ::testing::Test {
 protected:
  void SetUp() override { X87Reset(); }
  void TearDown() override { X87Reset(); }
};

}  // namespace fpbench::x87test
