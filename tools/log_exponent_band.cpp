// log_exponent_band: how close to a power of ten float$'s logarithm can put
// its decimal exponent on the wrong side, the data behind the hand-over
// bands (HandOverBandOf in float_dollar_fast_internal.h).
//
// For every power of ten 10^k whose threshold an x87 value can meet (10^-4950
// to 10^4932, REAL10 denormals included), every REAL10 within SPAN units of
// the 64-bit significand of its threshold (both sides; among denormals, every
// one there is, as they lie 2^n units apart) is put through float$'s
// logarithm (LogDecimalExponent: the converters' own instructions and working
// control word) and compared with the exact floor(log10 x), which the
// threshold tells. Prints, for each group of powers, the widest distance at
// which they differ below and above the threshold and the smallest ratio of
// the band kept to that distance; with -v, every power where they differ.
// Exits 1 if the logarithm errs anywhere outside the band.
//
// Usage: log_exponent_band [-v] [--near] [--workers N] [SPAN]
//   SPAN       units each side (default 2^16)
//   --near     only the near powers, 10^-324 to 10^308 (every REAL8 power)
//   --workers  processes (default: one per processor it may run on, at most
//              64): the converter keeps its results in static memory, so the
//              work is split over forked processes
#include <getopt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "floatdollar/decimal_thresholds.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/console.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench {
namespace {

// The smallest binade of a normal REAL10; below it the values are denormals.
constexpr int32_t kSmallestNormalBinade = 1 - real10::kExponentBias;
// Powers in one line of the report.
constexpr int kGroupSize = 500;

struct Miss {
  int64_t below = 0;  // the widest distance below the threshold at which E is wrong
  int64_t above = -1;  // the same above (0: at the threshold itself)
};


// The widest misses around 10^k within `span` units.
Miss MeasurePower(int32_t k, int64_t span) {
  const DecimalThreshold t = DecimalThresholdOf(k);
  // Among denormals only every 2^shift-th unit is a value.
  const int shift = std::max<int32_t>(0, kSmallestNormalBinade - t.binary_exponent);
  const int64_t step = shift >= 63 ? span + 1 : int64_t{1} << shift;
  Miss miss;
  int64_t start = -span;
  start -= static_cast<int64_t>((t.significand + static_cast<uint64_t>(start)) % static_cast<uint64_t>(step));
  for (int64_t offset = start; offset <= span; offset += step) {
    REAL10 x;
    if (!Real10NextToThreshold(t, offset, &x)) continue;
    const int32_t exact = offset >= 0 ? k : k - 1;
    if (LogDecimalExponent(x) == exact) continue;
    if (offset < 0) miss.below = std::max(miss.below, -offset);
    if (offset >= 0) miss.above = std::max(miss.above, offset);
  }
  return miss;
}

struct PowerResult {
  int32_t k;
  Miss miss;
};

// Measures powers first, first + workers, ... in one process.
void MeasureShare(int32_t first, int32_t last, int worker, int workers, int64_t span, int out) {
  for (int32_t k = first + worker; k <= last; k += workers) {
    const PowerResult r = {k, MeasurePower(k, span)};
    if (write(out, &r, sizeof r) != sizeof r) _exit(2);
  }
}

}  // namespace
}  // namespace fpbench

constexpr char kUsage[] =
    "usage: log_exponent_band [-v] [--near] [--workers N] [SPAN]\n"
    "\n"
    "Puts every REAL10 within SPAN units (1 to 2^32, default 2^16) of each\n"
    "threshold of a power of ten, 10^-4950 to 10^4932 (--near: 10^-324 to\n"
    "10^308), through float$'s logarithm on N forked workers (1 to 64, default\n"
    "one per processor it may run on) and prints, per group of 500 powers,\n"
    "how far from the threshold its decimal exponent comes out wrong, the band\n"
    "kept and the margin (-v: every power where it errs); exit 1 when that\n"
    "reaches the hand-over band.\n";

