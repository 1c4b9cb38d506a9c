// Process services: sleep, scheduling priority, processor affinity, exit.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fpbench {

// Pauses the thread for at least `milliseconds`.
void SleepMilliseconds(uint32_t milliseconds);

// Raises the process's scheduling priority for a measurement where the
// system allows it; silently leaves it as it is otherwise.
void RaiseProcessPriority();

// Puts the priority back to what it was before RaiseProcessPriority.
void RestoreProcessPriority();

// Keeps the thread on the processor it runs on, so that both loops of a
// measurement read one time-stamp counter and no migration lands inside
// them; ReleaseProcessor allows every processor again. Silent on failure.
void StayOnCurrentProcessor();
void ReleaseProcessor();

// The processors this process may run on: its affinity mask, which under
// taskset, a cpuset or a container's limit holds fewer than are online.
// At least 1.
int UsableProcessorCount();

// Worker processes are bounded by the processors: more than one per
// processor only share them, and a few per processor still let a run
// oversubscribe on purpose, while a slip such as 10000 is refused before it
// starts thousands of processes.
inline constexpr int kMaxWorkersPerProcessor = 4;

// The largest worker count a program takes: kMaxWorkersPerProcessor for
// each usable processor.
int MaxWorkerCount();

// Starts a worker process (fork). The worker is sent SIGKILL when the
// thread that started it ends, however it ends (a signal, an error, a
// crash), so that no worker outlives the program; a worker whose starter
// ended before the death signal was set ends at once. Returns the worker's
// id in the starter, 0 in the worker, and -1 (errno set) when no process
// could be started.
pid_t StartWorker();

// Ends the given workers (SIGKILL) and reaps them; for the ones started
// before a failure, so that none is left running.
void EndWorkers(const pid_t* workers, size_t count);

// Address-space randomisation places a run's stack, heap and libraries
// anew each time, and with them the cache sets and alignments the timed
// loops meet, so whole runs differ by a few percent. If the process's
// randomisation is not as `randomised` asks, sets it so for the process
// (personality) and runs the program again in place with the same
// arguments; the new image finds it set and goes on. Returns only when no
// such restart happened: with "" when the process is already as asked, else
// with why it could not be made so. Call before anything is written.
std::string RestartWithAddressRandomisation(bool randomised, char** argv);

// Whether this process's addresses are the same from run to run: its
// randomisation is off, or the system's is.
bool AddressesFixed();

// Ends the process with `code`.
[[noreturn]] void ExitProcess(int code);

}  // namespace fpbench
