// The checks before timing: every converter of the program passes them, and
// converters that break their contract are caught and named.
#include <gtest/gtest.h>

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

TEST(PeersChecks, EveryConverterKeepsItsContractOnEverySet) {
  const std::vector<peers::Converter>& converters = peers::Converters();
  const peers::CheckResult result = peers::CheckTexts(converters, peers::TimingSets(300));
  for (size_t c = 0; c < converters.size(); ++c)
    EXPECT_EQ(result.disagreeing_values[c], 0u) << converters[c].label;
  for (const peers::Disagreement& d : result.examples)
    ADD_FAILURE() << d.converter << ", " << d.set << ": " << d.value << " gives \"" << d.text << "\", expected "
                  << d.expected;
}

TEST(PeersChecks, NamesConvertersThatBreakTheirContract) {
  const std::vector<peers::Converter> broken = {
      {"six", "six digits as %.7g", peers::Contract::kPrintfG7, nullptr, peers::X87Setup::kEmptyStack, SixDigits, {}},
      {"long", "17 digits as shortest", peers::Contract::kShortest, nullptr, peers::X87Setup::kEmptyStack,
       SeventeenDigits, {}},
      {"five", "6 digits under float$'s contract", peers::Contract::kCatalogue, fpbench::FindContestant("float$"),
       peers::X87Setup::kFullStack,
       SixDigitsInExponentForm, {}},
  };
  const std::vector<peers::ValueSet> sets = {{"some", "values of 7 and more digits", {1.2345678, 0.1, 123456789.0}}};
  const peers::CheckResult result = peers::CheckTexts(broken, sets, 2);
  // 0.1 has one digit at 6 as at 7. "%.17g" pads the first and the last
  // with zeros, which counts for nothing, but writes 0.1 as
  // 0.10000000000000001. Under float$'s contract 1.23457e+00 and 1.23457e+08
  // are 2 units of the 7th digit off; 0.1 is exact.
  EXPECT_EQ(result.disagreeing_values[0], 2u);
  EXPECT_EQ(result.disagreeing_values[1], 1u);
  EXPECT_EQ(result.disagreeing_values[2], 2u);
  ASSERT_EQ(result.examples.size(), 5u);  // at most two per converter
  EXPECT_EQ(result.examples[0].converter, "six digits as %.7g");
  EXPECT_EQ(result.examples[0].text, "1.23457");
  EXPECT_EQ(result.examples[0].expected, "1.234568");
  EXPECT_EQ(result.examples[2].text, "0.10000000000000001");
  EXPECT_EQ(result.examples[2].expected, "1 significant digits");
  EXPECT_EQ(result.examples[3].expected, "within one unit of 1.234568e+0");
}

}  // namespace
