/*
 * Draws the operands that timing and audit runs convert, and packs them as named sets. TimingSets
 * and AccuracySets each fill a SetList, whose Add asks the name filter first and only then calls
 * the lambda that generates the values. Each random generator starts its own engine from the seed
 * it is given, so leaving one set out does not alter another. Generators that need a chosen count
 * of digits write a decimal text and let the C library round it to the type; the others start from
 * powers of ten or raw bits. ReadValuesFile fills a set from a file instead.
 */
#include "peers/value_sets.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "contestants/operand_text.h"
#include "harness/test_values.h"
#include "peers/cells.h"
#include "peers/decimal_audit.h"

namespace fpbench::peers {
namespace {

// One seed per kind of set, so that a set does not change when another
// grows; the timing and the audit sets draw from different seeds, and each
// type from its own (REAL8's are those of the runs before the grid).
constexpr uint64_t kTypicalSeed = 0x7970'6963'616C'0001;
constexpr uint64_t kFullRangeSeed = 0x6675'6C6C'0000'0001;
// Used without the audit offset, because only AccuracySets draws ties.
constexpr uint64_t kTieSeed = 0x7469'6573'0000'0001;
constexpr uint64_t kDigitCountSeed = 0x6469'6769'7473'0001;
// Larger than the type salts and digit counts that are also added to a seed, so an audit seed does
// not meet a timing seed of the same kind and run.
constexpr uint64_t kAuditSeedOffset = 0x1000;
// 2^64 / golden ratio: consecutive run seeds land far apart.
constexpr uint64_t kRunSeedStep = 0x9E37'79B9'7F4A'7C15;

uint64_t SeedOf(uint64_t kind, RealType type, uint64_t run_seed) {
  // The salts lie at least 0x40 apart because DigitCountValues adds its digit count to the seed
  // afterwards; closer salts could let one type's seed for d digits equal another's. Run seed 0
  // adds nothing, and the unsigned product may wrap.
  const uint64_t type_salt = type == RealType::kReal8 ? 0 : type == RealType::kReal4 ? 0x40 : 0xA0;
  return kind + type_salt + run_seed * kRunSeedStep;
}

// The exact REAL10 of a finite REAL8 (subnormals normalised).
REAL10 WidenToReal10(REAL8 value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = (bits >> 63) ? real10::kSignBit : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  // A zero exponent field means zero or a subnormal. The REAL10 exponent reaches far lower, so a
  // subnormal becomes a normal number with its top bit moved to bit 63: fraction 1 (2^-1074) gives
  // shift 63 and exponent bias - 1022 + 11 - 63 = bias - 1074.
  if (exponent == 0) {
    if (fraction == 0) return {0, sign};
    const int shift = __builtin_clzll(fraction);
    return {fraction << shift, static_cast<uint16_t>(sign | (real10::kExponentBias - 1022 + 11 - shift))};
  }
  // The 52 fraction bits move up to sit just below the explicit integer bit, which leaves the low
  // 11 bits zero; TypicalValues relies on that when it ORs random bits in. An exponent field of
  // 0x7FF is not handled, hence finite input only.
  return {real10::kIntegerBit | (fraction << 11),
          static_cast<uint16_t>(sign | (exponent - 1023 + real10::kExponentBias))};
}

// The nearest value of the type to a decimal text (the C library reads correctly).
Operand NearestTo(RealType type, const char* text) {
  // Each type has its own reading function so that the text is rounded once. Reading a REAL4
  // through a double would round twice and could land on the wrong neighbour of a tie.
  switch (type) {
    case RealType::kReal4: return fpbench::OperandOf(std::strtof(text, nullptr));
    case RealType::kReal8: return fpbench::OperandOf(std::strtod(text, nullptr));
    case RealType::kReal10: return fpbench::OperandOf(Real10Of(std::strtold(text, nullptr)));
  }
  return {};
}

Operand Negated(Operand x) {
  // All three representations are flipped, so no switch on the type is needed.
  x.real4 = -x.real4;
  x.real8 = -x.real8;
  x.real10.sign_exponent ^= real10::kSignBit;
  return x;
}

// The neighbours of a finite value one unit in the last place below and
// above it in magnitude.
std::pair<Operand, Operand> Neighbours(const Operand& x) {
  // The second nextafter aims at twice the value, which lies away from zero for either sign, so
  // negative values need no case of their own. Zero has no such direction: both neighbours come
  // out as zero. The largest finite value would get infinity as its upper neighbour.
  switch (x.type) {
    case RealType::kReal4:
      return {fpbench::OperandOf(std::nextafter(x.real4, 0.0f)), fpbench::OperandOf(std::nextafter(x.real4, x.real4 * 2))};
    case RealType::kReal8:
      return {fpbench::OperandOf(std::nextafter(x.real8, 0.0)), fpbench::OperandOf(std::nextafter(x.real8, x.real8 * 2))};
    case RealType::kReal10: {
      const long double wide = LongDoubleOf(x.real10);
      return {fpbench::OperandOf(Real10Of(std::nextafter(wide, 0.0L))),
              fpbench::OperandOf(Real10Of(std::nextafter(wide, wide * 2)))};
    }
  }
  return {x, x};
}

// A random integer of exactly `digits` decimal digits (digits <= 19),
// optionally not ending in zero.
uint64_t RandomDigits(std::mt19937_64& random, int digits, bool last_nonzero = false) {
  // For 3 digits the bounds are 100 and 999; for 1 digit they are 1 and 9, so zero is never drawn.
  // Twenty digits would overflow the bound.
  uint64_t low = 1;
  for (int i = 1; i < digits; ++i) low *= 10;
  const uint64_t high = low * 10 - 1;  // below 2^64 up to 19 digits
  while (true) {
    const uint64_t n = std::uniform_int_distribution<uint64_t>(low, high)(random);
    if (!last_nonzero || n % 10 != 0) return n;
  }
}

Operand NearestToDigitsTimesPower(RealType type, uint64_t digits, int power) {
  char text[48];
  std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(digits), power);
  return NearestTo(type, text);
}

// The nearest value of the type to digits * 10 + 5 times 10^power: the tie
// between two texts of `digits`'s count of digits.
Operand NearestToTie(RealType type, uint64_t digits, int power) {
  char text[48];
  // The 5 is appended as text, so digits * 10 + 5 cannot overflow 64 bits. Digits 123 with power
  // -3 give "1235e-3", which is 1.235, halfway between 1.23 and 1.24.
  std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(digits), power);
  return NearestTo(type, text);
}

