#include "peers/value_sets.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "harness/test_values.h"

namespace fpbench::peers {
namespace {

// One seed per kind of set, so that a set does not change when another
// grows; the timing and the audit sets draw from different seeds.
constexpr uint64_t kTypicalSeed = 0x7970'6963'616C'0001;
constexpr uint64_t kFullRangeSeed = 0x6675'6C6C'0000'0001;
constexpr uint64_t kTieSeed = 0x7469'6573'0000'0001;
constexpr uint64_t kAuditSeedOffset = 0x1000;

constexpr uint64_t kExponentMask = 0x7FF0'0000'0000'0000;

bool IsFinite(uint64_t bits) { return (bits & kExponentMask) != kExponentMask; }

// A random integer with exactly `digits` decimal digits (digits <= 18).
uint64_t RandomDigits(std::mt19937_64& random, int digits) {
  uint64_t low = 1;
  for (int i = 1; i < digits; ++i) low *= 10;
  return std::uniform_int_distribution<uint64_t>(low, low * 10 - 1)(random);
}

// The REAL8 nearest to digits * 10 + 5 times 10^power (strtod rounds correctly).
REAL8 NearestToTie(uint64_t digits, int power) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(digits), power);
  return std::strtod(text, nullptr);
}

}  // namespace

std::vector<REAL8> TableValues() {
  std::vector<REAL8> values;
  for (const TestValueGroup& group : kTestValueGroups) values.push_back(group.real8);
  return values;
}

std::vector<REAL8> TypicalValues(size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> exponent(-5.0, 7.0);
  std::vector<REAL8> values(count);
  for (REAL8& value : values) {
    const double magnitude = std::pow(10.0, exponent(random));
    value = (random() & 1) ? -magnitude : magnitude;
  }
  return values;
}

std::vector<REAL8> FullRangeValues(size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<REAL8> values(count);
  for (REAL8& value : values) {
    uint64_t bits;
    do bits = random();
    while (!IsFinite(bits));
    value = std::bit_cast<REAL8>(bits);
  }
  return values;
}

std::vector<REAL8> TieValues(size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> decimal_exponent(-20, 20);
  std::vector<REAL8> values;
  values.reserve(count);
  for (size_t i = 0; values.size() < count; ++i) {
    REAL8 tie;
    switch (i % 4) {
      case 0: tie = NearestToTie(RandomDigits(random, 7), decimal_exponent(random) - 7); break;
      case 1: tie = NearestToTie(RandomDigits(random, 15), decimal_exponent(random) - 15); break;
      case 2: tie = NearestToTie(RandomDigits(random, 17), decimal_exponent(random) - 17); break;
      default:  // digits * 10 + 5 between 10^6 and 10^11, times 10^-7
        tie = NearestToTie(RandomDigits(random, 6 + static_cast<int>(random() % 5)), -7);
        break;
    }
    if (random() & 1) tie = -tie;
    for (REAL8 neighbour : {std::nextafter(tie, -INFINITY), tie, std::nextafter(tie, INFINITY)})
      if (values.size() < count) values.push_back(neighbour);
  }
  return values;
}

std::vector<ValueSet> TimingSets(size_t random_count) {
  std::vector<ValueSet> sets;
  const std::vector<REAL8> table = TableValues();
  for (size_t i = 0; i < table.size(); ++i)
    sets.push_back({"group " + std::to_string(i + 1), "the timing table's value of group " + std::to_string(i + 1),
                    {table[i]}});
  sets.push_back({"table", "the timing table's six values in one loop", table});
  sets.push_back({"typical", "random magnitudes 1e-5 to 1e7, either sign", TypicalValues(random_count, kTypicalSeed)});
  sets.push_back({"full range", "random finite bit patterns", FullRangeValues(random_count, kFullRangeSeed)});
  return sets;
}

std::vector<ValueSet> AccuracySets(size_t count) {
  return {
      {"typical", "random magnitudes 1e-5 to 1e7, either sign", TypicalValues(count, kTypicalSeed + kAuditSeedOffset)},
      {"full range", "random finite bit patterns", FullRangeValues(count, kFullRangeSeed + kAuditSeedOffset)},
      {"ties", "next to ties of 7, 15 and 17 digits and of the 7th decimal", TieValues(count, kTieSeed)},
  };
}

}  // namespace fpbench::peers
