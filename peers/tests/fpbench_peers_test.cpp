// fpbench-peers end to end: a short run of each mode, its JSON read back.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fpbench/version.h>
#include <nlohmann/json.hpp>

#include "peers/cells.h"
#include "peers/converters.h"
#include "platform/process.h"
#include "standard_output_states.h"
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

// Whether the figure's repetition r stayed disturbed, as its JSON marks it.
bool RepetitionDisturbed(const nlohmann::json& figure, size_t r) {
  return figure["shared_core"][r].get<bool>() || figure["interrupted"][r].get<bool>() ||
         figure["above_band"][r].get<bool>();
}

// The figure of the ratio base in the same cell and set as `figure`.
const nlohmann::json& FigureOfBase(const nlohmann::json& figures, const nlohmann::json& figure) {
  for (const nlohmann::json& other : figures)
    if (other.at("converter") == figure.at("ratio_base") && other.at("type") == figure.at("type") &&
        other.at("digits") == figure.at("digits") && other.at("set") == figure.at("set"))
      return other;
  ADD_FAILURE() << "no ratio base for " << figure.at("converter") << " / " << figure.at("set");
  return figure;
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
                          "usable_processors", "online_processors", "tsc_ticks_per_second", "build_type", "compiler", "libraries",
                          "program", "version", "source_commit", "options", "options_given", "seed", "fixed_addresses"})
    EXPECT_TRUE(context.contains(key)) << key;
  EXPECT_EQ(context.at("version"), FPBENCH_VERSION);
  // Every option's value, the defaults and --quick's among them.
  const nlohmann::json& options = context.at("options");
  const std::pair<const char*, nlohmann::json> effective[] = {
      {"accuracy", false},
      {"repetitions", 3},
      {"set-size", {{"real8", 200}, {"others", 200}}},
      {"digit-set-size", 50},
      {"calls", {{"real8, 7 digits", 2000}, {"others", 2000}}},
      {"accuracy-size", {{"random sets", 2000}, {"digit-count sets", 200}}},
      {"jobs", UsableProcessorCount()},
      {"seed", 0},
      {"types", {"real4", "real8", "real10"}},
      {"digits", {"7", "9", "shortest", "15", "17", "19"}},
      {"values", nullptr},
      {"json", json_file.path()},
      {"csv", csv_file.path()},
      {"randomised-addresses", false},
      {"wait-for-free-core-seconds", 0.0},
  };
  for (const auto& [name, value] : effective) EXPECT_EQ(options.value(name, nlohmann::json()), value) << name;
  for (const char* set : {"table", "group 1", "typical", "full range", "1 digits", "19 digits"})
    EXPECT_NE(std::find(options.at("sets").begin(), options.at("sets").end(), set), options.at("sets").end()) << set;
  for (const char* converter : {"to_chars", "float$", "snprintf"})
    EXPECT_NE(std::find(options.at("converters").begin(), options.at("converters").end(), converter),
              options.at("converters").end())
        << converter;
  EXPECT_EQ(context.at("options_given").at("quick"), true);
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

  // The retake rule's record of each cell: its baseline, and counts of the measurements.
  for (const nlohmann::json& cell : grid) {
    const nlohmann::json& calibration = cell.at("calibration");
    const std::string where = cell.at("cell");
    EXPECT_GE(calibration.at("unshared_baseline").get<double>(), 1.0) << where;
    EXPECT_GT(calibration.at("shared_core_threshold").get<double>(), calibration.at("unshared_baseline").get<double>())
        << where;
    const size_t measurements = cell.at("converters").size() * cell.at("sets").size() * 3;
    EXPECT_LE(calibration.at("retaken_measurements").get<size_t>(), measurements) << where;
    EXPECT_LE(calibration.at("retaken_measurements").get<size_t>(), calibration.at("retakes").get<size_t>()) << where;
    EXPECT_LE(calibration.at("shared_core_measurements").get<size_t>() +
                  calibration.at("above_band_measurements").get<size_t>(),
              calibration.at("disturbed_measurements").get<size_t>())
        << where;
  }

  std::set<std::string> seen;
  for (const nlohmann::json& figure : figures) {
    const std::string where = figure.at("type").get<std::string>() + " " + figure.at("digits").get<std::string>() +
                              " / " + figure.at("converter").get<std::string>() + " / " +
                              figure.at("set").get<std::string>();
    EXPECT_TRUE(seen.insert(where).second) << "twice: " << where;
    ExpectSummary(figure.at("ticks"), 3, where);
    ExpectSummary(figure.at("core_cycles"), 3, where);
    ExpectSummary(figure.at("ratio"), 3, where);
    // Every repetition says how often it was taken and whether it stayed disturbed.
    for (const char* key : {"retakes", "shared_core", "interrupted", "above_band", "caught_up", "side_by_side_ratio"}) {
      EXPECT_EQ(figure.at(key).size(), 3u) << where << ": " << key;
    }
    // The figure's marks (the table's "s" and "m") agree with them and
    // with its ratio base's.
    const nlohmann::json& base = FigureOfBase(figures, figure);
    size_t disturbed = 0, disturbed_with_base = 0;
    for (size_t r = 0; r < 3; ++r) {
      disturbed += RepetitionDisturbed(figure, r) ? 1 : 0;
      disturbed_with_base += RepetitionDisturbed(figure, r) || RepetitionDisturbed(base, r) ? 1 : 0;
    }
    EXPECT_EQ(figure.at("no_undisturbed_measurement").get<bool>(), disturbed == 3) << where;
    EXPECT_EQ(figure.at("mostly_disturbed").get<bool>(), disturbed_with_base >= 2) << where;
    // Up to max_retakes at once, and as many again in each catch-up pass.
    int most_passes = 0;
    for (const nlohmann::json& cell : grid)
      most_passes = std::max(most_passes, cell.at("calibration").at("catch_up_passes").get<int>());
    const int takes_each = 1 + grid[0].at("calibration").at("max_retakes").get<int>();
    for (int retakes : figure.at("retakes")) {
      EXPECT_LE(retakes, takes_each * (1 + most_passes) - 1) << where;
    }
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
  // The options record the choice as made, the ratio base kept.
  const nlohmann::json& options = json.at("context").at("options");
  EXPECT_EQ(options.at("types"), nlohmann::json({"real10"}));
  EXPECT_EQ(options.at("digits"), nlohmann::json({"19"}));
  EXPECT_EQ(options.at("sets"), nlohmann::json({"typical"}));
  EXPECT_EQ(options.at("converters"), nlohmann::json({"float$fast", "to_chars"}));
  EXPECT_EQ(options.at("seed"), 5);
  EXPECT_NE(result.out.find("seed 5"), std::string::npos);
}

