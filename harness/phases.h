// The four phases of a run, in the order program entry calls them.
#pragma once

namespace fpbench {

// Phase 1: float$, R8ToStr and FloatToStr timed with four calls per turn.
void RunQuadComparison();
// Phase 2: each contestant's code size and how it treats the x87 registers.
void ReportCodeSizes();
// Phase 3: float$ on operand chains, format texts and every precision code.
void RunFloatDollarSelfTests();
// Phase 4: six values, six converters each, cycles per call and the text.
void RunTimingTable();

}  // namespace fpbench
