/*
 * Checks each converter's texts against the contract of its row, and picks the rows worth
 * auditing. CheckTexts drives the first part: every value goes through ConvertOnce, and Violation
 * compares the text with snprintf, with the value it reads back as, or with the exact decimal
 * arithmetic of DecimalAudit. What Violation returns is both the verdict and the report: empty for
 * a pass, otherwise the expectation that is stored with the example.
 */
#include "peers/checks.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/result_buffer.h"
#include "platform/x87.h"

namespace fpbench::peers {
namespace {

using fpbench::Operand;
using fpbench::RealType;

// Whether the text reads back as the value, bit for bit (the C library
// reads correctly; a REAL10 is read by its long double reader, with the
// unit empty).
bool ReadsBackAs(const char* text, const Operand& value) {
  switch (value.type) {
    case RealType::kReal4:
      // Comparing bits keeps 0 and -0 apart, which == would treat as equal.
      return std::bit_cast<uint32_t>(std::strtof(text, nullptr)) == std::bit_cast<uint32_t>(value.real4);
    case RealType::kReal8:
      return std::bit_cast<uint64_t>(std::strtod(text, nullptr)) == std::bit_cast<uint64_t>(value.real8);
    case RealType::kReal10: {
      const long double wide = std::strtold(text, nullptr);
      // Only the bytes of the REAL10 are compared, since a long double may be followed by padding
      // with unspecified contents.
      return std::memcmp(&wide, &value.real10, sizeof value.real10) == 0;
    }
  }
  return false;
}

// Empty when the text keeps the row's contract, else what it missed.
std::string Violation(const Converter& converter, const Operand& value, const char* text, DecimalAudit& audit) {
  if (converter.refusal_text != nullptr && std::strcmp(text, converter.refusal_text) == 0) return "";
  switch (converter.check) {
    case Check::kPrintfText: {
      const std::string expected = PrintfText(value, converter.digits);
      if (expected == text) return "";
      // Example at 7 digits: 1234566.5 is a tie, snprintf writes the even 1234566, and 1234567
      // passes here as one unit off.
      if (converter.demand == Demand::kExactBesideTies) {
        const Judgement judgement = audit.Judge(value, text, converter.precision);
        if (judgement.verdict == Verdict::kOneOff && judgement.at_tie) return "";
      }
      return expected;
    }
    case Check::kShortest: {
      DecimalText parsed;
      if (!ParseDecimalText(text, &parsed)) return "a number";
      if (!ReadsBackAs(text, value)) return "a text that reads back as the value";
      // More digits only as a whole number written out exactly.
      const int digits = SignificantDigits(parsed);
      const int shortest = ShortestDigitCount(value);
      if (digits == shortest) return "";
      // Example: the REAL8 2^60 needs 16 digits, but 1152921504606846976 shows 19 and passes
      // because it equals the value exactly.
      if (digits > shortest && parsed.last_digit_power >= 0 &&
          audit.Judge(value, text, Precision::Significant(digits)).verdict == Verdict::kExact)
        return "";
      return std::to_string(shortest) + " significant digits";
    }
    case Check::kWithinOneUnit: {
      const Judgement judgement = audit.Judge(value, text, converter.precision);
      // The verdict is tested first, so a text that did not parse cannot pass on its error_units.
      // A 17-digit row whose contract rounds at 15 digits is allowed 10^2 = 100 units.
      if (judgement.verdict != Verdict::kNoNumber && judgement.error_units <= converter.allowed_error_units)
        return "";
      char units[32];
      std::snprintf(units, sizeof units, "%g", converter.allowed_error_units);
      return "within " + std::string(units) + (converter.allowed_error_units == 1 ? " unit" : " units") + " of " +
             judgement.reference;
    }
  }
  return "a known check";
}

}  // namespace

std::string PrintfText(const Operand& value, int digits) {
  char text[64];
  switch (value.type) {
    case RealType::kReal4: std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value.real4)); break;
    case RealType::kReal8: std::snprintf(text, sizeof text, "%.*g", digits, value.real8); break;
    case RealType::kReal10: std::snprintf(text, sizeof text, "%.*Lg", digits, LongDoubleOf(value.real10)); break;
  }
  return text;
}

// The result points at the one shared buffer, which the next conversion overwrites, so callers
// must copy a text they want to keep.
const char* ConvertOnce(const Converter& converter, const Operand& value) {
  X87Reset();
  converter.convert(value, converter.options, ResultBuffer);
  X87Reset();
  return ResultBuffer;
}

CheckResult CheckTexts(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                       size_t examples) {
  CheckResult result;
  result.disagreeing_values.assign(converters.size(), 0);
  // One audit serves all rows, so its big-number scratch variables are set up once.
  DecimalAudit audit;
  for (size_t c = 0; c < converters.size(); ++c) {
    size_t kept = 0;
    for (const ValueSet& set : sets) {
      for (const Operand& value : set.values) {
        const std::string text = ConvertOnce(converters[c], value);
        const std::string missed = Violation(converters[c], value, text.c_str(), audit);
        if (missed.empty()) continue;
        ++result.disagreeing_values[c];
        // The counter runs across all sets of a row, so early sets can use up the examples.
        if (kept++ < examples)
          result.examples.push_back({converters[c].label, set.name, ValueText(value), text, missed});
      }
    }
  }
  return result;
}

// The rows point into the caller's vector, which must outlive them and not reallocate.
std::vector<AuditRow> AuditRows(const std::vector<Converter>& converters) {
  std::vector<AuditRow> rows;
  for (size_t c = 0; c < converters.size(); ++c) {
    // A row that repeats an earlier one's call from another x87 state writes the same texts.
    bool repeats = false;
    for (size_t earlier = 0; earlier < c; ++earlier) {
      const Converter& a = converters[earlier];
      const Converter& b = converters[c];
      // The x87 setup is deliberately not compared: an "empty unit" row matches its full-stack
      // twin, and the earlier one stays.
      repeats |= a.convert == b.convert && a.options.format == b.options.format &&
                 a.options.decimals == b.options.decimals && a.options.scientific == b.options.scientific;
    }
    if (!repeats)
      rows.push_back({converters[c].label, &converters[c], converters[c].precision, converters[c].demand});
  }
  return rows;
}

}  // namespace fpbench::peers
