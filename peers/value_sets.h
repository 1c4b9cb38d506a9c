// The values the converters meet, in each operand type: the timing table's
// six, random values of typical magnitude, random bit patterns over the
// whole finite range, values right next to a decimal rounding tie, values
// of each count of significant digits, and the user's own from a file.
// Every random set comes from a seed made of the run's seed, the kind of
// set and the type, so two runs with one seed time and audit the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contestants/catalogue.h"

namespace fpbench::peers {

using fpbench::Operand;
using fpbench::RealType;

struct ValueSet {
  std::string name;         // short, for the table and the JSON
  std::string description;  // one line for the reader
  RealType type;
  std::vector<Operand> values;
  uint64_t seed = 0;    // the run's seed it was drawn with (random sets only)
  bool random = false;  // drawn from the seed
  int digit_count = 0;  // of a digit-count set, else 0
};

// The run's seed when --seed names none: the sets of earlier runs.
inline constexpr uint64_t kDefaultSeed = 0;

// A REAL10 as the long double it is, its 10 bytes copied (no x87 load),
// for the C library's long double functions; and back.
long double LongDoubleOf(const REAL10& x);
REAL10 Real10Of(long double wide);

// The value as a decimal that reads back as it ("%.9g", "%.17g", "%.21Lg").
std::string ValueText(const Operand& value);

// The significant digits of the shortest text that reads back as the value
// (std::to_chars of its type, scientific form, so an integer is not padded
// with its exact digits).
int ShortestDigitCount(const Operand& value);

// The six values of the timing table in `type`.
std::vector<Operand> TableValues(RealType type);

// Magnitudes 10^u with u uniform in [-5, 7), either sign; a REAL10 gets
// random bits below a REAL8's 53, so it has digits of its own.
std::vector<Operand> TypicalValues(RealType type, size_t count, uint64_t seed);

// Uniformly random bit patterns of the type, the non-finite ones drawn
// again: subnormals, both signs and every exponent. For REAL10 the
// canonical encodings only: the integer bit set exactly where the exponent
// field is not zero.
std::vector<Operand> FullRangeValues(RealType type, size_t count, uint64_t seed);

// The nearest value of the type to a decimal tie and its two neighbours.
// The ties are those of each precision of the type's cells at exponents
// from -20 to 20 and of the 7th decimal between 0.1 and 10^4
// (LibRealToText's fixed layout), in turn.
std::vector<Operand> TieValues(RealType type, size_t count, uint64_t seed);

// Random values whose shortest text has exactly `digits` significant
// digits: a random integer of that many digits, not ending in zero, times a
// power of ten that puts the first digit at 10^-10 to 10^10, read as the
// nearest value of the type; one whose shortest text is shorter is drawn again.
std::vector<Operand> DigitCountValues(RealType type, int digits, size_t count, uint64_t seed);

// The sets of a timing run in `type`: each table value alone ("group 1" to
// "group 6"), the six together ("table"), typical and full range of
// `random_count` values each, then "1 digits" to "D digits" (D the type's
// widest precision) of `digit_count_size` values each.
// `wanted`, when given, names the sets to draw; the others are left out
// (and cost nothing).
using SetFilter = std::function<bool(const std::string& name)>;
std::vector<ValueSet> TimingSets(RealType type, size_t random_count, size_t digit_count_size, uint64_t seed,
                                 const SetFilter& wanted = nullptr);

// The sets of the accuracy audit in `type`: typical, full range and ties of
// `count` values each, and the digit-count sets of `digit_count_size`.
std::vector<ValueSet> AccuracySets(RealType type, size_t count, size_t digit_count_size, uint64_t seed,
                                   const SetFilter& wanted = nullptr);

// The values of a file, one a line as fpconv reads them: a decimal number
// (the nearest value of the type) or a bit pattern; a pattern of another
// type's width belongs to that type and is passed over, and blank lines
// are. Named by the file's name. False with every bad line (by its number,
// at most ten named) or the reason the file cannot be read in *error.
bool ReadValuesFile(const std::string& path, RealType type, ValueSet* set, std::string* error);

}  // namespace fpbench::peers
