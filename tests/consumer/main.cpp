// Uses fpbench's converters as another program would, through the
// installed headers <fpbench/...>, and checks their texts. It is compiled
// as C++17 and as C++20.
#include <fpbench/fast_to_chars.h>
#include <fpbench/float_dollar.h>
#include <fpbench/r8_to_str.h>
#include <fpbench/version.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool Check(const char* converter, const std::string& text, const char* expected) {
  const bool same = text == expected;
  std::printf("%s: %s%s%s\n", converter, text.c_str(), same ? "" : ", expected ", same ? "" : expected);
  return same;
}

}  // namespace

int main() {
  std::printf("fpbench %s (C++ %ld)\n", FPBENCH_VERSION, static_cast<long>(__cplusplus));
  const double value = 3.14159;
  const char* dollar = fpbench::FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&value));
  bool good = Check("float$", dollar, "3.141590");

  char text[28];
  fpbench::R8ToStr(100.0, text);
  good = Check("R8ToStr", text, "1e+2") && good;

  const std::to_chars_result result = fpbench::FastToChars(text, text + sizeof text, 1.5e-7L, 7);
  good = Check("FastToChars", result.ec == std::errc{} ? std::string(text, result.ptr) : "error", "1.500000e-07") && good;
  return good ? 0 : 1;
}
