// The catalogue of contestants against the converters it describes: every
// entry is found by its names, converts through its call, stays within its
// longest text and keeps its x87 promise, and names files and report rows
// that exist. Each test runs over the whole table, so a new entry is tested
// without a new test.
#include "contestants/catalogue.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "x87_test_support.h"

using namespace fpbench;

namespace fpbench {
// Failures name the entry rather than show its bytes.
void PrintTo(const Contestant& c, std::ostream* os) { *os << c.name; }
}  // namespace fpbench

namespace {

using fpbench::Contestant;
using fpbench::ConversionOptions;
using fpbench::Operand;
using fpbench::RealType;

bool Takes(const Contestant& c, RealType type) { return (c.types & fpbench::TypeBit(type)) != 0; }

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// gtest names allow letters, digits and underscores only.
std::string TestName(const ::testing::TestParamInfo<Contestant>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// A guarded destination: a byte the call did not write still holds the
// guard. 0xA5 is neither a terminator nor an ASCII character.
constexpr char kGuard = '\xA5';
constexpr size_t kGuardBytes = 32;

struct Converted {
  std::string text;
  int32_t result;
  bool terminated;    // a terminator within max_text_length + 1 bytes
  bool guard_intact;  // nothing written beyond those bytes
};

// One call through the catalogue, with the x87 unit empty before and after.
Converted ConvertThroughCatalogue(const Contestant& c, const Operand& x, const ConversionOptions& options = {}) {
  const size_t room = static_cast<size_t>(c.max_text_length) + 1;
  std::vector<char> area(room + kGuardBytes, kGuard);
  X87Reset();
  Converted out;
  out.result = c.convert(x, options, area.data());
  X87Reset();  // float$ hands back the three registers it borrowed
  const void* end = std::memchr(area.data(), '\0', room);
  out.terminated = end != nullptr;
  out.text = out.terminated ? std::string(area.data()) : std::string(area.data(), room);
  out.guard_intact = true;
  for (size_t i = room; i < area.size(); ++i) out.guard_intact &= area[i] == kGuard;
  return out;
}

Operand OneAndAHalf(RealType type) {
  switch (type) {
    case RealType::kReal4: return fpbench::OperandOf(REAL4{1.5f});
    case RealType::kReal8: return fpbench::OperandOf(REAL8{1.5});
    case RealType::kReal10: return fpbench::OperandOf(REAL10{0xC000000000000000ull, 0x3FFF});
  }
  return {};
}

// --- Names ------------------------------------------------------------------------

TEST(Catalogue, EveryNameAndAliasFindsItsEntryInAnyCase) {
  for (const Contestant& c : fpbench::Contestants()) {
    std::vector<std::string> names = {c.name};
    if (c.alias) names.push_back(c.alias);
    for (const std::string& name : names) {
      for (const std::string& spelling : {name, Upper(name), Lower(name)}) {
        // The first entry with a name wins, so a name used twice shows here.
        EXPECT_EQ(fpbench::FindContestant(spelling), &c) << spelling;
      }
    }
  }
}

TEST(Catalogue, OtherNamesFindNothing) {
  for (const char* name : {"", "float", "float$ ", " float$", "r8tostr2", "R8To", "Ulk's lib", "floatdollar$"})
    EXPECT_EQ(fpbench::FindContestant(name), nullptr) << "'" << name << "'";
}

TEST(Catalogue, EveryEntryTakesItsDefaultTypeAndReadsOnlyKnownOptions) {
  unsigned all_types = 0, all_options = 0;
  for (RealType t : fpbench::kRealTypes) all_types |= fpbench::TypeBit(t);
  for (fpbench::Option o : fpbench::kOptions) all_options |= fpbench::OptionBit(o);
  for (const Contestant& c : fpbench::Contestants()) {
    EXPECT_TRUE(Takes(c, c.default_type)) << c.name;
    EXPECT_EQ(c.types & ~all_types, 0u) << c.name;
    EXPECT_EQ(c.options & ~all_options, 0u) << c.name;
    EXPECT_GT(c.max_text_length, 0) << c.name;
    EXPECT_NE(c.convert, nullptr) << c.name;
  }
}

// --- Files and report rows ----------------------------------------------------------

TEST(Catalogue, EverySourceHasItsFilePairAndATestFile) {
  namespace fs = std::filesystem;
  for (const Contestant& c : fpbench::Contestants()) {
    if (!c.source) continue;  // a library routine
    const fs::path stem = fs::path(FPBENCH_SOURCE_DIR) / c.source;
    EXPECT_TRUE(fs::exists(stem.string() + ".h")) << c.name << ": " << stem << ".h";
    EXPECT_TRUE(fs::exists(stem.string() + ".cpp")) << c.name << ": " << stem << ".cpp";
    const fs::path test = fs::path(FPBENCH_SOURCE_DIR) / "tests" / (stem.filename().string() + "_test.cpp");
    EXPECT_TRUE(fs::exists(test)) << c.name << ": " << test;
  }
}

TEST(Catalogue, EveryReportLabelNamesARowOfTheReport) {
  std::ifstream file(FPBENCH_SOURCE_DIR "/tests/data/fpbench_transcript.txt", std::ios::binary);
  std::stringstream transcript;
  transcript << file.rdbuf();
  const std::string report = transcript.str();
  ASSERT_FALSE(report.empty());
  for (const Contestant& c : fpbench::Contestants()) {
    if (!c.report_label) continue;  // not in the fixed report
    const std::string label = c.report_label;
    // A timing-table row ("cycles for float$ REAL8", "cycles for sprintf  ")
    // or a four-call row ("cycles for 4*R8ToStr").
    const bool found = report.find(" cycles for " + label + " ") != std::string::npos ||
                       report.find(" cycles for " + label + "\\t") != std::string::npos ||
                       report.find(" cycles for 4*" + label) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": no row for '" << label << "'";
  }
}

// --- Digit contracts --------------------------------------------------------------

// Significant digits of a text: those of the number before any exponent,
// leading zeros not counted.
int SignificantDigitsOf(const std::string& text) {
  int digits = 0;
  bool leading = true;
  for (char ch : text) {
    if (ch == 'e' || ch == 'E') break;
    if (ch < '0' || ch > '9') continue;
    if (ch == '0' && leading) continue;
    leading = false;
    ++digits;
  }
  return digits;
}

// 2/3 has no trailing zeros at any count of digits up to 19, so every call
// that the contract says gives d significant digits shows exactly d.
TEST(Catalogue, EveryCountOfSignificantDigitsAnEntryTakesIsWhatItWrites) {
  const Operand two_thirds = fpbench::OperandOf(REAL10{0xAAAAAAAAAAAAAAABull, 0x3FFE});
  const Operand two_thirds8 = fpbench::OperandOf(REAL8{2.0 / 3.0});
  for (const Contestant& c : fpbench::Contestants()) {
    int taken = 0;
    for (int digits = 1; digits <= 19; ++digits) {
      if (!fpbench::TakesSignificantDigits(c, digits)) continue;
      ++taken;
      const Operand& x = Takes(c, RealType::kReal10) ? two_thirds : two_thirds8;
      const Converted out = ConvertThroughCatalogue(c, x, fpbench::OptionsForSignificantDigits(c, digits));
      // REAL8's 2/3 is 0.66666666666666662966: at 17 digits and beyond the
      // widening to REAL10 shows its own digits, still d of them.
      EXPECT_EQ(SignificantDigitsOf(out.text), digits) << c.name << " at " << digits << ": " << out.text;
    }
    const fpbench::DigitContract& contract = c.digit_contract;
    const int expected = contract.precision_option == fpbench::PrecisionOption::kNone ? 1 : contract.max_precision;
    EXPECT_EQ(taken, expected) << c.name << " takes " << taken << " counts of significant digits";
  }
}

// The default call of a decimals contract places its last digit at that
// decimal: 2/3 with LibRealToText's 6 decimals is 0.666667.
TEST(Catalogue, TheDefaultCallOfADecimalsContractWritesThatManyDecimals) {
  for (const Contestant& c : fpbench::Contestants()) {
    if (c.digit_contract.layout != fpbench::DigitLayout::kDecimals) continue;
    const Converted out = ConvertThroughCatalogue(c, fpbench::OperandOf(REAL8{2.0 / 3.0}));
    const size_t point = out.text.find('.');
    ASSERT_NE(point, std::string::npos) << c.name << ": " << out.text;
    EXPECT_EQ(out.text.size() - point - 1, static_cast<size_t>(c.digit_contract.digits)) << c.name << ": " << out.text;
  }
}

// --- Calls ------------------------------------------------------------------------

class CatalogueEntry : public ::testing::TestWithParam<Contestant> {};

TEST_P(CatalogueEntry, ConvertsOneAndAHalfOfEveryTypeItTakes) {
  const Contestant& c = GetParam();
  for (const RealType type : fpbench::kRealTypes) {
    if (!Takes(c, type)) continue;
    SCOPED_TRACE(fpbench::RealTypeName(type));
    const Converted out = ConvertThroughCatalogue(c, OneAndAHalf(type));
    ASSERT_TRUE(out.terminated);
    EXPECT_TRUE(out.guard_intact);
    // Every layout of 1.5 reads back as 1.5, leading blanks and all.
    char* end = nullptr;
    EXPECT_EQ(std::strtod(out.text.c_str(), &end), 1.5) << "'" << out.text << "'";
    EXPECT_EQ(*end, '\0') << "'" << out.text << "'";
    if (!c.has_result) {
      EXPECT_EQ(out.result, 0);
    }
  }
}

// Values at the ends of each type's range and with the most digits, each
// under settings that make the texts long.
TEST_P(CatalogueEntry, EveryTextFitsItsLongestText) {
  const Contestant& c = GetParam();
  const std::vector<Operand> values = {
      fpbench::OperandOf(REAL4{-FLT_MAX}),
      fpbench::OperandOf(REAL4{-FLT_TRUE_MIN}),
      fpbench::OperandOf(REAL4{-1.17549421e-38f}),  // the largest subnormal
      fpbench::OperandOf(REAL4{-NAN}),
      fpbench::OperandOf(REAL8{-DBL_MAX}),
      fpbench::OperandOf(REAL8{-DBL_TRUE_MIN}),
      fpbench::OperandOf(REAL8{-2.2250738585072009e-308}),  // the largest subnormal
      fpbench::OperandOf(REAL8{-1.2345678901234567e-300}),
      fpbench::OperandOf(REAL8{-9.9999999999999999e22}),
      fpbench::OperandOf(REAL8{-0.099999999999999992}),
      fpbench::OperandOf(REAL8{-INFINITY}),
      fpbench::OperandOf(REAL8{-NAN}),
      fpbench::OperandOf(REAL8{-0.0}),
      fpbench::OperandOf(REAL10{0xFFFFFFFFFFFFFFFFull, 0xFFFE}),  // -largest
      fpbench::OperandOf(REAL10{0x0000000000000001ull, 0x8000}),  // -smallest subnormal
      fpbench::OperandOf(REAL10{0xFFFFFFFFFFFFFFFFull, 0xBFFE}),  // -(1 - 2^-64)
      fpbench::OperandOf(REAL10{0x7FFFFFFFFFFFFFFFull, 0xBFFF}),  // an unnormal
      fpbench::OperandOf(REAL10{0x4000000000000000ull, 0xFFFF}),  // a pseudo-NaN
  };
  ConversionOptions wide;
  wide.format = "%Jf";
  wide.decimals = 255;
  wide.width = 255;
  ConversionOptions wide_scientific = wide;
  wide_scientific.scientific = true;
  ConversionOptions scientific;
  scientific.scientific = true;
  const ConversionOptions settings[] = {{}, wide, wide_scientific, scientific};
  for (const Operand& x : values) {
    if (!Takes(c, x.type)) continue;
    for (const ConversionOptions& options : settings) {
      const Converted out = ConvertThroughCatalogue(c, x, options);
      EXPECT_TRUE(out.terminated && out.guard_intact)
          << fpbench::RealTypeName(x.type) << " value " << x.real8 << "/" << std::hex
          << x.real10.sign_exponent << ":" << x.real10.significand << ", text '" << out.text << "'";
    }
  }
}

// Registers the caller holds: distinct small integers, exact in every type.
constexpr int32_t kCallerValues[8] = {11, -22, 33, -44, 55, -66, 77, -88};

// A caller's control word unlike the reset one (53-bit precision, rounding
// toward zero, all exceptions masked): a converter that keeps the caller's
// control word must give back this one.
constexpr uint16_t kCallerControlWord = 0x0E7F;

TEST_P(CatalogueEntry, KeepsItsX87Promise) {
  const Contestant& c = GetParam();
  using fpbench::X87Promise;
  // How many registers the caller may hold for the promise to say something
  // about all of them: a C library routine is called with an empty unit
  // (the calling convention asks for that), one that needs three free
  // registers with five.
  int occupied = 8;
  if (c.promise == X87Promise::kTrashesThreeAboveTop) occupied = 5;
  if (c.promise == X87Promise::kCLibrary) occupied = 0;

  for (const RealType type : fpbench::kRealTypes) {
    if (!Takes(c, type)) continue;
    const Operand x = OneAndAHalf(type);
    const ConversionOptions options;
    std::vector<char> dest(static_cast<size_t>(c.max_text_length) + 1);

    X87Reset();
    X87LoadControlWord(kCallerControlWord);
    x87test::PushIntegers(kCallerValues, occupied);
    X87State before, after;
    X87PeekState(&before);
    c.convert(x, options, dest.data());
    X87PeekState(&after);
    X87Reset();

    SCOPED_TRACE(::testing::Message() << fpbench::X87PromiseName(c.promise) << ", "
                                      << fpbench::RealTypeName(type) << ", " << occupied
                                      << " registers in use, text '" << dest.data() << "'");
    EXPECT_EQ(after.control_word, before.control_word);
    EXPECT_EQ(X87StackTop(after.status_word), X87StackTop(before.status_word)) << "depth changed";
    for (int st = 0; st < 8; ++st) {
      if (st < occupied) {
        EXPECT_EQ(x87test::Tag(after, st), x87test::Tag(before, st)) << "ST(" << st << ")";
        EXPECT_TRUE(x87test::SameBits(x87test::Register(after, st), x87test::Register(before, st)))
            << "ST(" << st << ")";
      } else {
        EXPECT_TRUE(x87test::IsEmpty(after, st)) << "ST(" << st << ")";
      }
    }
    // Those that leave the unit alone or restore it leave flags and tags too.
    if (c.promise == X87Promise::kUsesNoX87 || c.promise == X87Promise::kSavesWholeState) {
      EXPECT_EQ(after.status_word, before.status_word);
      EXPECT_EQ(after.tag_word, before.tag_word);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryContestant, CatalogueEntry, ::testing::ValuesIn(fpbench::Contestants()), TestName);

}  // namespace
