// R8ToStr: REAL8 to decimal text with integer arithmetic only.
//
// The value is scaled to a 64-bit integer N with |value| ~ N * 10^k by
// repeated divisions by ten (large values) or multiplications by five (small
// values), every step truncating. N is then cut to 16 significant digits,
// rounded half up to 15, stripped of trailing zeros and written in one of
// three layouts chosen by the power of ten of its last digit.
//
// The routine touches no x87 or SSE arithmetic, no divide instruction, no
// table and no static data: the only floating-point register it reads is the
// one that carries the argument in, and it reads it once, as raw bits.

#include "contestants/r8_to_str.h"

#include <cstdint>
#include <cstring>

#include "platform/reciprocal_of_ten.h"

namespace fpbench {

namespace r8_to_str_detail {

uint64_t Div64By10(uint64_t x) {
  // floor(x * ceil(2^67 / 10) / 2^67) = floor(x / 10) for every 64-bit x
  // (platform/reciprocal_of_ten.h).
  constexpr uint64_t kReciprocal = kReciprocalOfTen64;
  // The upper half of the 128-bit product, x * reciprocal / 2^64, comes from
  // one 64 x 64 -> 128-bit multiplication: the same product that four 32 x 32
  // partial products assemble on a 32-bit processor, at a quarter of the
  // multiplications. Three more places of shift make 2^67.
  const uint64_t upper = static_cast<uint64_t>((static_cast<unsigned __int128>(x) * kReciprocal) >> 64);
  return upper >> 3;
}

}  // namespace r8_to_str_detail

namespace {

using r8_to_str_detail::Div64By10;

constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
constexpr uint64_t kHiddenBit = uint64_t{1} << 52;
constexpr uint64_t kQuietBit = uint64_t{1} << 51;
constexpr uint32_t kExponentAllOnes = 0x7FF;  // infinity or NaN
constexpr int32_t kExponentBias = 1023;
constexpr int32_t kSubnormalExponent = 1 - kExponentBias;  // -1022

// N and the power of ten that goes with it: magnitude ~ N * 10^k.
struct ScaledValue {
  uint64_t n;
  int32_t k;
};

// Remainder of x / 10 given the quotient. The remainder is 0 to 9, so the low
// 32 bits of x and of 10 * quotient determine it exactly.
inline uint32_t RemainderOf10(uint64_t x, uint64_t quotient) {
  return static_cast<uint32_t>(x) - 10u * static_cast<uint32_t>(quotient);
}

// x / 10 rounded down for 32-bit x, with ceil(2^35 / 10): exact for every
// 32-bit x (platform/reciprocal_of_ten.h).
inline uint32_t Div32By10(uint32_t x) {
  const uint64_t product = uint64_t{x} * kReciprocalOfTen32;
  return static_cast<uint32_t>(product >> 32) >> 3;
}

// Writes the special text for an infinity or NaN at out (the sign is already
// written) and returns its length. Every NaN is told apart by its quiet bit
// alone, so the x87 default NaN is a quiet NaN like any other.
int32_t WriteSpecialText(char* out, uint64_t fraction) {
  // "1.#" with a zero byte behind it, as one 32-bit store.
  std::memcpy(out, "1.#", 4);
  if (fraction == 0) {
    // "INF" with its zero over that zero byte, as one 32-bit store.
    std::memcpy(out + 3, "INF", 4);
    return 6;
  }
  // "QNAN" or "SNAN" over the zero byte fills all four bytes of the store,
  // so the text needs its own terminator behind it.
  if (fraction & kQuietBit) {
    std::memcpy(out + 3, "QNAN", 4);
  } else {
    std::memcpy(out + 3, "SNAN", 4);
  }
  out[7] = '\0';
  return 7;
}

// Magnitude M * 2^(e - 52) with e > 63 (2^64 and up): takes factors of ten
// out of M until the binary exponent is at most 63.
ScaledValue ScaleUpperRange(uint64_t m, int32_t e) {
  // 5.1: leading one to bit 63, so that magnitude = M * 2^(e - 63) * 10^k.
  m <<= 11;  // 11 = 63 - 52
  int32_t k = 0;

  // 5.2: each pass divides M by ten and renormalises the quotient to bit 63.
  // M >= 2^63 makes the quotient at least 2^63 / 10 > 2^59, so it has three
  // or four leading zeros. The remainder is merged in by OR, as it stands.
  do {
    const uint64_t quotient = Div64By10(m);
    const uint32_t remainder = RemainderOf10(m, quotient);
    const int leading_zeros = __builtin_clzll(quotient);
    m = (quotient << leading_zeros) | remainder;
    e -= leading_zeros;
    k += 1;
  } while (e > 63);

  // 5.3: the last pass left e at 60 to 63; drop the binary fraction.
  return {m >> (63 - e), k};
}

// Magnitude M * 2^(e - 52) with e < 52 (below 2^52): multiplies M by five,
// one power of ten at a time, until the value times 10^(-k) is an integer
// with its leading one at bit 59 or above.
ScaledValue ScaleLowerRange(uint64_t m, int32_t e) {
  const uint64_t original_m = m;
  const int32_t original_e = e;
  int32_t k = 0;

  do {
    // 7.1: times five with one more power of two is times ten; 10^k follows.
    while (m < (uint64_t{1} << 60)) {
      m *= 5;
      e += 1;
      k -= 1;
    }
    // 7.2: the last multiplication left the leading one at bit 60 to 62;
    // bring it back to bit 59 so the next multiplication cannot overflow.
    const int shift = 4 - __builtin_clzll(m);  // leading one at bit 63 - clz
    m >>= shift;
    e += shift;
    // 7.3: repeat until the binary point has moved past the mantissa.
  } while (e < 52);

  // 7.4: with the leading one at bit 59, a left shift of up to four places
  // fits in 64 bits. Only the first pass of a normal number whose magnitude
  // is at least 2^64 / 10^4 (about 1.8446744e15) can carry e further (four
  // multiplications by five and a shift of three take 50 to 57 and 51 to 57
  // or 58). Such a magnitude is below 2^52 and already has 16 integer digits,
  // so its integer part alone is the truncated N for k = 0.
  const int32_t left_shift = e - 52;
  if (left_shift > 4) {
    return {original_m >> (52 - original_e), 0};  // e is 50 or 51: a shift of 1 or 2
  }
  return {m << left_shift, k};
}

// Copies count digits of the digit area, most significant first, starting
// with the place at index next (the area holds the least significant first).
// Returns the new end of the text; next moves past the copied places.
inline char* CopyDigits(char* out, const char* digits, int32_t& next, int32_t count) {
  for (int32_t i = 0; i < count; ++i) *out++ = digits[next--];
  return out;
}

// Writes the magnitude of a decimal exponent (at most 324) without leading
// zeros and returns the new end of the text.
char* WriteExponentMagnitude(char* out, uint32_t magnitude) {
  const uint32_t tens_and_up = Div32By10(magnitude);
  const uint32_t units = magnitude - 10u * tens_and_up;
  const uint32_t hundreds = Div32By10(tens_and_up);
  const uint32_t tens = tens_and_up - 10u * hundreds;
  if (magnitude >= 100) *out++ = static_cast<char>('0' + hundreds);
  if (magnitude >= 10) *out++ = static_cast<char>('0' + tens);
  *out++ = static_cast<char>('0' + units);
  return out;
}

}  // namespace

int32_t R8ToStr(REAL8 value, char* dest) {
  // Step 1: sign, exponent field and fraction from the raw bits.
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const uint32_t exponent_field = static_cast<uint32_t>(bits >> 52) & kExponentAllOnes;
  const uint64_t fraction = bits & kFractionMask;
  char* out = dest;

  // Step 2: infinities and NaNs get fixed texts.
  if (exponent_field == kExponentAllOnes) {
    if (negative) *out++ = '-';
    return static_cast<int32_t>(out - dest) + WriteSpecialText(out, fraction);
  }

  // Step 3: zero of either sign is "0", without a sign.
  if (exponent_field == 0 && fraction == 0) {
    std::memcpy(dest, "0", 2);  // digit and terminator as one 16-bit store
    return 1;
  }

  // Step 4: magnitude = M * 2^(e - 52).
  uint64_t m;
  int32_t e;
  if (exponent_field != 0) {
    m = kHiddenBit | fraction;
    e = static_cast<int32_t>(exponent_field) - kExponentBias;
  } else {
    m = fraction;
    e = kSubnormalExponent;
  }

  // Steps 5 to 7: a 64-bit integer N with magnitude ~ N * 10^k.
  ScaledValue scaled;
  if (e > 63) {
    scaled = ScaleUpperRange(m, e);
  } else if (e >= 52) {
    scaled = {m << (e - 52), 0};  // the mantissa fits 64 bits as it stands: exact
  } else {
    scaled = ScaleLowerRange(m, e);
  }
  uint64_t n = scaled.n;
  int32_t k = scaled.k;

  // Step 8: keep the first 16 significant digits. The bound is 10^16 - 1, so
  // sixteen nines lose one more digit and round up to a power of ten below.
  constexpr uint64_t kSixteenNines = 9999999999999999u;  // 10^16 - 1
  while (n >= kSixteenNines) {
    n = Div64By10(n);
    k += 1;
  }

  // Step 9: round the 16 digits half up to 15 (N is now 10^15 - 1 or more).
  constexpr uint64_t kFifteenNines = 999999999999999u;  // 10^15 - 1
  if (n >= kFifteenNines) {
    n = Div64By10(n + 5);
    k += 1;
  }

  // Step 10: drop trailing zeros; E is the power of ten of the last digit.
  int32_t trailing_zeros = 0;
  for (;;) {
    const uint64_t quotient = Div64By10(n);
    if (RemainderOf10(n, quotient) != 0) break;
    n = quotient;
    trailing_zeros += 1;
  }
  const int32_t last_digit_power = k + trailing_zeros;

  // Step 11: the digits as ASCII, least significant first.
  char digits[32];
  int32_t digit_count = 0;
  do {
    const uint64_t quotient = Div64By10(n);
    digits[digit_count++] = static_cast<char>('0' + RemainderOf10(n, quotient));
    n = quotient;
  } while (n != 0);
  int32_t next = digit_count - 1;  // most significant place not yet written

  // Step 12: the sign.
  if (negative) *out++ = '-';

  // Step 13: the layout follows from the power of ten of the last digit.
  const int32_t point_position = last_digit_power + digit_count;  // digits before the point
  if (last_digit_power == 0) {
    // A whole number whose last digit is a units digit.
    out = CopyDigits(out, digits, next, digit_count);
  } else if (last_digit_power >= -15 && last_digit_power <= -1 && point_position > 0) {
    // Digits on both sides of the point.
    out = CopyDigits(out, digits, next, point_position);
    *out++ = '.';
    out = CopyDigits(out, digits, next, -last_digit_power);
  } else if (last_digit_power >= -15 && last_digit_power <= -1) {
    // Below 1: "0.", the zeros behind the point, then the digits.
    std::memcpy(out, "0.", 2);  // one 16-bit store
    out += 2;
    for (int32_t i = 0; i < -point_position; ++i) *out++ = '0';
    out = CopyDigits(out, digits, next, digit_count);
  } else {
    // Step 14: exponent form, d.ddde+X with X the power of the first digit.
    out = CopyDigits(out, digits, next, 1);
    if (digit_count > 1) {
      *out++ = '.';
      out = CopyDigits(out, digits, next, digit_count - 1);
    }
    *out++ = 'e';
    const int32_t first_digit_power = point_position - 1;
    uint32_t exponent_magnitude;
    if (first_digit_power < 0) {
      *out++ = '-';
      exponent_magnitude = static_cast<uint32_t>(-first_digit_power);
    } else {
      *out++ = '+';
      exponent_magnitude = static_cast<uint32_t>(first_digit_power);
    }
    out = WriteExponentMagnitude(out, exponent_magnitude);
  }

  // Step 15: terminate and report the length.
  *out = '\0';
  return static_cast<int32_t>(out - dest);
}

}  // namespace fpbench
