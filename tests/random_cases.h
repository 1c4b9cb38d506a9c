// The random cases of the long-run checks (fast_float_check, exact_check):
// the starting states a case meets, and the generators of REAL8 and REAL10
// values, format texts and operand chains.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "converter_comparison.h"
#include "floatdollar/decimal_thresholds.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench::random_cases {

using comparison::Case;
using comparison::StartingState;

// ---------------------------------------------------------------------------
// The starting states

// Caller control words: the reset word, 53- and 24-bit precision, each
// rounding mode and a set infinity bit, every exception masked; then words
// that unmask invalid operation, zero divide and overflow (with rounding to
// nearest and up), all but precision, and all six.
inline const uint16_t kCallerControlWords[] = {0x037F, 0x027F, 0x007F, 0x077F, 0x0B7F, 0x0F7F,
                                               0x137F, 0x0372, 0x0B72, 0x0360, 0x0340};
inline constexpr int kControlWordCount = sizeof kCallerControlWords / sizeof kCallerControlWords[0];

// The state of case number `n`: most cases meet a full stack under the reset
// control word, as the benchmark calls them; the others cycle through the
// register counts and control words. One case in 4099 clears the ready word.
inline StartingState StateOfCase(uint64_t n) {
  StartingState state = {8, kX87DefaultControlWord, n % 4099 == 0};
  if (n % 3 == 0) {
    state.registers_in_use = static_cast<int>((n / 3) % 9);
    state.control_word = kCallerControlWords[(n / 27) % kControlWordCount];
  }
  return state;
}

// ---------------------------------------------------------------------------
// Random cases

// splitmix64: a small generator with a full period, seeded per worker.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

// Format texts: "%Xf" with a digit count, and around it prefixes and
// suffixes with escapes, texts without "%", texts that end early, and a
// prefix long enough to fill the buffer. X is replaced per case.
inline const char* const kFormatShapes[] = {
    "%Xf", "%Xf", "%Xf", "%Xf", "x=%Xf units", "\\n%Xf\\t\\n", "%X", "%", "no percent",
    "a\\\\b\\x%Xf\\", "%Xf%f",
    "...................................................................................................."
    "...................................................................................................."
    "........................................................................................%Xf!"};
inline constexpr int kFormatShapeCount = sizeof kFormatShapes / sizeof kFormatShapes[0];

// Builds a format text for `digits` (1 to 19) from a shape into `text`;
// shape -1 is no format text at all.
inline const char* MakeFormat(int shape, int digits, std::string* text) {
  if (shape < 0) return nullptr;
  *text = kFormatShapes[shape];
  const size_t x = text->find('X');
  if (x != std::string::npos) (*text)[x] = FloatDollarPrecisionCode(digits);
  return text->c_str();
}

// A random REAL8: any bit pattern, a denormal, or one whose exponent lies
// within the power table's reach.
inline uint64_t RandomReal8Bits(Random& random) {
  uint64_t bits = random.Next();
  if (random.Below(16) == 0) return (bits & 0x800FFFFFFFFFFFFFull) >> random.Below(52);  // a denormal (or zero)
  if (random.Below(4) != 0) {
    const uint64_t exponent = 1023 - 560 + random.Below(1120);
    bits = (bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
  }
  return bits;
}

// A random REAL10: within the power table's reach, anywhere in the normal
// range, a denormal, next to where a power of ten begins (any power a
// normal REAL10 can meet), or any bit pattern.
inline REAL10 RandomReal10(Random& random) {
  REAL10 v = {random.Next(), static_cast<uint16_t>(random.Next())};
  const uint16_t sign = v.sign_exponent & 0x8000;
  const uint32_t kind = random.Below(8);
  if (kind < 4) {
    v.significand |= uint64_t{1} << 63;
    v.sign_exponent = static_cast<uint16_t>(sign | (16383 - 560 + random.Below(1120)));
  } else if (kind == 4) {
    v.significand |= uint64_t{1} << 63;
    v.sign_exponent = static_cast<uint16_t>(sign | (1 + random.Below(0x7FFE)));
  } else if (kind == 5) {
    v.significand >>= 1 + random.Below(63);
    v.sign_exponent = sign;
  } else if (kind == 6) {  // within a few near bands' width, or one far band's
    const int32_t k = -4931 + static_cast<int32_t>(random.Below(4931 + 4932 + 1));
    const DecimalThreshold t = DecimalThresholdOf(k);
    const uint64_t reach = 4 * HandOverBandOf(k);
    v.significand = t.significand + random.Next() % (2 * reach + 1) - reach;
    v.sign_exponent = static_cast<uint16_t>(sign | (t.binary_exponent + 16383));
  }
  return v;
}

// Operands of a chain live here while their case runs.
struct ChainOperands {
  REAL4 real4[kOperandSlotCount];
  REAL8 real8[kOperandSlotCount];
  REAL10 real10[kOperandSlotCount];
};

// A chain of 1 to 5 operands of random types (the first given), random
// operations (now and then one outside 1 to 4) and negations.
inline uint32_t MakeChain(Random& random, int count, uint32_t first_type, ChainOperands* ops, Case* c) {
  uint32_t descriptor = 0;
  for (int k = 0; k < count; ++k) {
    const uint32_t type = k == 0 ? first_type : random.Below(4) << 3;
    uint32_t operation = k == 0 ? operand::kLoad : 1 + random.Below(4);
    if (k > 0 && random.Below(64) == 0) operation = random.Below(8);
    const uint32_t negate = random.Below(4) == 0 ? operand::kNegate : 0;
    uintptr_t slot = 0;
    switch (type) {
      case operand::kInteger: {
        int32_t v = static_cast<int32_t>(random.Next() >> (random.Below(32) + 32));
        if (v == 0) v = 7;
        slot = static_cast<uint32_t>(v);
        break;
      }
      case operand::kReal4: {
        uint32_t bits = static_cast<uint32_t>(random.Next());
        if (random.Below(2)) bits = (bits & 0x807FFFFF) | ((127 - 60 + random.Below(120)) << 23);
        std::memcpy(&ops->real4[k], &bits, 4);
        slot = reinterpret_cast<uintptr_t>(&ops->real4[k]);
        break;
      }
      case operand::kReal8: {
        const uint64_t bits = RandomReal8Bits(random);
        std::memcpy(&ops->real8[k], &bits, 8);
        slot = reinterpret_cast<uintptr_t>(&ops->real8[k]);
        break;
      }
      default:
        ops->real10[k] = RandomReal10(random);
        slot = reinterpret_cast<uintptr_t>(&ops->real10[k]);
        break;
    }
    c->slots[k] = slot;
    descriptor |= (operation | type | negate) << (operand::kFieldBits * k);
  }
  return descriptor;
}

}  // namespace fpbench::random_cases
