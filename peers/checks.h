// What each converter's texts are checked against before it is timed, and
// the rows of the accuracy audit.
#pragma once

#include <string>
#include <vector>

#include "peers/converters.h"
#include "peers/decimal_audit.h"
#include "peers/value_sets.h"

namespace fpbench::peers {

// The last digit that a converter's default call places.
Precision ContractPrecision(const Converter& converter);

// Converts into ResultBuffer as fpconv does: with the x87 unit empty, and
// reset afterwards (float$ hands back three registers even when it found
// them empty). precision_choice 0 takes the contract's default call.
const char* ConvertOnce(const Converter& converter, REAL8 value, int precision_choice = 0);

struct Disagreement {
  std::string converter;
  std::string set;
  REAL8 value;
  std::string text;
  std::string expected;  // the text or the property it missed
};

// Every text of every set, against "%.7g" (today's 7-digit converters), the
// value read back and the shortest digit count (shortest converters), or
// the contract's rounding within one unit of the last digit (ours). At most
// `examples` disagreements are kept per converter; the counts are complete.
struct CheckResult {
  std::vector<size_t> disagreeing_values;  // per converter
  std::vector<Disagreement> examples;
};
CheckResult CheckTexts(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                       size_t examples = 3);

// What the audit demands of a row: today's converters round correctly, so
// the audit checks itself on them; ours are measured, not judged.
enum class Demand {
  kNone,
  kExact,
  // Exact except at values exactly halfway, which it rounds away from zero
  // (double-conversion's documented rule for its precision mode).
  kExactBesideTies,
};

// One row of the accuracy audit: a converter at one precision.
struct AuditRow {
  std::string label;
  const Converter* converter;
  int precision_choice;  // 0: the default call
  Precision precision;
  Demand demand;
};

// Every converter at its default call; those whose catalogue entry takes
// a precision option also at 15 and 17 significant digits where they reach.
std::vector<AuditRow> AuditRows(const std::vector<Converter>& converters);

}  // namespace fpbench::peers
