// LibRealToText: an 80-bit value (ST(0) or a REAL10 in memory) to fixed or
// scientific text, with the whole x87 state saved and restored.
#pragma once

#include <cstdint>

#include <fpbench/real_types.h>

namespace fpbench {

namespace lib_flags {
inline constexpr uint32_t kSourceSt0 = 0x1;        // read ST(0), not popped; wins over kSourceMemory
inline constexpr uint32_t kSourceMemory = 0x2;     // read the REAL10 at `source`
inline constexpr uint32_t kFormatByAddress = 0x400;  // `format` is the address of the format word
inline constexpr uint32_t kScientific = 0x8000;
}  // namespace lib_flags

// Characters of the longest text, the terminator not counted: a fixed
// layout of the widest width (17: spaces, the sign and the integer digits),
// the point and 15 decimals.
inline constexpr int kLibRealToTextMaxLength = 17 + 1 + 15;

// format word: bits 0-7 decimals (clamped to 15), bits 8-15 width (clamped
// to 17). dest needs kLibRealToTextMaxLength + 1 bytes. Returns 1, or 0
// after writing "ERROR".
int32_t LibRealToText(const REAL10* source, uintptr_t format, char* dest, uint32_t flags);

// The timing table's entry: 6 decimals, width 0, flags 0x802, into ResultBuffer.
// Global state: it writes ResultBuffer, so one thread at a time
// (LibRealToText itself writes only `dest`).
int32_t LibRealToResult(const REAL10* source);

}  // namespace fpbench
