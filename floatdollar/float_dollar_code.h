// The linker section that holds the code of float$ and qwtoa and nothing
// else, so that its bounds (__start_floatdollar_code, __stop_floatdollar_code,
// which the GNU linker defines for any section named like a C identifier)
// measure their size in the running binary.
#pragma once

#define FLOATDOLLAR_CODE __attribute__((section("floatdollar_code")))

extern "C" const char __start_floatdollar_code[];
extern "C" const char __stop_floatdollar_code[];
