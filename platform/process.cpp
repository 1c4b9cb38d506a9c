#include "platform/process.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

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

void ExitProcess(int code) { std::exit(code); }

}  // namespace fpbench
