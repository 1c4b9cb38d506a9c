// fpbench-peers: this project's converters beside today's, timed with the
// harness's procedure in one process, with figures in time-stamp ticks and
// in core cycles, and (with --accuracy) an audit of how exact their digits are.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "peers/accuracy.h"
#include "peers/checks.h"
#include "peers/converters.h"
#include "peers/machine.h"
#include "peers/report.h"
#include "peers/timing.h"
#include "peers/value_sets.h"
#include "platform/x87.h"

namespace fpbench {
namespace {

constexpr const char kUsage[] =
    "usage: fpbench-peers [--accuracy] [--json FILE] [--quick] [--repetitions N]\n"
    "                     [--set-size N] [--calls N] [--accuracy-size N] [--jobs N]\n"
    "\n"
    "Times this project's converters beside today's on the timing table's values,\n"
    "random values of typical magnitude and random bit patterns over the whole range,\n"
    "after checking every text; prints ticks, core cycles and the ratio to\n"
    "std::to_chars(general, 7), each the median (min-max) of the repetitions.\n"
    "\n"
    "  --accuracy         audit the digits against the correctly rounded decimal instead\n"
    "  --json FILE        also write every figure and the machine's context to FILE\n"
    "  --repetitions N    timing repetitions (default 21)\n"
    "  --set-size N       values of each random timing set (default 10000)\n"
    "  --calls N          calls per measurement; smaller sets are passed through again\n"
    "                     (default 20000)\n"
    "  --accuracy-size N  values of each accuracy set (default 1000000)\n"
    "  --jobs N           worker processes of the audit (default: every processor)\n"
    "  --quick            a short run for tests: 3 repetitions, 200 values, 2000 calls,\n"
    "                     2000 values per accuracy set\n"
    "  --help             print this text\n";

struct Options {
  bool accuracy = false;
  std::string json_path;
  int repetitions = 21;
  size_t set_size = 10000;
  size_t calls = 20000;
  size_t accuracy_size = 1000000;
  int jobs = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
};

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fpbench-peers: %s\n\n%s", message.c_str(), kUsage);
  std::exit(2);
}

size_t PositiveNumber(const char* option, const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value == 0 || value > 100000000)
    UsageError(std::string(option) + " takes a whole number from 1 to 100000000");
  return static_cast<size_t>(value);
}

Options ParseArguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) UsageError("option " + arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--accuracy") {
      options.accuracy = true;
    } else if (arg == "--json") {
      options.json_path = value();
    } else if (arg == "--quick") {
      options.repetitions = 3;
      options.set_size = 200;
      options.calls = 2000;
      options.accuracy_size = 2000;
    } else if (arg == "--repetitions") {
      options.repetitions = static_cast<int>(PositiveNumber("--repetitions", value()));
    } else if (arg == "--set-size") {
      options.set_size = PositiveNumber("--set-size", value());
    } else if (arg == "--calls") {
      options.calls = PositiveNumber("--calls", value());
    } else if (arg == "--accuracy-size") {
      options.accuracy_size = PositiveNumber("--accuracy-size", value());
    } else if (arg == "--jobs") {
      options.jobs = static_cast<int>(PositiveNumber("--jobs", value()));
    } else {
      UsageError("unknown argument '" + arg + "'");
    }
  }
  return options;
}

// The converters this build lacks: today's with the package that brings
// each, and catalogue entries whose contract fpbench-peers does not know.
void PrintLeftOut(nlohmann::json* json) {
  for (const peers::LeftOut& left_out : peers::LeftOutConverters()) {
    std::printf("left out: %s (%s)\n", left_out.label.c_str(), left_out.reason.c_str());
    (*json)["left_out"].push_back({{"converter", left_out.label}, {"reason", left_out.reason}});
  }
}

