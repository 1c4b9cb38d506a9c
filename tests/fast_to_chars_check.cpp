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
// Usage: fast_to_chars_check [--values N] [--threads T]   (10^7 and 8)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fast_to_chars_support.h"

using namespace fpbench;

int main(int argc, char** argv) {
  size_t total = 10000000;
  int threads = 8;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    if (std::strcmp(argv[i], "--values") == 0 && i + 1 < argc) {
      total = std::strtoull(argv[++i], &end, 10);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<int>(std::strtol(argv[++i], &end, 10));
    }
    if (end == nullptr || *end != 0 || threads < 1) {
      std::fprintf(stderr, "usage: fast_to_chars_check [--values N] [--threads T]\n");
      return 2;
    }
  }
  constexpr size_t kChunk = 1000000;
  const auto start = std::chrono::steady_clock::now();
  size_t differences = 0;
  for (size_t done = 0, chunk = 0; done < total; done += kChunk, ++chunk) {
    const size_t count = total - done < kChunk ? total - done : kChunk;
    const std::vector<fast_to_chars_test::Value> values = fast_to_chars_test::RandomValues(count, 1000 + chunk);
    std::vector<std::string> reference;
    reference.reserve(count);
    for (const fast_to_chars_test::Value& value : values) reference.push_back(fast_to_chars_test::FloatDollarFastText(value));
    differences += fast_to_chars_test::DifferencesFromThreads(values, reference, threads);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu values, %d threads each over all of them: %zu texts differ from float$fast's (%.1f s)\n", total,
              threads, differences, seconds);
  return differences == 0 ? 0 : 1;
}
