// The converters of fpbench-peers at each cell of the grid: every contestant
// of the project's catalogue that writes the cell's type at the cell's
// precision, beside today's converters at the same precision, each with the
// label of its row, what its texts are checked against, the x87 state it is
// timed in, and one call that converts an operand into ResultBuffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contestants/catalogue.h"
#include "peers/cells.h"
#include "peers/decimal_audit.h"

namespace fpbench::peers {

// What a row's texts are checked against before timing.
enum class Check {
  // The text of snprintf's "%.*g" at the cell's precision, character for
  // character; with Demand::kExactBesideTies one unit off at exact ties too.
  kPrintfText,
  kShortest,      // the shortest text that reads back as the value
  kWithinOneUnit,  // within allowed_error_units of the correctly rounded text
};

// What the audit demands of a row: today's converters round correctly, so
// the audit checks itself on them, as on ours whose catalogue entry
// promises correct rounding; the others are measured, not judged.
enum class Demand {
  kNone,
  kExact,
  // Exact except at values exactly halfway, which it rounds away from zero
  // (double-conversion's documented rule for its precision mode).
  kExactBesideTies,
};

// The x87 state that a converter meets when it is timed.
enum class X87Setup {
  kFullStack,   // all eight registers loaded, as in the timing table
  kEmptyStack,  // the unit reset: the C++ calling convention requires it
};

const char* X87SetupName(X87Setup setup);

// The catalogue's call; today's converters are called the same way, so
// every row is timed through the same kind of indirect call.
using ConvertFunction = int32_t (*)(const fpbench::Operand& operand, const fpbench::ConversionOptions& options,
                                    char* dest);

// One row of a cell: a converter called one way in one x87 state.
struct Converter {
  std::string name;   // the catalogue's name, or the library's: what --converters matches
  std::string label;  // the row's label in its cell's table
  bool ours = false;  // this project's (from the catalogue) or today's
  Check check = Check::kPrintfText;
  Demand demand = Demand::kExact;
  X87Setup x87_setup = X87Setup::kEmptyStack;
  ConvertFunction convert = nullptr;
  fpbench::ConversionOptions options;  // the call at this cell
  Precision precision;                 // where the row's last digit goes, for the audit
  int digits = 0;                      // the cell's precision, 0 for shortest
  // kWithinOneUnit: the error the check allows, in units of the last digit
  // (10^k for a text k digits longer than its contract keeps its rounding).
  double allowed_error_units = 1;
  // The catalogue's text for a value beyond the converter's range: no
  // disagreement for the check, "no number" for the audit.
  const char* refusal_text = nullptr;
};

// The name of the converter every ratio is taken against: std::to_chars of
// the cell's type at the cell's precision (shortest in the shortest cells).
inline constexpr const char kRatioBaseName[] = "to_chars";

// Every row of a cell: ours first, in the catalogue's order, then today's.
// A catalogue entry joins every cell whose type it takes and whose
// precision its digit contract reaches (a precision option, or a default
// call of that many significant digits); one with its own path for an
// empty unit is timed from a full stack and from an empty unit, a row each.
// The REAL8 7-digit cell, the timing table's, also takes each entry's
// default call where that counts decimals (LibRealToText as the table calls it).
std::vector<Converter> ConvertersAt(const Cell& cell);

// A converter that is in no cell, and why: a library this build lacks
// (with its Debian package) or a catalogue entry whose contract reaches none.
struct LeftOut {
  std::string label;
  std::string reason;
};
std::vector<LeftOut> LeftOutConverters();

}  // namespace fpbench::peers
