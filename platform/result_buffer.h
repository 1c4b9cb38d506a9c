// The one text area that every converter writes and the harness prints.
#pragma once

#include <cstddef>

namespace fpbench {

inline constexpr size_t kResultBufferSize = 320;

// Zero-terminated text of the last conversion; it lives until the next one.
extern char ResultBuffer[kResultBufferSize];

}  // namespace fpbench
