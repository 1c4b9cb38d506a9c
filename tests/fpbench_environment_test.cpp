// fpbench in the environments a user's machine may give it: any kind of
// standard input, an output that goes away or fills up, no right to raise
// the priority. It never hangs, and a lost report never looks like success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "subprocess.h"

namespace {

constexpr const char kPiLineEnd[] = "\r\nPI = 3.14159265358979324";

bool EndsWithPiLine(const std::string& out) {
  const std::string end = kPiLineEnd;
  return out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0;
}

void CloseStandardInput() { close(STDIN_FILENO); }

void OutputToFullDevice() {
  int full = open("/dev/full", O_WRONLY);
  dup2(full, STDOUT_FILENO);
  close(full);
}

// The unprivileged user, where the tests run with the rights to become it.
void BecomeNobody() {
  if (geteuid() != 0) return;
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
}

TEST(FpbenchEnvironment, EndsAtOnceWhateverStandardInputIs) {
  // A file with a key in it, an empty pipe, /dev/null and a closed input.
  char path[] = "/tmp/fpbench_input_XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "k", 1), 1);
  close(file);

  const struct {
    const char* name;
    const char* stdin_path;
    void (*setup)();
  } cases[] = {
      {"a file", path, nullptr},
      {"an empty pipe", nullptr, nullptr},
      {"/dev/null", "/dev/null", nullptr},
      {"closed", nullptr, CloseStandardInput},
  };
  for (const auto& c : cases) {
    subprocess::Result run = subprocess::Run({FPBENCH_BINARY}, "", c.stdin_path, c.setup);
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    EXPECT_TRUE(EndsWithPiLine(run.out)) << c.name;
  }
  unlink(path);
}

TEST(FpbenchEnvironment, APipeClosedEarlyEndsTheRun) {
  // The reader takes 100 bytes and goes; the next write ends fpbench by
  // SIGPIPE (status 141 in the shell) instead of running on to the end.
  subprocess::Result run = subprocess::Run(
      {"/bin/bash", "-c", "\"$0\" </dev/null | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}", FPBENCH_BINARY});
  EXPECT_EQ(run.out, "141\n");
}

TEST(FpbenchEnvironment, AFullOutputDeviceIsAFailureWithAMessage) {
  subprocess::Result run = subprocess::Run({FPBENCH_BINARY}, "", "/dev/null", OutputToFullDevice);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("fpbench: the report could not be written to standard output"), std::string::npos)
      << run.err;
}

TEST(FpbenchEnvironment, RunsUnchangedWithoutTheRightToRaiseThePriority) {
  subprocess::Result run = subprocess::Run({FPBENCH_BINARY}, "", "/dev/null", BecomeNobody);
  if (run.exit_code == 126 || run.exit_code == 127) GTEST_SKIP() << "cannot run the binary as an unprivileged user here";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(EndsWithPiLine(run.out));
  EXPECT_NE(run.out.find("cycles for float$ REAL8\t1.234568e-07\r\n"), std::string::npos);
}

}  // namespace
