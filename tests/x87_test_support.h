// Reading and arranging the x87 unit's state in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/real_types.h"
#include "platform/x87.h"

namespace x87test {

// Pushes the 32-bit integers in reverse so that ST(0) = values[0],
// ST(1) = values[1], ... Stack effect: +count.
inline void PushIntegers(const int32_t* values, int count) {
  for (int i = count - 1; i >= 0; --i) asm volatile("fildl %0" ::"m"(values[i]) : "memory");
}

// Pushes one REAL10. Stack effect: +1.
inline void PushReal10(const REAL10& value) { asm volatile("fldt %0" ::"m"(value) : "memory"); }

// Bytes of ST(i) in a saved image, as a REAL10.
inline REAL10 Register(const X87State& state, int st) {
  REAL10 value;
  std::memcpy(&value, state.registers[st], sizeof value);
  return value;
}

// Tag of ST(i): 0 valid, 1 zero, 2 special, 3 empty. The tag word is indexed
// by physical register, ST(i) being physical register (top + i) mod 8.
inline unsigned Tag(const X87State& state, int st) {
  unsigned physical = (X87StackTop(state.status_word) + st) & 7u;
  return (state.tag_word >> (2 * physical)) & 3u;
}

inline bool IsEmpty(const X87State& state, int st) { return Tag(state, st) == 3; }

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

// Resets the unit around every test, so each test starts from the default
// state and a test that leaves registers behind cannot disturb the next.
class X87Test : public ::testing::Test {
 protected:
  void SetUp() override { X87Reset(); }
  void TearDown() override { X87Reset(); }
};

}  // namespace x87test
