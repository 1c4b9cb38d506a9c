// Division by ten without a divide instruction: multiplication by a
// reciprocal and a shift. The one home of the two reciprocals that the digit
// loops of qwtoa, R8ToStr and the console's decimal writer use.
#pragma once

#include <cstdint>

namespace fpbench {

// ceil(2^67 / 10) = (2^67 + 2) / 10 = 0xCCCCCCCCCCCCCCCD. For every x < 2^64,
// x * it / 2^67 = x / 10 + x / (5 * 2^67) exceeds x / 10 by less than 1/40,
// too little to lift a fractional part of at most 9/10 over the next
// integer: floor(x * kReciprocalOfTen64 / 2^67) = floor(x / 10).
inline constexpr uint64_t kReciprocalOfTen64 = 0xCCCCCCCCCCCCCCCDull;
inline constexpr int kReciprocalOfTen64Shift = 67;
static_assert(kReciprocalOfTen64 == ((static_cast<unsigned __int128>(1) << 67) + 2) / 10);

// ceil(2^35 / 10) = (2^35 + 2) / 10 = 0xCCCCCCCD, exact in the same way for
// every x < 2^32 (the excess is below 2^32 / (5 * 2^35) = 1/40):
// floor(x * kReciprocalOfTen32 / 2^35) = floor(x / 10). It is also the low
// half of the 64-bit reciprocal.
inline constexpr uint64_t kReciprocalOfTen32 = 0xCCCCCCCDu;
inline constexpr int kReciprocalOfTen32Shift = 35;
static_assert(kReciprocalOfTen32 == ((uint64_t{1} << 35) + 2) / 10);
static_assert(kReciprocalOfTen32 == (kReciprocalOfTen64 & 0xFFFFFFFFu));

}  // namespace fpbench
