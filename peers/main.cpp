// fpbench-peers: this project's converters beside today's over a grid of
// operand types and precisions, timed with the harness's procedure in one
// process, with figures in time-stamp ticks and in core cycles, and (with
// --accuracy) an audit of how exact their digits are.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "peers/cells.h"
#include "peers/converters.h"
#include "peers/grid.h"
#include "peers/machine.h"
#include "peers/report.h"
#include "platform/x87.h"

namespace fpbench {
namespace {

constexpr const char kUsage[] =
    "usage: fpbench-peers [OPTION...]\n"
    "\n"
    "Times this project's converters beside today's at every cell of a grid of types\n"
    "(REAL4, REAL8, REAL10) and precisions (significant digits, or the shortest text\n"
    "that reads back), on the timing table's values, random values of typical\n"
    "magnitude, random bit patterns over the whole range and values of each digit\n"
    "count, after checking every text; prints ticks, core cycles and the ratio to\n"
    "std::to_chars of the cell's type and precision, each the median (min-max) of\n"
    "the repetitions.\n"
    "\n"
    "  --accuracy           audit the digits against the correctly rounded decimal instead\n"
    "  --types LIST         real4, real8, real10 (comma list; default all)\n"
    "  --digits LIST        7, 9, 15, 17, 19, shortest (comma list; default all)\n"
    "  --sets LIST          set names or shell patterns (\"typical\", \"*digits\")\n"
    "  --converters LIST    converter names, row labels or shell patterns (\"float$*\");\n"
    "                       std::to_chars, the ratio base, is timed in every cell\n"
    "  --values FILE        a set of the file's values, one a line as fpconv reads them\n"
    "  --seed N             the seed of the random sets (default 0, the runs before)\n"
    "  --json FILE          also write every figure and the run's context to FILE\n"
    "  --csv FILE           also write one line per cell, converter and set to FILE\n"
    "  --repetitions N      timing repetitions (default 21)\n"
    "  --set-size N         values of each random timing set (default 10000 for REAL8,\n"
    "                       5000 for the others)\n"
    "  --digit-set-size N   values of each digit-count timing set (default 1000)\n"
    "  --calls N            calls per measurement; smaller sets are passed through again\n"
    "                       (default 20000 at REAL8 with 7 digits, the timing table's\n"
    "                       cell, 5000 in the others)\n"
    "  --accuracy-size N    values of each random accuracy set (default 300000; the\n"
    "                       digit-count sets a tenth of it)\n"
    "  --jobs N             worker processes of the audit (default: every processor)\n"
    "  --quick              a short run for tests: 3 repetitions, 200 values, 50 per\n"
    "                       digit count, 2000 calls, 2000 values per accuracy set\n"
    "  --help               print this text\n"
    "\n"
    "Options may be given as --opt VALUE or --opt=VALUE.\n";

struct Options {
  bool accuracy = false;
  std::string json_path;
  std::string csv_path;
  peers::GridOptions grid;
  nlohmann::json given = nlohmann::json::object();  // every option as given, for the JSON
};

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fpbench-peers: %s\n\n%s", message.c_str(), kUsage);
  std::exit(2);
}

uint64_t WholeNumber(const char* option, const char* text, uint64_t low, uint64_t high) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*text == '\0' || *text == '-' || *end != '\0' || errno != 0 || value < low || value > high)
    UsageError(std::string("--") + option + " takes a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not '" + text + "'");
  return value;
}

enum OptionCode {
  kAccuracy = 256, kTypes, kDigits, kSets, kConverters, kValues, kSeed, kJson, kCsv, kRepetitions, kSetSize,
  kDigitSetSize, kCalls, kAccuracySize, kJobs, kQuick, kHelp
};

