// The linker section that holds the code of float$ and qwtoa and nothing
// else, so that its bounds (__start_floatdollar_code, __stop_floatdollar_code,
// which the GNU linker defines for any section named like a C identifier)
// measure their size in the running binary.
#pragma once

#include <cstdint>

#define FPBENCH_FLOATDOLLAR_CODE [[gnu::section("floatdollar_code")]]

extern "C" const char __start_floatdollar_code[];
extern "C" const char __stop_floatdollar_code[];

// One 32-bit record per fldcw of float$: the instruction's address minus the
// record's own, for the test of their placement.
extern "C" const int32_t __start_floatdollar_control_word_loads[];
extern "C" const int32_t __stop_floatdollar_control_word_loads[];
