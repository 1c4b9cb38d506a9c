// The whole report of one run, byte for byte, against the expected
// transcript; only the cycle figures and the two measured code sizes vary.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "subprocess.h"

namespace {

// The transcript file shows CR as \r and TAB as \t so that it reads as text;
// its line feeds are the report's own.
std::string LoadTranscript(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream raw;
  raw << file.rdbuf();
  std::string text = raw.str(), decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 't')) {
      decoded += text[++i] == 'r' ? '\r' : '\t';
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Figures at the start of a row and the measured sizes become "#".
std::string MaskFigures(const std::string& report) {
  std::string masked = std::regex_replace(report, std::regex("(^|\n)[0-9]+ cycles for "), "$1# cycles for ");
  return std::regex_replace(masked, std::regex("(float\\$   |FloatToStr)\tsize=[0-9]+,"), "$1\tsize=#,");
}

// First differing line, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    bool more_e = static_cast<bool>(std::getline(e, le)), more_a = static_cast<bool>(std::getline(a, la));
    if (!more_e && !more_a) return "(same lines; they differ in the last line end)";
    if (le != la || more_e != more_a)
      return "line " + std::to_string(line) + ":\n  expected: " + le + "\n  actual:   " + la;
  }
}

// What an unoptimised build writes to standard error before its report.
constexpr char kUnoptimisedWarning[] =
    "fpbench: warning: this build is not optimised; its cycle figures are meaningless "
    "(build with -DCMAKE_BUILD_TYPE=Release to measure)\n";

TEST(FpbenchTranscript, TheWholeReportMatchesFiguresAside) {
  subprocess::Result run = subprocess::Run({FPBENCH_BINARY}, "", "/dev/null");
  ASSERT_EQ(run.exit_code, 0) << run.err;
#ifdef __OPTIMIZE__
  EXPECT_EQ(run.err, "");
#else
  EXPECT_EQ(run.err, kUnoptimisedWarning);  // this whole build is unoptimised
#endif
  const std::string expected = LoadTranscript(FPBENCH_SOURCE_DIR "/tests/data/fpbench_transcript.txt");
  const std::string actual = MaskFigures(run.out);
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

// An unoptimised build warns on standard error and writes the same report.
TEST(FpbenchTranscript, AnUnoptimisedBuildWarnsAndReportsTheSame) {
  subprocess::Result run = subprocess::Run({FPBENCH_UNOPTIMISED_BINARY}, "", "/dev/null");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, kUnoptimisedWarning);
  const std::string expected = LoadTranscript(FPBENCH_SOURCE_DIR "/tests/data/fpbench_transcript.txt");
  const std::string actual = MaskFigures(run.out);
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

TEST(FpbenchTranscript, EveryFigureIsADecimalNumber) {
  subprocess::Result run = subprocess::Run({FPBENCH_BINARY}, "", "/dev/null");
  const std::string& out = run.out;
  std::regex row("(^|\n)([0-9]*)( cycles for )");
  int rows = 0;
  for (std::sregex_iterator it(out.begin(), out.end(), row), end; it != end; ++it, ++rows)
    EXPECT_FALSE((*it)[2].str().empty()) << "a row without a figure";
  EXPECT_EQ(rows, 3 + 36);
  // The report ends with the pi line and no line end.
  EXPECT_EQ(out.substr(out.size() - 26), "\r\nPI = 3.14159265358979324");
}

}  // namespace
