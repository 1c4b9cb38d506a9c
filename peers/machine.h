// The machine and build a run was made on, for the JSON and the table's head.
#pragma once

#include <nlohmann/json.hpp>

namespace fpbench::peers {

// Processor name, the processors this process may use and those online, the time-stamp counter's rate
// (measured against the system clock over a tenth of a second), the build
// type, the compiler and the versions of the libraries in use.
nlohmann::json MachineContext();

}  // namespace fpbench::peers
