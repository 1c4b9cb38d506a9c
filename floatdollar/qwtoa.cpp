// qwtoa: the digit emitter of float$.
//
// Divides by ten through multiplications by reciprocals, never a division
// instruction: 64-bit steps, each assembled from four 32 x 32 -> 64-bit
// products, while the value needs more than 32 bits, then one 32-bit
// multiplication per digit.

#include "floatdollar/qwtoa.h"

#include "floatdollar/float_dollar_code.h"
#include "platform/reciprocal_of_ten.h"

namespace fpbench {

namespace {

// Halves of ceil(2^67 / 10), with which floor(v * it / 2^67) = floor(v / 10)
// for every v < 2^64, and ceil(2^35 / 10), its low half, exact in the same
// way for every v < 2^32 (platform/reciprocal_of_ten.h).
constexpr uint64_t kReciprocalHigh = kReciprocalOfTen64 >> 32;
constexpr uint64_t kReciprocalLow = kReciprocalOfTen64 & 0xFFFFFFFFu;
constexpr uint64_t kReciprocal32 = kReciprocalOfTen32;

// Writes one digit at w, after a "." if w is at the point's position, and
// leaves w on the character just written.
[[gnu::always_inline]] inline void PutDigit(char*& w, const char* point, uint32_t digit) {
  if (w == point) {
    *w = '.';
    --w;
  }
  *w = static_cast<char>('0' + digit);
}

}  // namespace

FPBENCH_FLOATDOLLAR_CODE void qwtoa(const uint64_t* number, char* last, char* point) {
  // Step 1: start at the last digit's position with the whole value.
  char* w = last;
  uint32_t v_lo = static_cast<uint32_t>(*number);
  uint32_t v_hi = static_cast<uint32_t>(*number >> 32);

  // Step 2: 64-bit steps while the value needs more than 32 bits. The
  // quotient is the upper half of the 128-bit product v * 0xCCCCCCCCCCCCCCCD,
  // shifted right by 3; its low 64 bits are never formed.
  while (v_hi != 0) {
    uint64_t t = (v_lo * kReciprocalLow) >> 32;
    uint64_t middle = t + v_hi * kReciprocalLow;  // < 2^64: t < 2^32
    uint64_t cross = v_lo * kReciprocalHigh;
    middle += cross;
    uint64_t carry = middle < cross;  // the carry out of the 64-bit sum
    uint64_t high = v_hi * kReciprocalHigh + (middle >> 32) + (carry << 32);
    uint64_t quotient = high >> 3;

    // Only the low halves matter for the remainder, which is below ten.
    uint32_t q_lo = static_cast<uint32_t>(quotient);
    PutDigit(w, point, v_lo - 10 * q_lo);
    --w;  // the quotient is at least 2^32 / 10: more digits follow
    v_lo = q_lo;
    v_hi = static_cast<uint32_t>(quotient >> 32);
  }

  // Step 3: 32-bit steps down to the leading digit; at least one digit is
  // written, so the value 0 gives "0".
  for (;;) {
    uint32_t quotient = static_cast<uint32_t>((v_lo * kReciprocal32) >> 35);
    PutDigit(w, point, v_lo - 10 * quotient);
    v_lo = quotient;
    if (v_lo == 0) break;
    --w;
  }
}

}  // namespace fpbench
