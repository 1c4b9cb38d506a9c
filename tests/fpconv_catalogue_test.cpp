// fpconv against the catalogue it reads: --list prints every entry as it
// stands, and every entry is reached by its names, takes exactly its types
// and options, and prints what its call writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "contestants/catalogue.h"
#include "platform/x87.h"
#include "subprocess.h"

using namespace fpbench;

namespace {

using fpbench::Contestant;
using fpbench::Operand;
using fpbench::RealType;

// The binary's path goes in front as argv[0], so callers list just the arguments a user would
// type. The vector is taken by value and can be changed here.
subprocess::Result Fpconv(std::vector<std::string> args) {
  args.insert(args.begin(), FPCONV_BINARY);
  return subprocess::Run(args);
}

// Empty parts between separators are kept, but a separator at the very end adds no part: "a\nb\n"
// gives two lines, not three. The line count in the list test relies on this.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// An entry's types and options are bit sets, with one bit for each enumerator.
bool Takes(const Contestant& c, RealType type) { return (c.types & fpbench::TypeBit(type)) != 0; }
bool Reads(const Contestant& c, fpbench::Option option) { return (c.options & fpbench::OptionBit(option)) != 0; }

TEST(FpconvCatalogue, ListPrintsEveryEntryUnderItsHeader) {
  const subprocess::Result r = Fpconv({"--list"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Split(r.out, '\n');
  const auto contestants = fpbench::Contestants();
  // This has to stop the test on a mismatch, because the loop below indexes lines[i + 1] for each
  // entry.
  ASSERT_EQ(lines.size(), contestants.size() + 1) << r.out;
  EXPECT_EQ(lines[0], "name\taliases\treport_label\ttypes\tdefault_type\toptions\tresult\tmax_length\tx87\tsource");
  for (size_t i = 0; i < contestants.size(); ++i) {
    const Contestant& c = contestants[i];
    std::string types, options;
    // The names are joined in the order of kRealTypes, and options likewise in that of kOptions,
    // so --list must print them in that order too.
    for (RealType t : fpbench::kRealTypes)
      if (Takes(c, t)) types += (types.empty() ? "" : ",") + std::string(fpbench::RealTypeName(t));
    for (fpbench::Option o : fpbench::kOptions)
      if (Reads(c, o)) options += (options.empty() ? "" : ",") + std::string(fpbench::OptionName(o));
    // The fields follow the header's column order, with "-" for an absent alias, label, option
    // list or source.
    const std::vector<std::string> expected = {
        c.name,
        c.alias ? c.alias : "-",
        c.report_label ? c.report_label : "-",
        types,
        fpbench::RealTypeName(c.default_type),
        options.empty() ? "-" : options,
        c.has_result ? "yes" : "no",
        std::to_string(c.max_text_length),
        fpbench::X87PromiseName(c.promise),
        c.source ? c.source : "-",
    };
    EXPECT_EQ(Split(lines[i + 1], '\t'), expected) << c.name;
  }
}

TEST(FpconvCatalogue, UsageNamesEveryEntry) {
  const subprocess::Result r = Fpconv({"--help"});
  ASSERT_EQ(r.exit_code, 0);
  // The line feed and two spaces before the name and the space after it tie the match to the start
  // of a row, so a longer name that begins the same way doesn't count.
  for (const Contestant& c : fpbench::Contestants())
    EXPECT_NE(r.out.find(std::string("\n  ") + c.name + " "), std::string::npos) << c.name << " in:\n" << r.out;
}

// 1.5 and -0.1 as exact bit patterns of each type, and the same as operands.
struct TypedValue {
  RealType type;
  const char* pattern;
  // Must hold the same bits as pattern: one goes to fpconv as text, the other straight to the
  // entry's call.
  Operand operand;
};

// Copying the bytes sets the exact bits; a plain assignment would convert the integer's value
// instead.
Operand Real4Bits(uint32_t bits) {
  REAL4 x;
  std::memcpy(&x, &bits, sizeof x);
  return fpbench::OperandOf(x);
}
Operand Real8Bits(uint64_t bits) {
  REAL8 x;
  std::memcpy(&x, &bits, sizeof x);
  return fpbench::OperandOf(x);
}

// REAL10 lists the significand first, while the pattern starts with sign and exponent. In 0xBFFB
// the sign is set and the exponent is 0x3FFB - 0x3FFF = -4; the significand 0xCCCCCCCCCCCCCCCD is
// about 1.6, and -1.6 / 16 = -0.1.
const TypedValue kValues[] = {
    {RealType::kReal4, "0x3FC00000", Real4Bits(0x3FC00000)},
    {RealType::kReal4, "0xBDCCCCCD", Real4Bits(0xBDCCCCCD)},
    {RealType::kReal8, "0x3FF8000000000000", Real8Bits(0x3FF8000000000000)},
    {RealType::kReal8, "0xBFB999999999999A", Real8Bits(0xBFB999999999999A)},
    {RealType::kReal10, "0x3FFFC000000000000000", fpbench::OperandOf(REAL10{0xC000000000000000, 0x3FFF})},
    {RealType::kReal10, "0xBFFBCCCCCCCCCCCCCCCD", fpbench::OperandOf(REAL10{0xCCCCCCCCCCCCCCCD, 0xBFFB})},
};

// The line fpconv should print: the entry's own call, run here.
std::string ExpectedLine(const Contestant& c, const Operand& x, bool with_result) {
  // One char more than the longest text, for the terminating zero that the std::string below stops
  // at.
  std::vector<char> text(static_cast<size_t>(c.max_text_length) + 1);
  X87Reset();
  // The empty braces pass default options, matching a command line that gives none.
  const int32_t result = c.convert(x, {}, text.data());
  X87Reset();
  return std::string(text.data()) + (with_result ? "\t" + std::to_string(result) : "") + "\n";
}

// The expected line comes from the same call made in this process, so the test compares how fpconv
// finds the name, reads the pattern and prints, not whether the digits are right.
TEST(FpconvCatalogue, EveryNamePrintsWhatTheEntrysCallWrites) {
  for (const Contestant& c : fpbench::Contestants()) {
    std::vector<std::string> names = {c.name};
    if (c.alias) names.push_back(c.alias);
    for (const std::string& name : names) {
      for (const TypedValue& v : kValues) {
        if (!Takes(c, v.type)) continue;
        std::vector<std::string> args = {name, "--type", fpbench::RealTypeName(v.type), v.pattern};
        // Added just for entries that have a result, since the others reject --result as a usage
        // error.
        if (c.has_result) args.push_back("--result");
        const subprocess::Result r = Fpconv(args);
        EXPECT_EQ(r.exit_code, 0) << name << " " << v.pattern << ": " << r.err;
        EXPECT_EQ(r.out, ExpectedLine(c, v.operand, c.has_result)) << name << " " << v.pattern;
      }
    }
  }
}

TEST(FpconvCatalogue, WhatAnEntryDoesNotTakeIsAUsageError) {
  for (const Contestant& c : fpbench::Contestants()) {
    std::vector<std::vector<std::string>> misuse;
    for (RealType t : fpbench::kRealTypes)
      if (!Takes(c, t)) misuse.push_back({c.name, "--type", fpbench::RealTypeName(t), "1"});
    for (fpbench::Option o : fpbench::kOptions) {
      if (Reads(c, o)) continue;
      const std::string option = std::string("--") + fpbench::OptionName(o);
      // --scientific stands alone, so the "1" after it is the number to convert; other options
      // take a value first, hence two.
      misuse.push_back(o == fpbench::Option::kScientific ? std::vector<std::string>{c.name, option, "1"}
                                                         : std::vector<std::string>{c.name, option, "1", "1"});
    }
    if (!c.has_result) misuse.push_back({c.name, "--result", "1"});
    for (const auto& args : misuse) {
      const subprocess::Result r = Fpconv(args);
      EXPECT_EQ(r.exit_code, 2) << args[0] << " " << args[1];
      // The message must have a line ending in "only", which tells this refusal from other usage
      // errors that also exit with 2.
      EXPECT_NE(r.err.find(" only\n"), std::string::npos) << args[0] << " " << args[1] << ":\n" << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
