// fpbench-peers: this project's converters beside today's, timed with the
// harness's procedure in one process, with figures in time-stamp ticks and
// in core cycles, and (with --accuracy) an audit of how exact their digits are.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fpbench/version.h>

#include "peers/accuracy.h"
#include "peers/checks.h"
#include "peers/converters.h"
#include "peers/machine.h"
#include "peers/output_file.h"
#include "peers/report.h"
#include "peers/timing.h"
#include "peers/value_sets.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/x87.h"

namespace fpbench {
namespace {

constexpr const char kUsageHead[] =
    "usage: fpbench-peers [OPTION...]\n"
    "\n"
    "Times this project's converters beside today's on the timing table's values,\n"
    "random values of typical magnitude and random bit patterns over the whole range,\n"
    "after checking every text; prints ticks, core cycles and the ratio to\n"
    "std::to_chars(general, 7), each the median (min-max) of the repetitions.\n"
    "\n";

constexpr const char kUsageTail[] =
    "\n"
    "Options may be given as --opt VALUE or --opt=VALUE and shortened while they\n"
    "stay unambiguous. A value that is no whole number in its range is refused.\n";

// The largest count --repetitions, --set-size, --calls and --accuracy-size
// take: far beyond a useful run, well within memory and the counters.
constexpr uint64_t kMaxCount = 100000000;

struct Options {
  bool accuracy = false;
  std::string json_path;
  int repetitions = 21;
  size_t set_size = 10000;
  size_t calls = 20000;
  size_t accuracy_size = 1000000;
  int jobs = UsableProcessorCount();
};

std::string Usage();

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fpbench-peers: %s\n\n%s", message.c_str(), Usage().c_str());
  std::exit(2);
}

// The whole number an option's value gives, from low to high.
uint64_t WholeNumber(const char* option, const char* value, uint64_t low, uint64_t high) {
  uint64_t number = 0;
  if (!ReadWholeNumber(value, low, high, &number))
    UsageError(std::string("--") + option + " takes a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not '" + value + "'");
  return number;
}

// One row per option, in the order of the usage. A row with a `value` name
// takes a value (required); `apply` reads it into the options, refusing a
// bad one with UsageError. A new option is one row here.
struct OptionRow {
  const char* name;
  const char* value;  // nullptr: the option takes none
  const char* help;   // wrapped to the usage's width
  void (*apply)(Options& options, const char* name, const char* value);
};

const OptionRow kOptionRows[] = {
    {"accuracy", nullptr, "audit the digits against the correctly rounded decimal instead",
     [](Options& o, const char*, const char*) { o.accuracy = true; }},
    {"json", "FILE",
     "also write every figure and the machine's context to FILE (checked before the run; "
     "replaced only by a whole file)",
     [](Options& o, const char*, const char* v) {
       if (*v == '\0') UsageError("--json takes a file name, not an empty one");
       o.json_path = v;
     }},
    {"repetitions", "N", "timing repetitions (default 21)",
     [](Options& o, const char* n, const char* v) { o.repetitions = static_cast<int>(WholeNumber(n, v, 1, kMaxCount)); }},
    {"set-size", "N", "values of each random timing set (default 10000)",
     [](Options& o, const char* n, const char* v) { o.set_size = WholeNumber(n, v, 1, kMaxCount); }},
    {"calls", "N", "calls per measurement; smaller sets are passed through again (default 20000)",
     [](Options& o, const char* n, const char* v) { o.calls = WholeNumber(n, v, 1, kMaxCount); }},
    {"accuracy-size", "N", "values of each accuracy set (default 1000000)",
     [](Options& o, const char* n, const char* v) { o.accuracy_size = WholeNumber(n, v, 1, kMaxCount); }},
    {"jobs", "N",
     "worker processes of the audit (default: one per processor this process may use; "
     "at most a few per processor, as stated below)",
     [](Options& o, const char* n, const char* v) {
       o.jobs = static_cast<int>(WholeNumber(n, v, 1, static_cast<uint64_t>(MaxWorkerCount())));
     }},
    {"quick", nullptr,
     "a short run for tests: 3 repetitions, 200 values, 2000 calls, 2000 values per accuracy set",
     [](Options& o, const char*, const char*) {
       o.repetitions = 3;
       o.set_size = 200;
       o.calls = 2000;
       o.accuracy_size = 2000;
     }},
    {"help", nullptr, "print this text", nullptr},
    {"version", nullptr, "print fpbench-peers' version and exit",
     [](Options&, const char*, const char*) {
       std::printf("fpbench-peers %s\n", FPBENCH_VERSION);
       std::exit(StandardOutputWritten("fpbench-peers", "the version") ? 0 : 1);
     }},
};
constexpr int kOptionCount = sizeof kOptionRows / sizeof kOptionRows[0];

// The usage: the head, one entry per row with its help wrapped under a
// common column, the processors this process may use, and the tail.
std::string Usage() {
  constexpr size_t kHelpColumn = 21, kWidth = 80;
  std::string usage = kUsageHead;
  for (const OptionRow& row : kOptionRows) {
    std::string line = std::string("  --") + row.name + (row.value ? std::string(" ") + row.value : "");
    line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
    size_t column = line.size();
    for (const char* word = row.help; *word != '\0';) {
      const size_t length = std::strcspn(word, " ");
      if (column > kHelpColumn && column + 1 + length > kWidth) {
        line += "\n" + std::string(kHelpColumn, ' ');
        column = kHelpColumn;
      } else if (column > kHelpColumn) {
        line += ' ';
        ++column;
      }
      line.append(word, length);
      column += length;
      word += length;
      while (*word == ' ') ++word;
    }
    usage += line + "\n";
  }
  usage += "\nThis process may use " + std::to_string(UsableProcessorCount()) + " processors: --jobs takes 1 to " +
           std::to_string(MaxWorkerCount()) + " (" + std::to_string(kMaxWorkersPerProcessor) + " per processor).\n";
  return usage + kUsageTail;
}

[[noreturn]] void PrintUsageAndExit() {
  std::fputs(Usage().c_str(), stdout);
  std::exit(StandardOutputWritten("fpbench-peers", "the usage") ? 0 : 1);
}

// getopt_long's code for row r: above the characters and its own codes.
constexpr int kFirstRowCode = 256;

// The options through the C library's getopt_long, from the rows' table.
// fpbench-peers takes no other argument.
Options ParseArguments(int argc, char** argv) {
  std::vector<option> long_options;
  for (int r = 0; r < kOptionCount; ++r)
    long_options.push_back(
        {kOptionRows[r].name, kOptionRows[r].value ? required_argument : no_argument, nullptr, kFirstRowCode + r});
  long_options.push_back({nullptr, 0, nullptr, 0});

  Options options;
  opterr = 0;  // our own messages, followed by the usage
  int code;
  // "-" keeps non-options in place (reported below), ":" reports a missing value as ':'.
  while ((code = getopt_long(argc, argv, "-:", long_options.data(), nullptr)) != -1) {
    if (code == 1) UsageError(std::string("unknown argument '") + optarg + "'");
    if (code == ':') UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
    if (code == '?' && optopt >= kFirstRowCode)
      UsageError(std::string("option --") + kOptionRows[optopt - kFirstRowCode].name + " takes no value");
    if (code == '?') UsageError(std::string("unknown or ambiguous option '") + argv[optind - 1] + "'");
    const OptionRow& row = kOptionRows[code - kFirstRowCode];
    if (row.apply == nullptr) PrintUsageAndExit();
    row.apply(options, row.name, optarg);
  }
  for (; optind < argc; ++optind) UsageError(std::string("unknown argument '") + argv[optind] + "'");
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
  (*json)["accuracy"]["jobs"] = options.jobs;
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
  // A closed standard output must not hand its number to a file or pipe
  // opened later, which would then receive the tables.
  OccupyClosedStandardStreams();
  const Options options = ParseArguments(argc, argv);
  // A JSON file that cannot be written is found before any timing.
  if (!options.json_path.empty()) {
    const std::string problem = peers::CheckReplaceable(options.json_path);
    if (!problem.empty()) {
      std::fprintf(stderr, "fpbench-peers: cannot write the JSON file: %s\n", problem.c_str());
      return 1;
    }
  }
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
  if (!StandardOutputWritten("fpbench-peers", "the report")) status = 1;
  if (!options.json_path.empty()) {
    const std::string problem = peers::ReplaceWhole(options.json_path, json.dump(2) + "\n");
    if (!problem.empty()) {
      std::fprintf(stderr, "fpbench-peers: could not write the JSON file: %s\n", problem.c_str());
      status = 1;
    }
  }
  return status;
}
