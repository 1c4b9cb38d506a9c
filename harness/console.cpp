#include "harness/console.h"

#include <cstring>

#include "platform/console.h"
#include "platform/reciprocal_of_ten.h"

namespace fpbench {

uint32_t PrintText(const char* text) { return ConsoleWrite(text, TextLength(text)); }

namespace {

// Flags the zero bytes of a little-endian word: bit 7 of each byte that is
// zero, and possibly of bytes above a zero (a borrow), never of a byte below
// the first zero, so the lowest flag marks the first zero.
inline uint32_t ZeroByteFlags(uint32_t word) { return (word - 0x01010101u) & ~word & 0x80808080u; }

// Position (0 to 3) of the lowest flagged byte, without a loop: the halves
// first, then the byte within the half.
inline uint32_t FirstFlaggedByte(uint32_t flags) {
  if (flags & 0x00008080u) return (flags & 0x00000080u) ? 0 : 1;
  return (flags & 0x00800000u) ? 2 : 3;
}

// An aligned word read may take bytes past the end of the text (never past
// its page); the address sanitizer is told not to flag it.
[[gnu::no_sanitize_address, gnu::always_inline]] inline uint32_t LoadWord(const char* aligned) {
  uint32_t word;
  __builtin_memcpy(&word, aligned, sizeof word);
  return word;
}

}  // namespace

// The reads are aligned 32-bit words: a word never crosses a page, so no read
// can fault, although the last word may hold bytes beyond the text. Those
// bytes are never used; the address sanitizer is told not to flag the read.
[[gnu::no_sanitize_address]] uint32_t TextLength(const char* text) {
  const uintptr_t misalignment = reinterpret_cast<uintptr_t>(text) & 3u;
  const char* word_address = text - misalignment;

  // The bytes before the text in its first word are forced to 0xFF so that
  // they can never be flagged.
  uint32_t flags = ZeroByteFlags(LoadWord(word_address) | ((1u << (8 * misalignment)) - 1u));
  while (flags == 0) {
    // Four words per turn, each tested before the next is read.
    word_address += 4;
    if ((flags = ZeroByteFlags(LoadWord(word_address))) != 0) break;
    word_address += 4;
    if ((flags = ZeroByteFlags(LoadWord(word_address))) != 0) break;
    word_address += 4;
    if ((flags = ZeroByteFlags(LoadWord(word_address))) != 0) break;
    word_address += 4;
    flags = ZeroByteFlags(LoadWord(word_address));
  }
  return static_cast<uint32_t>(word_address + FirstFlaggedByte(flags) - text);
}

void IntToDecimal(int32_t value, char* buffer) {
  if (value == 0) {
    buffer[0] = '0';
    buffer[1] = '\0';
    return;
  }
  // The magnitude as an unsigned number, so that -2147483648 has one.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *buffer++ = '-';
    magnitude = 0u - magnitude;
  }
  // Lowest digit first; multiplication by ceil(2^35 / 10) and a shift by 35
  // divide any 32-bit v by ten exactly (platform/reciprocal_of_ten.h).
  char* first = buffer;
  while (magnitude != 0) {
    uint32_t quotient =
        static_cast<uint32_t>((magnitude * kReciprocalOfTen32) >> kReciprocalOfTen32Shift);
    *buffer++ = static_cast<char>('0' + (magnitude - 10 * quotient));
    magnitude = quotient;
  }
  *buffer = '\0';
  // Reverse the digits into reading order; the sign stays in front.
  for (char* last = buffer - 1; first < last; ++first, --last) {
    char digit = *first;
    *first = *last;
    *last = digit;
  }
}

int WaitForKey(bool* extended) {
  DiscardPendingKeys();
  int code = ReadKeyCode();
  *extended = code == 0 || code == kExtendedKeyPrefix;
  if (*extended) code = ReadKeyCode();
  return code;
}

}  // namespace fpbench
