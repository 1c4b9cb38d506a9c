// fpbench-peers: this project's converters beside today's over a grid of
// operand types and precisions, timed with the harness's procedure in one
// process, with figures in time-stamp ticks and in core cycles, and (with
// --accuracy) an audit of how exact their digits are.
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

#include "peers/cells.h"
#include "peers/converters.h"
#include "peers/grid.h"
#include "peers/machine.h"
#include "peers/output_file.h"
#include "peers/report.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/x87.h"

namespace fpbench {
namespace {

constexpr const char kUsageHead[] =
    "usage: fpbench-peers [OPTION...]\n"
    "\n"
    "Times this project's converters beside today's at every cell of a grid of types\n"
    "(REAL4, REAL8, REAL10) and precisions (significant digits, or the shortest text\n"
    "that reads back), on the timing table's values, random values of typical\n"
    "magnitude, random bit patterns over the whole range and values of each digit\n"
    "count, after checking every text; prints ticks, core cycles and the ratio to\n"
    "std::to_chars of the cell's type and precision, each the median (min-max) of\n"
    "the repetitions.\n"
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
  std::string csv_path;
  peers::GridOptions grid;
  bool accuracy_digit_size_given = false;
  bool randomised_addresses = false;
  nlohmann::json given = nlohmann::json::object();  // the options as given, for the JSON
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
    {"types", "LIST", "real4, real8, real10 (a comma list; default all)",
     [](Options& o, const char*, const char* v) {
       std::string error;
       if (!peers::ParseTypes(v, &o.grid.selection.types, &error)) UsageError(error);
     }},
    {"digits", "LIST", "7, 9, 15, 17, 19, shortest (a comma list; default all)",
     [](Options& o, const char*, const char* v) {
       std::string error;
       if (!peers::ParseDigits(v, &o.grid.selection.digits, &error)) UsageError(error);
     }},
    {"sets", "LIST", "set names or shell patterns (\"typical\", \"*digits\")",
     [](Options& o, const char*, const char* v) { o.grid.selection.sets = peers::SplitList(v); }},
    {"converters", "LIST",
     "converter names, row labels or shell patterns (\"float$*\"); std::to_chars, the ratio base, "
     "is timed in every cell",
     [](Options& o, const char*, const char* v) { o.grid.selection.converters = peers::SplitList(v); }},
    {"values", "FILE", "a set of the file's values, one a line as fpconv reads them",
     [](Options& o, const char*, const char* v) {
       if (*v == '\0') UsageError("--values takes a file name, not an empty one");
       o.grid.values_path = v;
     }},
    {"seed", "N", "the seed of the random sets (default 0, the sets of the runs before the grid)",
     [](Options& o, const char* n, const char* v) { o.grid.seed = WholeNumber(n, v, 0, UINT64_MAX); }},
    {"json", "FILE",
     "also write every figure and the run's context to FILE (checked before the run; "
     "replaced only by a whole file)",
     [](Options& o, const char*, const char* v) {
       if (*v == '\0') UsageError("--json takes a file name, not an empty one");
       o.json_path = v;
     }},
    {"csv", "FILE", "also write one line per cell, converter and set to FILE (as --json), of the timing or the audit",
     [](Options& o, const char*, const char* v) {
       if (*v == '\0') UsageError("--csv takes a file name, not an empty one");
       o.csv_path = v;
     }},
    {"repetitions", "N", "timing repetitions (default 21)",
     [](Options& o, const char* n, const char* v) {
       o.grid.repetitions = static_cast<int>(WholeNumber(n, v, 1, kMaxCount));
     }},
    {"set-size", "N", "values of each random timing set (default 10000 for REAL8, 5000 for the others)",
     [](Options& o, const char* n, const char* v) { o.grid.set_size = o.grid.other_set_size = WholeNumber(n, v, 1, kMaxCount); }},
    {"digit-set-size", "N", "values of each digit-count timing set (default 1000)",
     [](Options& o, const char* n, const char* v) { o.grid.digit_set_size = WholeNumber(n, v, 1, kMaxCount); }},
    {"calls", "N",
     "calls per measurement; smaller sets are passed through again (default 20000 at REAL8 with 7 "
     "digits, the timing table's cell, 5000 in the others)",
     [](Options& o, const char* n, const char* v) { o.grid.calls = o.grid.other_calls = WholeNumber(n, v, 1, kMaxCount); }},
    {"accuracy-size", "N", "values of each random accuracy set (default 300000; the digit-count sets a tenth of it)",
     [](Options& o, const char* n, const char* v) {
       o.grid.accuracy_size = WholeNumber(n, v, 1, kMaxCount);
       if (!o.accuracy_digit_size_given) o.grid.accuracy_digit_size = std::max<size_t>(1, o.grid.accuracy_size / 10);
     }},
    {"jobs", "N",
     "worker processes of the audit (default: one per processor this process may use; "
     "at most a few per processor, as stated below)",
     [](Options& o, const char* n, const char* v) {
       o.grid.jobs = static_cast<int>(WholeNumber(n, v, 1, static_cast<uint64_t>(MaxWorkerCount())));
     }},
    {"quick", nullptr,
     "a short run for tests: 3 repetitions, 200 values, 50 per digit count, 2000 calls, 2000 values per "
     "accuracy set and 200 per digit count, no wait for a free core",
     [](Options& o, const char*, const char*) {
       o.grid.repetitions = 3;
       o.grid.set_size = o.grid.other_set_size = 200;
       o.grid.digit_set_size = 50;
       o.grid.calls = o.grid.other_calls = 2000;
       o.grid.accuracy_size = 2000;
       o.grid.accuracy_digit_size = 200;
       o.accuracy_digit_size_given = true;
       o.grid.wait_for_free_core_seconds = 0;
     }},
    {"randomised-addresses", nullptr,
     "keep address randomisation on (by default the run restarts itself with it off, so that its memory "
     "lands where it did in the run before)",
     [](Options& o, const char*, const char*) { o.randomised_addresses = true; }},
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
  options.grid.jobs = UsableProcessorCount();
  options.grid.show_progress = isatty(2);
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
    options.given[row.name] = optarg ? nlohmann::json(optarg) : nlohmann::json(true);
  }
  for (; optind < argc; ++optind) UsageError(std::string("unknown argument '") + argv[optind] + "'");
  return options;
}

