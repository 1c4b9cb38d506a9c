// The machine and build a run was made on, for the JSON and the table's head.
#pragma once

#include <nlohmann/json.hpp>

namespace fpbench::peers {

// The date (UTC), host, kernel, processor name, its family, model,
// stepping and brand, the processors the run may use (their list by its
// affinity, and their count) and those online, the time-stamp counter's
// rate (measured against the system clock over a tenth of a second), the
// build type, the source commit, the compiler and the versions of the
// libraries in use.
nlohmann::json MachineContext();

}  // namespace fpbench::peers
