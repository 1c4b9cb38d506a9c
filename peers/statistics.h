// The reductions behind every printed figure: the median of a figure's
// repetitions with its extremes, and ratios taken inside each repetition.
#pragma once

#include <vector>

namespace fpbench::peers {

struct Summary {
  double median = 0;
  double min = 0;
  double max = 0;
  // (max - min) / median beyond kWideSpread: the repetitions disagree more
  // than the comparisons between rows can bear.
  bool wide = false;
};

// A spread of a fifth of the median: rows of one run that differ by less
// than that cannot be told apart from their repetitions.
inline constexpr double kWideSpread = 0.20;

// The middle value; of an even count, the mean of the two middle values.
// An empty list gives 0.
double Median(std::vector<double> values);

Summary Summarize(const std::vector<double>& values);

// numerators[i] / denominators[i] for every repetition i; both lists are
// of one length. The median of these ratios is the printed ratio, which is
// not the ratio of the two medians when the clock changes between repetitions.
std::vector<double> RatiosPerRepetition(const std::vector<double>& numerators,
                                        const std::vector<double>& denominators);

}  // namespace fpbench::peers