std::vector<int> TiePrecisions(RealType type) {
  // Precisions keep the grid's order, and one that occurs in several cells is kept each time,
  // which gives it more turns in TieValues.
  std::vector<int> precisions;
  for (const Cell& cell : GridCells())
    if (cell.type == type && !cell.shortest()) precisions.push_back(cell.digits);
  return precisions;
}

}  // namespace

long double LongDoubleOf(const REAL10& x) {
  long double wide;
  // A long double is wider than the bytes copied into it; clearing it first gives the padding a
  // fixed content.
  std::memset(&wide, 0, sizeof wide);
  std::memcpy(&wide, &x, sizeof x);
  return wide;
}

REAL10 Real10Of(long double wide) {
  REAL10 x;
  std::memcpy(&x, &wide, sizeof x);
  return x;
}

std::string ValueText(const Operand& value) {
  char text[48];
  // 9, 17 and 21 significant digits are enough to tell apart all values with 24, 53 and 64 bits of
  // precision.
  switch (value.type) {
    case RealType::kReal4: std::snprintf(text, sizeof text, "%.9g", value.real4); break;
    case RealType::kReal8: std::snprintf(text, sizeof text, "%.17g", value.real8); break;
    case RealType::kReal10: std::snprintf(text, sizeof text, "%.21Lg", LongDoubleOf(value.real10)); break;
  }
  return text;
}

