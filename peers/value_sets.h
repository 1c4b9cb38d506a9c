// The values the converters meet: the timing table's six, random values of
// typical magnitude, random bit patterns over the whole finite range, and
// values right next to a decimal rounding tie. Every set comes from a fixed
// seed, so two runs time and audit the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/real_types.h"

namespace fpbench::peers {

struct ValueSet {
  std::string name;         // short, for the table and the JSON
  std::string description;  // one line for the reader
  std::vector<REAL8> values;
};

// The REAL8 of each of the timing table's six groups.
std::vector<REAL8> TableValues();

// Magnitudes 10^u with u uniform in [-5, 7), either sign.
std::vector<REAL8> TypicalValues(size_t count, uint64_t seed);

// Uniformly random 64-bit patterns, the non-finite ones drawn again:
// subnormals, both signs and every exponent.
std::vector<REAL8> FullRangeValues(size_t count, uint64_t seed);

// The nearest REAL8 to a decimal tie and its two neighbours. The ties are
// those of 7, 15 and 17 significant digits at exponents from -20 to 20 and
// of the 7th decimal between 0.1 and 10^4 (LibRealToText's fixed layout), in turn.
std::vector<REAL8> TieValues(size_t count, uint64_t seed);

// The sets of a timing run: each table value alone ("group 1" to "group 6"),
// the six together, typical and full range of `random_count` values each.
std::vector<ValueSet> TimingSets(size_t random_count);

// The sets of the accuracy audit, `count` values each.
std::vector<ValueSet> AccuracySets(size_t count);

}  // namespace fpbench::peers
