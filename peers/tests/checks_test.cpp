// The checks before timing: every converter of the program passes them, and
// converters that break their contract are caught and named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/result_buffer.h"
#include "peers/checks.h"
#include "peers/converters.h"
#include "peers/value_sets.h"

using namespace fpbench;

namespace {

using fpbench::ConversionOptions;
using fpbench::Operand;
using fpbench::RealType;

int32_t SixDigits(const Operand& x, const ConversionOptions&, char* dest) {
  std::snprintf(dest, kResultBufferSize, "%.6g", x.real8);
  return 0;
}

int32_t SeventeenDigits(const Operand& x, const ConversionOptions&, char* dest) {
  std::snprintf(dest, kResultBufferSize, "%.17g", x.real8);
  return 0;
}

int32_t SixDigitsInExponentForm(const Operand& x, const ConversionOptions&, char* dest) {
  std::snprintf(dest, kResultBufferSize, "%.5e", x.real8);
  return 0;
}

TEST(PeersChecks, EveryConverterKeepsItsContractOnEverySetOfEveryCell) {
  for (const peers::Cell& cell : peers::GridCells()) {
    const std::vector<peers::Converter> converters = peers::ConvertersAt(cell);
    const peers::CheckResult result = peers::CheckTexts(converters, peers::TimingSets(cell.type, 300, 20, 0));
    for (size_t c = 0; c < converters.size(); ++c)
      EXPECT_EQ(result.disagreeing_values[c], 0u) << peers::CellName(cell) << ", " << converters[c].label;
    for (const peers::Disagreement& d : result.examples)
      ADD_FAILURE() << peers::CellName(cell) << ", " << d.converter << ", " << d.set << ": " << d.value << " gives \""
                    << d.text << "\", expected " << d.expected;
  }
}

peers::Converter Broken(const char* label, peers::Check check, int32_t (*convert)(const Operand&, const ConversionOptions&, char*),
                        int digits) {
  peers::Converter row;
  row.name = label;
  row.label = label;
  row.check = check;
  row.convert = convert;
  row.digits = digits;
  row.precision = digits == 0 ? peers::Precision::Shortest() : peers::Precision::Significant(digits);
  return row;
}

TEST(PeersChecks, NamesConvertersThatBreakTheirContract) {
  const std::vector<peers::Converter> broken = {
      Broken("six digits as %.7g", peers::Check::kPrintfText, SixDigits, 7),
      Broken("17 digits as shortest", peers::Check::kShortest, SeventeenDigits, 0),
      Broken("6 digits within one unit of 7", peers::Check::kWithinOneUnit, SixDigitsInExponentForm, 7),
  };
  const std::vector<peers::ValueSet> sets = {
      {"some", "values of 7 and more digits", RealType::kReal8,
       {fpbench::OperandOf(1.2345678), fpbench::OperandOf(0.1), fpbench::OperandOf(123456789.0)}}};
  const peers::CheckResult result = peers::CheckTexts(broken, sets, 2);
  // 0.1 has one digit at 6 as at 7. "%.17g" pads the first and the last
  // with zeros, which counts for nothing, but writes 0.1 as
  // 0.10000000000000001. Within one unit of the 7th digit 1.23457e+00 and
  // 1.23457e+08 are 2 units off; 0.1 is exact.
  EXPECT_EQ(result.disagreeing_values[0], 2u);
  EXPECT_EQ(result.disagreeing_values[1], 1u);
  EXPECT_EQ(result.disagreeing_values[2], 2u);
  ASSERT_EQ(result.examples.size(), 5u);  // at most two per converter
  EXPECT_EQ(result.examples[0].converter, "six digits as %.7g");
  EXPECT_EQ(result.examples[0].text, "1.23457");
  EXPECT_EQ(result.examples[0].expected, "1.234568");
  EXPECT_EQ(result.examples[2].text, "0.10000000000000001");
  EXPECT_EQ(result.examples[2].expected, "1 significant digits");
  EXPECT_EQ(result.examples[3].expected, "within 1 unit of 1.234568e+0");
}

// A text longer than its contract keeps its rounding is allowed the
// errors of its further digits, and no more: float$ at 19 digits is held
// to one unit of the 15th.
TEST(PeersChecks, AllowsOursTheErrorsOfDigitsBeyondTheirRounding) {
  peers::Converter row = Broken("17 digits, 2 units off", peers::Check::kWithinOneUnit, SeventeenDigits, 17);
  const std::vector<peers::ValueSet> sets = {{"one", "", RealType::kReal8, {fpbench::OperandOf(0.1)}}};
  // "%.17g" of 0.1 is 0.10000000000000001, exact at 17 digits; checked
  // against 0.1 read as 16 digits it is 1 unit of the 17th off.
  row.precision = peers::Precision::Significant(17);
  row.allowed_error_units = 0.5;
  EXPECT_EQ(peers::CheckTexts({row}, sets).disagreeing_values[0], 0u);  // exact
  for (const auto& [allowed, disagreeing] : {std::pair{100.0, 0u}, std::pair{1.0, 0u}}) {
    row.allowed_error_units = allowed;
    EXPECT_EQ(peers::CheckTexts({row}, sets).disagreeing_values[0], disagreeing) << allowed;
  }
  const fpbench::Contestant* float_dollar = fpbench::FindContestant("float$");
  for (const peers::Converter& converter : peers::ConvertersAt({RealType::kReal10, 19}))
    if (converter.name == "float$") {
      EXPECT_DOUBLE_EQ(converter.allowed_error_units, std::pow(10.0, 19 - float_dollar->digit_contract.rounding_digits));
    }
}

}  // namespace