// The converters this build lacks: today's with the package that brings
// each, and catalogue entries whose contract reaches no cell.
void PrintLeftOut(nlohmann::json* json) {
  for (const peers::LeftOut& left_out : peers::LeftOutConverters()) {
    std::printf("left out: %s (%s)\n", left_out.label.c_str(), left_out.reason.c_str());
    (*json)["left_out"].push_back({{"converter", left_out.label}, {"reason", left_out.reason}});
  }
}

// Every option's value in this run, defaults included; the cells, sets
// and converters as the plan chose them (the ratio base among them).
nlohmann::json EffectiveOptions(const Options& options, const peers::GridPlan& plan) {
  const peers::GridOptions& grid = options.grid;
  nlohmann::json types = nlohmann::json::array(), digits = nlohmann::json::array(), sets = nlohmann::json::array(),
                 converters = nlohmann::json::array();
  auto add = [](nlohmann::json* list, const std::string& name) {
    if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(name);
  };
  for (const peers::GridPlan::TypePlan& type_plan : plan.types) {
    add(&types, RealTypeName(type_plan.type));
    for (const peers::GridPlan::CellPlan& cell_plan : type_plan.cells) {
      add(&digits, peers::DigitsName(cell_plan.cell.digits));
      for (size_t s : cell_plan.set_indices) add(&sets, type_plan.sets[s].name);
      for (const peers::Converter& converter : cell_plan.converters) add(&converters, converter.name);
    }
  }
  return {{"accuracy", options.accuracy},
          {"quick", options.given.contains("quick")},
          {"types", types},
          {"digits", digits},
          {"sets", sets},
          {"converters", converters},
          {"values", grid.values_path.empty() ? nlohmann::json(nullptr) : nlohmann::json(grid.values_path)},
          {"seed", grid.seed},
          {"json", options.json_path.empty() ? nlohmann::json(nullptr) : nlohmann::json(options.json_path)},
          {"csv", options.csv_path.empty() ? nlohmann::json(nullptr) : nlohmann::json(options.csv_path)},
          {"repetitions", grid.repetitions},
          {"set-size", {{"real8", grid.set_size}, {"others", grid.other_set_size}}},
          {"digit-set-size", grid.digit_set_size},
          {"calls", {{"real8, 7 digits", grid.calls}, {"others", grid.other_calls}}},
          {"accuracy-size", {{"random sets", grid.accuracy_size}, {"digit-count sets", grid.accuracy_digit_size}}},
          {"jobs", grid.jobs},
          {"wait-for-free-core-seconds", grid.wait_for_free_core_seconds},
          {"randomised-addresses", options.randomised_addresses}};
}

