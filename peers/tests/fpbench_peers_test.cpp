// fpbench-peers end to end: a short run of each mode, its JSON read back.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fpbench/version.h>
#include <nlohmann/json.hpp>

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

// --- Standard output that cannot be written ---------------------------------

TEST(PeersProgram, EveryModeReportsAnOutputItCouldNotWrite) {
  const std::vector<std::vector<std::string>> modes = {
      {FPBENCH_PEERS_BINARY, "--quick", "--repetitions", "1", "--calls", "100", "--set-size", "10"},
      {FPBENCH_PEERS_BINARY, "--quick", "--accuracy", "--jobs", "2", "--accuracy-size", "100"},
      {FPBENCH_PEERS_BINARY, "--help"},
      {FPBENCH_PEERS_BINARY, "--version"},
  };
  for (const std::vector<std::string>& mode : modes) {
    for (const subprocess::FailingOutput& output : subprocess::kFailingOutputs) {
      const std::string where = mode[1] + (mode.size() > 2 ? " " + mode[2] : "") + ", standard output " + output.name;
      const subprocess::Result result = subprocess::Run(mode, "", nullptr, output.setup);
      EXPECT_EQ(result.exit_code, 1) << where << ": " << result.err;
      EXPECT_NE(result.err.find("fpbench-peers: the "), std::string::npos) << where << ": " << result.err;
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
    EXPECT_EQ(accuracy.at("rows").at(0).at("sets").at("typical").at("count"), 50) << form[0];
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

// A supervisor ends the program alone, by a signal it may catch or one it
// cannot; the audit's workers must end with it. This test process adopts
// the orphans (a child subreaper), so it can tell how each one ended.
class AuditWorkers : public ::testing::TestWithParam<int> {};

TEST_P(AuditWorkers, EndWhenTheProgramIsEndedByASignal) {
  const int signal_number = GetParam();
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t peers = StartPeers({"--accuracy", "--jobs", "2", "--accuracy-size", "3000000"});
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
      subprocess::Run({FPBENCH_PEERS_BINARY, "--accuracy", "--jobs", "4", "--accuracy-size", "3000000"}, "", nullptr, [] {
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
  };
  const std::set<std::string> before = folder.Names();
  for (const auto& c : cases) {
    const subprocess::Result result = subprocess::Run(ShortTimingWithJson(c.path), "", nullptr, c.setup);
    EXPECT_EQ(result.exit_code, 1) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find("cannot write the JSON file"), std::string::npos) << c.name << ": " << result.err;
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
