// The accuracy audit's bookkeeping: worker processes add up to the same
// tallies as one pass, and each row is held to its own demand.
#include <gtest/gtest.h>

#include "peers/accuracy.h"
#include "peers/checks.h"
#include "peers/converters.h"
#include "peers/report.h"
#include "peers/value_sets.h"

using namespace fpbench;

namespace {

// Compares the counts and the largest error but not the examples of misses. EXPECT rather than
// ASSERT lets one run show every field that differs, each with `where` to name the row and set.
void ExpectSameTally(const peers::AuditTally& a, const peers::AuditTally& b, const std::string& where) {
  EXPECT_EQ(a.count, b.count) << where;
  EXPECT_EQ(a.exact, b.exact) << where;
  EXPECT_EQ(a.one_off, b.one_off) << where;
  EXPECT_EQ(a.one_off_at_ties, b.one_off_at_ties) << where;
  EXPECT_EQ(a.further_off, b.further_off) << where;
  EXPECT_EQ(a.no_number, b.no_number) << where;
  EXPECT_EQ(a.max_error_units, b.max_error_units) << where;
}

// Slices of 1001 values over 7 workers leave no value out and count none
// twice; the tallies come back through the workers' JSON intact.
TEST(PeersAccuracy, WorkersAddUpToOnePass) {
  const std::vector<peers::Converter> converters = peers::ConvertersAt({fpbench::RealType::kReal10, 17});
  const std::vector<peers::AuditRow> rows = peers::AuditRows(converters);
  const std::vector<peers::ValueSet> sets = peers::AccuracySets(fpbench::RealType::kReal10, 1001, 1001, 0);
  // Slice 0 of 1 is the whole list, the reference for the seven workers.
  const peers::AuditTallies one_pass = peers::AuditSlice(rows, sets, 0, 1);
  const peers::AuditTallies workers = peers::RunAccuracy(rows, sets, 7, false);
  // ASSERT ends the test on a wrong number of rows, since the loop below indexes `workers` by row.
  ASSERT_EQ(workers.size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t s = 0; s < sets.size(); ++s) {
      // Checked against 1001 itself, so that a value missing from both tallies would still show.
      EXPECT_EQ(workers[r][s].count, 1001u);
      ExpectSameTally(workers[r][s], one_pass[r][s], rows[r].label + " / " + sets[s].name);
    }
  }
}

TEST(PeersAccuracy, EachRowIsHeldToItsDemand) {
  peers::AuditTally exact;
  exact.count = exact.exact = 10;
  peers::AuditTally off_at_ties = exact;
  off_at_ties.exact = 8;
  // 8 exact and 2 at ties make the full 10, which meets kExactBesideTies, while 8 alone fails
  // kExact.
  off_at_ties.one_off = off_at_ties.one_off_at_ties = 2;
  peers::AuditTally off_elsewhere = off_at_ties;
  // One of the two misses now lies away from a tie: 8 + 1 = 9 falls short of 10.
  off_elsewhere.one_off_at_ties = 1;

  struct Case {
    peers::Demand demand;
    const peers::AuditTally* tally;
    bool met;
  };
  const Case cases[] = {
      {peers::Demand::kExact, &exact, true},
      {peers::Demand::kExact, &off_at_ties, false},
      {peers::Demand::kExactBesideTies, &off_at_ties, true},
      {peers::Demand::kExactBesideTies, &off_elsewhere, false},
      {peers::Demand::kNone, &off_elsewhere, true},
  };
  for (const Case& c : cases) {
    // MeetsDemand reads only the row's demand, so the null converter is never followed and the
    // precision plays no part.
    const peers::AuditRow row{"row", nullptr, peers::Precision::Significant(7), c.demand};
    EXPECT_EQ(peers::MeetsDemand(row, *c.tally), c.met)
        << static_cast<int>(c.demand) << ", " << c.tally->one_off << " off, " << c.tally->one_off_at_ties << " at ties";
  }
}

}  // namespace
