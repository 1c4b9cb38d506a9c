// fpbench-peers end to end: a short run of each mode, its JSON read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "peers/cells.h"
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

// A file of lines, removed when the test ends.
class TextFile {
 public:
  TextFile(const char* stem, const std::string& text) : path_(std::string("/tmp/") + stem + "." + std::to_string(getpid())) {
    std::ofstream(path_) << text;
  }
  ~TextFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

size_t LineCount(const std::string& path) {
  std::ifstream file(path);
  size_t lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  return lines;
}

TEST(PeersProgram, QuickTimingRunCoversTheGridAndWritesItsJsonAndCsv) {
  TemporaryFile json_file("fpbench_peers_timing");
  TemporaryFile csv_file("fpbench_peers_timing_csv");
  const subprocess::Result result =
      subprocess::Run({FPBENCH_PEERS_BINARY, "--quick", "--json", json_file.path(), "--csv", csv_file.path()});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  for (const peers::Cell& cell : peers::GridCells()) {
    EXPECT_NE(result.out.find("=== " + peers::CellName(cell) + " ==="), std::string::npos) << peers::CellName(cell);
    for (const peers::Converter& converter : peers::ConvertersAt(cell))
      EXPECT_NE(result.out.find(converter.label), std::string::npos) << converter.label;
  }
  for (const char* set : {"group 1", "group 6", "table:", "typical:", "full range:", "By digit count"})
    EXPECT_NE(result.out.find(set), std::string::npos) << set;

  const nlohmann::json json = ReadJson(json_file.path());
  EXPECT_EQ(json.at("program"), "fpbench-peers");
  const nlohmann::json& context = json.at("context");
  for (const char* key : {"date", "host", "kernel", "processor", "processor_identity", "allowed_processors",
                          "logical_processors", "tsc_ticks_per_second", "build_type", "compiler", "libraries",
                          "program", "source_commit", "options", "seed"})
    EXPECT_TRUE(context.contains(key)) << key;
  for (const char* key : {"family", "model", "stepping", "brand"})
    EXPECT_TRUE(context.at("processor_identity").contains(key)) << key;
  EXPECT_FALSE(context.at("allowed_processors").empty());
  EXPECT_EQ(context.at("options").at("quick"), true);
  EXPECT_GT(context.at("tsc_ticks_per_second").get<double>(), 1e8);
  EXPECT_TRUE(context.at("libraries").contains("mpfr"));

  const nlohmann::json& timing = json.at("timing");
  const nlohmann::json& grid = timing.at("grid");
  ASSERT_EQ(grid.size(), peers::GridCells().size());
  size_t expected_figures = 0;
  std::map<std::string, std::string> ratio_base;  // per cell
  for (const nlohmann::json& cell : grid) {
    EXPECT_EQ(cell.at("repetitions"), 3);
    expected_figures += cell.at("converters").size() * cell.at("sets").size();
    ratio_base[cell.at("cell")] = cell.at("ratio_base");
  }
  EXPECT_EQ(ratio_base["real8, 7 digits"], "std::to_chars(general, 7)");
  EXPECT_EQ(ratio_base["real10, 19 digits"], "std::to_chars(general, 19)");
  EXPECT_EQ(ratio_base["real4, shortest"], "std::to_chars shortest");
  const nlohmann::json& figures = timing.at("figures");
  ASSERT_EQ(figures.size(), expected_figures);
  EXPECT_EQ(LineCount(csv_file.path()), expected_figures + 1);  // and the header

  std::set<std::string> seen;
  for (const nlohmann::json& figure : figures) {
    const std::string where = figure.at("type").get<std::string>() + " " + figure.at("digits").get<std::string>() +
                              " / " + figure.at("converter").get<std::string>() + " / " +
                              figure.at("set").get<std::string>();
    EXPECT_TRUE(seen.insert(where).second) << "twice: " << where;
    ExpectSummary(figure.at("ticks"), 3, where);
    ExpectSummary(figure.at("core_cycles"), 3, where);
    ExpectSummary(figure.at("ratio"), 3, where);
    // Every core-cycle figure is its tick figure over its own calibration.
    for (size_t r = 0; r < 3; ++r) {
      const double ticks = figure["ticks"]["repetitions"][r], cycles = figure["core_cycles"]["repetitions"][r];
      const double calibration = figure["calibration"][r];
      EXPECT_GT(calibration, 0) << where;
      EXPECT_NEAR(cycles, ticks / calibration, 1e-9 * std::fabs(ticks / calibration) + 1e-12) << where;
    }
    if (figure.at("converter") == figure.at("ratio_base"))
      for (double ratio : figure["ratio"]["repetitions"]) {
        EXPECT_DOUBLE_EQ(ratio, 1.0) << where;
      }
  }
  // Every ratio is taken inside its repetition, against the base of its own cell and set.
  std::map<std::string, const nlohmann::json*> bases;
  for (const nlohmann::json& figure : figures)
    if (figure.at("converter") == figure.at("ratio_base"))
      bases[figure.at("type").get<std::string>() + figure.at("digits").get<std::string>() +
            figure.at("set").get<std::string>()] = &figure;
  for (const nlohmann::json& figure : figures) {
    const nlohmann::json& base = *bases.at(figure.at("type").get<std::string>() +
                                           figure.at("digits").get<std::string>() + figure.at("set").get<std::string>());
    for (size_t r = 0; r < 3; ++r)
      EXPECT_DOUBLE_EQ(figure["ratio"]["repetitions"][r].get<double>(),
                       figure["ticks"]["repetitions"][r].get<double>() / base["ticks"]["repetitions"][r].get<double>());
  }
}

// One question in seconds: one type, one precision, one set, one converter
// (and the ratio base).
TEST(PeersProgram, TimesOneCellOfTheChosenTypePrecisionSetAndConverter) {
  TemporaryFile json_file("fpbench_peers_one_cell");
  const subprocess::Result result =
      subprocess::Run({FPBENCH_PEERS_BINARY, "--quick", "--types=real10", "--digits", "19", "--sets=typical",
                       "--converters", "float$fast*", "--seed", "5", "--json", json_file.path()});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  const nlohmann::json json = ReadJson(json_file.path());
  const nlohmann::json& grid = json.at("timing").at("grid");
  ASSERT_EQ(grid.size(), 1u);
  EXPECT_EQ(grid[0].at("cell"), "real10, 19 digits");
  std::set<std::string> converters;
  for (const nlohmann::json& figure : json.at("timing").at("figures")) {
    EXPECT_EQ(figure.at("set"), "typical");
    converters.insert(figure.at("converter"));
  }
  EXPECT_EQ(converters, (std::set<std::string>{"float$fast REAL10", "float$fast REAL10, empty unit",
                                               "std::to_chars(general, 19)"}));
  EXPECT_EQ(grid[0].at("sets")[0].at("seed"), 5);
  EXPECT_EQ(json.at("context").at("seed"), 5);
  EXPECT_NE(result.out.find("seed 5"), std::string::npos);
}

TEST(PeersProgram, TimesAndAuditsTheValuesOfAFileAsASetNamedByIt) {
  const TextFile values("fpbench_peers_values", "1.5\n0.1\n-123456.789\n0x3FF8000000000000\n");
  const std::string name = values.path().substr(5);
  for (const char* mode : {"--quick", "--accuracy"}) {
    const subprocess::Result result = subprocess::Run({FPBENCH_PEERS_BINARY, "--quick", mode, "--types", "real8",
                                                       "--digits", "17", "--values", values.path(), "--jobs", "2"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(name + ": the values of " + values.path() + " (4 values"), std::string::npos)
        << result.out;
  }
}

TEST(PeersProgram, QuickAccuracyRunFindsTodaysConvertersExactInEveryCell) {
  TemporaryFile json_file("fpbench_peers_accuracy");
  const subprocess::Result result =
      subprocess::Run({FPBENCH_PEERS_BINARY, "--accuracy", "--quick", "--jobs", "2", "--json", json_file.path()});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("the audit agrees with them"), std::string::npos) << result.out;

  const nlohmann::json accuracy = ReadJson(json_file.path()).at("accuracy");
  EXPECT_TRUE(accuracy.at("demands_met").get<bool>());
  ASSERT_EQ(accuracy.at("types").size(), 3u);
  std::set<std::string> cells;
  for (const nlohmann::json& type : accuracy.at("types")) {
    for (const nlohmann::json& row : type.at("rows")) {
      cells.insert(type.at("type").get<std::string>() + ", " + row.at("digits").get<std::string>());
      for (const auto& [set, tally] : row.at("sets").items()) {
        const std::string where = row.at("converter").get<std::string>() + " / " + set;
        const uint64_t count = tally.at("count");
        EXPECT_EQ(count, set.find("digits") != std::string::npos ? 200u : 2000u) << where;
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
  EXPECT_EQ(cells.size(), peers::GridCells().size());
}

// Bad choices exit 2 before anything runs, with the usage or the valid names.
TEST(PeersProgram, RefusesBadChoicesWithTheValidNamesAndExitsTwo) {
  const TextFile bad_values("fpbench_peers_bad_values", "1.5\nnot a number\n");
  struct Case {
    std::vector<std::string> arguments;
    const char* said;
  };
  const Case cases[] = {
      {{"--no-such-option"}, "usage: fpbench-peers"},
      {{"--types", "real16"}, "the types are real4, real8, real10"},
      {{"--digits", "8"}, "the grid's precisions are 7 9 15 17 19 shortest"},
      {{"--sets", "typicl"}, "unknown set typicl; the sets are: group 1"},
      {{"--converters", "printf"}, "unknown converter printf; the converters are: float$"},
      {{"--types", "real4", "--digits", "17"}, "selects no cell of the grid"},
      {{"--values", bad_values.path()}, "line 2: 'not a number' is not a number"},
      {{"--repetitions", "abc"}, "--repetitions takes a whole number"},
      {{"--seed=-1"}, "--seed takes a whole number"},
      {{"--json", "/nonexistent/folder/run.json"}, "cannot write there"},
      {{"--quick", "extra"}, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {FPBENCH_PEERS_BINARY};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const subprocess::Result result = subprocess::Run(arguments);
    EXPECT_EQ(result.exit_code, 2) << c.arguments[0];
    EXPECT_NE(result.err.find(c.said), std::string::npos) << c.arguments[0] << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << c.arguments[0] << ": " << result.out;
  }
}

TEST(PeersProgram, UnknownArgumentPrintsTheUsageAndExitsTwo) {
  const subprocess::Result result = subprocess::Run({FPBENCH_PEERS_BINARY, "--no-such-option"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("usage: fpbench-peers"), std::string::npos);
  EXPECT_TRUE(result.out.empty());
}

}  // namespace
