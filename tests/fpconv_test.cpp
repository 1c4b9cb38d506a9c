// fpconv end to end: converter selection, options, value forms, bulk input
// from standard input, and the errors and exit codes of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fpbench/version.h>

#include "subprocess.h"

namespace {

// Runs the fpconv binary as a child process and compares its standard output, standard error and
// exit code with fixed expectations. The helper puts the binary's path before the arguments and
// passes the input text on; tests that need standard input from a path, or a change in the child,
// go through a table of edge cases and one shared checking loop instead. Exit code 0 stands for
// success, 1 for a bad value or a failed read, with the good values still printed, and 2 for
// misuse, with nothing on standard output. The tests share no state, so they can run in any order.
subprocess::Result Fpconv(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), FPCONV_BINARY);
  return subprocess::Run(args, input);
}

struct ConversionCase {
  std::vector<std::string> args;
  std::string out;
};

TEST(Fpconv, ConvertsValuesGivenAsArguments) {
  // The N in %Nf counts significant digits, not decimals: 3.14159 under %3f gives 3.14, and 0.5
  // under %2f gives 0.50, its leading zero not counted. An escaped \n in a format becomes CR LF,
  // and fpconv still ends the value with its own newline, hence \r\n\n. Width 5 covers what stands
  // before the decimal point, so 12.5 comes out as three spaces, 12 and .50. The pattern
  // 0x4004000000000000 is 2.5, which prints as 2 without decimals.
  const ConversionCase cases[] = {
      {{"float$", "1.2345678901234567"}, "1.234568\n"},
      {{"FLOATDOLLAR", "12345678"}, "1.234568e+07\n"},
      {{"float$", "--format", "%3f", "3.14159"}, "3.14\n"},
      {{"float$", "--format=x=%2f;", "0.5"}, "x=0.50;\n"},
      {{"float$", "--format", "\\t%f\\n", "1"}, "\t1.000000\r\n\n"},
      {{"float$", "--type", "real4", "0x3F9E0652"}, "1.234568\n"},
      {{"float$", "--type=real10", "--format", "%If", "0x4000C90FDAA22168C235"}, "3.14159265358979324\n"},
      {{"float$", "0x3FF0000000000000", "-2.5", "0"}, "1.000000\n-2.500000\n0\n"},
      {{"r8tostr", "--result", "100"}, "1e+2\t4\n"},
      {{"FloatToStr", "1234.5678901234569"}, "1234.568\n"},
      {{"LibRealToText", "--decimals", "2", "--width", "5", "12.5"}, "   12.50\n"},
      {{"librealtotext", "--scientific", "--result", "1.5"}, " 1.500000E+0000\t1\n"},
      {{"librealtotext", "--type", "real8", "--decimals=0", "0x4004000000000000"}, " 2\n"},
      {{"sprintf", "0.5", "1e100"}, "0.5\n1e+100\n"},
      {{"float$", "--", "1"}, "1.000000\n"},
  };
  for (const ConversionCase& c : cases) {
    subprocess::Result r = Fpconv(c.args);
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << (c.args.size() > 1 ? c.args.back() : "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Stricter than the exit code alone: a successful run must not write even a warning.
    EXPECT_EQ(r.err, "");
  }
}

// The texts the report prints for its test values, reproduced through fpconv
// from the values' exact bits (LibRealToText's leading sign space included).
TEST(Fpconv, ReproducesTheTextsOfTheReport) {
  const std::string real4 = "0x374F204A\n0x3F9E0652\n0x449A522C\n0x65D124D9\n0x996ECCD7\n0x00000000\n";
  // The three lists run in parallel: tiny, near one, about 1234.57, huge, negative tiny, zero. The
  // tiny first value differs in size by type, about 1.2e-5 for real4, 1.2e-7 here and 1.2e-3 for
  // real10, so the expected first lines differ too.
  const std::string real8 =
      "0x3E8091F1667F0596\n0x3FF3C0CA428C59FB\n0x40934A4584FD0FE0\n0x597DE1906FE568F7\n"
      "0xA66A1DA47CB534E0\n0x0000000000000000\n";
  // A real10 pattern has 20 hex digits: four for sign and exponent, then sixteen for a significand
  // that carries its leading bit. In 0x3FFF9E06521462CFDB3A the exponent field 3FFF is the bias
  // 16383, so the scale is 2^0, and 9E06... read with one bit before the binary point is 1.2345...
  const std::string real10 =
      "0x3FF5A1D1396CF0728A79\n0x3FFF9E06521462CFDB3A\n0x40099A522C27E87EFC17\n"
      "0x4197EF0C837F2B47B61F\n0xBE66D0ED23E5A9A6FD5F\n0x00000000000000000000\n";
  // With --result a tab and the converter's return value follow the text. For R8ToStr that is the
  // text's length, as in 1.23456789012346e-7 with its 19 characters; for LibRealToText it is 1 in
  // these cases.
  const struct {
    std::vector<std::string> args;
    // A reference, so the named lists are not copied. The last case passes a literal instead;
    // brace initialisation keeps the temporary string made from it alive as long as the array.
    const std::string& input;
    const char* out;
  } cases[] = {
      {{"FloatToStr"}, real8, "1.234568e-007\n1.234568\n1234.568\n1.234568e+123\n-1.234568e-123\n0\n"},
      {{"float$", "--type", "real4"}, real4, "1.234568e-05\n1.234568\n1234.568\n1.234568e+23\n-1.234568e-23\n0\n"},
      {{"float$"}, real8, "1.234568e-07\n1.234568\n1234.568\n1.234568e+123\n-1.234568e-123\n0\n"},
      {{"float$", "--type", "real10"}, real10,
       "0.001234568\n1.234568\n1234.568\n1.234568e+123\n-1.234568e-123\n0\n"},
      {{"LibRealToText", "--result"}, real10,
       " 0.001235\t1\n 1.234568\t1\n 1234.567890\t1\n 1.234567890123457E+0123\t1\n-0.000000\t1\n 0\t1\n"},
      {{"R8ToStr", "--result"}, real8,
       "1.23456789012346e-7\t19\n1.23456789012346\t16\n1234.56789012346\t16\n1.23456789012346e+123\t21\n"
       "-1.23456789012346e-123\t22\n0\t1\n"},
      {{"float$", "--type", "real10", "--format", "\\nPI = %If"}, "0x4000C90FDAA22168C235\n",
       "\r\nPI = 3.14159265358979324\n"},
  };
  for (const auto& c : cases) {
    subprocess::Result r = Fpconv(c.args, c.input);
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
}

TEST(Fpconv, ReadsOneValuePerLineFromStandardInput) {
  // Covers three line endings at once: a plain newline, CR LF, whose CR must not become part of
  // the value, and a last line with no newline at all.
  subprocess::Result r = Fpconv({"float$"}, "1\n0.5\r\n-1e-5\n12345678");
  EXPECT_EQ(r.out, "1.000000\n0.5000000\n-1.000000e-05\n1.234568e+07\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Fpconv, BadValuesAreNamedAndTheGoodOnesStillConverted) {
  const std::string input = std::string("1\n\nabc\n0x12\n1e999\n2\n1.5x\n 3\n4") + '\0' +
                            "z\n0x3FF000000000000G\n5\n";
  subprocess::Result r = Fpconv({"r8tostr"}, input);
  EXPECT_EQ(r.out, "1\n2\n5\n");
  EXPECT_EQ(r.exit_code, 1);
  // Line numbers count from 1 and include empty and rejected lines. The doubled backslash means
  // the message shows the NUL as four visible characters, \x00, not as the raw byte.
  for (const char* expected : {"line 2: empty value", "line 3: 'abc' is not a number",
                               "line 4: '0x12' has 2 hex digits; a real8 pattern has 16",
                               "line 5: '1e999' is beyond the range of real8", "line 7: '1.5x' is not a number",
                               "line 8: ' 3' is not a number", "line 9: '4\\x00z' contains a NUL byte",
                               "line 10: '0x3FF000000000000G' is not a hex bit pattern"})
    EXPECT_NE(r.err.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << r.err;
}

TEST(Fpconv, BadArgumentValuesAreNamed) {
  // 1e39 is a valid number but exceeds the largest real4, about 3.4e38. The last argument has one
  // hex digit too many, and the good pattern between the two bad values must still print as
  // 1.000000.
  subprocess::Result r = Fpconv({"float$", "--type", "real4", "1e39", "0x3F800000", "0x3F8000000"});
  EXPECT_EQ(r.out, "1.000000\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("'1e39' is beyond the range of real4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("'0x3F8000000' has 9 hex digits; a real4 pattern has 8"), std::string::npos) << r.err;
}

TEST(Fpconv, AVeryLongLineIsReportedShortened) {
  subprocess::Result r = Fpconv({"sprintf"}, std::string(100000, '7') + "x\n1\n");
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("line 1: '7777777777777777777777777777777777777777...' is not a number"), std::string::npos);
  // Bounds the whole report, so the 100,000 digits cannot be echoed a second time elsewhere in the
  // message.
  EXPECT_LT(r.err.size(), 200u);
}

TEST(Fpconv, UsageErrorsExitWithTwoAndHelpWithZero) {
  // Besides unknown names and values out of range, this holds options that exist but do not fit
  // the chosen converter, such as --decimals with float$ or --format with floattostr. A bad option
  // ahead of --help still counts as misuse.
  const std::vector<std::vector<std::string>> misuse = {
      {},
      {"nosuch", "1"},
      {"float$", "--bogus", "1"},
      {"float$", "--type", "real16", "1"},
      {"float$", "--format"},
      {"r8tostr", "--type", "real10", "1"},
      {"floattostr", "--format", "%f", "1"},
      {"float$", "--decimals", "3", "1"},
      {"float$", "--result", "1"},
      {"float$", "--bogus", "--help"},
      {"librealtotext", "--decimals", "256", "1"},
      {"librealtotext", "--width", "-1", "1"},
      {"librealtotext", "--scientific=yes", "1"},
  };
  for (const auto& args : misuse) {
    subprocess::Result r = Fpconv(args);
    // The first case has no arguments, so args[0] would read past the end of an empty vector.
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(r.err.find("usage: fpconv"), std::string::npos);
    // Every misuse case but the empty one and the missing format value also carries something
    // after the mistake; nothing of it may be converted.
    EXPECT_EQ(r.out, "");
  }
  subprocess::Result help = Fpconv({"float$", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // output begins with the usage text.
  EXPECT_EQ(help.out.rfind("usage: fpconv", 0), 0u);
}

// --version alone, or anywhere among other arguments, as --help and --list.
TEST(Fpconv, VersionPrintsTheProjectsVersionAndExitsZero) {
  // The second case shortens the option to --vers, and its 1.5 must not be converted: the version
  // line is the entire output.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                               std::vector<std::string>{"float$", "1.5", "--vers"}}) {
    subprocess::Result r = Fpconv(args);
    EXPECT_EQ(r.exit_code, 0) << args.back();
    EXPECT_EQ(r.out, "fpconv " FPBENCH_VERSION "\n") << args.back();
    EXPECT_EQ(r.err, "") << args.back();
  }
  EXPECT_EQ(Fpconv({"--version=1"}).exit_code, 2) << "it takes no value";
}

// One run of fpconv at an edge of its input: what it is given (arguments,
// standard input as text or from a file, a change to the child before it
// starts) and what it must answer.
struct EdgeCase {
  const char* label;
  std::vector<std::string> args;
  std::string input;
  const char* stdin_path;  // read instead of `input` when given
  // A plain function pointer, so a setup cannot capture anything; nullptr means that the child
  // starts unchanged.
  void (*child_setup)();
  std::string out;
  std::string err;  // a part of standard error; empty: nothing there at all
  int exit_code;
};

// With descriptor 0 closed, the child's first read fails with EBADF instead of reporting the end
// of input.
void CloseStandardInput() { close(0); }
// This variable makes getopt_long stop at the first argument that is not an option. The case that
// uses it expects options after the values to work all the same.
void SetPosixlyCorrect() { setenv("POSIXLY_CORRECT", "1", 1); }

void ExpectEdgeCases(const std::vector<EdgeCase>& cases) {
  for (const EdgeCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), FPCONV_BINARY);
    subprocess::Result r = subprocess::Run(args, c.input, c.stdin_path, c.child_setup);
    EXPECT_EQ(r.out, c.out) << c.label;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.label << "\n" << r.err;
    // Searching for an empty string succeeds in any text, so an expected silence needs its own
    // exact comparison.
    if (c.err.empty())
      EXPECT_EQ(r.err, "") << c.label;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.label << ": missing " << c.err << "\nin:\n" << r.err;
  }
}

TEST(Fpconv, AReadErrorIsNotTheEndOfInput) {
  const std::string cannot_read = "fpconv: could not read standard input: ";
  // A directory can be opened for reading, but reading from it fails with EISDIR. The empty input
  // beside it shows the contrast: no data without an error is a success with no output.
  ExpectEdgeCases({
      {"closed standard input", {"float$"}, "", nullptr, CloseStandardInput, "", cannot_read + std::strerror(EBADF), 1},
      {"a directory as standard input", {"float$"}, "", "/", nullptr, "", cannot_read + std::strerror(EISDIR), 1},
      {"empty standard input", {"float$"}, "", nullptr, nullptr, "", "", 0},
      {"end of input without a newline", {"float$"}, "2", nullptr, nullptr, "2.000000\n", "", 0},
  });
}

TEST(Fpconv, RefusesASignBeforeABitPatternAndLeadingWhiteSpace) {
  const std::string sign = "has a sign before a bit pattern; the sign bit is part of the pattern";
  // A carriage return is refused at the start of a value, although one before the newline is
  // accepted as part of the line ending. Control characters appear in the messages as \x0B and the
  // like, so the expected texts hold a literal backslash.
  ExpectEdgeCases({
      {"minus before a real8 pattern", {"float$", "-0x3FF0000000000000", "1"}, "", nullptr, nullptr, "1.000000\n",
       "'-0x3FF0000000000000' " + sign, 1},
      {"plus before a real8 pattern", {"float$", "+0x3FF0000000000000"}, "", nullptr, nullptr, "",
       "'+0x3FF0000000000000' " + sign, 1},
      {"minus before a hexadecimal number", {"float$", "-0x1p3"}, "", nullptr, nullptr, "", "'-0x1p3' " + sign, 1},
      {"minus before a real4 pattern", {"float$", "--type", "real4", "-0X3F800000"}, "", nullptr, nullptr, "",
       "'-0X3F800000' " + sign, 1},
      {"minus before a pattern on standard input", {"r8tostr"}, "-0x3FF0000000000000\n", nullptr, nullptr, "",
       "line 1: '-0x3FF0000000000000' " + sign, 1},
      {"vertical tab", {"r8tostr"}, "\v1\n2\n", nullptr, nullptr, "2\n", "line 1: '\\x0B1' is not a number", 1},
      {"form feed", {"r8tostr"}, "\f1\n", nullptr, nullptr, "", "line 1: '\\x0C1' is not a number", 1},
      {"carriage return", {"r8tostr"}, "\r1\n", nullptr, nullptr, "", "line 1: '\\x0D1' is not a number", 1},
      {"newline in an argument", {"r8tostr", "\n1"}, "", nullptr, nullptr, "", "'\\x0A1' is not a number", 1},
      // The decimal reader would take what follows the white space as a
      // hexadecimal number.
      {"vertical tab before a pattern", {"r8tostr", "\v0x3FF0000000000000"}, "", nullptr, nullptr, "",
       "'\\x0B0x3FF0000000000000' is not a number", 1},
  });
}

TEST(Fpconv, OptionsAreReadAsGetoptLongReadsThem) {
  // Options apply to the values before them too: with --format %3f last, -1.5 and 2 print as -1.50
  // and 2.00. Arguments such as -inf and -1e-5 start with a dash yet are values. In the last case
  // the message spells out --result for the shortened --res, and the stray value is reported
  // although float$ does not accept that option at all.
  ExpectEdgeCases({
      {"--help as the value of --format", {"float$", "--format", "--help", "1.5"}, "", nullptr, nullptr,
       "--help1.500000\n", "", 0},
      {"a format text that begins with a dash", {"float$", "--format", "-%2f", "1"}, "", nullptr, nullptr, "-1.0\n",
       "", 0},
      {"after -- every argument is a value", {"float$", "--", "--help", "-1", "--type"}, "", nullptr, nullptr,
       "-1.000000\n", "'--help' is not a number", 1},
      {"negative values without --", {"float$", "-1.5", "-inf", "-1e-5"}, "", nullptr, nullptr,
       "-1.500000\n-inf\n-1.000000e-05\n", "", 0},
      {"an option after the values", {"float$", "-1.5", "2", "--format", "%3f"}, "", nullptr, nullptr,
       "-1.50\n2.00\n", "", 0},
      {"an option before the converter", {"--type", "real4", "float$", "0x3F800000"}, "", nullptr, nullptr,
       "1.000000\n", "", 0},
      {"a shortened option with =", {"librealtotext", "--dec=1", "--sci", "2"}, "", nullptr, nullptr,
       " 2.0E+0000\n", "", 0},
      {"options after values under POSIXLY_CORRECT", {"float$", "-2", "--format", "%3f"}, "", nullptr,
       SetPosixlyCorrect, "-2.00\n", "", 0},
      {"-- alone reads standard input", {"float$", "--"}, "3\n", nullptr, nullptr, "3.000000\n", "", 0},
      {"a bad option before --help", {"float$", "--bogus", "--help"}, "", nullptr, nullptr, "",
       "unknown option '--bogus'", 2},
      {"a missing value", {"float$", "--type"}, "", nullptr, nullptr, "", "option --type needs a value", 2},
      {"a value given to an option without one", {"float$", "--res=1", "1"}, "", nullptr, nullptr, "",
       "option --result takes no value", 2},
  });
}

// The usage names the largest decimals and width LibRealToText shows, and
// the converter shows the same for every larger number up to 255.
TEST(Fpconv, UsageAndBehaviourAgreeOnDecimalsAndWidth) {
  const std::string usage = Fpconv({"--help"}).out;
  for (const char* option : {"--decimals", "--width"}) {
    // "--decimals N ... 0 to 255 ...", and on the next line "at most M, larger N act as M".
    const size_t line = usage.find(std::string("  ") + option + " N");
    ASSERT_NE(line, std::string::npos) << option << " in:\n" << usage;
    const size_t range = usage.find("0 to 255", line), stated = usage.find("at most ", line);
    // A text that is not found gives npos, the largest size_t, so this comparison fails for a
    // missing range as well as for one on a later line.
    ASSERT_LT(range, usage.find('\n', line)) << option;
    ASSERT_LT(stated, usage.find('\n', usage.find('\n', line) + 1)) << option;
    // Skips the 8 characters of "at most "; stoi then reads digits up to the comma.
    const int largest = std::stoi(usage.substr(stated + 8));
    // The number must be repeated in the second half of the sentence, directly after the first: a
    // two-digit M puts the match at stated + 10.
    EXPECT_EQ(usage.find(", larger N act as " + std::to_string(largest) + "\n", stated),
              stated + 8 + std::to_string(largest).size())
        << option;
    // Converts the same two values with the tested option set to n and the other one held fixed,
    // so a difference between two results comes from n alone.
    auto text = [&](int n) {
      const std::string other = std::string(option) == "--width" ? "--decimals=3" : "--width=0";
      subprocess::Result r = Fpconv({"librealtotext", option, std::to_string(n), other, "-1.25", "1e-20"});
      // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would not
      // compile in a lambda that returns the text.
      EXPECT_EQ(r.exit_code, 0) << option << " " << n << ": " << r.err;
      return r.out;
    };
    // Together with the loop below this pins the limit from both sides: one less must change the
    // text, and larger numbers must not.
    EXPECT_NE(text(largest - 1), text(largest)) << option << " " << largest << " is not the largest that shows";
    for (int n : {largest + 1, 100, 255}) EXPECT_EQ(text(n), text(largest)) << option << " " << n;
  }
}

TEST(Fpconv, ConvertsAHundredThousandValuesInOneProcess) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += std::to_string(i) + ".25\n";
  subprocess::Result r = Fpconv({"float$", "--format", "%9f"}, input);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100000);
  // Nine significant digits put eight decimals after 1 but nine after 0. The first line takes 12
  // characters with its newline and 1.25000000 takes 10, which makes 22.
  EXPECT_EQ(r.out.substr(0, 22), "0.250000000\n1.25000000");
}

}  // namespace
