// WriteDigitLanes: the digit writer of float$fast. It writes exactly what
// qwtoa writes (the decimal digits of an unsigned 64-bit integer leftwards
// from `last`, a "." at `point` if the digits reach it, nothing else), but
// without qwtoa's chain of one multiplication per digit: eight digits at a
// time come out of one 64-bit word whose bytes are worked as parallel lanes
// (two divisions by 10^4, 100 and 10, each one multiplication for all lanes),
// and the text is stored in a few whole words that cover exactly its bytes.
//
// Inline, so that it lands in the code section of its caller.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fpbench {

// Integer work only, like the converter that inlines it (which is compiled
// for general registers alone); a caller with more registers may inline it
// too.
#pragma GCC push_options
#pragma GCC target("general-regs-only")

namespace digit_lanes {

// Magic multipliers: floor(n / d) = (n * ceil(2^s / d)) >> s for every n
// below the bound given, since n * (ceil(2^s / d) * d - 2^s) < 2^s there.
//   d = 10^4,  s = 40: 109951163,            n < 10^8
//   d = 100,   s = 20: 10486,                n < 10^4
//   d = 10,    s = 10: 103,                  n < 100
//   d = 10^8,  s = 90: 0xABCC77118461CEFD,   n < 2^64
//   d = 10^16, s = 117: 0xE69594BEC44DE15C,  n < 2^64
inline constexpr uint64_t kDivide10000 = 109951163;
inline constexpr uint64_t kDivide100 = 10486;
inline constexpr uint64_t kDivide10 = 103;
inline constexpr uint64_t kDivide1e8 = 0xABCC77118461CEFDull;
inline constexpr uint64_t kDivide1e16 = 0xE69594BEC44DE15Cull;
inline constexpr uint64_t kTen8 = 100000000;
inline constexpr uint64_t kTen16 = 10000000000000000;

// "0" in every byte: turns eight digit values into their characters.
inline constexpr uint64_t kZeroCharacters = 0x3030303030303030;

// 10^i for i = 0 to 19, for the digit count.
inline constexpr uint64_t kPowersOfTen[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};

// The eight digits of x < 10^8, leading zeros included, as characters in
// the bytes of one word: the most significant in the lowest byte, so that
// the word stored to memory reads left to right.
[[gnu::always_inline]] inline uint64_t EightDigits(uint64_t x) {
  // Each stage splits every lane of the word into an upper and a lower half
  // lane, q | (v - q d) << w for v's quotient q by d, written as (v << w) +
  // q (1 - d 2^w), which wraps to the same value: one multiplication on the
  // chain after the quotient's instead of a multiply, subtract, shift and or.
  // Two lanes of 32 bits: the upper and the lower four digits.
  const uint64_t upper = (x * kDivide10000) >> 40;
  uint64_t lanes = (x << 32) + upper * (1 - (uint64_t{10000} << 32));
  // Four lanes of 16 bits: pairs of digits. The masks drop what a lane's
  // product shifted down from the lane above.
  uint64_t quotients = ((lanes * kDivide100) >> 20) & 0x0000007F0000007Full;
  lanes = (lanes << 16) + quotients * (1 - (uint64_t{100} << 16));
  // Eight lanes of 8 bits: single digits, the characters' "0" added off
  // the chain.
  quotients = ((lanes * kDivide10) >> 10) & 0x000F000F000F000Full;
  return ((lanes << 8) + kZeroCharacters) + quotients * (1 - (uint64_t{10} << 8));
}

// Digits of n, 1 for n = 0: floor(log10 n) + 1 from the bit length
// (1233 / 4096 is log10 2 a little high, exact for these lengths) and one
// comparison with the power of ten it points at.
[[gnu::always_inline]] inline unsigned DigitCount(uint64_t n) {
  const unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(n | 1));
  const unsigned guess = (bits * 1233) >> 12;
  return guess + ((n | 1) >= kPowersOfTen[guess]);
}

// The 24-character text of n, leading zeros included, in three words:
// characters 0-7, 8-15 and 16-23.
struct PaddedDigits {
  uint64_t first, middle, last;
};

// The three words' quotients come from n side by side (n / 10^16 and n /
// 10^8), not one after the other; the first word is worked only for 17
// digits or more (a branch that a fixed digit count predicts), the middle
// one is EightDigits(0) below 10^8.
[[gnu::always_inline]] inline PaddedDigits TwentyFourDigits(uint64_t n) {
  const uint64_t high = static_cast<uint64_t>((static_cast<unsigned __int128>(n) * kDivide1e8) >> 90);
  uint64_t top = 0, first = kZeroCharacters;
  if (n >= kTen16) {
    top = static_cast<uint64_t>((static_cast<unsigned __int128>(n) * kDivide1e16) >> 117);
    first = EightDigits(top);
  }
  return {first, EightDigits(high - top * kTen8), EightDigits(n - high * kTen8)};
}

// Eight bytes of the 16-byte little-endian pair (low, high) from byte
// `offset` on, 0 <= offset < 8, without a branch: high's shift by 64 - 8
// offset is taken in two steps, so that offset 0 shifts it out.
[[gnu::always_inline]] inline uint64_t Window(uint64_t low, uint64_t high, unsigned offset) {
  return (low >> (8 * offset)) | ((high << (63 - 8 * offset)) << 1);
}

