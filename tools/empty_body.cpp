// empty_body: the cycle figure of a measurement with nothing in its loop,
// repeated, to show what the measuring procedure itself contributes to every
// figure of the report (ideally 0) and how much it varies.
//
// usage: empty_body [COUNT]   (default 20 measurements)
#include <cstdio>
#include <cstdlib>

#include "harness/measurement.h"

int main(int argc, char** argv) {
  using namespace fpbench;
  const int count = argc > 1 ? std::atoi(argv[1]) : 20;
  for (int i = 0; i < count; ++i) {
    const int64_t figure = CycleCounter([] {});
    std::printf("%lld\n", static_cast<long long>(figure));
  }
  return 0;
}
