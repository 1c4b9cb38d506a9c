// fast_to_chars_check: FastToChars on many threads at once against
// float$fast's texts on one thread, over many random values.
//
// The values (random bit patterns of REAL4, REAL8 and canonical REAL10,
// with 1 to 19 digits each) go in chunks of a million: the main thread
// writes float$fast's text of every value of a chunk through the
// benchmark's entry, then the threads convert the whole chunk at once with
// FastToChars, each from its own starting point, and every text must be
// the same. Prints the count of differences; exit status 1 if any.
//
// Usage: see kUsage below.
#include <getopt.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fast_to_chars_support.h"
#include "platform/command_line.h"
#include "platform/console.h"

using namespace fpbench;

namespace {

constexpr char kUsage[] =
    "usage: fast_to_chars_check [--values N] [--threads T]\n"
    "\n"
    "  --values N   random values to check, 1 to 10^10 (default 10^7)\n"
    "  --threads T  threads converting each chunk at once, 1 to 256 (default 8;\n"
    "               more threads than processors still interleave, which is\n"
    "               what the check looks for)\n"
    "  --help       print this text\n"
    "\n"
    "Options may be given as --opt VALUE or --opt=VALUE; a value that is no\n"
    "whole number in its range is refused (exit 2).\n";

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fast_to_chars_check: %s\n\n%s", message.c_str(), kUsage);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  enum Code { kValues = 256, kThreads, kHelp };
  const option long_options[] = {{"values", required_argument, nullptr, kValues},
                                 {"threads", required_argument, nullptr, kThreads},
                                 {"help", no_argument, nullptr, kHelp},
                                 {nullptr, 0, nullptr, 0}};
  uint64_t total = 10000000, threads = 8;
  opterr = 0;  // our own messages, followed by the usage
  int code;
  while ((code = getopt_long(argc, argv, ":", long_options, nullptr)) != -1) {
    switch (code) {
      case kValues:
        if (!ReadWholeNumber(optarg, 1, 10000000000ull, &total))
          UsageError(std::string("--values takes a whole number from 1 to 10000000000, not '") + optarg + "'");
        break;
      case kThreads:
        if (!ReadWholeNumber(optarg, 1, 256, &threads))
          UsageError(std::string("--threads takes a whole number from 1 to 256, not '") + optarg + "'");
        break;
      case kHelp:
        std::fputs(kUsage, stdout);
        return StandardOutputWritten("fast_to_chars_check", "the usage") ? 0 : 1;
      case ':':
        UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (optind < argc) UsageError(std::string("unknown argument '") + argv[optind] + "'");
  constexpr size_t kChunk = 1000000;
  const auto start = std::chrono::steady_clock::now();
  size_t differences = 0;
  for (size_t done = 0, chunk = 0; done < total; done += kChunk, ++chunk) {
    const size_t count = total - done < kChunk ? total - done : kChunk;
    const std::vector<fast_to_chars_test::Value> values = fast_to_chars_test::RandomValues(count, 1000 + chunk);
    std::vector<std::string> reference;
    reference.reserve(count);
    for (const fast_to_chars_test::Value& value : values) reference.push_back(fast_to_chars_test::FloatDollarFastText(value));
    differences += fast_to_chars_test::DifferencesFromThreads(values, reference, static_cast<int>(threads));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu values, %d threads each over all of them: %zu texts differ from float$fast's (%.1f s)\n",
              static_cast<unsigned long long>(total), static_cast<int>(threads), differences, seconds);
  if (!StandardOutputWritten("fast_to_chars_check", "the result")) return 1;
  return differences == 0 ? 0 : 1;
}
