#include "platform/process.h"

#include <sched.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace fpbench {

void SleepMilliseconds(uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

namespace {

// A "high" priority class is about the strongest boost a desktop system
// grants without real-time scheduling; nice -10 is the nearest equivalent.
constexpr int kHighPriorityNice = -10;

int saved_nice = 0;
bool priority_raised = false;

cpu_set_t saved_affinity;
bool affinity_pinned = false;

}  // namespace

void RaiseProcessPriority() {
  errno = 0;
  int current = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return;
  // A process that already runs at a higher priority keeps it.
  if (current <= kHighPriorityNice) return;
  if (setpriority(PRIO_PROCESS, 0, kHighPriorityNice) == 0) {
    saved_nice = current;
    priority_raised = true;
  }
}

void RestoreProcessPriority() {
  if (!priority_raised) return;
  setpriority(PRIO_PROCESS, 0, saved_nice);
  priority_raised = false;
}

void StayOnCurrentProcessor() {
  int cpu = sched_getcpu();
  if (cpu < 0 || sched_getaffinity(0, sizeof saved_affinity, &saved_affinity) != 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  affinity_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
}

void ReleaseProcessor() {
  if (!affinity_pinned) return;
  sched_setaffinity(0, sizeof saved_affinity, &saved_affinity);
  affinity_pinned = false;
}

int UsableProcessorCount() {
  // A mask for more processors than cpu_set_t holds is asked for in larger
  // sizes until the system takes it.
  for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2) {
    cpu_set_t* mask = CPU_ALLOC(processors);
    if (mask == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(processors);
    const bool got = sched_getaffinity(0, size, mask) == 0;
    const int count = got ? CPU_COUNT_S(size, mask) : 0;
    CPU_FREE(mask);
    if (got) return count > 0 ? count : 1;
    if (errno != EINVAL) break;
  }
  return 1;
}

int MaxWorkerCount() { return kMaxWorkersPerProcessor * UsableProcessorCount(); }

pid_t StartWorker() {
  const pid_t starter = getpid();
  const pid_t worker = fork();
  if (worker != 0) return worker;
  // The death signal comes when the starting thread ends; had it ended
  // between the fork and this call, the worker now has another parent and
  // no signal would come.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != starter) _exit(1);
  return 0;
}

void EndWorkers(const pid_t* workers, size_t count) {
  for (size_t w = 0; w < count; ++w) kill(workers[w], SIGKILL);
  for (size_t w = 0; w < count; ++w)
    while (waitpid(workers[w], nullptr, 0) < 0 && errno == EINTR) {
    }
}

namespace {

// personality(2) with this value reads the persona without changing it.
constexpr unsigned long kQueryPersonality = 0xffffffffUL;

bool RandomisationOffForProcess() {
  const int persona = personality(kQueryPersonality);
  return persona != -1 && (persona & ADDR_NO_RANDOMIZE) != 0;
}

}  // namespace

std::string RestartWithAddressRandomisation(bool randomised, char** argv) {
  const int persona = personality(kQueryPersonality);
  if (persona == -1) return std::string("the persona could not be read: ") + std::strerror(errno);
  const bool off = (persona & ADDR_NO_RANDOMIZE) != 0;
  if (off != randomised) return "";  // already as asked: the restarted image stops here
  const unsigned long wanted = randomised ? persona & ~ADDR_NO_RANDOMIZE : persona | ADDR_NO_RANDOMIZE;
  // The flag itself guards the restart: only once it reads back as asked
  // is the program run again, so a system that ignores it cannot loop.
  if (personality(wanted) == -1 || RandomisationOffForProcess() == randomised) {
    return std::string("the system kept address randomisation ") + (randomised ? "off" : "on");
  }
  execv("/proc/self/exe", argv);
  const int failure = errno;
  personality(static_cast<unsigned long>(persona));  // the image that goes on keeps what it had
  return std::string("could not run again with address randomisation ") + (randomised ? "on" : "off") + ": " +
         std::strerror(failure);
}

bool AddressesFixed() {
  if (RandomisationOffForProcess()) return true;
  // 0 here: the system places nothing at random for any process.
  std::FILE* setting = std::fopen("/proc/sys/kernel/randomize_va_space", "r");
  if (setting == nullptr) return false;
  int level = -1;
  const bool read = std::fscanf(setting, "%d", &level) == 1;
  std::fclose(setting);
  return read && level == 0;
}

void ExitProcess(int code) { std::exit(code); }

}  // namespace fpbench
