// empty_body: the cycle figure of a measurement with nothing in its loop,
// repeated, to show what the measuring procedure itself contributes to every
// figure of the report (ideally 0) and how much it varies.
//
// usage: empty_body [COUNT]   (default 20 measurements)
#include <cstdio>
#include <cstdlib>

#include "harness/measurement.h"
#include "platform/command_line.h"
#include "platform/console.h"

constexpr char kUsage[] =
    "usage: empty_body [COUNT]\n"
    "\n"
    "Prints the cycle figure of an empty measured body COUNT times (1 to\n"
    "1000000, default 20), one per line.\n";

int main(int argc, char** argv) {
  using namespace fpbench;
  const uint64_t count = ReadCountArgument(argc, argv, "empty_body", kUsage, 1, 1000000, 20);
  for (uint64_t i = 0; i < count; ++i) {
    const int64_t figure = CycleCounter([] {});
    std::printf("%lld\n", static_cast<long long>(figure));
  }
  return StandardOutputWritten("empty_body", "the figures") ? 0 : 1;
}
