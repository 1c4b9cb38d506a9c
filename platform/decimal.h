// Unsigned decimal text for the figures of the report.
#pragma once

#include <cstdint>

namespace fpbench {

// Writes `value` in base 10 without leading zeros, zero-terminated, into a
// buffer of at least 11 bytes.
void UnsignedToDecimal(uint32_t value, char* buffer);

}  // namespace fpbench