int ShortestDigitCount(const Operand& value) {
  char text[64];
  // to_chars writes no terminator, so each call is offered one byte less than the buffer and the
  // zero is put at the end it returns. In scientific form 100 becomes "1e+02", without the padding
  // zeros of "100".
  char* end = text;
  constexpr auto kForm = std::chars_format::scientific;
  switch (value.type) {
    case RealType::kReal4: end = std::to_chars(text, text + sizeof text - 1, value.real4, kForm).ptr; break;
    case RealType::kReal8: end = std::to_chars(text, text + sizeof text - 1, value.real8, kForm).ptr; break;
    case RealType::kReal10:
      end = std::to_chars(text, text + sizeof text - 1, LongDoubleOf(value.real10), kForm).ptr;
      break;
  }
  *end = '\0';
  DecimalText parsed;
  // 0 matches no digit count that is asked for, so DigitCountValues simply draws again.
  if (!ParseDecimalText(text, &parsed)) return 0;
  return SignificantDigits(parsed);
}

std::vector<Operand> TableValues(RealType type) {
  std::vector<Operand> values;
  for (const TestValueGroup& group : kTestValueGroups) {
    switch (type) {
      case RealType::kReal4: values.push_back(fpbench::OperandOf(group.real4)); break;
      case RealType::kReal8: values.push_back(fpbench::OperandOf(group.real8)); break;
      case RealType::kReal10: values.push_back(fpbench::OperandOf(group.real10)); break;
    }
  }
  return values;
}

std::vector<Operand> TypicalValues(RealType type, size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  // The exponent is uniform, not the value, so each of the twelve decades is equally likely. A
  // uniform value would fall almost entirely into the top decade or two.
  std::uniform_real_distribution<double> exponent(-5.0, 7.0);
  std::vector<Operand> values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double magnitude = std::pow(10.0, exponent(random));
    const double value = (random() & 1) ? -magnitude : magnitude;
    switch (type) {
      case RealType::kReal4: values.push_back(fpbench::OperandOf(static_cast<REAL4>(value))); break;
      case RealType::kReal8: values.push_back(fpbench::OperandOf(value)); break;
      case RealType::kReal10: {
        REAL10 wide = WidenToReal10(value);
        wide.significand |= random() & ((uint64_t{1} << 11) - 1);  // the 11 bits a REAL8 lacks
        values.push_back(fpbench::OperandOf(wide));
        break;
      }
    }
  }
  return values;
}

