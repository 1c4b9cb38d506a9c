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

// The command line of a small tool that takes --help and at most one whole
// number: returns the number, or `fallback` when none is given. --help
// prints `usage` and ends the process (status 0, or 1 when the usage could
// not be written); an unknown option, a second argument or a number that
// does not parse or lies outside [low, high] prints the usage on standard
// error and ends it with status 2. Options are read by getopt_long, as in
// the other programs ("--" ends them).
uint64_t ReadCountArgument(int argc, char** argv, const char* program, const char* usage, uint64_t low,
                           uint64_t high, uint64_t fallback);

}  // namespace fpbench
