// fpconv end to end: converter selection, options, value forms, bulk input
// from standard input, and the errors and exit codes of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "subprocess.h"

namespace {

subprocess::Result Fpconv(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), FPCONV_BINARY);
  return subprocess::Run(args, input);
}

struct ConversionCase {
  std::vector<std::string> args;
  std::string out;
};

TEST(Fpconv, ConvertsValuesGivenAsArguments) {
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
    EXPECT_EQ(r.err, "");
  }
}

// The texts the report prints for its test values, reproduced through fpconv
// from the values' exact bits (LibRealToText's leading sign space included).
TEST(Fpconv, ReproducesTheTextsOfTheReport) {
  const std::string real4 = "0x374F204A\n0x3F9E0652\n0x449A522C\n0x65D124D9\n0x996ECCD7\n0x00000000\n";
  const std::string real8 =
      "0x3E8091F1667F0596\n0x3FF3C0CA428C59FB\n0x40934A4584FD0FE0\n0x597DE1906FE568F7\n"
      "0xA66A1DA47CB534E0\n0x0000000000000000\n";
  const std::string real10 =
      "0x3FF5A1D1396CF0728A79\n0x3FFF9E06521462CFDB3A\n0x40099A522C27E87EFC17\n"
      "0x4197EF0C837F2B47B61F\n0xBE66D0ED23E5A9A6FD5F\n0x00000000000000000000\n";
  const struct {
    std::vector<std::string> args;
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
  for (const char* expected : {"line 2: empty value", "line 3: 'abc' is not a number",
                               "line 4: '0x12' has 2 hex digits; a real8 pattern has 16",
                               "line 5: '1e999' is beyond the range of real8", "line 7: '1.5x' is not a number",
                               "line 8: ' 3' is not a number", "line 9: '4\\x00z' contains a NUL byte",
                               "line 10: '0x3FF000000000000G' is not a hex bit pattern"})
    EXPECT_NE(r.err.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << r.err;
}

TEST(Fpconv, BadArgumentValuesAreNamed) {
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
  EXPECT_LT(r.err.size(), 200u);
}

TEST(Fpconv, UsageErrorsExitWithTwoAndHelpWithZero) {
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
      {"librealtotext", "--decimals", "256", "1"},
      {"librealtotext", "--width", "-1", "1"},
      {"librealtotext", "--scientific=yes", "1"},
  };
  for (const auto& args : misuse) {
    subprocess::Result r = Fpconv(args);
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(r.err.find("usage: fpconv"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  subprocess::Result help = Fpconv({"float$", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: fpconv", 0), 0u);
}

TEST(Fpconv, ConvertsAHundredThousandValuesInOneProcess) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += std::to_string(i) + ".25\n";
  subprocess::Result r = Fpconv({"float$", "--format", "%9f"}, input);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 100000);
  EXPECT_EQ(r.out.substr(0, 22), "0.250000000\n1.25000000");
}

}  // namespace
