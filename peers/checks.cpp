#include "peers/checks.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/result_buffer.h"
#include "platform/x87.h"

namespace fpbench::peers {
namespace {

std::string PrintfG7Text(REAL8 value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

// The digit count of the shortest text that reads back as the value: that
// of std::to_chars in scientific form, which never pads an integer with
// its exact digits as the fixed form may.
int ShortestDigitCount(REAL8 value) {
  char text[32];
  *std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific).ptr = '\0';
  DecimalText parsed;
  ParseDecimalText(text, &parsed);
  return SignificantDigits(parsed);
}

// Empty when the text keeps the contract, else what it missed.
std::string Violation(const Converter& converter, REAL8 value, const char* text, DecimalAudit& audit) {
  switch (converter.contract) {
    case Contract::kPrintfG7: {
      const std::string expected = PrintfG7Text(value);
      return expected == text ? "" : expected;
    }
    case Contract::kShortest: {
      DecimalText parsed;
      if (!ParseDecimalText(text, &parsed)) return "a number";
      if (std::bit_cast<uint64_t>(std::strtod(text, nullptr)) != std::bit_cast<uint64_t>(value))
        return "a text that reads back as the value";
      // More digits only as a whole number written out exactly.
      const int digits = SignificantDigits(parsed);
      if (digits == ShortestDigitCount(value)) return "";
      if (digits > ShortestDigitCount(value) && parsed.last_digit_power >= 0 &&
          audit.Judge(value, text, Precision::Significant(digits)).verdict == Verdict::kExact)
        return "";
      return std::to_string(ShortestDigitCount(value)) + " significant digits";
    }
    default: {
      const Judgement judgement = audit.Judge(value, text, ContractPrecision(converter));
      if (judgement.verdict == Verdict::kExact || judgement.verdict == Verdict::kOneOff) return "";
      return "within one unit of " + judgement.reference;
    }
  }
}

}  // namespace

Precision ContractPrecision(const Converter& converter) {
  switch (converter.contract) {
    case Contract::kCatalogue: {
      const fpbench::DigitContract& digits = converter.entry->digit_contract;
      return digits.layout == fpbench::DigitLayout::kDecimals
                 ? Precision::Decimals(digits.digits, digits.max_significant)
                 : Precision::Significant(digits.digits);
    }
    case Contract::kPrintfG7: return Precision::Significant(7);
    case Contract::kShortest: return Precision::Shortest();
  }
  return Precision::Significant(7);
}

const char* ConvertOnce(const Converter& converter, REAL8 value, int precision_choice) {
  X87Reset();
  converter.convert(fpbench::OperandOf(value), OptionsWithPrecision(converter, precision_choice), ResultBuffer);
  X87Reset();
  return ResultBuffer;
}

CheckResult CheckTexts(const std::vector<Converter>& converters, const std::vector<ValueSet>& sets,
                       size_t examples) {
  CheckResult result;
  result.disagreeing_values.assign(converters.size(), 0);
  DecimalAudit audit;
  for (size_t c = 0; c < converters.size(); ++c) {
    size_t kept = 0;
    for (const ValueSet& set : sets) {
      for (REAL8 value : set.values) {
        const std::string text = ConvertOnce(converters[c], value);
        const std::string missed = Violation(converters[c], value, text.c_str(), audit);
        if (missed.empty()) continue;
        ++result.disagreeing_values[c];
        if (kept++ < examples) result.examples.push_back({converters[c].label, set.name, value, text, missed});
      }
    }
  }
  return result;
}

std::vector<AuditRow> AuditRows(const std::vector<Converter>& converters) {
  std::vector<AuditRow> rows;
  for (const Converter& converter : converters) {
    const bool correct = converter.entry == nullptr ||
                         converter.entry->digit_contract.rounding == fpbench::Rounding::kCorrect;
    const Demand demand = !correct                        ? Demand::kNone
                          : converter.ties_away_from_zero ? Demand::kExactBesideTies
                                                          : Demand::kExact;
    rows.push_back({converter.label, &converter, 0, ContractPrecision(converter), demand});
    if (converter.entry == nullptr) continue;
    for (int digits : {15, 17}) {
      const fpbench::DigitContract& contract = converter.entry->digit_contract;
      if (contract.precision_option == fpbench::PrecisionOption::kNone || digits > contract.max_precision) continue;
      rows.push_back({converter.label + ", " + std::to_string(digits) + " digits", &converter, digits,
                      Precision::Significant(digits), demand});
    }
  }
  return rows;
}

}  // namespace fpbench::peers
