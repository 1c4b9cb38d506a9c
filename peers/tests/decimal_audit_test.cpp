// The accuracy classifier: texts read as decimals, judged against the
// correctly rounded decimal, and the converters' own texts on known values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "peers/cells.h"
#include "peers/checks.h"
#include "peers/converters.h"
#include "peers/decimal_audit.h"

using namespace fpbench;

namespace {

using peers::DecimalText;
using peers::Precision;
using peers::Verdict;

// Runs table-driven texts through ParseDecimalText and DecimalAudit::Judge, then puts real
// converters through the same judge. A value and a precision fix the correctly rounded reference;
// the text is read as a decimal and measured against it, which gives a verdict, an error in units
// of the last digit and a tie flag. The later tests get their text from ConvertOnce instead of a
// table, so they depend on the judging that the earlier ones pin down. A test keeps one audit
// object for its cases, so a judgement must not depend on those before it.
struct ParseCase {
  const char* text;
  bool negative;
  const char* digits;
  // Power of ten that the last entry of digits stands for, so the value is digits times ten to
  // this power. For "-1.234568e-007" the six decimals and the exponent -7 give -13.
  int last_digit_power;
};

TEST(PeersDecimalAudit, ReadsEveryConvertersLayout) {
  const ParseCase cases[] = {
      {" 0.001235", false, "0001235", -6},                 // LibRealToText, sign space
      {"1.e+05", false, "1", 5},                           // float$ with one digit
      {"1234567.", false, "1234567", 0},                   // float$, point last
      {"-1.234568e-007", true, "1234568", -13},            // FloatToStr
      {"1.2345E-5", false, "12345", -9},                   // Dragonbox
      {" 1.234567890123457E+0123", false, "1234567890123457", 108},
      {"1e+2", false, "1", 2},                             // R8ToStr
      {"-33105552570691152", true, "33105552570691152", 0},  // std::to_chars shortest, fixed
      {"0", false, "0", 0},
  };
  for (const ParseCase& c : cases) {
    DecimalText parsed;
    // An assertion, not an expectation: after a refused text the fields of parsed would mean
    // nothing, so the test stops here.
    ASSERT_TRUE(peers::ParseDecimalText(c.text, &parsed)) << c.text;
    EXPECT_EQ(parsed.negative, c.negative) << c.text;
    // Compared as text, so zeros in front count: "0.001235" must give "0001235", with the digit
    // before the point kept.
    EXPECT_EQ(parsed.digits, c.digits) << c.text;
    EXPECT_EQ(parsed.last_digit_power, c.last_digit_power) << c.text;
  }
}

TEST(PeersDecimalAudit, RefusesTextsThatAreNoNumber) {
  // A number at the start is not enough: "1.5x" and "1 2" must be refused for what follows it, and
  // "1e" and "1e+" because their exponent has no digits.
  for (const char* text : {"", "-", ".", "1e", "1e+", "1.5x", "1.#INF", "-1.#QNAN", "inf", "nan", "ERROR",
                           "FPU STACK FULL", "+INFINITY", "1 2"}) {
    DecimalText parsed;
    EXPECT_FALSE(peers::ParseDecimalText(text, &parsed)) << '"' << text << '"';
  }
}

// The verdict follows the error: 0 is exact, 1 is one off, 2 or more is further off. A text that
// is no number also carries error 0, so the error alone does not show that a text is exact.
struct JudgeCase {
  const char* label;
  double value;
  const char* text;
  Precision precision;
  Verdict verdict;
  // Distance from the reference in units of the last digit judged. For 1.5 at seven digits that
  // unit is 0.000001, so "-1.5" lies 3 / 0.000001 = 3000000 units away.
  double error_units;
  // Set only when the text is the wrong neighbour of a value exactly halfway. For 1234567.5 it is
  // true for "1234567", but false for the even "1234568", which is exact, and for "1234566", which
  // is two units off.
  bool at_tie;
};

TEST(PeersDecimalAudit, JudgesTextsAgainstTheCorrectlyRoundedDecimal) {
  const Precision seven = Precision::Significant(7);
  const Precision fifteen = Precision::Significant(15);
  // Decimals(6, 16) asks for six decimals but at most 16 significant digits. 4e-7 is 0.4 of the
  // sixth decimal and becomes zero, 6e-7 is 0.6 and becomes 0.000001, while a value near 1.2e123
  // is judged at its 16th digit.
  const JudgeCase cases[] = {
      {"tie to even", 1234567.5, "1234568", seven, Verdict::kExact, 0, false},
      {"tie rounded down", 1234567.5, "1234567", seven, Verdict::kOneOff, 1, true},
      {"two units off", 1234567.5, "1234566", seven, Verdict::kFurtherOff, 2, false},
      {"trailing zeros trimmed", 0.1, "0.1", seven, Verdict::kExact, 0, false},
      {"trailing zeros shown", 0.1, "0.1000000", seven, Verdict::kExact, 0, false},
      {"exponent layout", 0.1, "1.000000e-01", seven, Verdict::kExact, 0, false},
      {"carry shows an eighth digit", 9.9999999, "1.0000000e+01", seven, Verdict::kExact, 0, false},
      {"carry trimmed", 9.9999999, "10", seven, Verdict::kExact, 0, false},
      {"whole number in full", 12345678, "12345678", seven, Verdict::kExact, 0, false},
      {"whole number one off in its last digit", 12345678, "12345679", seven, Verdict::kOneOff, 1, false},
      {"not a tie: 1.5 is not halfway at 7 digits", 1.5, "1.500001", seven, Verdict::kOneOff, 1, false},
      {"wrong sign", 1.5, "-1.5", seven, Verdict::kFurtherOff, 3000000, false},
      {"zero", 0.0, "0", seven, Verdict::kExact, 0, false},
      {"zero with a sign space", 0.0, " 0", seven, Verdict::kExact, 0, false},
      {"negative zero", -0.0, "-0", seven, Verdict::kExact, 0, false},
      {"15-digit tie 2^-22 to even", std::ldexp(1.0, -22), "2.38418579101562e-7", fifteen, Verdict::kExact, 0,
       false},
      {"15-digit tie 2^-22 half up", std::ldexp(1.0, -22), "2.38418579101563e-7", fifteen, Verdict::kOneOff, 1,
       true},
      {"decimals: below half a unit", 4e-7, "0.000000", Precision::Decimals(6, 16), Verdict::kExact, 0, false},
      {"decimals: above half a unit", 6e-7, " 0.000001", Precision::Decimals(6, 16), Verdict::kExact, 0, false},
      {"decimals: rounded to zero with its sign", -4e-7, "-0.000000", Precision::Decimals(6, 16), Verdict::kExact,
       0, false},
      {"decimals: one half rounds to even 0", 0.5, "0", Precision::Decimals(0, 16), Verdict::kExact, 0, false},
      {"decimals: one half rounded up", 0.5, "1", Precision::Decimals(0, 16), Verdict::kOneOff, 1, true},
      {"decimals capped at 16 digits", 1.2345678901234567e123, " 1.234567890123457E+0123",
       Precision::Decimals(6, 16), Verdict::kExact, 0, false},
      {"shortest", 0.3, "0.3", Precision::Shortest(), Verdict::kExact, 0, false},
      {"shortest, exponent layout", 1.2345e-5, "1.2345E-5", Precision::Shortest(), Verdict::kExact, 0, false},
      {"no number", 1.0, "FPU STACK FULL", seven, Verdict::kNoNumber, 0, false},
  };
  peers::DecimalAudit audit;
  for (const JudgeCase& c : cases) {
    const peers::Judgement judgement = audit.Judge(c.value, c.text, c.precision);
    EXPECT_EQ(judgement.verdict, c.verdict) << c.label << " (reference " << judgement.reference << ")";
    // Compares within a few units in the last place of a double, so the error need not match bit
    // for bit.
    EXPECT_DOUBLE_EQ(judgement.error_units, c.error_units) << c.label;
    EXPECT_EQ(judgement.at_tie, c.at_tie) << c.label;
  }
}

TEST(PeersDecimalAudit, NamesTheCorrectlyRoundedReference) {
  peers::DecimalAudit audit;
  // The reference comes from the value and the precision, not from the judged text, which is wrong
  // here. It has one digit before the point and an exponent with a sign but no padding.
  EXPECT_EQ(audit.Judge(1234567.5, "1234567", Precision::Significant(7)).reference, "1.234568e+6");
  EXPECT_EQ(audit.Judge(-0.001234567891, "-0.001", Precision::Significant(7)).reference, "-1.234568e-3");
}

fpbench::Operand OneAndAHalf(fpbench::RealType type) {
  switch (type) {
    case fpbench::RealType::kReal4: return fpbench::OperandOf(REAL4{1.5f});
    case fpbench::RealType::kReal8: return fpbench::OperandOf(REAL8{1.5});
    // The significand has its top two bits set, which is binary 1.1 or 1.5, and 0x3FFF is the
    // exponent bias, so the scale is 2^0.
    case fpbench::RealType::kReal10: return fpbench::OperandOf(REAL10{0xC000000000000000ull, 0x3FFF});
  }
  return {};
}

// 1.5 has one digit and no rounding to do: every row of the audit, ours
// and today's, in every cell, writes it exactly.
TEST(PeersDecimalAudit, EveryConverterGetsOneAndAHalfExactlyInEveryCell) {
  peers::DecimalAudit audit;
  for (const peers::Cell& cell : peers::GridCells()) {
    // Each row refers to its converter by pointer, so the list is held in a local that outlives
    // the loop over the rows.
    const std::vector<peers::Converter> converters = peers::ConvertersAt(cell);
    for (const peers::AuditRow& row : peers::AuditRows(converters)) {
      const std::string text = peers::ConvertOnce(*row.converter, OneAndAHalf(cell.type));
      // Judged at the row's own precision, which travels with the row and is not worked out from
      // the cell here.
      EXPECT_EQ(audit.Judge(OneAndAHalf(cell.type), text.c_str(), row.precision).verdict, Verdict::kExact)
          << peers::CellName(cell) << ", " << row.label << ": \"" << text << '"';
    }
  }
}

// The value of each type as MPFR holds it: a REAL4 and a REAL10 judged at
// digits only their own bits give (the REAL10 denormals by their field 0).
TEST(PeersDecimalAudit, JudgesEachTypesOwnValue) {
  struct Case {
    const char* label;
    fpbench::Operand value;
    const char* text;
    int digits;
    Verdict verdict;
  };
  // The second REAL10 field holds sign and exponent: 0x3FFD scales by 2^-2, and 0xFFFE is the sign
  // bit with the largest finite exponent. REAL4 0.1 lies about 1.5e-9 above 0.1, some 15 units at
  // ten digits, hence further off.
  const Case cases[] = {
      {"REAL4 0.1 is 0.100000001490116", fpbench::OperandOf(REAL4{0.1f}), "0.1000000015", 10, Verdict::kExact},
      {"REAL4 0.1 at 10 digits is not 0.1", fpbench::OperandOf(REAL4{0.1f}), "0.1", 10, Verdict::kFurtherOff},
      {"REAL10 1/3 at 19 digits", fpbench::OperandOf(REAL10{0xAAAAAAAAAAAAAAABull, 0x3FFD}), "0.3333333333333333333",
       19, Verdict::kExact},
      {"REAL10 least denormal, 2^-16445", fpbench::OperandOf(REAL10{1, 0}), "3.645199531882474603e-4951", 19,
       Verdict::kExact},
      {"REAL10 -largest", fpbench::OperandOf(REAL10{0xFFFFFFFFFFFFFFFFull, 0xFFFE}), "-1.189731495357231765e+4932",
       19, Verdict::kExact},
      {"REAL10 -largest one off", fpbench::OperandOf(REAL10{0xFFFFFFFFFFFFFFFFull, 0xFFFE}),
       "-1.189731495357231764e+4932", 19, Verdict::kOneOff},
  };
  peers::DecimalAudit audit;
  for (const Case& c : cases) {
    const peers::Judgement judgement = audit.Judge(c.value, c.text, Precision::Significant(c.digits));
    EXPECT_EQ(judgement.verdict, c.verdict) << c.label << " (reference " << judgement.reference << ")";
  }
}

const peers::Converter& Named(const char* name) {
  // Static, so the list is built on the first call and the returned reference stays valid after
  // the function ends.
  static const std::vector<peers::Converter> converters = peers::ConvertersAt({fpbench::RealType::kReal8, 15});
  for (const peers::Converter& converter : converters)
    if (converter.name == name) return converter;
  // Records the failure without leaving the function, so a converter must still be returned;
  // front() needs a list that is not empty.
  ADD_FAILURE() << "no converter " << name;
  return converters.front();
}

// R8ToStr truncates its scaled value to 16 digits before it rounds: for
// 70/13 = 5.38461538461538502... the cut leaves ...5384 and the 15th digit
// stays 8, one below the correctly rounded ...539.
TEST(PeersDecimalAudit, R8ToStrMissesByOneWhereItsTruncationSaysSo) {
  peers::DecimalAudit audit;
  const double value = 70.0 / 13.0;
  const std::string text = peers::ConvertOnce(Named("R8ToStr"), fpbench::OperandOf(value));
  EXPECT_EQ(text, "5.38461538461538");
  const peers::Judgement judgement = audit.Judge(value, text.c_str(), Precision::Significant(15));
  EXPECT_EQ(judgement.verdict, Verdict::kOneOff);
  // Past the 15th digit about 0.502 of a unit remains, which is close to a tie but above half, so
  // rounding up is the only correct result.
  EXPECT_FALSE(judgement.at_tie);
  EXPECT_EQ(judgement.reference, "5.38461538461539e+0");
}

// At an exact tie R8ToStr rounds half up where the reference rounds to even.
TEST(PeersDecimalAudit, R8ToStrRoundsAnExactTieUp) {
  peers::DecimalAudit audit;
  // A power of two is held exactly in a double, so the 16th digit, 5, is the last one and the
  // value is a true tie at 15 digits.
  const double value = std::ldexp(1.0, -22);  // 2.384185791015625e-7, 16 digits
  const std::string text = peers::ConvertOnce(Named("R8ToStr"), fpbench::OperandOf(value));
  const peers::Judgement judgement = audit.Judge(value, text.c_str(), Precision::Significant(15));
  EXPECT_EQ(text, "2.38418579101563e-7");
  EXPECT_EQ(judgement.verdict, Verdict::kOneOff);
  // The even neighbour ends in 562 and the text in 563: one unit off, and flagged because the
  // value lies exactly between them.
  EXPECT_TRUE(judgement.at_tie);
}

}  // namespace
