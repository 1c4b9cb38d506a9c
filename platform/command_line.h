// Numbers in the programs' command lines, read strictly: a value that does
// not parse whole, or lies out of its range, is refused rather than read as
// 0 or as whatever part of it parses.
#pragma once

#include <cstdint>

namespace fpbench {

// Decimal digits only (no sign, no space, no base prefix), from low to high.
bool ReadWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value);

// A finite decimal number as strtod reads it ("0.05", "1e-3"), with nothing
// before or after it, from low to high.
bool ReadDecimalNumber(const char* text, double low, double high, double* value);

}  // namespace fpbench