// A file of the run replaced whole (or not at all), its failure reported.
bool WriteOutput(const char* what, const std::string& path, const std::string& text) {
  if (path.empty()) return true;
  const std::string problem = peers::ReplaceWhole(path, text);
  if (problem.empty()) return true;
  std::fprintf(stderr, "fpbench-peers: could not write the %s file: %s\n", what, problem.c_str());
  return false;
}

}  // namespace
}  // namespace fpbench

int main(int argc, char** argv) {
  using namespace fpbench;
  // A closed standard output must not hand its number to a file or pipe
  // opened later, which would then receive the tables.
  OccupyClosedStandardStreams();
  const Options options = ParseArguments(argc, argv);
  // Returns only in the image that goes on: restarted as asked, or not.
  const std::string not_restarted = RestartWithAddressRandomisation(options.randomised_addresses, argv);
  if (!not_restarted.empty()) std::fprintf(stderr, "fpbench-peers: %s\n", not_restarted.c_str());
  // A JSON or CSV file that cannot be written is found before any timing.
  for (const auto& [what, path] : {std::pair{"JSON", &options.json_path}, std::pair{"CSV", &options.csv_path}}) {
    if (path->empty()) continue;
    const std::string problem = peers::CheckReplaceable(*path);
    if (!problem.empty()) {
      std::fprintf(stderr, "fpbench-peers: cannot write the %s file: %s\n", what, problem.c_str());
      return 1;
    }
  }
  X87Reset();
  // The cells, sets and converters chosen, and the values file read: a
  // choice that names nothing is a usage error before anything runs.
  peers::GridPlan plan;
  std::string error;
  const bool planned = options.accuracy ? peers::PlanAccuracy(options.grid, &plan, &error)
                                        : peers::PlanTiming(options.grid, &plan, &error);
  if (!planned) UsageError(error);

  nlohmann::json json;
  json["program"] = "fpbench-peers";
  json["context"] = peers::MachineContext();
  json["context"]["version"] = FPBENCH_VERSION;
  json["context"]["options"] = EffectiveOptions(options, plan);
  json["context"]["options_given"] = options.given;
  json["context"]["seed"] = options.grid.seed;
  json["context"]["fixed_addresses"] = AddressesFixed();
  json["machine"] = json["context"];  // the name the runs before the grid used
  PrintLeftOut(&json);
  std::printf("Seed of the random sets: %llu (--seed repeats them)\n",
              static_cast<unsigned long long>(options.grid.seed));
#ifndef NDEBUG
  std::fprintf(stderr, "fpbench-peers: an unoptimised build: its figures are meaningless\n");
#endif

  int status = 0;
  try {
    status = options.accuracy ? peers::RunGridAccuracy(options.grid, plan, &json)
                              : peers::RunGridTiming(options.grid, plan, &json);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "fpbench-peers: %s\n", failure.what());
    return 1;
  }
  if (options.accuracy) json["accuracy"]["jobs"] = options.grid.jobs;
  if (!StandardOutputWritten("fpbench-peers", "the report")) status = 1;
  if (!WriteOutput("JSON", options.json_path, json.dump(2) + "\n")) status = 1;
  const std::string csv = options.accuracy ? peers::AccuracyCsv(json["accuracy"]["types"])
                                           : peers::TimingCsv(json["timing"]["figures"]);
  if (!WriteOutput("CSV", options.csv_path, csv)) status = 1;
  return status;
}
