// Uses two of fpbench's converters as another program would, and checks
// their texts.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "contestants/r8_to_str.h"
#include "floatdollar/float_dollar.h"

namespace {

bool Check(const char* converter, const char* text, const char* expected) {
  const bool same = std::strcmp(text, expected) == 0;
  std::printf("%s: %s%s%s\n", converter, text, same ? "" : ", expected ", same ? "" : expected);
  return same;
}

}  // namespace

int main() {
  const double value = 3.14159;
  const char* dollar = fpbench::FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&value));
  bool good = Check("float$", dollar, "3.141590");

  char text[23];
  fpbench::R8ToStr(100.0, text);
  good = Check("R8ToStr", text, "1e+2") && good;
  return good ? 0 : 1;
}