// --- Where a run's memory lands ---------------------------------------------

// personality(2) with this value reads the persona without changing it.
constexpr unsigned long kQueryPersonality = 0xffffffffUL;

// Starts the program with address randomisation off, as `setarch -R` would.
void StartWithRandomisationOff() {
  personality(static_cast<unsigned long>(personality(kQueryPersonality)) | ADDR_NO_RANDOMIZE);
}

// Whether this system lets a process turn its randomisation off (a
// container's filter may refuse), asked in a child so that this test's own
// process keeps its persona.
bool RandomisationCanBeTurnedOff() {
  const pid_t child = fork();
  if (child == 0) {
    StartWithRandomisationOff();
    _exit((personality(kQueryPersonality) & ADDR_NO_RANDOMIZE) != 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 0: the system randomises nothing, so every run's addresses are fixed.
bool SystemRandomisesNothing() {
  std::ifstream setting("/proc/sys/kernel/randomize_va_space");
  int level = -1;
  return setting >> level && level == 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// By default a run restarts itself with randomisation off, and
// --randomised-addresses with it on, whatever the starter's persona; the
// restarted image has the same arguments, writes its output once and its
// exit status is the program's.
TEST(PeersProgram, RunsWithFixedAddressesUnlessToldToRandomiseAndTheRestartKeepsTheRun) {
  const bool can_turn_off = RandomisationCanBeTurnedOff();
  const bool randomises_nothing = SystemRandomisesNothing();
  struct Case {
    const char* name;
    void (*start)();
    bool randomised_option;
    bool fixed;
  };
  const Case cases[] = {
      {"default", nullptr, false, can_turn_off || randomises_nothing},
      {"--randomised-addresses", nullptr, true, randomises_nothing},
      {"default, started with randomisation off", StartWithRandomisationOff, false, true},
      {"--randomised-addresses, started with randomisation off", StartWithRandomisationOff, true,
       randomises_nothing},
  };
  for (const Case& c : cases) {
    if (c.start != nullptr && !can_turn_off) continue;  // no such starter on this system
    TemporaryFile json_file("fpbench_peers_addresses");
    std::vector<std::string> argv = {FPBENCH_PEERS_BINARY, "--quick", "--types=real8", "--digits", "7",
                                     "--sets=typical", "--converters", "float$fast*", "--repetitions", "1",
                                     "--seed", "7", "--json", json_file.path()};
    if (c.randomised_option) argv.push_back("--randomised-addresses");
    const subprocess::Result result = subprocess::Run(argv, "", nullptr, c.start);
    ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
    EXPECT_EQ(Occurrences(result.out, "Seed of the random sets: 7"), 1u) << c.name << ": " << result.out;
    if (can_turn_off) {
      // Nothing but the warning an unoptimised (sanitizer) build always gives:
      // the restart, when it happens, says nothing.
      std::string err = result.err;
      const std::string unoptimised = "fpbench-peers: an unoptimised build: its figures are meaningless\n";
      if (err.compare(0, unoptimised.size(), unoptimised) == 0) err.erase(0, unoptimised.size());
      EXPECT_EQ(err, "") << c.name;
    }
    const nlohmann::json context = ReadJson(json_file.path()).at("context");
    EXPECT_EQ(context.at("fixed_addresses"), c.fixed) << c.name;
    EXPECT_EQ(context.at("options_given").at("types"), "real8") << c.name;
    EXPECT_EQ(context.at("options_given").at("json"), json_file.path()) << c.name;
    EXPECT_EQ(context.at("options_given").contains("randomised-addresses"), c.randomised_option) << c.name;
    EXPECT_EQ(context.at("options").at("randomised-addresses"), c.randomised_option) << c.name;
    EXPECT_EQ(context.at("seed"), 7) << c.name;

    // A failure found after the restart ends the program with its own
    // status and message, once.
    std::vector<std::string> failing = {FPBENCH_PEERS_BINARY, "--quick", "--json", "/nonexistent-folder/run.json"};
    if (c.randomised_option) failing.push_back("--randomised-addresses");
    const subprocess::Result failed = subprocess::Run(failing, "", nullptr, c.start);
    EXPECT_EQ(failed.exit_code, 1) << c.name << ": " << failed.err;
    EXPECT_EQ(Occurrences(failed.err, "cannot write the JSON file"), 1u) << c.name << ": " << failed.err;
    EXPECT_EQ(failed.out, "") << c.name;
  }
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
  TemporaryFile csv_file("fpbench_peers_accuracy_csv");
  const subprocess::Result result = subprocess::Run({FPBENCH_PEERS_BINARY, "--accuracy", "--quick", "--jobs", "2",
                                                     "--json", json_file.path(), "--csv", csv_file.path()});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("the audit agrees with them"), std::string::npos) << result.out;

  const nlohmann::json accuracy = ReadJson(json_file.path()).at("accuracy");
  EXPECT_TRUE(accuracy.at("demands_met").get<bool>());
  ASSERT_EQ(accuracy.at("types").size(), 3u);
  std::set<std::string> cells;
  // The CSV: a line per row and set, each with the audit's share of exact texts.
  std::ifstream csv(csv_file.path());
  std::vector<std::string> csv_lines;
  for (std::string line; std::getline(csv, line);) csv_lines.push_back(line);
  ASSERT_FALSE(csv_lines.empty());
  EXPECT_EQ(csv_lines[0].rfind("type,digits,set,converter,ours,demand,values,exact_percent,", 0), 0u) << csv_lines[0];
  size_t row_sets = 0;
  for (const nlohmann::json& type : accuracy.at("types")) {
    for (const nlohmann::json& row : type.at("rows")) {
      cells.insert(type.at("type").get<std::string>() + ", " + row.at("digits").get<std::string>());
      for (const auto& [set, tally] : row.at("sets").items()) {
        const std::string where = row.at("converter").get<std::string>() + " / " + set;
        const uint64_t count = tally.at("count");
        ++row_sets;
        const std::string named = type.at("type").get<std::string>() + "," + row.at("digits").get<std::string>() +
                                  ",\"" + set + "\",\"" + row.at("converter").get<std::string>() + "\",";
        char exact[32];
        std::snprintf(exact, sizeof exact, ",%zu,%.4f,", static_cast<size_t>(count),
                      100.0 * tally.at("exact").get<uint64_t>() / count);
        const auto line = std::find_if(csv_lines.begin(), csv_lines.end(),
                                       [&](const std::string& l) { return l.rfind(named, 0) == 0; });
        ASSERT_NE(line, csv_lines.end()) << "no CSV line for " << where;
        EXPECT_NE(line->find(exact), std::string::npos) << where << ": " << *line;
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
  EXPECT_EQ(csv_lines.size(), row_sets + 1);  // and the header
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
      {{"--types", "real10", "--converters", "dragonbox"}, "converter dragonbox joins none of the chosen cells"},
      {{"--digits", "shortest", "--converters", "float$"}, "converter float$ joins none of the chosen cells"},
      {{"--values", bad_values.path()}, "line 2: 'not a number' is not a number"},
      {{"--repetitions", "abc"}, "--repetitions takes a whole number"},
      {{"--seed=-1"}, "--seed takes a whole number"},
      {{"--quick", "extra"}, "unknown argument 'extra'"},
      {{"--values", "/nonexistent/values.txt"}, "cannot read /nonexistent/values.txt"},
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

// --- Standard output that cannot be written ---------------------------------

TEST(PeersProgram, EveryModeReportsAnOutputItCouldNotWrite) {
  const std::vector<std::vector<std::string>> modes = {
      // One cell of the grid each: what is written matters, not how much.
      {FPBENCH_PEERS_BINARY, "--quick", "--types", "real8", "--digits", "7", "--repetitions", "1", "--calls", "100",
       "--set-size", "10"},
      {FPBENCH_PEERS_BINARY, "--quick", "--accuracy", "--types", "real8", "--digits", "7", "--jobs", "2",
       "--accuracy-size", "100"},
      {FPBENCH_PEERS_BINARY, "--help"},
      {FPBENCH_PEERS_BINARY, "--version"},
      {EXACT_BENCH_BINARY, "--help"},
  };
  for (const std::vector<std::string>& mode : modes) {
    for (const subprocess::FailingOutput& output : subprocess::kFailingOutputs) {
      const std::string where = mode[0].substr(mode[0].rfind('/') + 1) + " " + mode[1] +
                                (mode.size() > 2 ? " " + mode[2] : "") + ", standard output " + output.name;
      const subprocess::Result result = subprocess::Run(mode, "", nullptr, output.setup);
      EXPECT_EQ(result.exit_code, 1) << where << ": " << result.err;
      const std::string program = mode[0].substr(mode[0].rfind('/') + 1);
      EXPECT_NE(result.err.find(program + ": the "), std::string::npos) << where << ": " << result.err;
      EXPECT_NE(result.err.find("could not be written to standard output"), std::string::npos) << where;
    }
  }
}

// With standard output closed, the JSON file must not take its number and
// receive the tables.
TEST(PeersProgram, AClosedStandardOutputLeavesTheJsonFileClean) {
  TemporaryFile json_file("fpbench_peers_closed_output");
  const subprocess::Result result =
      subprocess::Run({FPBENCH_PEERS_BINARY, "--quick", "--repetitions", "1", "--calls", "100", "--set-size", "10",
                       "--json", json_file.path()},
                      "", nullptr, [] { close(STDOUT_FILENO); });
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NO_THROW(ReadJson(json_file.path())) << "the JSON file holds something else";
}

// --- Options ------------------------------------------------------------------

TEST(PeersProgram, BadOptionValuesAreUsageErrorsWhereverTheyStand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--jobs", "0"}, {"--jobs=0"}, {"--jobs", "-3"}, {"--jobs", "abc"}, {"--jobs", "2x"}, {"--jobs", ""},
      {"--jobs", std::to_string(MaxWorkerCount() + 1)}, {"--jobs", "99999999999999999999999"},
      {"--repetitions", "0"}, {"--set-size", "1e3"}, {"--calls", " 5"}, {"--accuracy-size", "+5"},
      {"--repetitions"}, {"--quick=1"}, {"--json", ""}, {"--json="}, {"--no-such-option"}, {"stray"},
      // A bad value after a good option and before another.
      {"--quick", "--calls", "many", "--accuracy"},
  };
  for (const std::vector<std::string>& c : cases) {
    std::vector<std::string> argv = {FPBENCH_PEERS_BINARY};
    argv.insert(argv.end(), c.begin(), c.end());
    std::string where;
    for (const std::string& a : c) where += " '" + a + "'";
    const subprocess::Result result = subprocess::Run(argv);
    EXPECT_EQ(result.exit_code, 2) << where << ": " << result.err;
    EXPECT_NE(result.err.find("usage: fpbench-peers"), std::string::npos) << where;
    EXPECT_TRUE(result.out.empty()) << where;
  }
}

TEST(PeersProgram, OptionValuesMayBeJoinedOrSeparateAndOptionsShortened) {
  for (const std::vector<std::string>& form :
       std::vector<std::vector<std::string>>{{"--accuracy-size=50", "--jobs=2"},
                                             {"--accuracy-size", "50", "--jobs", "2"},
                                             {"--accuracy-s=50", "--jo", "2"}}) {
    TemporaryFile json_file("fpbench_peers_forms");
    std::vector<std::string> argv = {FPBENCH_PEERS_BINARY, "--accuracy", "--json", json_file.path()};
    argv.insert(argv.end(), form.begin(), form.end());
    const subprocess::Result result = subprocess::Run(argv);
    ASSERT_EQ(result.exit_code, 0) << form[0] << ": " << result.err;
    const nlohmann::json accuracy = ReadJson(json_file.path()).at("accuracy");
    EXPECT_EQ(accuracy.at("jobs"), 2) << form[0];
    EXPECT_EQ(accuracy.at("types").at(0).at("rows").at(0).at("sets").at("typical").at("count"), 50) << form[0];
  }
}

TEST(PeersProgram, VersionPrintsTheProjectsVersionAndExitsZero) {
  const subprocess::Result result = subprocess::Run({FPBENCH_PEERS_BINARY, "--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "fpbench-peers " FPBENCH_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

TEST(PeersProgram, TheUsageStatesTheBoundOfJobs) {
  const subprocess::Result result = subprocess::Run({FPBENCH_PEERS_BINARY, "--help"});
  ASSERT_EQ(result.exit_code, 0);
  const std::string bound = "--jobs takes 1 to " + std::to_string(MaxWorkerCount());
  EXPECT_NE(result.out.find(bound), std::string::npos) << result.out;
}

// --- Processors it may use ------------------------------------------------------

// The first `count` processors of this process's affinity mask, for a child
// to keep to.
cpu_set_t FirstUsableProcessors(int count) {
  cpu_set_t mine, chosen;
  CPU_ZERO(&chosen);
  sched_getaffinity(0, sizeof mine, &mine);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++cpu)
    if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &chosen);
  return chosen;
}

cpu_set_t two_processors;

TEST(PeersProgram, WorkersAndTheJsonCountTheProcessorsItMayUse) {
  two_processors = FirstUsableProcessors(2);
  const int usable = CPU_COUNT(&two_processors);
  TemporaryFile json_file("fpbench_peers_affinity");
  const subprocess::Result result =
      subprocess::Run({FPBENCH_PEERS_BINARY, "--accuracy", "--accuracy-size", "50", "--json", json_file.path()}, "",
                      nullptr, [] { sched_setaffinity(0, sizeof two_processors, &two_processors); });
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const nlohmann::json json = ReadJson(json_file.path());
  EXPECT_EQ(json.at("machine").at("usable_processors"), usable);
  EXPECT_EQ(json.at("accuracy").at("jobs"), usable);
}

// --- Workers end with the program ---------------------------------------------

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    char state;
    pid_t ppid;
    if (fields >> state >> ppid && ppid == parent && state != 'Z') children.push_back(std::stoi(name));
  }
  return children;
}

// Starts fpbench-peers with its output thrown away; returns its id.
pid_t StartPeers(const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv = {const_cast<char*>(FPBENCH_PEERS_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

using Clock = std::chrono::steady_clock;

// An audit whose workers take many seconds: one cell and one set, so that
// they start within moments of the set being drawn.
const std::vector<std::string> kLongAudit = {"--accuracy", "--types",  "real8", "--digits",        "7",
                                             "--sets",     "typical",  "--jobs", "2", "--accuracy-size", "3000000"};

std::vector<std::string> LongAuditWithJobs(int jobs) {
  std::vector<std::string> argv = {FPBENCH_PEERS_BINARY};
  argv.insert(argv.end(), kLongAudit.begin(), kLongAudit.end());
  argv[argv.size() - 3] = std::to_string(jobs);
  return argv;
}

// A supervisor ends the program alone, by a signal it may catch or one it
// cannot; the audit's workers must end with it. This test process adopts
// the orphans (a child subreaper), so it can tell how each one ended.
class AuditWorkers : public ::testing::TestWithParam<int> {};

TEST_P(AuditWorkers, EndWhenTheProgramIsEndedByASignal) {
  const int signal_number = GetParam();
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t peers = StartPeers(kLongAudit);
  std::vector<pid_t> workers;
  for (const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
       workers.size() < 2 && Clock::now() < give_up;)
    workers = ChildrenOf(peers);
  ASSERT_EQ(workers.size(), 2u) << "the workers did not start";

  kill(peers, signal_number);
  int status = 0;
  waitpid(peers, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
  // The workers' audit takes many seconds; ended with the program, each is
  // gone within a moment, killed.
  for (pid_t worker : workers) {
    int worker_status = 0;
    pid_t reaped = 0;
    for (const Clock::time_point give_up = Clock::now() + std::chrono::seconds(3);
         reaped == 0 && Clock::now() < give_up; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
      reaped = waitpid(worker, &worker_status, WNOHANG);
    if (reaped == 0) {
      ADD_FAILURE() << "worker " << worker << " outlived the program ended by signal " << signal_number;
      kill(worker, SIGKILL);
      waitpid(worker, nullptr, 0);
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(worker_status) && WTERMSIG(worker_status) == SIGKILL) << "worker " << worker;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, AuditWorkers, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGKILL");
                         });

// A user id no process of the machine runs as, so that a process limit
// counts the program's own processes only; each use has a range of its own
// (`first` to first + 1999), so that tests running side by side never share one.
uid_t UnusedUserId(uid_t first) { return first + static_cast<uid_t>(getpid() % 2000); }

std::vector<pid_t> ProcessesOf(uid_t user) {
  std::vector<pid_t> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    struct stat status;
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos && stat(entry.path().c_str(), &status) == 0 &&
        status.st_uid == user)
      processes.push_back(std::stoi(name));
  }
  return processes;
}

uid_t limited_user;

// Under a process limit the third worker cannot start: the program says so
// and fails, and the two started before it are ended and reaped with it.
TEST(PeersProgram, AWorkerThatCannotStartEndsTheOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the rights to run as a user of its own under a process limit";
  limited_user = UnusedUserId(61000);
  ASSERT_TRUE(ProcessesOf(limited_user).empty());
  const subprocess::Result result =
      subprocess::Run(LongAuditWithJobs(4), "", nullptr, [] {
        // The program and two workers.
        const rlimit three = {3, 3};
        if (setgid(limited_user) != 0 || setrlimit(RLIMIT_NPROC, &three) != 0 || setuid(limited_user) != 0) _exit(126);
      });
  ASSERT_NE(result.exit_code, 126) << "could not set up the limit";
  if (result.exit_code == 127) GTEST_SKIP() << "cannot run the binary as another user here";
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("could not start a process for worker 3 of 4"), std::string::npos) << result.err;
  const std::vector<pid_t> left = ProcessesOf(limited_user);
  EXPECT_TRUE(left.empty()) << left.size() << " workers outlived the program";
  for (pid_t process : left) kill(process, SIGKILL);
}

// --- The JSON file ---------------------------------------------------------------

// A fresh folder in the temporary folder, removed with all it holds.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    char pattern[] = "/tmp/fpbench_peers_json_XXXXXX";
    path_ = mkdtemp(pattern);
    chmod(path_.c_str(), 0777);  // a test may run the program as another user
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // What the folder holds, by name.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename());
    return names;
  }

 private:
  std::string path_;
};

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

const std::vector<std::string> kShortTiming = {"--quick", "--repetitions", "1", "--calls", "100", "--set-size", "10"};

std::vector<std::string> ShortTimingWithJson(const std::string& path) {
  std::vector<std::string> argv = {FPBENCH_PEERS_BINARY};
  argv.insert(argv.end(), kShortTiming.begin(), kShortTiming.end());
  argv.push_back("--json");
  argv.push_back(path);
  return argv;
}

uid_t json_user;

// A path that cannot be written is refused before the run prints or times
// anything, and no file is made.
TEST(PeersProgram, AJsonPathThatCannotBeWrittenIsRefusedBeforeTheRun) {
  TemporaryFolder folder;
  WriteText(folder / "read-only.json", "older\n");
  chmod((folder / "read-only.json").c_str(), 0444);
  std::filesystem::create_directory(folder / "a-folder");
  symlink((folder / "missing-folder/x.json").c_str(), (folder / "link-into-nothing.json").c_str());
  json_user = UnusedUserId(63000);
  const struct {
    const char* name;
    std::string path;
    void (*setup)();
    const char* file = "JSON";  // or CSV
  } cases[] = {
      {"a missing folder", folder / "missing-folder/x.json", nullptr},
      {"a folder", folder / "a-folder", nullptr},
      {"a device", "/dev/full", nullptr},
      {"a link into a missing folder", folder / "link-into-nothing.json", nullptr},
      // The owner's rights do not stop root; another user is stopped.
      {"a read-only file", folder / "read-only.json",
       [] {
         if (geteuid() == 0 && (setgid(json_user) != 0 || setuid(json_user) != 0)) _exit(126);
       }},
      // A folder whose rights let root write but that takes no new file.
      {"a folder of the kernel's", "/proc/x.json", nullptr},
      {"a folder of the kernel's, the CSV", "/proc/x.csv", nullptr, "CSV"},
  };
  const std::set<std::string> before = folder.Names();
  for (const auto& c : cases) {
    std::vector<std::string> argv = ShortTimingWithJson(folder / "run.json");
    if (std::string(c.file) == "JSON") argv.back() = c.path;
    else argv.insert(argv.end(), {"--csv", c.path});
    const subprocess::Result result = subprocess::Run(argv, "", nullptr, c.setup);
    EXPECT_EQ(result.exit_code, 1) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(std::string("cannot write the ") + c.file + " file"), std::string::npos)
        << c.name << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.name << ": the run went ahead";
  }
  EXPECT_EQ(folder.Names(), before);
  EXPECT_EQ(ReadText(folder / "read-only.json"), "older\n");
}

// A write that fails part way (a file size limit, its signal ignored) leaves
// the older file whole and no temporary file beside it.
TEST(PeersProgram, AJsonWriteThatFailsLeavesTheOlderFileWhole) {
  TemporaryFolder folder;
  const std::string path = folder / "run.json";
  WriteText(path, "{\"older\": true}\n");
  const subprocess::Result result = subprocess::Run(ShortTimingWithJson(path), "", nullptr, [] {
    const rlimit four_blocks = {4096, 4096};  // far below the JSON of a run
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &four_blocks) != 0) _exit(126);
  });
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("could not write the JSON file"), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(path), "{\"older\": true}\n");
  EXPECT_EQ(folder.Names(), std::set<std::string>{"run.json"});
}

// A run ended by a signal leaves neither a JSON file nor a part of one.
TEST(PeersProgram, AnInterruptedRunLeavesNoJson) {
  TemporaryFolder folder;
  const pid_t peers = StartPeers({"--repetitions", "1000", "--json", folder / "run.json"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(peers, SIGINT);
  int status = 0;
  waitpid(peers, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(folder.Names().empty());
}

// The replaced file keeps its permissions; a link keeps pointing at the
// file it names, which is replaced.
TEST(PeersProgram, TheJsonFileIsReplacedInPlace) {
  TemporaryFolder folder;
  const std::string file = folder / "run.json", link = folder / "link.json";
  WriteText(file, "older\n");
  chmod(file.c_str(), 0640);
  symlink(file.c_str(), link.c_str());
  const subprocess::Result result = subprocess::Run(ShortTimingWithJson(link));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadJson(file).at("program"), "fpbench-peers");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct stat status;
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"link.json", "run.json"}));
}

}  // namespace
