// fpbench-peers end to end: a short run of each mode, its JSON read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "peers/converters.h"
#include "subprocess.h"

using namespace fpbench;

namespace {

// A file name in the temporary folder, removed when the test ends.
class TemporaryFile {
 public:
  explicit TemporaryFile(const char* stem)
      : path_(std::string("/tmp/") + stem + "." + std::to_string(getpid()) + ".json") {}
  ~TemporaryFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

nlohmann::json ReadJson(const std::string& path) {
  std::ifstream file(path);
  return nlohmann::json::parse(file);
}

void ExpectSummary(const nlohmann::json& summary, size_t repetitions, const std::string& where) {
  const double median = summary.at("median"), min = summary.at("min"), max = summary.at("max");
  EXPECT_LE(min, median) << where;
  EXPECT_LE(median, max) << where;
  ASSERT_EQ(summary.at("repetitions").size(), repetitions) << where;
}

TEST(PeersProgram, QuickTimingRunPrintsTheTableAndWritesItsJson) {
  TemporaryFile json_file("fpbench_peers_timing");
  const subprocess::Result result = subprocess::Run({FPBENCH_PEERS_BINARY, "--quick", "--json", json_file.path()});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  for (const peers::Converter& converter : peers::Converters())
    EXPECT_NE(result.out.find(converter.label), std::string::npos) << converter.label;
  for (const char* set : {"group 1", "group 6", "table:", "typical:", "full range:"})
    EXPECT_NE(result.out.find(set), std::string::npos) << set;

  const nlohmann::json json = ReadJson(json_file.path());
  EXPECT_EQ(json.at("program"), "fpbench-peers");
  const nlohmann::json& machine = json.at("machine");
  for (const char* key : {"processor", "tsc_ticks_per_second", "build_type", "compiler", "libraries"})
    EXPECT_TRUE(machine.contains(key)) << key;
  EXPECT_GT(machine.at("tsc_ticks_per_second").get<double>(), 1e8);
  EXPECT_TRUE(machine.at("libraries").contains("mpfr"));

  const nlohmann::json& timing = json.at("timing");
  const size_t repetitions = timing.at("repetitions");
  EXPECT_EQ(repetitions, 3u);
  EXPECT_EQ(timing.at("ratio_base"), "std::to_chars(general, 7)");
  const size_t converters = timing.at("converters").size(), sets = timing.at("sets").size();
  EXPECT_EQ(converters, peers::Converters().size());
  EXPECT_EQ(sets, 9u);
  ASSERT_EQ(timing.at("figures").size(), converters * sets);

  // The retake rule's record: its baseline, and counts of the measurements.
  const nlohmann::json& calibration = timing.at("calibration");
  EXPECT_GE(calibration.at("unshared_baseline").get<double>(), 1.0);
  EXPECT_GT(calibration.at("shared_core_threshold").get<double>(), calibration.at("unshared_baseline").get<double>());
  const size_t measurements = converters * sets * repetitions;
  EXPECT_LE(calibration.at("retaken_measurements").get<size_t>(), measurements);
  EXPECT_LE(calibration.at("retaken_measurements").get<size_t>(), calibration.at("retakes").get<size_t>());
  EXPECT_LE(calibration.at("shared_core_measurements").get<size_t>(),
            calibration.at("disturbed_measurements").get<size_t>());

  std::set<std::pair<std::string, std::string>> seen;
  for (const nlohmann::json& figure : timing.at("figures")) {
    const std::string where = figure.at("converter").get<std::string>() + " / " + figure.at("set").get<std::string>();
    EXPECT_TRUE(seen.insert({figure.at("converter").get<std::string>(), figure.at("set").get<std::string>()}).second)
        << "twice: " << where;
    ExpectSummary(figure.at("ticks"), repetitions, where);
    ExpectSummary(figure.at("core_cycles"), repetitions, where);
    ExpectSummary(figure.at("ratio"), repetitions, where);
    // Every repetition says how often it was taken and whether it stayed disturbed.
    for (const char* key : {"retakes", "shared_core", "interrupted", "side_by_side_ratio"})
      EXPECT_EQ(figure.at(key).size(), repetitions) << where << ": " << key;
    for (int retakes : figure.at("retakes")) EXPECT_LE(retakes, timing.at("calibration").at("max_retakes")) << where;
    // Every core-cycle figure is its tick figure over its own calibration,
    // and every ratio is taken inside its repetition.
    for (size_t r = 0; r < repetitions; ++r) {
      const double ticks = figure["ticks"]["repetitions"][r], cycles = figure["core_cycles"]["repetitions"][r];
      const double calibration = figure["calibration"][r];
      EXPECT_GT(calibration, 0) << where;
      EXPECT_NEAR(cycles, ticks / calibration, 1e-9 * std::fabs(ticks / calibration) + 1e-12) << where;
    }
    if (figure.at("converter") == timing.at("ratio_base")) {
      for (double ratio : figure["ratio"]["repetitions"]) EXPECT_DOUBLE_EQ(ratio, 1.0) << where;
    }
  }
  for (const nlohmann::json& figure : timing.at("figures")) {
    if (figure.at("converter") == timing.at("ratio_base")) continue;
    for (const nlohmann::json& base : timing.at("figures")) {
      if (base.at("converter") != timing.at("ratio_base") || base.at("set") != figure.at("set")) continue;
      for (size_t r = 0; r < repetitions; ++r)
        EXPECT_DOUBLE_EQ(figure["ratio"]["repetitions"][r].get<double>(),
                         figure["ticks"]["repetitions"][r].get<double>() / base["ticks"]["repetitions"][r].get<double>());
    }
  }
}

TEST(PeersProgram, QuickAccuracyRunFindsTodaysConvertersExact) {
  TemporaryFile json_file("fpbench_peers_accuracy");
  const subprocess::Result result =
      subprocess::Run({FPBENCH_PEERS_BINARY, "--accuracy", "--quick", "--jobs", "2", "--json", json_file.path()});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("the audit agrees with them"), std::string::npos) << result.out;

  const nlohmann::json accuracy = ReadJson(json_file.path()).at("accuracy");
  EXPECT_TRUE(accuracy.at("demands_met").get<bool>());
  ASSERT_EQ(accuracy.at("sets").size(), 3u);
  for (const nlohmann::json& row : accuracy.at("rows")) {
    for (const auto& [set, tally] : row.at("sets").items()) {
      const std::string where = row.at("converter").get<std::string>() + " / " + set;
      const uint64_t count = tally.at("count");
      EXPECT_EQ(count, 2000u) << where;
      EXPECT_EQ(tally.at("exact").get<uint64_t>() + tally.at("one_off").get<uint64_t>() +
                    tally.at("further_off").get<uint64_t>() + tally.at("no_number").get<uint64_t>(),
                count)
          << where;
      if (row.at("demand") == "exact") {
        EXPECT_EQ(tally.at("exact"), count) << where;
      }
      if (tally.at("one_off").get<uint64_t>() > 0) {
        EXPECT_FALSE(tally.at("one_off_example").is_null()) << where;
      }
    }
  }
}

TEST(PeersProgram, UnknownArgumentPrintsTheUsageAndExitsTwo) {
  const subprocess::Result result = subprocess::Run({FPBENCH_PEERS_BINARY, "--no-such-option"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("usage: fpbench-peers"), std::string::npos);
  EXPECT_TRUE(result.out.empty());
}

}  // namespace
