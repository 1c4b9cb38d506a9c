// fpbench in the environments a user's machine may give it: any kind of
// standard input, an output that goes away or fills up, no right to raise
// the priority. It never hangs, and a lost report never looks like success.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "subprocess.h"

namespace {

constexpr const char kPiLineEnd[] = "\r\nPI = 3.14159265358979324";

bool EndsWithPiLine(const std::string& out) {
  const std::string end = kPiLineEnd;
  return out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0;
}

void CloseStandardInput() { close(STDIN_FILENO); }

// Standard input a pipe whose writer (the child itself) stays open and silent.
void SilentPipeInput() {
  int silent[2];
  if (pipe(silent) != 0) _exit(126);
  dup2(silent[0], STDIN_FILENO);
  close(silent[0]);
}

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
  // A file with a key in it, pipes, /dev/null and a closed input.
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
      {"a pipe closed by its writer", nullptr, nullptr},
      {"a pipe whose writer stays silent", nullptr, SilentPipeInput},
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

TEST(FpbenchEnvironment, InATerminalItEndsAfterOneKey) {
  // Standard input is a pseudo-terminal; the report goes to a pipe. The run
  // waits at the pi line until a key comes, then ends with the terminal as
  // it found it. An arrow key and a function key are one key each.
  for (const char* key : {"q", "\x1b[B", "\x1b[17~"}) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before;
    tcgetattr(slave, &before);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
      dup2(report[1], STDOUT_FILENO);
      close(master);
      close(report[0]);
      execl(FPBENCH_BINARY, FPBENCH_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(report[1]);
    // Read the report up to its end, the pi line; the run then waits.
    std::string out;
    char chunk[4096];
    while (!EndsWithPiLine(out)) {
      pollfd ready{report[0], POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 60000), 1) << "no report";
      ssize_t n = read(report[0], chunk, sizeof chunk);
      ASSERT_GT(n, 0) << "the report ended early";
      out.append(chunk, static_cast<size_t>(n));
    }
    // Still waiting: nothing has ended the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "it did not wait for a key";
    ASSERT_EQ(write(master, key, std::strlen(key)), ssize_t(std::strlen(key)));
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    termios after;
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    // The whole key was consumed: nothing is left to read on the terminal,
    // not even a partial line (read without line mode to see one).
    termios peek = after;
    peek.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    peek.c_cc[VMIN] = 0;
    peek.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &peek);
    EXPECT_LE(read(slave, chunk, sizeof chunk), 0) << "part of the key was left behind";
    close(master);
    close(slave);
    close(report[0]);
  }
}

}  // namespace
