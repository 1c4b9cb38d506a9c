/*
 * Gathers the facts about the processor, system and build that a run's figures depend on into one
 * JSON object. Each helper asks one source (/proc/cpuinfo, cpuid, the scheduler's affinity mask,
 * the clocks) and shares no state with the others, so their order does not matter. Where a source
 * gives nothing, the processor helpers leave a placeholder, an empty value or a missing key
 * instead of failing the run. A call takes at least a tenth of a second, since the counter's rate
 * is measured across a sleep.
 */
#include "peers/machine.h"

#include <cpuid.h>
#include <gnu/libc-version.h>
#include <mpfr.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include "platform/cpu.h"
#include "platform/process.h"

#if FPBENCH_PEERS_HAVE_FMT
#include <fmt/core.h>
#endif

#ifndef FPBENCH_PEERS_BUILD_TYPE
#define FPBENCH_PEERS_BUILD_TYPE "unknown"
#endif
#ifndef FPBENCH_PEERS_SOURCE_COMMIT
#define FPBENCH_PEERS_SOURCE_COMMIT "unknown"
#endif

namespace fpbench::peers {
namespace {

std::string ProcessorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  // The first match is enough, as the file repeats the line for each logical processor. The + 2
  // skips the colon and the space after it.
  while (std::getline(cpuinfo, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

// Family, model and stepping as cpuid leaf 1 gives them (the extended
// fields added where the base family is 15 or 6, as the vendors' manuals
// say), and the brand text of leaves 0x80000002 to 0x80000004.
nlohmann::json ProcessorIdentity() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  nlohmann::json identity;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    const unsigned base_family = (eax >> 8) & 0xF;
    // For example, eax 0x906EA has base family 6, so the extended family is not added; model 0xE
    // gains the extended 9 as its high digit, giving 0x9E (158), with stepping 10.
    const unsigned family = base_family == 0xF ? base_family + ((eax >> 20) & 0xFF) : base_family;
    unsigned model = (eax >> 4) & 0xF;
    if (base_family == 0xF || base_family == 0x6) model |= ((eax >> 16) & 0xF) << 4;
    identity = {{"family", family}, {"model", model}, {"stepping", eax & 0xF}};
  }
  // Three leaves of 16 bytes and a terminator; the zeros keep the text terminated, and empty where
  // the leaves are not offered.
  char brand[49] = {};
  if (__get_cpuid(0x80000000, &eax, &ebx, &ecx, &edx) && eax >= 0x80000004) {
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned words[4];
      __get_cpuid(0x80000002 + leaf, &words[0], &words[1], &words[2], &words[3]);
      std::memcpy(brand + 16 * leaf, words, sizeof words);
    }
  }
  identity["brand"] = brand;
  return identity;
}

// The processors this process may run on, as sched_getaffinity gives them.
std::vector<int> AllowedProcessors() {
  std::vector<int> processors;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  return processors;
}

std::string UtcDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

double TimeStampTicksPerSecond() {
  using Clock = std::chrono::steady_clock;
  // The clock is read outside both counter reads, so its span encloses theirs by a sliver that
  // hardly counts against 100 ms. Dividing by the measured time, not the nominal one, allows for a
  // sleep that overruns: 360,000,000 ticks in 0.12 s give 3e9.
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
  utsname system;
  uname(&system);
  // A truncated name may come back without a terminator, so the last byte is held back as zero.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return {
      {"date", UtcDate()},
      {"host", host},
      {"kernel", std::string(system.sysname) + " " + system.release + " " + system.version},
      {"processor", ProcessorName()},
      {"processor_identity", ProcessorIdentity()},
      {"allowed_processors", AllowedProcessors()},
      // The audit's workers are counted from the usable ones.
      {"usable_processors", UsableProcessorCount()},
      {"online_processors", sysconf(_SC_NPROCESSORS_ONLN)},
      {"tsc_ticks_per_second", TimeStampTicksPerSecond()},
      {"build_type", FPBENCH_PEERS_BUILD_TYPE},
      {"program", "fpbench-peers"},
      {"source_commit", FPBENCH_PEERS_SOURCE_COMMIT},
      {"compiler", "g++ " __VERSION__},
      {"libraries", libraries},
  };
}

}  // namespace fpbench::peers
