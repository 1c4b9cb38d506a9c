// The process services that programs with workers share: the processors a
// process may use, workers that end with their starter, and the strict
// reading of numbers from a command line.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

#include "platform/command_line.h"
#include "platform/process.h"

using namespace fpbench;

namespace {

// Runs `body` in a child process and returns its exit status.
int InChild(int (*body)()) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Processors, TheUsableOnesAreThoseOfTheAffinityMask) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(UsableProcessorCount(), CPU_COUNT(&mine));
  EXPECT_EQ(MaxWorkerCount(), kMaxWorkersPerProcessor * CPU_COUNT(&mine));
  // Kept to one processor, as taskset -c N would keep it.
  EXPECT_EQ(InChild([] {
              cpu_set_t mask;
              sched_getaffinity(0, sizeof mask, &mask);
              int first = 0;
              while (!CPU_ISSET(first, &mask)) ++first;
              CPU_ZERO(&mask);
              CPU_SET(first, &mask);
              sched_setaffinity(0, sizeof mask, &mask);
              return UsableProcessorCount();
            }),
            1);
}

using Clock = std::chrono::steady_clock;

// Waits up to three seconds for `pid` (a child of this process) to end;
// returns its status, or -1 when it is still running (it is then killed).
int StatusWithin3s(pid_t pid) {
  int status = 0;
  for (const Clock::time_point give_up = Clock::now() + std::chrono::seconds(3); Clock::now() < give_up;
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A starter starts a worker and is killed; this process adopts the worker
// (a child subreaper), which must end killed, not run on.
TEST(Workers, EndWhenTheirStarterEnds) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t starter = fork();
  if (starter == 0) {
    if (StartWorker() == 0) {
      // Started: the death signal is set. A worker with nothing to do but
      // outlive its starter.
      const pid_t self = getpid();
      if (write(report[1], &self, sizeof self) != sizeof self) _exit(1);
      pause();
      _exit(0);
    }
    pause();
    _exit(0);
  }
  close(report[1]);
  pid_t worker = 0;
  ASSERT_EQ(read(report[0], &worker, sizeof worker), static_cast<ssize_t>(sizeof worker));
  close(report[0]);
  kill(starter, SIGKILL);
  waitpid(starter, nullptr, 0);
  const int status = StatusWithin3s(worker);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_NE(status, -1) << "the worker outlived its starter";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(Workers, EndWorkersKillsAndReapsThem) {
  pid_t workers[3];
  for (pid_t& worker : workers) {
    worker = StartWorker();
    ASSERT_GE(worker, 0);
    if (worker == 0) {
      pause();
      _exit(0);
    }
  }
  EndWorkers(workers, 3);
  for (pid_t worker : workers) EXPECT_EQ(waitpid(worker, nullptr, WNOHANG), -1) << "not reaped: " << worker;
}

TEST(CommandLineNumbers, WholeNumbersAreDigitsOnlyWithinTheirRange) {
  const struct {
    const char* text;
    bool read;
    uint64_t value;
  } cases[] = {
      {"1", true, 1},           {"60", true, 60},        {"007", true, 7},   {"0", false, 0},
      {"61", false, 0},         {"", false, 0},          {"-3", false, 0},   {"+3", false, 0},
      {" 3", false, 0},         {"3 ", false, 0},        {"3x", false, 0},   {"0x10", false, 0},
      {"1e1", false, 0},        {"18446744073709551616", false, 0},  // 2^64
  };
  for (const auto& c : cases) {
    uint64_t value = 999;
    EXPECT_EQ(ReadWholeNumber(c.text, 1, 60, &value), c.read) << "'" << c.text << "'";
    EXPECT_EQ(value, c.read ? c.value : 999) << "'" << c.text << "'";
  }
  uint64_t value = 0;
  EXPECT_TRUE(ReadWholeNumber("18446744073709551615", 0, UINT64_MAX, &value));
  EXPECT_EQ(value, UINT64_MAX);
}

TEST(CommandLineNumbers, DecimalNumbersAreWholeFiniteAndWithinTheirRange) {
  const struct {
    const char* text;
    bool read;
    double value;
  } cases[] = {
      {"0.05", true, 0.05}, {"1", true, 1},      {"1e-3", true, 1e-3}, {".5", true, 0.5},  {"0", true, 0},
      {"1.5", false, 0},    {"-0.1", false, 0},  {"abc", false, 0},    {"", false, 0},     {" 0.5", false, 0},
      {"0.5 ", false, 0},   {"0.5x", false, 0},  {"nan", false, 0},    {"inf", false, 0},  {"0x0.8p0", false, 0},
      {"1e-400", false, 0},
  };
  for (const auto& c : cases) {
    double value = 999;
    EXPECT_EQ(ReadDecimalNumber(c.text, 0, 1, &value), c.read) << "'" << c.text << "'";
    EXPECT_EQ(value, c.read ? c.value : 999) << "'" << c.text << "'";
  }
}

}  // namespace