constexpr option kLongOptions[] = {
    {"accuracy", no_argument, nullptr, kAccuracy},
    {"types", required_argument, nullptr, kTypes},
    {"digits", required_argument, nullptr, kDigits},
    {"sets", required_argument, nullptr, kSets},
    {"converters", required_argument, nullptr, kConverters},
    {"values", required_argument, nullptr, kValues},
    {"seed", required_argument, nullptr, kSeed},
    {"json", required_argument, nullptr, kJson},
    {"csv", required_argument, nullptr, kCsv},
    {"repetitions", required_argument, nullptr, kRepetitions},
    {"set-size", required_argument, nullptr, kSetSize},
    {"digit-set-size", required_argument, nullptr, kDigitSetSize},
    {"calls", required_argument, nullptr, kCalls},
    {"accuracy-size", required_argument, nullptr, kAccuracySize},
    {"jobs", required_argument, nullptr, kJobs},
    {"quick", no_argument, nullptr, kQuick},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

constexpr uint64_t kMaxCount = 100000000;

Options ParseArguments(int argc, char** argv) {
  Options options;
  peers::GridOptions& grid = options.grid;
  grid.jobs = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  bool accuracy_digit_size_given = false;
  opterr = 0;
  int code;
  while ((code = getopt_long(argc, argv, "", kLongOptions, nullptr)) != -1) {
    std::string error;
    if (code == '?') UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    if (code == ':') UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
    const char* name = nullptr;
    for (const option& o : kLongOptions)
      if (o.val == code) name = o.name;
    options.given[name] = optarg ? nlohmann::json(optarg) : nlohmann::json(true);
    switch (code) {
      case kAccuracy: options.accuracy = true; break;
      case kTypes:
        if (!peers::ParseTypes(optarg, &grid.selection.types, &error)) UsageError(error);
        break;
      case kDigits:
        if (!peers::ParseDigits(optarg, &grid.selection.digits, &error)) UsageError(error);
        break;
      case kSets: grid.selection.sets = peers::SplitList(optarg); break;
      case kConverters: grid.selection.converters = peers::SplitList(optarg); break;
      case kValues:
        if (*optarg == '\0') UsageError("--values takes a file name, not an empty one");
        grid.values_path = optarg;
        break;
      case kSeed: grid.seed = WholeNumber(name, optarg, 0, UINT64_MAX); break;
      case kJson:
        if (*optarg == '\0') UsageError("--json takes a file name, not an empty one");
        options.json_path = optarg;
        break;
      case kCsv:
        if (*optarg == '\0') UsageError("--csv takes a file name, not an empty one");
        options.csv_path = optarg;
        break;
      case kRepetitions: grid.repetitions = static_cast<int>(WholeNumber(name, optarg, 1, kMaxCount)); break;
      case kSetSize: grid.set_size = grid.other_set_size = WholeNumber(name, optarg, 1, kMaxCount); break;
      case kDigitSetSize: grid.digit_set_size = WholeNumber(name, optarg, 1, kMaxCount); break;
      case kCalls: grid.calls = grid.other_calls = WholeNumber(name, optarg, 1, kMaxCount); break;
      case kAccuracySize:
        grid.accuracy_size = WholeNumber(name, optarg, 1, kMaxCount);
        if (!accuracy_digit_size_given) grid.accuracy_digit_size = std::max<size_t>(1, grid.accuracy_size / 10);
        break;
      case kJobs: grid.jobs = static_cast<int>(WholeNumber(name, optarg, 1, 4096)); break;
      case kQuick:
        grid.repetitions = 3;
        grid.set_size = grid.other_set_size = 200;
        grid.digit_set_size = 50;
        grid.calls = grid.other_calls = 2000;
        grid.accuracy_size = 2000;
        grid.accuracy_digit_size = 200;
        accuracy_digit_size_given = true;
        break;
      case kHelp:
        std::fputs(kUsage, stdout);
        std::exit(0);
    }
  }
  if (optind < argc) UsageError(std::string("unexpected argument '") + argv[optind] + "'");
  grid.show_progress = isatty(2);
  return options;
}

// A file can be made in the folder of that path: checked before the run,
// so that a long run does not end without its output. A trial file is
// made and removed; the path itself is not touched.
void CheckWritable(const char* option, const std::string& path) {
  if (path.empty()) return;
  const size_t slash = path.find_last_of('/');
  std::string trial = (slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1)) +
                      "/.fpbench-peers-trial-XXXXXX";
  const int fd = mkstemp(trial.data());
  if (fd < 0) {
    std::fprintf(stderr, "fpbench-peers: --%s %s: cannot write there: %s\n", option, path.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
  close(fd);
  unlink(trial.c_str());
}

// The converters this build lacks: today's with the package that brings
// each, and catalogue entries whose contract reaches no cell.
void PrintLeftOut(nlohmann::json* json) {
  for (const peers::LeftOut& left_out : peers::LeftOutConverters()) {
    std::printf("left out: %s (%s)\n", left_out.label.c_str(), left_out.reason.c_str());
    (*json)["left_out"].push_back({{"converter", left_out.label}, {"reason", left_out.reason}});
  }
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  if (file.good()) return true;
  std::fprintf(stderr, "fpbench-peers: could not write %s\n", path.c_str());
  return false;
}

}  // namespace
}  // namespace fpbench

int main(int argc, char** argv) {
  using namespace fpbench;
  const Options options = ParseArguments(argc, argv);
  X87Reset();
  CheckWritable("json", options.json_path);
  CheckWritable("csv", options.csv_path);

  peers::GridPlan plan;
  std::string error;
  const bool planned = options.accuracy ? peers::PlanAccuracy(options.grid, &plan, &error)
                                        : peers::PlanTiming(options.grid, &plan, &error);
  if (!planned) UsageError(error);

  nlohmann::json json;
  json["program"] = "fpbench-peers";
  json["context"] = peers::MachineContext();
  json["context"]["options"] = options.given;
  json["context"]["seed"] = options.grid.seed;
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
  if (!options.json_path.empty() && !WriteText(options.json_path, json.dump(2) + "\n")) return 1;
  if (!options.csv_path.empty() && !options.accuracy) {
    std::FILE* csv = std::fopen(options.csv_path.c_str(), "w");
    if (csv == nullptr) return 1;
    peers::WriteTimingCsv(csv, json["timing"]["figures"]);
    if (std::fclose(csv) != 0) return 1;
  }
  return status;
}