template <typename Word>
[[gnu::always_inline]] inline void Store(char* at, Word word) {
  std::memcpy(at, &word, sizeof word);
}

// Writes the last `count` (0 to 24) characters of the text so that the
// last one lands at `end`, each of those bytes and no other: words that
// overlap within the span, never beyond it.
[[gnu::always_inline]] inline void StoreTail(const PaddedDigits& text, unsigned count, char* end) {
  char* const first = end + 1 - count;
  if (count > 8) {
    Store(end - 7, text.last);
    if (count > 16) {
      Store(end - 15, text.middle);
      Store(first, Window(text.first, text.middle, 24 - count));
    } else {
      Store(first, Window(text.middle, text.last, 16 - count));
    }
  } else if (count >= 4) {
    Store(end - 3, static_cast<uint32_t>(text.last >> 32));
    Store(first, static_cast<uint32_t>(text.last >> (8 * (8 - count))));
  } else if (count >= 2) {
    Store(end - 1, static_cast<uint16_t>(text.last >> 48));
    Store(first, static_cast<uint16_t>(text.last >> (8 * (8 - count))));
  } else if (count == 1) {
    *end = static_cast<char>(text.last >> 56);
  }
}

}  // namespace digit_lanes

// n's digits end at `last`. A point splits them when `point` lies among
// their positions or at `last` (r = last - point digits follow it). With
// one digit before it (the layouts with an exponent, and E = 0) the r are
// written in place and the leading digit and the point as one pair;
// otherwise all digits are first written one place further left, ending at
// last - 1, the last r written again in place, and the point put between.
[[gnu::always_inline]] inline void WriteDigitLanes(uint64_t n, char* last, char* point) {
  using namespace digit_lanes;
  const unsigned count = DigitCount(n);
  const PaddedDigits text = TwentyFourDigits(n);
  const uintptr_t after_point = reinterpret_cast<uintptr_t>(last) - reinterpret_cast<uintptr_t>(point);
  if (after_point + 1 == count) [[likely]] {
    // One digit, then the point (the layouts with an exponent, and E = 0):
    // the rest in place, the leading digit and the point as one pair. The
    // leading digit is character 24 - count of the text, byte (24 - count)
    // mod 8 of its word.
    StoreTail(text, static_cast<unsigned>(after_point), last);
    const uint64_t word = count > 16 ? text.first : count > 8 ? text.middle : text.last;
    const uint16_t lead = static_cast<uint16_t>(static_cast<uint8_t>(word >> (8 * ((0u - count) % 8))) | '.' << 8);
    Store(last - count, lead);
  } else if (after_point < count) {
    StoreTail(text, count, last - 1);
    StoreTail(text, static_cast<unsigned>(after_point), last);
    last[-static_cast<ptrdiff_t>(after_point)] = '.';
  } else {
    StoreTail(text, count, last);
  }
}

// The common field of the default digit count in one store: n of exactly
// seven digits (10^6 <= n < 10^7) with its point, eight bytes that end at
// `last`, as WriteDigitLanes writes them. p = 7 - (last - point) digits
// come before the point (1 to 7: the point among the digits or right after
// them); otherwise (the leading-zero layout, p = 0) the first byte is the
// one before the digits, kept as it is (read back). EightDigits puts d_k in
// byte k (byte 0 is '0'), so the word is the first p digits moved down one
// byte, the point, and the rest in place: for p = 1, the common layout, a
// fixed shuffle behind one test, for the others by masks with no branch on
// the layout.
[[gnu::always_inline]] inline void WriteSevenDigitField(uint64_t n, char* last, char* point) {
  using namespace digit_lanes;
  constexpr unsigned kDigits = 7;
  assert(n >= 1000000 && n < 10000000);
  char* const first = last - kDigits;
  const uint64_t text = EightDigits(n);
  const uintptr_t after_point = reinterpret_cast<uintptr_t>(last) - reinterpret_cast<uintptr_t>(point);
  if (after_point == kDigits - 1) [[likely]] {
    // One digit, then the point (the layouts with an exponent, and E = 0): d_1
    // moved down, the point, d_2 to d_7 in place.
    Store(first, ((text >> 8) & 0xFF) | uint64_t{'.'} << 8 | (text & ~uint64_t{0xFFFF}));
    return;
  }
  const unsigned before = after_point < kDigits ? kDigits - static_cast<unsigned>(after_point) : 0;
  const uint64_t point_byte = before != 0 ? uint64_t{'.'} : static_cast<unsigned char>(*first);
  const unsigned shift = 8 * before;
  const uint64_t moved_down = (text >> 8) & ((uint64_t{1} << shift) - 1);
  const uint64_t in_place = text & ((~uint64_t{0} << shift) << 8);  // two shifts: 8 * before + 8 may be 64
  Store(first, moved_down | (point_byte << shift) | in_place);
}

#pragma GCC pop_options

}  // namespace fpbench
