#include "peers/machine.h"

#include <gnu/libc-version.h>
#include <mpfr.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/cpu.h"
#include "platform/process.h"

#if FPBENCH_PEERS_HAVE_FMT
#include <fmt/core.h>
#endif

#ifndef FPBENCH_PEERS_BUILD_TYPE
#define FPBENCH_PEERS_BUILD_TYPE "unknown"
#endif

namespace fpbench::peers {
namespace {

std::string ProcessorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

double TimeStampTicksPerSecond() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const uint64_t ticks_start = ReadTimeStampCounter();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t ticks = ReadTimeStampCounter() - ticks_start;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(ticks) / seconds;
}

}  // namespace

nlohmann::json MachineContext() {
  nlohmann::json libraries = {
      {"glibc", gnu_get_libc_version()},
      {"libstdc++", std::to_string(_GLIBCXX_RELEASE) + " (" + std::to_string(__GLIBCXX__) + ")"},
      {"mpfr", mpfr_get_version()},
      {"gmp", gmp_version},
      {"nlohmann-json", std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                            std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                            std::to_string(NLOHMANN_JSON_VERSION_PATCH)},
  };
#if FPBENCH_PEERS_HAVE_FMT
  libraries["fmt"] = FPBENCH_PEERS_FMT_VERSION;
#endif
#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
  libraries["double-conversion"] = FPBENCH_PEERS_DOUBLE_CONVERSION_VERSION;
#endif
#if FPBENCH_PEERS_HAVE_DRAGONBOX
  libraries["dragonbox"] = FPBENCH_PEERS_DRAGONBOX_VERSION;
#endif
  return {
      {"processor", ProcessorName()},
      // The audit's workers are counted from the usable ones.
      {"usable_processors", UsableProcessorCount()},
      {"online_processors", sysconf(_SC_NPROCESSORS_ONLN)},
      {"tsc_ticks_per_second", TimeStampTicksPerSecond()},
      {"build_type", FPBENCH_PEERS_BUILD_TYPE},
      {"compiler", "g++ " __VERSION__},
      {"libraries", libraries},
  };
}

}  // namespace fpbench::peers