int main(int argc, char** argv) {
  using namespace fpbench;
  bool verbose = false, near_only = false;
  uint64_t workers = static_cast<uint64_t>(std::min(UsableProcessorCount(), 64));
  static const option kOptions[] = {{"near", no_argument, nullptr, 'n'},
                                    {"workers", required_argument, nullptr, 'w'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "v", kOptions, nullptr)) != -1;) {
    if (c == 'v') {
      verbose = true;
    } else if (c == 'n') {
      near_only = true;
    } else if (c == 'h') {
      std::fputs(kUsage, stdout);
      return StandardOutputWritten("log_exponent_band", "the usage") ? 0 : 1;
    } else if (c != 'w' || !ReadWholeNumber(optarg, 1, 64, &workers)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  uint64_t span = uint64_t{1} << 16;
  if (argc - optind > 1 || (optind < argc && !ReadWholeNumber(argv[optind], 1, uint64_t{1} << 32, &span))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The lowest power a value can meet is the one above the smallest
  // denormal's binade; 10^4933 lies above every REAL10.
  const int32_t first = near_only ? kFirstNearPower : PowerBelowBinade(kFirstBinade) + 1;
  const int32_t last = near_only ? kLastNearPower : kLastPower - 1;

  X87Reset();
  std::vector<int> pipes;
  std::vector<pid_t> children;
  for (int w = 0; w < static_cast<int>(workers); ++w) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      close(fds[0]);
      MeasureShare(first, last, w, static_cast<int>(workers), static_cast<int64_t>(span), fds[1]);
      _exit(0);
    }
    close(fds[1]);
    pipes.push_back(fds[0]);
    children.push_back(pid);
  }
  std::vector<Miss> misses(last - first + 1);
  int64_t received = 0;
  for (int w = 0; w < static_cast<int>(workers); ++w) {
    PowerResult r;
    while (read(pipes[w], &r, sizeof r) == sizeof r) {
      misses[r.k - first] = r.miss;
      ++received;
    }
    close(pipes[w]);
    int status;
    waitpid(children[w], &status, 0);
  }
  if (received != last - first + 1) {
    std::fprintf(stderr, "log_exponent_band: a worker ended early\n");
    return 2;
  }

  bool inside = true;
  std::printf("%-22s %12s %12s %12s %8s\n", "powers", "wrong below", "wrong above", "band", "margin");
  for (int32_t group = first; group <= last; group += kGroupSize) {
    const int32_t group_last = std::min(last, group + kGroupSize - 1);
    int64_t below = 0, above = -1;
    double margin = 1e9;
    uint64_t band_low = ~uint64_t{0}, band_high = 0;
    for (int32_t k = group; k <= group_last; ++k) {
      const Miss& m = misses[k - first];
      const uint64_t band = HandOverBandOf(k);
      band_low = std::min(band_low, band);
      band_high = std::max(band_high, band);
      below = std::max(below, m.below);
      above = std::max(above, m.above);
      const int64_t widest = std::max(m.below, m.above);
      if (widest > 0) margin = std::min(margin, static_cast<double>(band) / static_cast<double>(widest));
      if (widest >= static_cast<int64_t>(band)) inside = false;
      if (verbose && (m.below > 0 || m.above >= 0))
        std::printf("  10^%d: wrong from %lld below to %lld above the threshold, band %llu\n", k,
                    static_cast<long long>(m.below), static_cast<long long>(m.above),
                    static_cast<unsigned long long>(band));
    }
    char label[32], bands[32];
    std::snprintf(label, sizeof label, "10^%d..10^%d", group, group_last);
    std::snprintf(bands, sizeof bands, band_low == band_high ? "%llu" : "%llu-%llu",
                  static_cast<unsigned long long>(band_low), static_cast<unsigned long long>(band_high));
    std::printf("%-22s %12lld %12lld %12s %8.1f\n", label, static_cast<long long>(below),
                static_cast<long long>(above), bands, margin);
  }
  std::printf("%lld units each side of every threshold from 10^%d to 10^%d: %s\n", static_cast<long long>(span),
              first, last, inside ? "every wrong E within the band" : "A WRONG E OUTSIDE THE BAND");
  if (!StandardOutputWritten("log_exponent_band", "the result")) return 1;
  return inside ? 0 : 1;
}
