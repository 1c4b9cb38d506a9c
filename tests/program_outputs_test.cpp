// Every program and mode that writes to standard output reports a write
// that failed (exit 1, a message on standard error), whatever the state of
// standard output; and fast_float_check reads its options as the other
// programs do, refusing a value that does not parse or lies out of range
// wherever it stands, and failing a run that checks nothing.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "standard_output_states.h"
#include "subprocess.h"

namespace {

struct ProgramMode {
  std::vector<std::string> argv;
  const char* program;  // as it names itself in messages
};

const ProgramMode kModes[] = {
    {{FPBENCH_BINARY}, "fpbench"},
    {{FPBENCH_BINARY, "--help"}, "fpbench"},
    {{FPBENCH_BINARY, "--version"}, "fpbench"},
    {{FPCONV_BINARY, "--help"}, "fpconv"},
    {{FPCONV_BINARY, "--version"}, "fpconv"},
    {{FPCONV_BINARY, "--list"}, "fpconv"},
    {{FPCONV_BINARY, "float$", "1.5"}, "fpconv"},
    {{FAST_FLOAT_CHECK_BINARY, "--help"}, "fast_float_check"},
    {{FAST_FLOAT_CHECK_BINARY, "--scale", "0.00001", "--workers", "2", "real10"}, "fast_float_check"},
#ifdef EXACT_CHECK_BINARY  // built where MPFR is installed
    {{EXACT_CHECK_BINARY, "--help"}, "exact_check"},
    {{EXACT_CHECK_BINARY, "--scale", "0.00001", "--workers", "2", "real10"}, "exact_check"},
#endif
    {{FAST_TO_CHARS_CHECK_BINARY, "--help"}, "fast_to_chars_check"},
    {{FAST_TO_CHARS_CHECK_BINARY, "--values", "1000", "--threads", "2"}, "fast_to_chars_check"},
    {{EMPTY_BODY_BINARY, "--help"}, "empty_body"},
    {{EMPTY_BODY_BINARY, "2"}, "empty_body"},
    {{LOG_EXPONENT_BAND_BINARY, "--help"}, "log_exponent_band"},
    {{LOG_EXPONENT_BAND_BINARY, "1"}, "log_exponent_band"},
    {{FAST_FLOAT_BENCH_BINARY, "--help"}, "fast_float_bench"},
};

TEST(ProgramOutputs, AWriteThatFailsIsReportedByEveryProgram) {
  for (const ProgramMode& mode : kModes) {
    std::string where;
    for (const std::string& a : mode.argv) where += (where.empty() ? "" : " ") + a.substr(a.rfind('/') + 1);
    for (const subprocess::FailingOutput& output : subprocess::kFailingOutputs) {
      const subprocess::Result result = subprocess::Run(mode.argv, "", "/dev/null", output.setup);
      EXPECT_EQ(result.exit_code, 1) << where << ", standard output " << output.name << ": " << result.err;
      EXPECT_NE(result.err.find(std::string(mode.program) + ": "), std::string::npos) << where;
      EXPECT_NE(result.err.find("could not be written to standard output"), std::string::npos)
          << where << ", standard output " << output.name << ": " << result.err;
    }
  }
}

// Each of `cases` run as the arguments of `binary` is a usage error: exit
// status 2, `usage` on stderr and nothing on stdout.
void ExpectUsageErrors(const char* binary, const std::string& usage,
                       const std::vector<std::vector<std::string>>& cases) {
  for (const std::vector<std::string>& c : cases) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), c.begin(), c.end());
    std::string where = binary;
    for (const std::string& a : c) where += " '" + a + "'";
    const subprocess::Result result = subprocess::Run(argv);
    EXPECT_EQ(result.exit_code, 2) << where << ": " << result.err;
    EXPECT_NE(result.err.find(usage), std::string::npos) << where;
    EXPECT_EQ(result.out, "") << where << ": it ran";
  }
}

TEST(FastFloatCheck, BadOptionValuesAreUsageErrorsWhereverTheyStand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--workers", "0"}, {"--workers=-3"}, {"--workers", "abc"}, {"--workers", "2.5"},
      {"--workers", std::to_string(fpbench::MaxWorkerCount() + 1)},
      {"--scale", "0"}, {"--scale", "abc"}, {"--scale", "-1"}, {"--scale=2"}, {"--scale", "nan"},
      {"--scale", ""}, {"--scale"}, {"--no-such-option"}, {"no-such-part"},
      // After a part name, and between good options.
      {"real10", "--scale", "abc"}, {"--workers", "1", "--scale", "0", "real4"},
  };
  ExpectUsageErrors(FAST_FLOAT_CHECK_BINARY, "usage: fast_float_check", cases);
}

// The small tools take --help and one count, which is checked as strictly.
TEST(SmallTools, RefuseACountThatDoesNotParseOrIsOutOfRange) {
  for (const char* tool : {EMPTY_BODY_BINARY, LOG_EXPONENT_BAND_BINARY, FAST_FLOAT_BENCH_BINARY}) {
    ExpectUsageErrors(tool, "usage: ",
                      {{"0"}, {"abc"}, {"-1"}, {"2x"}, {""}, {"99999999999"}, {"1", "2"}, {"--no-such-option"}});
  }
}

// fast_float_bench's digit count for a quick comparison is checked as
// strictly as its count, and --reach and --digits exclude each other.
TEST(FastFloatBench, BadDigitCountsAreUsageErrors) {
  ExpectUsageErrors(FAST_FLOAT_BENCH_BINARY, "usage: fast_float_bench",
                    {{"--digits=0"}, {"--digits=20"}, {"--digits=7x"}, {"--digits", ""}, {"--digits"},
                     {"--digits=7", "1", "2"}, {"--reach", "--digits=7"}});
}

TEST(FastToCharsCheck, BadOptionValuesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--values", "0"}, {"--values", ""}, {"--values=abc"}, {"--values", "-5"}, {"--threads", "0"},
      {"--threads", "257"}, {"--threads=2.5"}, {"--threads"}, {"--no-such-option"}, {"stray"},
  };
  ExpectUsageErrors(FAST_TO_CHARS_CHECK_BINARY, "usage: fast_to_chars_check", cases);
}

TEST(FastFloatCheck, APartThatChecksNoCaseFailsTheRun) {
  // At this scale nothing is left of the random parts; powers keeps one
  // value each side of every power.
  const subprocess::Result result =
      subprocess::Run({FAST_FLOAT_CHECK_BINARY, "--scale=1e-12", "--workers=2", "real8", "powers"});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.err.find("real8: no case checked"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("powers: no case checked"), std::string::npos) << result.err;
}

cpu_set_t two_processors;

TEST(FastFloatCheck, StartsOneWorkerPerProcessorItMayUse) {
  cpu_set_t mine;
  sched_getaffinity(0, sizeof mine, &mine);
  CPU_ZERO(&two_processors);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two_processors) < 2; ++cpu)
    if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &two_processors);
  const subprocess::Result result =
      subprocess::Run({FAST_FLOAT_CHECK_BINARY, "--scale", "0.00001", "real10"}, "", nullptr,
                      [] { sched_setaffinity(0, sizeof two_processors, &two_processors); });
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string expected = ", " + std::to_string(CPU_COUNT(&two_processors)) + " workers,";
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
}

}  // namespace