std::vector<Operand> FullRangeValues(RealType type, size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Operand> values;
  values.reserve(count);
  // Counts accepted values rather than draws, because a rejected pattern adds nothing; the
  // continue statements below go back to this test.
  while (values.size() < count) {
    const uint64_t bits = random();
    switch (type) {
      case RealType::kReal4: {
        const uint32_t narrow = static_cast<uint32_t>(bits);
        // An exponent field of all ones is an infinity or a NaN, about one pattern in 256 here and
        // one in 2048 for REAL8.
        if ((narrow & 0x7F80'0000u) == 0x7F80'0000u) continue;
        values.push_back(fpbench::OperandOf(std::bit_cast<REAL4>(narrow)));
        break;
      }
      case RealType::kReal8:
        if ((bits & 0x7FF0'0000'0000'0000) == 0x7FF0'0000'0000'0000) continue;
        values.push_back(fpbench::OperandOf(std::bit_cast<REAL8>(bits)));
        break;
      case RealType::kReal10: {
        // A REAL10 has 80 bits, so the sign and exponent need a second draw beside the 64 bits of
        // the significand.
        const uint16_t sign_exponent = static_cast<uint16_t>(random());
        const uint16_t exponent = sign_exponent & real10::kExponentField;
        if (exponent == real10::kExponentField) continue;
        const uint64_t significand = exponent == 0 ? bits & ~real10::kIntegerBit : bits | real10::kIntegerBit;
        values.push_back(fpbench::OperandOf(REAL10{significand, sign_exponent}));
        break;
      }
    }
  }
  return values;
}

std::vector<Operand> TieValues(RealType type, size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> decimal_exponent(-20, 20);
  const std::vector<int> precisions = TiePrecisions(type);
  std::vector<Operand> values;
  values.reserve(count);
  for (size_t i = 0; values.size() < count; ++i) {
    Operand tie;
    // Takes the precisions in turn, with one extra turn for the 7th-decimal ties. With no
    // precisions at all, every turn is that extra one.
    const size_t kind = i % (precisions.size() + 1);
    if (kind < precisions.size()) {
      // digits * 10 + 5 has one digit more than the precision
      const int digits = precisions[kind];
      // Subtracting the digits puts the leading digit at 10^decimal_exponent: 123 with exponent 0
      // and precision 3 is read from "1235e-3".
      tie = NearestToTie(type, RandomDigits(random, digits), decimal_exponent(random) - digits);
    } else {  // digits * 10 + 5 between 10^6 and 10^11, times 10^-7
      // Draws 6 to 10 digits; 123456 gives "1234565e-7", or 0.1234565, whose final 5 is the 7th
      // decimal.
      tie = NearestToTie(type, RandomDigits(random, 6 + static_cast<int>(random() % 5)), -7);
    }
    if (random() & 1) tie = Negated(tie);
    const auto [below, above] = Neighbours(tie);
    // Each tie yields three values, and the check inside the loop cuts the last group short when
    // count is no multiple of three.
    for (const Operand& value : {below, tie, above})
      if (values.size() < count) values.push_back(value);
  }
  return values;
}

std::vector<Operand> DigitCountValues(RealType type, int digits, size_t count, uint64_t seed) {
  // Adding the digit count gives each digit-count set of a run its own sequence.
  std::mt19937_64 random(seed + static_cast<uint64_t>(digits));
  std::uniform_int_distribution<int> first_digit_power(-10, 10);
  std::vector<Operand> values;
  values.reserve(count);
  while (values.size() < count) {
    Operand value =
        NearestToDigitsTimesPower(type, RandomDigits(random, digits, true), first_digit_power(random) - (digits - 1));
    // The drawn text reads back as the value, so the shortest text is never longer, only sometimes
    // shorter. That happens just above 6, 15 or 18 digits for REAL4, REAL8 and REAL10, below which
    // different decimals stay distinct. A digit count that no value of the type needs would keep
    // this loop running forever.
    if (ShortestDigitCount(value) != digits) continue;
    if (random() & 1) value = Negated(value);
    values.push_back(value);
  }
  return values;
}

namespace {

// The sets of a run in their order, each drawn only when `wanted` takes its name.
class SetList {
 public:
  // The filter is kept by reference and must outlive the list.
  SetList(RealType type, uint64_t seed, const SetFilter& wanted) : type_(type), seed_(seed), wanted_(wanted) {}

  template <typename Draw>
  void Add(const std::string& name, const std::string& description, bool random, int digit_count, Draw draw) {
    // An empty filter takes every set. The test comes before draw(), so a set left out costs no
    // generation.
    if (wanted_ && !wanted_(name)) return;
    // The draw runs here, before Add returns, so callers' lambdas may capture loop variables by
    // reference. The stored seed is the run's, not the mixed one, and is filled in for table sets
    // too, where random is false.
    sets_.push_back({name, description, type_, draw(), seed_, random, digit_count});
  }

  // "1 digits" to "D digits", D the type's widest precision.
  void AddDigitCountSets(size_t count, uint64_t kind_seed) {
    for (int d = 1; d <= WidestDigits(type_); ++d)
      Add(std::to_string(d) + " digits",
          "random values whose shortest text has " + std::to_string(d) + " significant digits", true, d,
          [&] { return DigitCountValues(type_, d, count, SeedOf(kind_seed, type_, seed_)); });
  }

  // Empties the list, so it is called last.
  std::vector<ValueSet> Take() { return std::move(sets_); }

 private:
  RealType type_;
  uint64_t seed_;
  const SetFilter& wanted_;
  std::vector<ValueSet> sets_;
};

}  // namespace

std::vector<ValueSet> TimingSets(RealType type, size_t random_count, size_t digit_count_size, uint64_t seed,
                                 const SetFilter& wanted) {
  SetList sets(type, seed, wanted);
  const std::vector<Operand> table = TableValues(type);
  for (size_t i = 0; i < table.size(); ++i)
    sets.Add("group " + std::to_string(i + 1), "the timing table's value of group " + std::to_string(i + 1), false, 0,
             [&] { return std::vector<Operand>{table[i]}; });
  sets.Add("table", "the timing table's six values in one loop", false, 0, [&] { return table; });
  sets.Add("typical", "random magnitudes 1e-5 to 1e7, either sign", true, 0,
           [&] { return TypicalValues(type, random_count, SeedOf(kTypicalSeed, type, seed)); });
  sets.Add("full range", "random finite bit patterns", true, 0,
           [&] { return FullRangeValues(type, random_count, SeedOf(kFullRangeSeed, type, seed)); });
  sets.AddDigitCountSets(digit_count_size, kDigitCountSeed);
  return sets.Take();
}

std::vector<ValueSet> AccuracySets(RealType type, size_t count, size_t digit_count_size, uint64_t seed,
                                   const SetFilter& wanted) {
  SetList sets(type, seed, wanted);
  sets.Add("typical", "random magnitudes 1e-5 to 1e7, either sign", true, 0,
           [&] { return TypicalValues(type, count, SeedOf(kTypicalSeed + kAuditSeedOffset, type, seed)); });
  sets.Add("full range", "random finite bit patterns", true, 0,
           [&] { return FullRangeValues(type, count, SeedOf(kFullRangeSeed + kAuditSeedOffset, type, seed)); });
  sets.Add("ties", "next to ties of each precision of the type and of the 7th decimal", true, 0,
           [&] { return TieValues(type, count, SeedOf(kTieSeed, type, seed)); });
  sets.AddDigitCountSets(digit_count_size, kDigitCountSeed + kAuditSeedOffset);
  return sets.Take();
}

bool ReadValuesFile(const std::string& path, RealType type, ValueSet* set, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // "data/a.txt" becomes "a.txt"; a path without a slash is used whole.
  const size_t slash = path.find_last_of('/');
  set->name = slash == std::string::npos ? path : path.substr(slash + 1);
  set->description = "the values of " + path;
  set->type = type;
  set->values.clear();
  std::string line, bad;
  int bad_lines = 0;
  for (int number = 1; std::getline(file, line); ++number) {
    // getline leaves the carriage return of a CRLF line ending in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    Operand value;
    std::string reason;
    if (fpbench::ParseOperand(line, type, &value, &reason)) {
      set->values.push_back(value);
      continue;
    }
    bool other_type = false;  // a bit pattern of another type
    // Reached only when the line is no value of the wanted type. A 0x pattern that parses as
    // another type is skipped without an error, so one file can hold patterns for several types.
    for (RealType other : fpbench::kRealTypes) {
      std::string ignored;
      Operand unused;
      if (other != type && line.rfind("0x", 0) == 0 && fpbench::ParseOperand(line, other, &unused, &ignored))
        other_type = true;
    }
    if (other_type) continue;
    // Every bad line is counted but only the first ten are listed, which bounds the message. The
    // number counts blank and skipped lines too, so it matches an editor's.
    if (++bad_lines <= 10) bad += "\n  line " + std::to_string(number) + ": " + reason;
  }
  // On this failure the set already holds the good values, so a caller must go by the result. A
  // file with no values at all still succeeds, with an empty set.
  if (bad_lines > 0) {
    *error = path + ": " + std::to_string(bad_lines) + " lines are no value of " + fpbench::RealTypeName(type) + ":" +
             bad;
    return false;
  }
  return true;
}

}  // namespace fpbench::peers
