// The long-run checks' common frame (fast_float_check, exact_check): a part
// of a check split over forked workers, each reporting its tally through a
// pipe, and the command line that names the parts, their scale and the
// worker count.
#pragma once

#include <getopt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/process.h"

namespace fpbench::check_parts {

// The cases of a part at `scale` (above 0, at most 1): of a part over all
// bit patterns every n-th (n odd, so that every residue comes in turn), of
// a part of random samples that fraction of them.
struct Share {
  uint64_t count;
  uint64_t stride;
};

inline Share ScaledShare(uint64_t full_count, double scale, bool every_pattern) {
  if (scale >= 1) return {full_count, 1};
  if (every_pattern) {
    const uint64_t stride = static_cast<uint64_t>(std::llround(1 / scale)) | 1;
    return {full_count / stride, stride};
  }
  return {static_cast<uint64_t>(static_cast<double>(full_count) * scale), 1};
}

// Runs `run` over cases [0, count) split evenly over `workers` processes,
// which end with this program; returns the tallies added up (Tally::Add).
// A worker that ends without its tally counts as one difference.
template <typename Tally>
Tally RunOverWorkers(const char* program, const char* part_name, uint64_t count, uint64_t stride, int workers,
                     void (*run)(uint64_t first, uint64_t end, uint64_t stride, uint64_t seed, Tally* tally)) {
  std::vector<int> pipes;
  std::vector<pid_t> children;
  std::fflush(nullptr);
  for (int w = 0; w < workers; ++w) {
    int fds[2];
    // Workers end with this program; those started before a failure to
    // start the next are ended here.
    const pid_t pid = pipe(fds) == 0 ? StartWorker() : -1;
    if (pid < 0) {
      std::fprintf(stderr, "%s: could not start worker %d of %d: %s\n", program, w + 1, workers, std::strerror(errno));
      EndWorkers(children.data(), children.size());
      std::exit(1);
    }
    if (pid == 0) {
      close(fds[0]);
      Tally tally;
      const uint64_t first = count * w / workers, end = count * (w + 1) / workers;
      run(first, end, stride, 0x9E3779B97F4A7C15ull * (w + 1), &tally);
      if (write(fds[1], &tally, sizeof tally) != sizeof tally) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    pipes.push_back(fds[0]);
    children.push_back(pid);
  }
  Tally total;
  for (int w = 0; w < workers; ++w) {
    Tally tally;
    if (read(pipes[w], &tally, sizeof tally) != sizeof tally) {
      std::fprintf(stderr, "%s: worker %d of %s ended without a result\n", program, w, part_name);
      tally = Tally{};
      tally.differences = 1;
    }
    close(pipes[w]);
    int status;
    waitpid(children[w], &status, 0);
    total.Add(tally);
  }
  return total;
}

// The message, the usage and the worker bounds on standard error; exit 2.
[[noreturn]] inline void UsageError(const char* program, const char* usage, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n\n%s", program, message.c_str(), usage);
  std::fprintf(stderr, "\nThis process may use %d processors: --workers takes 1 to %d (%d per processor).\n",
               UsableProcessorCount(), MaxWorkerCount(), kMaxWorkersPerProcessor);
  std::exit(2);
}

// The parts next to the powers of ten: every REAL8 within `reach` units in
// the last place of the nearest REAL8 to each 10^k from 10^-324 to 10^308
// (10^-324 itself lies below the smallest denormal: its neighbours above are
// the denormals),
// case i being power i / (2 reach + 1) and offset i % (2 reach + 1) - reach.
inline constexpr int kFirstPowerOfTen = -324;
inline constexpr int kLastPowerOfTen = 308;
inline constexpr uint64_t kPowerOfTenCount = kLastPowerOfTen - kFirstPowerOfTen + 1;

inline uint64_t CasesNextToPowers(int64_t reach) { return kPowerOfTenCount * (2 * static_cast<uint64_t>(reach) + 1); }

// The REAL8 bits of case i, with its offset; none past zero or the largest REAL8.
struct PowerNeighbour {
  bool found;
  uint64_t bits;
  int64_t offset;
};

inline PowerNeighbour NeighbourOfPower(uint64_t i, int64_t reach) {
  const uint64_t per_power = 2 * static_cast<uint64_t>(reach) + 1;
  const int k = kFirstPowerOfTen + static_cast<int>(i / per_power);
  const int64_t offset = static_cast<int64_t>(i % per_power) - reach;
  const std::string decimal = "1e" + std::to_string(k);
  const double power = std::strtod(decimal.c_str(), nullptr);
  uint64_t nearest;
  std::memcpy(&nearest, &power, sizeof nearest);
  const int64_t bits = static_cast<int64_t>(nearest) + offset;
  if (bits <= 0 || bits >= 0x7FF0000000000000) return {false, 0, offset};
  return {true, static_cast<uint64_t>(bits), offset};
}

// The reach at `scale`: the whole at 1, a narrower neighbourhood of every
// power below, at least one unit.
inline int64_t ScaledReach(int64_t full_reach, double scale) {
  return std::max<int64_t>(1, std::llround(static_cast<double>(full_reach) * scale));
}

template <typename Part>
struct Arguments {
  double scale = 1;
  int workers = 0;
  std::vector<const Part*> parts;
};

// The check's command line: --scale X (above 0, at most 1), --workers N (1
// to MaxWorkerCount(), default `default_workers`), --help (prints `usage`),
// and the names of parts (all of them by default). Options are read by
// getopt_long; a value that does not parse or lies out of its range, an
// unknown option or part prints the usage on standard error and ends the
// process with status 2.
template <typename Part>
Arguments<Part> ReadArguments(int argc, char** argv, const char* program, const char* usage,
                              std::span<const Part> parts, int default_workers) {
  enum Code { kScale = 256, kWorkers, kHelp };
  const option long_options[] = {{"scale", required_argument, nullptr, kScale},
                                 {"workers", required_argument, nullptr, kWorkers},
                                 {"help", no_argument, nullptr, kHelp},
                                 {nullptr, 0, nullptr, 0}};
  Arguments<Part> arguments;
  arguments.workers = default_workers;
  opterr = 0;  // our own messages, followed by the usage
  int code;
  // "-" returns the part names in place (as code 1); ":" reports a missing value as ':'.
  while ((code = getopt_long(argc, argv, "-:", long_options, nullptr)) != -1) {
    switch (code) {
      case kScale:
        if (!ReadDecimalNumber(optarg, 0, 1, &arguments.scale) || arguments.scale == 0)
          UsageError(program, usage,
                     std::string("--scale takes a number above 0 and at most 1, not '") + optarg + "'");
        break;
      case kWorkers: {
        uint64_t workers = 0;
        if (!ReadWholeNumber(optarg, 1, static_cast<uint64_t>(MaxWorkerCount()), &workers))
          UsageError(program, usage,
                     "--workers takes a whole number from 1 to " + std::to_string(MaxWorkerCount()) + ", not '" +
                         optarg + "'");
        arguments.workers = static_cast<int>(workers);
        break;
      }
      case kHelp:
        std::fputs(usage, stdout);
        std::exit(StandardOutputWritten(program, "the usage") ? 0 : 1);
      case 1: {
        const Part* found = nullptr;
        for (const Part& part : parts)
          if (std::strcmp(optarg, part.name) == 0) found = &part;
        if (found == nullptr) UsageError(program, usage, std::string("no part named '") + optarg + "'");
        arguments.parts.push_back(found);
        break;
      }
      case ':':
        UsageError(program, usage, std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        UsageError(program, usage, std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (arguments.parts.empty())
    for (const Part& part : parts) arguments.parts.push_back(&part);
  return arguments;
}

// Runs the parts named in `arguments` in turn and prints each one's row
// (print_row, given its time in seconds). A difference or a part that
// checks no case fails the run. Returns the exit status: 0 when every part
// ran clean and the rows reached standard output, else 1.
template <typename Part, typename Tally>
int RunNamedParts(const char* program, const Arguments<Part>& arguments,
                  Tally (*run_part)(const Part& part, double scale, int workers),
                  void (*print_row)(const Part& part, const Tally& tally, double seconds)) {
  uint64_t differences = 0;
  bool every_part_checked = true;
  for (const Part* part : arguments.parts) {
    const auto start = std::chrono::steady_clock::now();
    const Tally tally = run_part(*part, arguments.scale, arguments.workers);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_row(*part, tally, seconds);
    std::fflush(stdout);
    differences += tally.differences;
    if (tally.cases == 0) {
      std::fprintf(stderr, "%s: %s: no case checked at scale %g\n", program, part->name, arguments.scale);
      every_part_checked = false;
    }
  }
  if (!StandardOutputWritten(program, "the tally")) return 1;
  return differences == 0 && every_part_checked ? 0 : 1;
}

}  // namespace fpbench::check_parts