int RunTimingReport(const Options& options, nlohmann::json* json) {
  const std::vector<peers::Converter>& all = peers::Converters();
  const std::vector<peers::ValueSet> sets = peers::TimingSets(options.set_size);

  // Check first; a converter whose texts disagree is named and not timed.
  const peers::CheckResult check = peers::CheckTexts(all, sets);
  std::vector<peers::Converter> timed;
  bool all_agree = true;
  for (size_t c = 0; c < all.size(); ++c) {
    if (check.disagreeing_values[c] == 0) {
      timed.push_back(all[c]);
      continue;
    }
    all_agree = false;
    std::printf("NOT TIMED: %s: %zu texts disagree\n", all[c].label.c_str(), check.disagreeing_values[c]);
    (*json)["not_timed"].push_back({{"converter", all[c].label}, {"disagreeing_texts", check.disagreeing_values[c]}});
  }
  for (const peers::Disagreement& d : check.examples) {
    std::printf("  %s, %s: %.17g gives \"%s\", expected %s\n", d.converter.c_str(), d.set.c_str(), d.value,
                d.text.c_str(), d.expected.c_str());
    (*json)["disagreements"].push_back(
        {{"converter", d.converter}, {"set", d.set}, {"value", d.value}, {"text", d.text}, {"expected", d.expected}});
  }
  size_t base = timed.size();
  for (size_t c = 0; c < timed.size(); ++c)
    if (timed[c].name == peers::kRatioBaseName) base = c;
  if (base == timed.size()) {
    std::fprintf(stderr, "fpbench-peers: the ratio base %s disagrees with its contract\n", peers::kRatioBaseName);
    return 1;
  }
  size_t checked = 0;
  for (const peers::ValueSet& set : sets) checked += set.values.size();
  std::printf("Checked before timing: %zu texts of each of %zu converters.\n", checked, all.size());

  peers::TimingOptions timing;
  timing.repetitions = options.repetitions;
  timing.calls_per_measurement = options.calls;
  timing.show_progress = isatty(2);
  const peers::TimingRun run = peers::RunTiming(timed, sets, timing);
  peers::PrintTimingTable(stdout, timed, sets, run, base);
  (*json)["timing"] = peers::TimingJson(timed, sets, run, base);
  return all_agree ? 0 : 1;
}

int RunAccuracyReport(const Options& options, nlohmann::json* json) {
  const std::vector<peers::AuditRow> rows = peers::AuditRows(peers::Converters());
  const std::vector<peers::ValueSet> sets = peers::AccuracySets(options.accuracy_size);
  const peers::AuditTallies tallies = peers::RunAccuracy(rows, sets, options.jobs, isatty(2));
  peers::PrintAccuracyTable(stdout, rows, sets, tallies);
  (*json)["accuracy"] = peers::AccuracyJson(rows, sets, tallies);
  if (!peers::DemandsMet(rows, tallies)) {
    std::printf("\nAUDIT FAILED: a converter of today came out other than its rounding rule says; "
                "either it or the audit is wrong.\n");
    return 1;
  }
  std::printf("\nToday's converters came out as their rounding rules say on every value: "
              "the audit agrees with them.\n");
  return 0;
}

}  // namespace
}  // namespace fpbench

int main(int argc, char** argv) {
  using namespace fpbench;
  const Options options = ParseArguments(argc, argv);
  X87Reset();
  nlohmann::json json;
  json["program"] = "fpbench-peers";
  json["machine"] = peers::MachineContext();
  PrintLeftOut(&json);
#ifndef NDEBUG
  std::fprintf(stderr, "fpbench-peers: an unoptimised build: its figures are meaningless\n");
#endif

  int status = 0;
  try {
    status = options.accuracy ? RunAccuracyReport(options, &json) : RunTimingReport(options, &json);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fpbench-peers: %s\n", error.what());
    return 1;
  }
  if (!options.json_path.empty()) {
    std::ofstream file(options.json_path);
    file << json.dump(2) << '\n';
    if (!file.good()) {
      std::fprintf(stderr, "fpbench-peers: could not write %s\n", options.json_path.c_str());
      return 1;
    }
  }
  return status;
}
