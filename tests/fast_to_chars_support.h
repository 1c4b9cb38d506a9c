// What the tests of FastToChars share: float$fast's own text for a value
// (the single-thread reference), random operands of the three types, and
// the check of many threads at once against the reference.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast.h"
#include <fpbench/fast_to_chars.h>
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench::fast_to_chars_test {

// One value of any of the three types, kept as its bytes.
struct Value {
  uint32_t type;  // operand::kReal4, kReal8 or kReal10
  unsigned char bytes[sizeof(REAL10)];
  int digits;
};

// float$fast's text for the value with that precision code and nothing else
// in the format text (the benchmark's entry, on one thread).
inline std::string FloatDollarFastText(const Value& value) {
  const char format[] = {'%', FloatDollarPrecisionCode(value.digits), 0};
  X87Reset();
  if (value.type == operand::kReal8) return FloatDollarFast(format, reinterpret_cast<uintptr_t>(value.bytes));
  OperandSlots[0] = reinterpret_cast<uintptr_t>(value.bytes);
  return FloatDollarFast(format, value.type);
}

// FastToChars's text for the value; "error" when it reports one.
inline std::string FastToCharsText(const Value& value) {
  char text[64];
  std::to_chars_result result;
  if (value.type == operand::kReal4) {
    float x;
    std::memcpy(&x, value.bytes, sizeof x);
    result = FastToChars(text, text + sizeof text, x, value.digits);
  } else if (value.type == operand::kReal8) {
    double x;
    std::memcpy(&x, value.bytes, sizeof x);
    result = FastToChars(text, text + sizeof text, x, value.digits);
  } else {
    long double x = 0;
    std::memcpy(&x, value.bytes, sizeof(REAL10));
    result = FastToChars(text, text + sizeof text, x, value.digits);
  }
  if (result.ec != std::errc{}) return "error";
  return std::string(text, result.ptr);
}

// Random bit patterns of the three types with 1 to 19 digits; the REAL10
// ones canonical (the integer bit set unless the exponent field is zero),
// as a C++ long double holds them.
inline std::vector<Value> RandomValues(size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Value> values(count);
  for (Value& value : values) {
    const uint64_t bits = random();
    const uint64_t more = random();
    value.digits = 1 + static_cast<int>(more % 19);
    std::memset(value.bytes, 0, sizeof value.bytes);
    switch ((more >> 8) % 3) {
      case 0: {
        value.type = operand::kReal4;
        const uint32_t real4 = static_cast<uint32_t>(bits);
        std::memcpy(value.bytes, &real4, sizeof real4);
        break;
      }
      case 1:
        value.type = operand::kReal8;
        std::memcpy(value.bytes, &bits, sizeof bits);
        break;
      default: {
        value.type = operand::kReal10;
        REAL10 real10{bits, static_cast<uint16_t>(more >> 16)};
        if ((real10.sign_exponent & 0x7FFF) != 0) real10.significand |= uint64_t{1} << 63;
        std::memcpy(value.bytes, &real10, sizeof real10);
        break;
      }
    }
  }
  return values;
}

// Converts the values with FastToChars on `threads` threads at once, each
// thread all of them from its own starting point, and counts the texts that
// differ from `reference`.
inline size_t DifferencesFromThreads(const std::vector<Value>& values, const std::vector<std::string>& reference,
                                     int threads) {
  std::vector<size_t> differences(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const size_t start = values.size() * t / threads;
      for (size_t k = 0; k < values.size(); ++k) {
        const size_t i = (start + k) % values.size();
        if (FastToCharsText(values[i]) != reference[i]) ++differences[t];
      }
    });
  }
  size_t total = 0;
  for (int t = 0; t < threads; ++t) {
    workers[t].join();
    total += differences[t];
  }
  return total;
}

}  // namespace fpbench::fast_to_chars_test
