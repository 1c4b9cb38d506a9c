// qwtoa: writes an unsigned 64-bit integer as decimal digits leftwards from
// `last`, with a "." at `point` if the digits reach it. No terminator, nothing
// right of `last`, no division instruction.
#pragma once

#include <cstdint>

namespace fpbench {

void qwtoa(const uint64_t* number, char* last, char* point);

}  // namespace fpbench
