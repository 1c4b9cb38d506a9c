// The reductions behind the printed figures.
#include <gtest/gtest.h>

#include <vector>

#include "peers/statistics.h"

using namespace fpbench;

namespace {

using peers::Median;

struct MedianCase {
  const char* label;
  std::vector<double> values;
  double median;
};

TEST(PeersStatistics, MedianOfOddAndEvenCounts) {
  const MedianCase cases[] = {
      {"one value", {7}, 7},
      {"odd count, unsorted", {9, 1, 5}, 5},
      {"even count: mean of the two middle values", {4, 1, 3, 2}, 2.5},
      {"even count with equal middle values", {1, 2, 2, 9}, 2},
      {"odd count with an outlier", {100, 101, 99, 1e9, 100}, 100},
      {"empty", {}, 0},
  };
  for (const MedianCase& c : cases) EXPECT_DOUBLE_EQ(Median(c.values), c.median) << c.label;
}

TEST(PeersStatistics, SummaryFlagsAWideSpread) {
  const peers::Summary narrow = peers::Summarize({100, 110, 105, 95});
  EXPECT_DOUBLE_EQ(narrow.median, 102.5);
  EXPECT_DOUBLE_EQ(narrow.min, 95);
  EXPECT_DOUBLE_EQ(narrow.max, 110);
  EXPECT_FALSE(narrow.wide);
  // 30 of a median of 100: beyond a fifth.
  EXPECT_TRUE(peers::Summarize({100, 130, 100}).wide);
}

// Each repetition times both rows in one clock state, but the states differ
// between repetitions: the ratio per repetition keeps the 1:2 of the first
// two, while the ratio of the medians mixes states.
TEST(PeersStatistics, RatioIsTakenInsideEachRepetition) {
  const std::vector<double> converter = {50, 75, 100};
  const std::vector<double> base = {100, 150, 100};
  const std::vector<double> ratios = peers::RatiosPerRepetition(converter, base);
  ASSERT_EQ(ratios.size(), 3u);
  EXPECT_DOUBLE_EQ(ratios[0], 0.5);
  EXPECT_DOUBLE_EQ(ratios[1], 0.5);
  EXPECT_DOUBLE_EQ(ratios[2], 1.0);
  EXPECT_DOUBLE_EQ(Median(ratios), 0.5);
  EXPECT_DOUBLE_EQ(Median(converter) / Median(base), 0.75);
}

}  // namespace
