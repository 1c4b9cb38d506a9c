// The exact comparison of ExactDigits, for the values whose rounding the
// 128-bit product leaves open, and its counter.
#include "floatdollar/exact_digits.h"

#include <atomic>
#include <cassert>
#include <cstdint>

namespace fpbench {
namespace {

std::atomic<uint64_t> SlowPathCount{0};

// A nonnegative integer of up to kBigWords 64-bit words, least significant
// first, on the stack.
//
// Size: the comparison below has m * 5^k * 2^i on one side and
// (2N + 1) * 5^-k * 2^j on the other, the two within a factor of 2^66 of
// each other (y = x * 10^k lies below 2^64 and N within one of it). The
// larger power of five is 5^4969 (k = D - 1 - E with E = -4951, D = 19),
// 11537 bits; with m and the factor's 66 bits each side stays below
// 11537 + 64 + 66 + 64 bits, 184 words; 192 leave room for a shift.
constexpr int kBigWords = 192;

struct BigInteger {
  uint64_t words[kBigWords];
  int size;  // words in use; the top one nonzero unless the value is zero

  explicit BigInteger(uint64_t value) : words{value}, size(value != 0) {}

  void MultiplyBy(uint64_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const unsigned __int128 product = static_cast<unsigned __int128>(words[i]) * factor + carry;
      words[i] = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    if (carry != 0) {
      assert(size < kBigWords);
      words[size++] = carry;
    }
  }

  void AddOne() {
    for (int i = 0; i < size; ++i)
      if (++words[i] != 0) return;
    assert(size < kBigWords);
    words[size++] = 1;
  }

  void MultiplyByPowerOfFive(int32_t exponent) {
    // 5^27 is the largest power of five below 2^64.
    constexpr uint64_t kFiveTo27 = 7450580596923828125ull;
    for (; exponent >= 27; exponent -= 27) MultiplyBy(kFiveTo27);
    uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    MultiplyBy(rest);
  }

  void ShiftLeft(int32_t bits) {
    if (size == 0 || bits == 0) return;
    const int whole = bits / 64, part = bits % 64;
    assert(size + whole + 1 <= kBigWords);
    words[size + whole] = 0;
    for (int i = size - 1; i >= 0; --i) {
      const uint64_t w = words[i];
      if (part != 0) words[i + whole + 1] |= w >> (64 - part);
      words[i + whole] = part != 0 ? w << part : w;
    }
    for (int i = 0; i < whole; ++i) words[i] = 0;
    size += whole + 1;
    while (size > 0 && words[size - 1] == 0) --size;
  }
};

// -1, 0 or 1 as a is below, equal to or above b.
int Compare(const BigInteger& a, const BigInteger& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i)
    if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
  return 0;
}

}  // namespace

namespace exact_digits {

// 2 * m * 2^(b-63) * 10^k against 2 * integer + 1, both sides made integers:
// m * 5^k * 2^(b-62+k) on the left, (2 * integer + 1) on the right, the
// negative powers moved to the other side.
bool RoundsUpExactly(uint64_t m, int32_t b, int32_t k, uint64_t integer) {
  SlowPathCount.fetch_add(1, std::memory_order_relaxed);
  BigInteger left(m);
  BigInteger right(integer);
  right.ShiftLeft(1);
  right.AddOne();
  const int32_t twos = b - 62 + k;
  if (k >= 0) {
    left.MultiplyByPowerOfFive(k);
  } else {
    right.MultiplyByPowerOfFive(-k);
  }
  if (twos >= 0) {
    left.ShiftLeft(twos);
  } else {
    right.ShiftLeft(-twos);
  }
  const int order = Compare(left, right);
  return order > 0 || (order == 0 && (integer & 1) != 0);
}

}  // namespace exact_digits

uint64_t ExactDigitsSlowPathCount() { return SlowPathCount.load(std::memory_order_relaxed); }

}  // namespace fpbench
