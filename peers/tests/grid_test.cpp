// The grid's cells and their selection, the converters each cell takes,
// and the value sets of each type.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "peers/cells.h"
#include "peers/checks.h"
#include "peers/converters.h"
#include "peers/grid.h"
#include "peers/value_sets.h"

using namespace fpbench;
using fpbench::RealType;
using peers::Cell;

namespace {

// --- Cells and their selection ------------------------------------------------

TEST(PeersGrid, HasTheCellsOfEachTypeAndPrecision) {
  std::vector<std::string> names;
  for (const Cell& cell : peers::GridCells()) names.push_back(peers::CellName(cell));
  // The vectors are compared element by element, so the order counts too: real4, real8, real10,
  // and within a type the precisions ascending with shortest last. The cells number 3 + 4 + 5 =
  // 12, and a new precision must be added here in its place.
  const std::vector<std::string> expected = {
      "real4, 7 digits",   "real4, 9 digits",   "real4, shortest",   "real8, 7 digits",
      "real8, 15 digits",  "real8, 17 digits",  "real8, shortest",   "real10, 7 digits",
      "real10, 15 digits", "real10, 17 digits", "real10, 19 digits", "real10, shortest"};
  EXPECT_EQ(names, expected);
  // The widest precision is the largest fixed digit count among a type's cells above; the shortest
  // cell has no count and does not take part.
  EXPECT_EQ(peers::WidestDigits(RealType::kReal4), 9);
  EXPECT_EQ(peers::WidestDigits(RealType::kReal8), 17);
  EXPECT_EQ(peers::WidestDigits(RealType::kReal10), 19);
}

TEST(PeersGrid, SelectsTheCellsOfTheChosenTypesAndPrecisions) {
  struct Case {
    const char* types;  // nullptr: not given
    const char* digits;
    std::vector<std::string> cells;
  };
  // A cell is selected when both its type and its precision are chosen, and a list not given
  // restricts nothing: digits "9" alone leaves one cell, since only real4 has 9 digits. The
  // results come in grid order, and a type or precision named twice yields its cell once.
  const Case cases[] = {
      {"real10", "19", {"real10, 19 digits"}},
      {"real4,real10", "shortest", {"real4, shortest", "real10, shortest"}},
      {nullptr, "9", {"real4, 9 digits"}},
      {"real8", nullptr, {"real8, 7 digits", "real8, 15 digits", "real8, 17 digits", "real8, shortest"}},
      {"real4", "19", {}},  // no such cell
      {"real8,real8", "7,7", {"real8, 7 digits"}},
  };
  for (const Case& c : cases) {
    peers::Selection selection;
    std::string error;
    // A null leaves the list in the selection as default-constructed, which differs from passing
    // "": the parser refuses an empty digits text, as the next test shows.
    if (c.types) {
      ASSERT_TRUE(peers::ParseTypes(c.types, &selection.types, &error)) << error;
    }
    if (c.digits) {
      ASSERT_TRUE(peers::ParseDigits(c.digits, &selection.digits, &error)) << error;
    }
    std::vector<std::string> cells;
    for (const Cell& cell : peers::SelectCells(selection)) cells.push_back(peers::CellName(cell));
    EXPECT_EQ(cells, c.cells) << (c.types ? c.types : "-") << " / " << (c.digits ? c.digits : "-");
  }
}

TEST(PeersGrid, RefusesTypesAndPrecisionsItDoesNotHaveNamingTheValidOnes) {
  struct Case {
    bool types;
    const char* text;
    const char* named;  // in the message
  };
  // Each text breaks a different rule: a type the grid lacks, wrong case, an empty item after a
  // comma, a count that is no cell's precision, trailing characters, no text at all, and a sign.
  // Type names are case-sensitive here, unlike the set and converter names that go through
  // MatchesAny.
  const Case cases[] = {
      {true, "real16", "real4, real8, real10"}, {true, "REAL8", "real4, real8, real10"},
      {true, "real8,", "real4, real8, real10"}, {false, "8", "7 9 15 17 19"},
      {false, "17x", "shortest"},               {false, "", "shortest"},
      {false, "-7", "shortest"},
  };
  for (const Case& c : cases) {
    std::vector<RealType> types;
    std::vector<int> digits;
    std::string error;
    const bool read = c.types ? peers::ParseTypes(c.text, &types, &error) : peers::ParseDigits(c.text, &digits, &error);
    EXPECT_FALSE(read) << c.text;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text << ": " << error;
  }
}

TEST(PeersGrid, MatchesNamesAndShellPatternsWithoutRegardToCase) {
  EXPECT_TRUE(peers::MatchesAny({}, "anything"));  // no list takes all
  // The dollar sign stands for itself and only the star is a wildcard here, so "float$*" takes
  // float$fast.
  EXPECT_TRUE(peers::MatchesAny({"float$*"}, "float$fast"));
  EXPECT_TRUE(peers::MatchesAny({"Typical"}, "typical"));
  // One matching pattern in the list is enough; "x" matches nothing here and does no harm.
  EXPECT_TRUE(peers::MatchesAny({"x", "*digits"}, "17 digits"));
  // A pattern must cover the whole name. Without a star, "float$" picks that converter alone and
  // not the longer name that starts with it.
  EXPECT_FALSE(peers::MatchesAny({"float$"}, "float$fast"));
  EXPECT_FALSE(peers::MatchesAny({"*digits"}, "typical"));
}

// A plan names what it cannot choose, with the valid names.
TEST(PeersGrid, PlanRefusesSetsAndConvertersThatNameNothingAndChoicesOfNoCell) {
  struct Case {
    std::vector<std::string> sets, converters;
    const char* types;
    const char* digits;
    const char* said;
  };
  // Each name is judged by itself. "typical" does not excuse "nope*", and float$ joining the
  // real10, 19 digits cell does not excuse dragonbox, which joins none. A pattern needs only one
  // of its matches to join, so "float$*" passes for the same cell.
  const Case cases[] = {
      {{"no such set"}, {}, nullptr, nullptr, "unknown set no such set; the sets are: group 1"},
      {{}, {"float€"}, nullptr, nullptr, "unknown converter float€; the converters are: float$"},
      {{"typical", "nope*"}, {}, nullptr, nullptr, "unknown set nope*"},
      {{}, {}, "real4", "15", "selects no cell of the grid"},
      // A known converter that writes none of the chosen cells.
      {{}, {"dragonbox"}, "real10", nullptr, "converter dragonbox joins none of the chosen cells"},
      {{}, {"float$"}, nullptr, "shortest", "converter float$ joins none of the chosen cells; their converters are: "},
      {{}, {"float$", "dragonbox"}, "real10", "19", "converter dragonbox joins none"},
      {{}, {"float$*"}, "real10", "19", ""},  // the pattern takes float$ and float$fast
      {{"group 1"}, {}, "real8", "shortest,17", ""},  // a set of the type: a plan
  };
  for (const Case& c : cases) {
    peers::GridOptions options;
    // No expectation below depends on how many values the sets hold, so five of each will do.
    options.set_size = options.digit_set_size = 5;
    options.selection.sets = c.sets;
    options.selection.converters = c.converters;
    std::string error;
    if (c.types) {
      ASSERT_TRUE(peers::ParseTypes(c.types, &options.selection.types, &error));
    }
    if (c.digits) {
      ASSERT_TRUE(peers::ParseDigits(c.digits, &options.selection.digits, &error));
    }
    peers::GridPlan plan;
    const bool planned = peers::PlanTiming(options, &plan, &error);
    // An empty text marks a case that must plan successfully. The continue is needed because the
    // checks after it expect a refusal.
    if (*c.said == '\0') {
      EXPECT_TRUE(planned) << error;
      continue;
    }
    EXPECT_FALSE(planned);
    // The message is searched for a part of it, so the list of valid names may grow after the
    // quoted start without breaking the case.
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

TEST(PeersGrid, ChosenConvertersKeepTheRatioBaseInEveryCell) {
  peers::GridOptions options;
  options.set_size = options.digit_set_size = 5;
  // The ratio base is deliberately absent from this list; the plan has to add it by itself, or the
  // ratios of a cell would have nothing to be taken against.
  options.selection.converters = {"float$fast"};
  peers::GridPlan plan;
  std::string error;
  ASSERT_TRUE(peers::PlanTiming(options, &plan, &error)) << error;
  for (const peers::GridPlan::TypePlan& type_plan : plan.types) {
    for (const peers::GridPlan::CellPlan& cell_plan : type_plan.cells) {
      const std::string cell = peers::CellName(cell_plan.cell);
      // The base is an index into this cell's own converters, not a global one. This must stop the
      // test before the next line uses it, since an index past the end would be undefined
      // behaviour.
      ASSERT_LT(cell_plan.base, cell_plan.converters.size()) << cell;
      EXPECT_EQ(cell_plan.converters[cell_plan.base].name, peers::kRatioBaseName) << cell;
      for (const peers::Converter& row : cell_plan.converters)
        EXPECT_TRUE(row.name == "float$fast" || row.name == peers::kRatioBaseName) << cell << ": " << row.label;
      // float$fast from both x87 states where it takes the cell's precision.
      if (!cell_plan.cell.shortest()) {
        // The count is 2 + 1 = 3: two rows of float$fast, which share a name and differ in label,
        // and one row of the ratio base. A second base row or a row of another converter would
        // show up here.
        EXPECT_EQ(cell_plan.converters.size(), 3u) << cell;
      }
    }
  }
}

// --- The converters of each cell ------------------------------------------

const peers::Converter* RowOf(const std::vector<peers::Converter>& rows, const std::string& label) {
  // The result points into the caller's vector and lives no longer than it does. The calls below
  // that pass ConvertersAt directly compare the pointer with nullptr within the same expression,
  // while even a temporary argument still exists.
  for (const peers::Converter& row : rows)
    if (row.label == label) return &row;
  return nullptr;
}

// Each catalogue entry joins the cells its digit contract reaches, so a
// new entry with a known contract joins without a line here.
TEST(PeersGrid, EveryCatalogueEntryJoinsTheCellsItsContractReaches) {
  for (const fpbench::Contestant& entry : fpbench::Contestants()) {
    // Entries with the C library's promise are left out of the count, so this test says nothing
    // about which cells they join.
    if (entry.promise == fpbench::X87Promise::kCLibrary) continue;
    for (const Cell& cell : peers::GridCells()) {
      const std::vector<peers::Converter> rows = peers::ConvertersAt(cell);
      size_t found = 0;
      // Rows are counted by name because one entry may have several under different labels, such
      // as "float$fast REAL8" and "float$fast REAL8, empty unit". The comparison adds 0 or 1.
      for (const peers::Converter& row : rows) found += row.name == entry.name;
      size_t expected = 0;
      // An entry has a row only if it supports the type, the cell has a fixed precision and its
      // contract takes that many digits. An own path for the empty unit gives it a second row. In
      // a shortest cell the expected count stays 0.
      if ((entry.types & fpbench::TypeBit(cell.type)) && !cell.shortest() &&
          fpbench::TakesSignificantDigits(entry, cell.digits))
        expected = entry.own_path_for_empty_unit ? 2 : 1;
      // This row is added to the count above instead of replacing it. An entry with a decimals
      // layout has it in the real8, 7 digits cell alone, whether or not it takes 7 significant
      // digits.
      if ((entry.types & fpbench::TypeBit(cell.type)) && cell == Cell{RealType::kReal8, 7} &&
          entry.digit_contract.layout == fpbench::DigitLayout::kDecimals)
        ++expected;  // the timing table's call
      // Zero is checked as strictly as one or two, so an entry that turns up in a cell outside its
      // contract fails just as a missing one does.
      EXPECT_EQ(found, expected) << entry.name << " in " << peers::CellName(cell);
    }
  }
  // The rows as the tables before the grid labelled them, and the new ones.
  const std::vector<peers::Converter> table_cell = peers::ConvertersAt({RealType::kReal8, 7});
  // Labels are matched in full, so changing a label's wording fails here even when the converter
  // behind it stays the same.
  for (const char* label : {"float$ REAL8", "float$fast REAL8", "FloatToStr", "Ulk's lib REAL8", "snprintf %.7g",
                            "std::to_chars(general, 7)", "float$fast REAL8, empty unit", "Ulk's lib REAL8 scientific"})
    EXPECT_NE(RowOf(table_cell, label), nullptr) << label;
  EXPECT_NE(RowOf(peers::ConvertersAt({RealType::kReal8, 15}), "R8ToStr"), nullptr);
  EXPECT_NE(RowOf(peers::ConvertersAt({RealType::kReal10, 19}), "snprintf %.19Lg"), nullptr);
  // A digit count of 0 stands for the shortest cell.
  EXPECT_NE(RowOf(peers::ConvertersAt({RealType::kReal10, 0}), "std::to_chars shortest"), nullptr);
}

// An exact converter of ours (a catalogue entry promising correct rounding)
// is held to exactness by the audit, as today's are.
TEST(PeersGrid, OursAreDemandedExactWhereTheCatalogueSaysSo) {
  for (const Cell& cell : peers::GridCells()) {
    for (const peers::Converter& row : peers::ConvertersAt(cell)) {
      // Rows that are not ours need no catalogue entry, but they must carry some demand, or the
      // audit would have nothing to hold them to.
      if (!row.ours) {
        EXPECT_NE(row.demand, peers::Demand::kNone) << row.label;
        continue;
      }
      // The lookup goes by name, since labels carry extras such as the type. A null must end the
      // test before the entry is read below.
      const fpbench::Contestant* entry = fpbench::FindContestant(row.name);
      ASSERT_NE(entry, nullptr) << row.name;
      // The equality works in both directions: a correctly rounding entry must be demanded exact,
      // and an entry that promises less must not be.
      EXPECT_EQ(row.demand == peers::Demand::kExact, entry->digit_contract.rounding == fpbench::Rounding::kCorrect)
          << row.label;
    }
  }
}

// --- Today's converters against snprintf ------------------------------------

// Values of each type: small and large exponents, subnormals, the type's
// extremes, an exact tie at 7 digits and values next to one.
std::vector<fpbench::Operand> TableOfValues(RealType type) {
  // Each text is read at the type's own precision. 1234567.5 is exact in all three types and lies
  // halfway between 1234567 and 1234568, which makes it the tie at 7 digits. -1e-300 is far below
  // the REAL4 range and becomes a negative zero there.
  const char* const texts[] = {"1.5",      "0.1",         "-2.5e-7",  "123456789012345678901", "3.0517578125e-05",
                               "1234567.5", "9.999999e22", "-1e-300", "6.02214076e23",           "1"};
  std::vector<fpbench::Operand> values;
  for (const char* text : texts) {
    switch (type) {
      case RealType::kReal4: values.push_back(fpbench::OperandOf(std::strtof(text, nullptr))); break;
      case RealType::kReal8: values.push_back(fpbench::OperandOf(std::strtod(text, nullptr))); break;
      case RealType::kReal10: values.push_back(fpbench::OperandOf(peers::Real10Of(std::strtold(text, nullptr)))); break;
    }
  }
  switch (type) {
    case RealType::kReal4:
      // In order: the least subnormal, the largest subnormal, the largest finite value and minus
      // the least normal. Bit patterns give these exactly, with no rounding of a decimal text in
      // between.
      for (uint32_t bits : {0x00000001u, 0x007FFFFFu, 0x7F7FFFFFu, 0x80800000u})
        values.push_back(fpbench::OperandOf(std::bit_cast<REAL4>(bits)));
      break;
    case RealType::kReal8:
      // The least subnormal, the largest subnormal and the largest finite value.
      for (uint64_t bits : {0x0000000000000001ull, 0x000FFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFFFFull})
        values.push_back(fpbench::OperandOf(std::bit_cast<REAL8>(bits)));
      break;
    case RealType::kReal10:
      // The significand comes first, then the word with sign and exponent. The integer bit is
      // explicit in this format, so normal values must have the top bit of the significand set,
      // while the denormal has it clear and an exponent field of 0.
      values.push_back(fpbench::OperandOf(REAL10{1, 0}));                                       // the least denormal
      values.push_back(fpbench::OperandOf(REAL10{0xFFFFFFFFFFFFFFFFull, 0x7FFE}));              // the largest
      values.push_back(fpbench::OperandOf(REAL10{0x8000000000000000ull, 0x8001}));              // -least normal
      values.push_back(fpbench::OperandOf(REAL10{0xC90FDAA22168C235ull, 0x4000}));              // pi
      break;
  }
  return values;
}

// Every converter of today at a precision writes snprintf's text at that
// precision, but double-conversion, which parts from it only at exact ties.
TEST(PeersGrid, TodaysConvertersWriteSnprintfsTextAtTheCellsPrecision) {
  peers::DecimalAudit audit;
  for (const Cell& cell : peers::GridCells()) {
    if (cell.shortest()) continue;
    for (const peers::Converter& row : peers::ConvertersAt(cell)) {
      if (row.ours) continue;
      for (const fpbench::Operand& value : TableOfValues(cell.type)) {
        const std::string text = peers::ConvertOnce(row, value);
        const std::string expected = peers::PrintfText(value, cell.digits);
        // Equal text needs no further judgement; only a text that differs from snprintf's goes to
        // the audit.
        if (text == expected) continue;
        const peers::Judgement judgement = audit.Judge(value, text.c_str(), row.precision);
        // Both conditions are needed. At 7 digits 1234567.5 is equally near to 1234567 and
        // 1234568, so a converter demanded exact beside ties may pick either, while one demanded
        // exact fails on any difference, tie or not.
        EXPECT_TRUE(row.demand == peers::Demand::kExactBesideTies && judgement.at_tie)
            << peers::CellName(cell) << ", " << row.label << ": " << peers::ValueText(value) << " gives " << text
            << ", snprintf " << expected;
      }
    }
  }
}

// The shortest converters' texts read back and have the digits of the
// shortest text, which is at most the widest precision's.
TEST(PeersGrid, ShortestConvertersWriteTextsThatReadBack) {
  for (RealType type : fpbench::kRealTypes) {
    const std::vector<peers::Converter> rows = peers::ConvertersAt({type, 0});
    const std::vector<peers::ValueSet> sets = {{"table", "", type, TableOfValues(type)}};
    const peers::CheckResult result = peers::CheckTexts(rows, sets);
    // The counts run parallel to the rows, so index c is the same converter in both.
    for (size_t c = 0; c < rows.size(); ++c) {
      EXPECT_EQ(result.disagreeing_values[c], 0u) << rows[c].label;
    }
    // The examples supply what the counts lack, the value and the text written; each one is a
    // failure of its own.
    for (const peers::Disagreement& d : result.examples) ADD_FAILURE() << d.converter << ": " << d.value << " " << d.text;
  }
}

// --- Value sets --------------------------------------------------------------

std::string PrintfOf(const fpbench::Operand& value, int digits) { return peers::PrintfText(value, digits); }

bool ReadsBack(const std::string& text, const fpbench::Operand& value) {
  switch (value.type) {
    case RealType::kReal4: return std::strtof(text.c_str(), nullptr) == value.real4;
    case RealType::kReal8: return std::strtod(text.c_str(), nullptr) == value.real8;
    case RealType::kReal10: {
      // Comparing bytes tells negative from positive zero, which == would not. The length is that
      // of real10 and not of long double, whose storage on x86 includes padding bytes with no
      // defined content.
      const long double wide = std::strtold(text.c_str(), nullptr);
      return std::memcmp(&wide, &value.real10, sizeof value.real10) == 0;
    }
  }
  // Reached only when the type is none of the three enumerators, as each case returns.
  return false;
}

// A value of the d-digit set has exactly d significant digits: its d-digit
// text reads back as it and its (d - 1)-digit text does not (snprintf
// rounds correctly, so this shares nothing with the set's own test).
TEST(PeersValueSets, EachValueOfADigitCountSetHasExactlyThoseDigits) {
  for (RealType type : fpbench::kRealTypes) {
    for (int d = 1; d <= peers::WidestDigits(type); ++d) {
      for (const fpbench::Operand& value : peers::DigitCountValues(type, d, 40, 7)) {
        const std::string where = std::string(fpbench::RealTypeName(type)) + ", " + std::to_string(d) + " digits, " +
                                  peers::ValueText(value);
        EXPECT_TRUE(ReadsBack(PrintfOf(value, d), value)) << where;
        // One digit is the least there is, so d = 1 has no shorter text to try. For d = 3, 1.25
        // would qualify: "1.25" reads back, and the two-digit "1.2" gives another value.
        if (d > 1) {
          EXPECT_FALSE(ReadsBack(PrintfOf(value, d - 1), value)) << where;
        }
      }
    }
  }
}

TEST(PeersValueSets, FullRangeReal10ValuesAreCanonicalAndFinite) {
  size_t denormals = 0;
  for (const fpbench::Operand& value : peers::FullRangeValues(RealType::kReal10, 20000, 3)) {
    const uint16_t field = value.real10.sign_exponent & real10::kExponentField;
    // The mask drops the sign. A field of all ones would mean infinity or NaN.
    ASSERT_NE(field, real10::kExponentField);
    // The integer bit must be set exactly when the exponent field is not 0. This rules out
    // unnormals, with a field but no bit, and pseudo-denormals, with the bit but a field of 0.
    EXPECT_EQ((value.real10.significand & real10::kIntegerBit) != 0, field != 0) << std::hex << field;
    denormals += field == 0;
  }
  // With fields drawn evenly, 20000 values give about 20000 / 32767 = 0.6 denormals, so the limit
  // of 10 leaves ample room for chance.
  EXPECT_LT(denormals, 10u);  // one exponent field of 32767
}

TEST(PeersValueSets, ASeedRepeatsItsSetsAndAnotherSeedDrawsOthers) {
  for (RealType type : fpbench::kRealTypes) {
    // Sets a and b share seed 11 and must agree throughout; c differs from them in the seed alone.
    const auto a = peers::TimingSets(type, 50, 5, 11), b = peers::TimingSets(type, 50, 5, 11);
    const auto c = peers::TimingSets(type, 50, 5, 12);
    ASSERT_EQ(a.size(), c.size());
    for (size_t s = 0; s < a.size(); ++s) {
      ASSERT_EQ(a[s].values.size(), b[s].values.size());
      // Both start true and turn false at the first differing value, so one difference anywhere in
      // the set is enough to tell two seeds apart.
      bool same_as_b = true, same_as_c = true;
      for (size_t i = 0; i < a[s].values.size(); ++i) {
        same_as_b &= peers::ValueText(a[s].values[i]) == peers::ValueText(b[s].values[i]);
        same_as_c &= peers::ValueText(a[s].values[i]) == peers::ValueText(c[s].values[i]);
      }
      EXPECT_TRUE(same_as_b) << a[s].name;
      // This checks both kinds of set: a random one must change with the seed, and a fixed one
      // must not.
      EXPECT_EQ(same_as_c, !a[s].random) << a[s].name;  // the table's values need no seed
      // Only random sets must record the seed they were drawn with; for the others 11 is put in
      // place, so the check passes whatever they hold.
      EXPECT_EQ(a[s].random ? a[s].seed : 11u, 11u);
    }
  }
}

// Writes a text to a temporary file for the life of the object. The process id keeps test
// processes running at the same time apart, but within one process the path is the same each time,
// so only one object may exist at once.
class ValuesFile {
 public:
  explicit ValuesFile(const std::string& text) : path_("/tmp/fpbench_peers_values." + std::to_string(getpid())) {
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before a test reads it.
    std::ofstream(path_) << text;
  }
  // The destructor also runs when a failed ASSERT returns from the test early, so no file stays
  // behind.
  ~ValuesFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(PeersValueSets, AValuesFileIsASetOfEachTypeNamedByTheFile) {
  // The three patterns are all 1.5, and their width tells the type: 8 hex digits for real4, 16 for
  // real8, 20 for real10. Each type takes the two decimals and its own pattern, 2 + 1 = 3 values;
  // the blank line and the other types' patterns are passed over without an error.
  const ValuesFile file("1.5\n\n-0.1\n0x3FF8000000000000\n0x3FC00000\n0x3FFFC000000000000000\n");
  for (RealType type : fpbench::kRealTypes) {
    peers::ValueSet set;
    std::string error;
    ASSERT_TRUE(peers::ReadValuesFile(file.path(), type, &set, &error)) << error;
    // The five characters dropped are "/tmp/", so the set carries the file's name without its
    // directory.
    EXPECT_EQ(set.name, file.path().substr(5));
    ASSERT_EQ(set.values.size(), 3u) << fpbench::RealTypeName(type);  // the decimals and the type's pattern
    // Values keep the order of the file, so the pattern comes third, after both decimals.
    EXPECT_EQ(peers::ValueText(set.values[2]).substr(0, 3), "1.5") << fpbench::RealTypeName(type);
  }
}

TEST(PeersValueSets, AValuesFileWithBadLinesNamesThemByNumber) {
  const ValuesFile file("1.5\nabc\n2.5\n0x12\n1e99999\n");
  peers::ValueSet set;
  std::string error;
  EXPECT_FALSE(peers::ReadValuesFile(file.path(), RealType::kReal8, &set, &error));
  for (const char* said : {"3 lines", "line 2: 'abc' is not a number", "line 4:", "line 5:", "beyond the range"})
    EXPECT_NE(error.find(said), std::string::npos) << said << " in " << error;
  // A file that cannot be opened is reported by its path, not as an empty set.
  EXPECT_FALSE(peers::ReadValuesFile("/nonexistent/values", RealType::kReal8, &set, &error));
  EXPECT_NE(error.find("cannot read /nonexistent/values"), std::string::npos) << error;
}

}  // namespace
