// The converters of fpbench-peers: every contestant of the project's
// catalogue beside today's converters, each with the label of its row, the
// contract its texts are checked against, the x87 state it is timed in, and
// one call that converts an operand into ResultBuffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contestants/catalogue.h"

namespace fpbench::peers {

// What a converter promises about its digits; decides how its texts are
// checked before timing and audited with --accuracy.
enum class Contract {
  kCatalogue,  // ours: the catalogue entry's digit contract
  kPrintfG7,   // the texts of "%.7g"
  kShortest,   // the shortest text that reads back as the value
};

// The x87 state that a converter meets when it is timed.
enum class X87Setup {
  kFullStack,   // all eight registers loaded, as in the timing table
  kEmptyStack,  // the unit reset: the C++ calling convention requires it
};

// The catalogue's call; today's converters are called the same way, so
// every row is timed through the same kind of indirect call.
using ConvertFunction = int32_t (*)(const fpbench::Operand& operand, const fpbench::ConversionOptions& options,
                                    char* dest);

struct Converter {
  std::string name;   // the catalogue's name, or the library's
  std::string label;  // the row's label
  Contract contract;
  const fpbench::Contestant* entry;  // ours: the catalogue's entry; today's: nullptr
  X87Setup x87_setup;
  ConvertFunction convert;
  fpbench::ConversionOptions options;  // the contract's default call
  // Rounds values exactly halfway away from zero where "%.7g" rounds them to even.
  bool ties_away_from_zero = false;
};

// A converter that is not in the table, and why.
struct LeftOut {
  std::string label;
  std::string reason;
};

// The catalogue's contestants (but the C library's, which is today's), then
// today's converters, in the order of the table.
const std::vector<Converter>& Converters();
const std::vector<LeftOut>& LeftOutConverters();

// The converter every ratio is taken against: std::to_chars(general, 7).
inline constexpr const char kRatioBaseName[] = "to_chars";

// The options of a call at another count of significant digits, as the
// catalogue entry's precision option passes it; 0 is the default call.
fpbench::ConversionOptions OptionsWithPrecision(const Converter& converter, int precision);

}  // namespace fpbench::peers
