// Process services: sleep, scheduling priority, processor affinity, exit.
#pragma once

#include <cstdint>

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

// Ends the process with `code`.
[[noreturn]] void ExitProcess(int code);

}  // namespace fpbench
