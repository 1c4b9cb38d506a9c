// What each row's texts are checked against before it is timed, and the
// rows of the accuracy audit.
#pragma once

#include <string>
#include <vector>

#include "peers/converters.h"
#include "peers/decimal_audit.h"
#include "peers/value_sets.h"

namespace fpbench::peers {

// Converts into ResultBuffer as fpconv does: with the x87 unit empty, and
// reset afterwards (float$ hands back three registers even when it found
// them empty).
const char* ConvertOnce(const Converter& converter, const fpbench::Operand& value);

// snprintf's "%.*g" ("%.*Lg" for a REAL10) of the value at `digits`.
std::string PrintfText(const fpbench::Operand& value, int digits);

struct Disagreement {
  std::string converter;
  std::string set;
  std::string value;  // as ValueText writes it
  std::string text;
  std::string expected;  // the text or the property it missed
};

// Every text of every set, as each row's Check says. At most `examples`
// disagreements are kept per row; the counts are complete.
struct CheckResult {
  std::vector<size_t> disagreeing_values;  // per row
  std::vector<Disagreement> examples;
};
CheckResult CheckTexts(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                       size_t examples = 3);

// One row of the accuracy audit: a row of a cell, with its precision and demand.
struct AuditRow {
  std::string label;
  const Converter* converter;
  Precision precision;
  Demand demand;
};

// The audit rows of a cell's converters: one per row, but a row that makes
// an earlier row's call from another x87 state (the same texts) is left out.
std::vector<AuditRow> AuditRows(const std::vector<Converter>& converters);

}  // namespace fpbench::peers
