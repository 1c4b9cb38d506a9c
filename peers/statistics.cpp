/*
 * Reduces lists of measurements to a median, extremes and a spread flag, and divides two lists
 * pairwise.
 */
#include "peers/statistics.h"

#include <algorithm>
#include <cassert>

namespace fpbench::peers {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  // nth_element leaves the lower half, unsorted, before `middle`, so its largest is the other
  // middle value: {4, 1, 3, 2} gives upper 3, lower 2 and median 2.5.
  const double lower = *std::max_element(values.begin(), values.begin() + middle);
  return (lower + upper) / 2;
}

Summary Summarize(const std::vector<double>& values) {
  Summary summary;
  if (values.empty()) return summary;
  summary.median = Median(values);
  const auto [min, max] = std::minmax_element(values.begin(), values.end());
  summary.min = *min;
  summary.max = *max;
  // A median of 0 is never wide. Extremes 9 and 11.5 around 10 are: 2.5 > 2.
  summary.wide = summary.median > 0 && (summary.max - summary.min) > kWideSpread * summary.median;
  return summary;
}

std::vector<double> RatiosPerRepetition(const std::vector<double>& numerators,
                                        const std::vector<double>& denominators) {
  assert(numerators.size() == denominators.size());
  std::vector<double> ratios(numerators.size());
  for (size_t i = 0; i < numerators.size(); ++i) ratios[i] = numerators[i] / denominators[i];
  return ratios;
}

}  // namespace fpbench::peers
