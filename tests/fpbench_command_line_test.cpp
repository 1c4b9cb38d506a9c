// fpbench's command line: no argument runs the report (the transcript test
// checks it), --help describes the program, --version names it, anything
// else is a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fpbench/version.h>

#include "subprocess.h"

namespace {

constexpr char kUsageLine[] = "usage: fpbench [--help | --version]\n";

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST(FpbenchCommandLine, HelpDescribesTheProgramAndExitsZero) {
  for (const char* option : {"--help", "-h"}) {
    subprocess::Result run = subprocess::Run({FPBENCH_BINARY, option}, "", "/dev/null");
    EXPECT_EQ(run.exit_code, 0) << option;
    EXPECT_EQ(run.err, "") << option;
    EXPECT_TRUE(StartsWith(run.out, kUsageLine)) << option << ":\n" << run.out;
    EXPECT_NE(run.out.find("ticks per call"), std::string::npos) << option;
    EXPECT_EQ(run.out.find("cycles for"), std::string::npos) << option << ": the report ran";
  }
}

TEST(FpbenchCommandLine, VersionPrintsTheProjectsVersionAndExitsZero) {
  // Options are read by getopt_long, so an unambiguous prefix names one too.
  for (const char* option : {"--version", "--vers", "--v"}) {
    subprocess::Result run = subprocess::Run({FPBENCH_BINARY, option}, "", "/dev/null");
    EXPECT_EQ(run.exit_code, 0) << option;
    EXPECT_EQ(run.err, "") << option;
    EXPECT_EQ(run.out, "fpbench " FPBENCH_VERSION "\n") << option;
  }
}

TEST(FpbenchCommandLine, AnUnknownArgumentIsAUsageErrorOnStandardError) {
  const struct {
    std::vector<std::string> arguments;
    const char* named;  // the argument the message names
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"report"}, "report"},
      {{"-"}, "-"},
      {{""}, ""},
      {{"--help", "extra"}, "extra"},  // help is given alone or not at all
      {{"--version", "extra"}, "--version"},  // and so is the version
      {{"-v"}, "-v"},
      {{"--HELP"}, "--HELP"},
      {{"--help=yes"}, "--help=yes"},  // takes no value
      {{"--"}, "--"},  // getopt_long's end of options, which it would skip
      {{"--help", "--", "extra"}, "--"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {FPBENCH_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    subprocess::Result run = subprocess::Run(argv, "", "/dev/null");
    EXPECT_EQ(run.exit_code, 2) << c.named;
    EXPECT_EQ(run.out, "") << c.named;
    EXPECT_EQ(run.err, "fpbench: unknown argument '" + std::string(c.named) + "'\n" + kUsageLine)
        << c.named;
  }
}

}  // namespace
