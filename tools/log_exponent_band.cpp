// log_exponent_band: how close to a power of ten float$'s logarithm can put
// its decimal exponent on the wrong side, the data behind kHandOverBand.
//
// For every power of ten 10^k of the threshold table, every REAL10 within
// SPAN units of the 64-bit significand of its threshold (both sides) is put
// through float$'s logarithm (LogDecimalExponent: the converters' own
// instructions and working control word) and compared with the exact
// floor(log10 x), which the threshold tells. Prints the widest distance at
// which they differ, per power where any, and over all.
//
// Usage: log_exponent_band [SPAN]   (default 2^18)
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "floatdollar/decimal_thresholds.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench {
namespace {

// The REAL10 `offset` significand units away from 10^k's threshold; below
// 2^63 the value continues in the binade underneath (with units half as
// large there, which only 10^0, at the binade's edge, reaches).
REAL10 Neighbour(const DecimalThreshold& t, int64_t offset) {
  const uint64_t significand = t.significand + static_cast<uint64_t>(offset);
  if (offset < 0 && significand < (uint64_t{1} << 63))
    return {significand << 1, static_cast<uint16_t>(t.binary_exponent - 1 + 16383)};
  return {significand, static_cast<uint16_t>(t.binary_exponent + 16383)};
}

}  // namespace
}  // namespace fpbench

constexpr char kUsage[] =
    "usage: log_exponent_band [SPAN]\n"
    "\n"
    "Puts every REAL10 within SPAN units (1 to 2^32, default 2^18) of each\n"
    "power of ten's threshold through float$'s logarithm and prints where its\n"
    "decimal exponent comes out wrong; exit 1 when that reaches the hand-over\n"
    "band.\n";

int main(int argc, char** argv) {
  using namespace fpbench;
  const int64_t span =
      static_cast<int64_t>(ReadCountArgument(argc, argv, "log_exponent_band", kUsage, 1, uint64_t{1} << 32, 1 << 18));
  X87Reset();
  int64_t widest_below = 0, widest_above = -1;  // distances of a wrong E
  for (int i = 0; i < kThresholdCount; ++i) {
    const int k = kFirstThresholdPower + i;
    const DecimalThreshold& t = kDecimalThresholds[i];
    int64_t below = 0, above = -1;
    for (int64_t offset = -span; offset <= span; ++offset) {
      const int32_t exact = offset >= 0 ? k : k - 1;
      if (LogDecimalExponent(Neighbour(t, offset)) == exact) continue;
      if (offset < 0 && -offset > below) below = -offset;
      if (offset >= 0 && offset > above) above = offset;
    }
    if (below > 0 || above >= 0)
      std::printf("10^%d: wrong from %lld below to %lld above the threshold\n", k,
                  static_cast<long long>(below), static_cast<long long>(above));
    if (below > widest_below) widest_below = below;
    if (above > widest_above) widest_above = above;
  }
  std::printf("over 10^%d to 10^%d, %lld units each side: widest wrong E %lld below, %lld above; "
              "band +-%llu\n",
              kFirstThresholdPower, kLastThresholdPower, static_cast<long long>(span),
              static_cast<long long>(widest_below), static_cast<long long>(widest_above),
              static_cast<unsigned long long>(kHandOverBand));
  if (!StandardOutputWritten("log_exponent_band", "the result")) return 1;
  return widest_below < static_cast<int64_t>(kHandOverBand) &&
                 widest_above < static_cast<int64_t>(kHandOverBand)
             ? 0
             : 1;
}
