// fast_float_check: float$fast against float$, call for call, in one process.
//
// Each case is run through both converters from the same starting state
// (ResultBuffer, OperandSlots, power table, x87 registers and control word),
// and their results are compared: the texts, the slots afterwards, and the
// x87 state afterwards (control word, exception and stack-fault flags, stack
// top, tags, and the contents of every register in use; not the condition
// codes, which only say what the last comparison found). Any difference is
// printed and makes the exit status 1.
//
// The parts of the check (all by default, or those named):
//   real4    every REAL4 bit pattern through the descriptor, default 7 digits
//   powers   every REAL8 within +-2^20 units in the last place of each power
//            of ten from 10^-324 to 10^308, by address, digit counts 1 to 19
//   powers10 every REAL10 within +-2^16 units of the 64-bit significand of
//            each threshold from 10^-4950 to 10^4932 (denormals: every one
//            there is), through the descriptor, digit counts 1 to 19
//   real8    random REAL8 patterns, digit counts 1 to 19, format texts and
//            operand chains
//   real10   random REAL10 patterns, the same
// The starting state is varied with the case: 0 to 8 registers in use,
// caller control words that mask or unmask exceptions, now and then a
// cleared table-ready word, and mostly the precision flag already set. A converter that left an unmasked exception
// pending would end its worker at the next x87 instruction; that counts as
// a difference.
//
// The comparison itself is converter_comparison.h, beside this file, which
// the unit tests share. The work is split over one forked worker per
// processor this process may use (the converters share static buffers, so
// threads would not do; each process has its own x87 state).
//
// Usage: see kUsage below. A part that was asked for and checked no case
// (a scale so small that nothing of it is left) fails the run.
#include <getopt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floatdollar/decimal_thresholds.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_fast.h"
#include "floatdollar/float_dollar_fast_internal.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"
#include "check_parts.h"
#include "converter_comparison.h"
#include "random_cases.h"

using namespace fpbench;

namespace {

using comparison::Case;
using comparison::Outcome;
using comparison::StartingState;
using namespace random_cases;

// ---------------------------------------------------------------------------
// Counting and reporting within a worker

struct Tally {
  uint64_t cases = 0;
  uint64_t differences = 0;
  void Add(const Tally& other) {
    cases += other.cases;
    differences += other.differences;
  }
};

constexpr uint64_t kReportedDifferences = 20;

// An operand as the case describes it, for the report.
std::string DescribeOperand(uint32_t field, uintptr_t slot) {
  char text[64];
  switch ((field >> 3) & 3) {
    case 0:
      std::snprintf(text, sizeof text, "int %d", static_cast<int32_t>(slot));
      break;
    case 1: {
      uint32_t bits;
      std::memcpy(&bits, reinterpret_cast<const void*>(slot), 4);
      std::snprintf(text, sizeof text, "real4 0x%08" PRIX32, bits);
      break;
    }
    case 2: {
      uint64_t bits;
      std::memcpy(&bits, reinterpret_cast<const void*>(slot), 8);
      std::snprintf(text, sizeof text, "real8 0x%016" PRIX64, bits);
      break;
    }
    default: {
      REAL10 v;
      std::memcpy(&v, reinterpret_cast<const void*>(slot), 10);
      std::snprintf(text, sizeof text, "real10 0x%04X%016" PRIX64, v.sign_exponent, v.significand);
      break;
    }
  }
  return text;
}

// The flags a case finds set: three cases in four the precision flag, as
// every call after a first conversion does (float$fast then works in
// integers where it can), one in 13 every flag that the control word masks.
uint16_t FlagsOfCase(uint64_t n) {
  if (n % 13 == 7) return kX87ExceptionFlagsMask;
  return n % 4 == 1 ? uint16_t{0} : comparison::kPrecisionFlag;
}

void Check(const Case& c, uint64_t n, Tally* tally) {
  static Outcome reference, fast;
  StartingState state = StateOfCase(n);
  state.flags_before = FlagsOfCase(n);
  // Both meet the table as float$ finds it: built, or to be built (as in
  // the first case of a worker), which clears and sets flags.
  if (PowerTableReadyWord() == 0) state.clear_ready_word = true;
  comparison::Run(FloatDollar, c, state, &reference);
  comparison::Run(FloatDollarFast, c, state, &fast);
  ++tally->cases;
  const std::string why = comparison::Difference(reference, fast);
  if (why.empty()) return;
  if (++tally->differences > kReportedDifferences) return;
  std::string operands;
  if (c.slots[0] == 0) {
    operands = DescribeOperand(operand::kReal8, c.source);
  } else {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%" PRIXPTR, c.source);
    operands = std::string("descriptor ") + hex;
    uint32_t d = static_cast<uint32_t>(c.source);
    for (int k = 0; k < kOperandSlotCount && c.slots[k] != 0; ++k, d >>= operand::kFieldBits)
      operands += ", " + DescribeOperand(d, c.slots[k]);
  }
  std::fprintf(stderr,
               "DIFFERENT (%s): %s, format \"%s\", %d registers, control word 0x%04X%s\n"
               "  float$     \"%s\" status 0x%04X tags 0x%04X\n"
               "  float$fast \"%s\" status 0x%04X tags 0x%04X\n",
               why.c_str() + 1, operands.c_str(), c.format ? comparison::Printable(c.format).c_str() : "(none)",
               state.registers_in_use, state.control_word,
               state.clear_ready_word ? ", table rebuilt" : "", comparison::Printable(reference.text).c_str(),
               reference.x87.status_word, reference.x87.tag_word, comparison::Printable(fast.text).c_str(),
               fast.x87.status_word, fast.x87.tag_word);
}

// ---------------------------------------------------------------------------
// Random cases (the generators are random_cases.h)

// One random case of a REAL8 or REAL10 part: the value alone (by address
// for REAL8, else through the descriptor) or as the first of a chain.
void CheckRandom(Random& random, bool real10, uint64_t n, Tally* tally) {
  static ChainOperands ops;
  static REAL8 value8;
  Case c = {};
  std::string format_text;
  const int digits = 1 + static_cast<int>(random.Below(19));
  const int shape = random.Below(3) == 0 ? -1 : static_cast<int>(random.Below(kFormatShapeCount));
  c.format = MakeFormat(shape, digits, &format_text);
  const uint32_t form = random.Below(8);
  if (form < 5) {  // a single operand
    if (real10) {
      ops.real10[0] = RandomReal10(random);
      c.slots[0] = reinterpret_cast<uintptr_t>(&ops.real10[0]);
      c.source = operand::kLoad | operand::kReal10 | (random.Below(8) == 0 ? operand::kNegate : 0);
    } else {
      const uint64_t bits = RandomReal8Bits(random);
      std::memcpy(&value8, &bits, 8);
      if (form < 4) {
        c.source = reinterpret_cast<uintptr_t>(&value8);
      } else {
        ops.real8[0] = value8;
        c.slots[0] = reinterpret_cast<uintptr_t>(&ops.real8[0]);
        c.source = operand::kLoad | operand::kReal8;
      }
    }
  } else {
    const int count = 2 + static_cast<int>(random.Below(4));
    c.source = MakeChain(random, count, real10 ? operand::kReal10 : operand::kReal8, &ops, &c);
  }
  Check(c, n, tally);
}

// ---------------------------------------------------------------------------
// The parts, each split over the workers

struct Part {
  const char* name;
  const char* what;
  uint64_t full_count;  // cases at scale 1
  void (*run)(uint64_t first, uint64_t end, uint64_t stride, uint64_t seed, Tally* tally);
};

// REAL4 pattern i for case i: every pattern once at scale 1.
void RunReal4(uint64_t first, uint64_t end, uint64_t stride, uint64_t, Tally* tally) {
  static REAL4 value;
  for (uint64_t i = first; i < end; ++i) {
    const uint32_t bits = static_cast<uint32_t>(i * stride);
    std::memcpy(&value, &bits, 4);
    Case c = {nullptr, operand::kLoad | operand::kReal4, {reinterpret_cast<uintptr_t>(&value)}};
    Check(c, i, tally);
  }
}

constexpr int64_t kFullPowerReach = int64_t{1} << 20;  // units in the last place each side

// The reach of the powers part: the whole at scale 1, a narrower
// neighbourhood of every power at a smaller scale (set before the workers
// start).
int64_t PowerReach = kFullPowerReach;

// Case i: the power (i / cases per power) and the offset from its nearest
// REAL8; the digit count cycles with the offset (0: no format text, 7 digits).
void RunPowers(uint64_t first, uint64_t end, uint64_t, uint64_t, Tally* tally) {
  static REAL8 value;
  std::string format_text;
  for (uint64_t i = first; i < end; ++i) {
    const check_parts::PowerNeighbour x = check_parts::NeighbourOfPower(i, PowerReach);
    if (!x.found) continue;  // past zero or the largest REAL8
    value = std::bit_cast<REAL8>(x.bits);
    const int code = static_cast<int>((x.offset % 20 + 20) % 20);
    Case c = {MakeFormat(code == 0 ? -1 : 0, code, &format_text), reinterpret_cast<uintptr_t>(&value), {}};
    Check(c, i, tally);
  }
}

// The REAL10 part next to thresholds: every threshold that a REAL10 can
// meet, from the one above the smallest denormal to the one below the
// largest REAL10.
constexpr int kFirstPower10 = -4950;
constexpr int kLastPower10 = 4932;
constexpr int kPower10Count = kLastPower10 - kFirstPower10 + 1;
constexpr int64_t kFullPower10Reach = int64_t{1} << 16;  // units of the 64-bit significand each side

// At a scale below 1 each power gets the edges of its hand-over band and
// evenly spread offsets, Power10Samples of them, across the whole reach.
constexpr int kBandEdges = 6;
uint64_t Power10Samples = 0;  // 0: every offset (set before the workers start)

int64_t OffsetOfCase(int k, uint64_t j) {
  if (Power10Samples == 0) return static_cast<int64_t>(j) - kFullPower10Reach;
  const int64_t band = static_cast<int64_t>(HandOverBandOf(k));
  const int64_t edges[kBandEdges] = {-band - 1, -band, -1, 0, band, band + 1};
  if (j < kBandEdges) return edges[j];
  const int64_t stride = 2 * kFullPower10Reach / static_cast<int64_t>(Power10Samples);
  return -kFullPower10Reach + static_cast<int64_t>(j - kBandEdges) * stride + (k & 0xFFFF) % stride;
}

uint64_t CasesNextToThresholds() {
  return kPower10Count * (Power10Samples == 0 ? 2 * kFullPower10Reach + 1 : Power10Samples + kBandEdges);
}

// Case i: the power (i / cases per power) and the offset from its
// threshold, through the descriptor; the digit count cycles with the
// offset, every third case negative.
void RunPowers10(uint64_t first, uint64_t end, uint64_t, uint64_t, Tally* tally) {
  static REAL10 value;
  std::string format_text;
  const uint64_t per_power = CasesNextToThresholds() / kPower10Count;
  for (uint64_t i = first; i < end; ++i) {
    const int k = kFirstPower10 + static_cast<int>(i / per_power);
    const int64_t offset = OffsetOfCase(k, i % per_power);
    if (!Real10NextToThreshold(DecimalThresholdOf(k), offset, &value)) continue;
    if (i % 3 == 0) value.sign_exponent |= 0x8000;
    const int code = static_cast<int>((offset % 20 + 20) % 20);
    Case c = {MakeFormat(code == 0 ? -1 : 0, code, &format_text), operand::kLoad | operand::kReal10,
              {reinterpret_cast<uintptr_t>(&value)}};
    Check(c, i, tally);
  }
}

void RunReal8(uint64_t first, uint64_t end, uint64_t, uint64_t seed, Tally* tally) {
  Random random = {seed ^ 0x5EED8ull};
  for (uint64_t i = first; i < end; ++i) CheckRandom(random, false, i, tally);
}

void RunReal10(uint64_t first, uint64_t end, uint64_t, uint64_t seed, Tally* tally) {
  Random random = {seed ^ 0x5EED10ull};
  for (uint64_t i = first; i < end; ++i) CheckRandom(random, true, i, tally);
}

const Part kParts[] = {
    {"real4", "every REAL4 pattern, 7 digits", uint64_t{1} << 32, RunReal4},
    {"powers", "REAL8 within 2^20 ulps of 10^-324 ... 10^308", check_parts::CasesNextToPowers(kFullPowerReach), RunPowers},
    {"powers10", "REAL10 within 2^16 units of 10^-4950 ... 10^4932", uint64_t{kPower10Count} * (2 * kFullPower10Reach + 1),
     RunPowers10},
    {"real8", "random REAL8, 1-19 digits, formats, chains", 1000000000, RunReal8},
    {"real10", "random REAL10, 1-19 digits, formats, chains", 100000000, RunReal10},
};

// Runs one part over `workers` processes; returns the summed tally.
Tally RunPart(const Part& part, double scale, int workers) {
  uint64_t stride = 1, count = part.full_count;
  if (part.run == RunPowers10) {
    Power10Samples = scale < 1 ? static_cast<uint64_t>(std::llround(2.0 * kFullPower10Reach * scale)) | 1 : 0;
    count = CasesNextToThresholds();
  } else if (part.run == RunPowers) {
    PowerReach = check_parts::ScaledReach(kFullPowerReach, scale);
    count = check_parts::CasesNextToPowers(PowerReach);
  } else {
    const check_parts::Share share = check_parts::ScaledShare(part.full_count, scale, part.run == RunReal4);
    count = share.count;
    stride = share.stride;
  }
  return check_parts::RunOverWorkers("fast_float_check", part.name, count, stride, workers, part.run);
}

void PrintRow(const Part& part, const Tally& tally, double seconds) {
  std::printf("%-7s %-46s %14" PRIu64 " cases %10" PRIu64 " different %9.1f s\n", part.name, part.what, tally.cases,
              tally.differences, seconds);
}

constexpr char kUsage[] =
    "usage: fast_float_check [--scale X] [--workers N] [PART...]\n"
    "\n"
    "Runs float$fast against float$ call for call on the PARTs named (all by\n"
    "default): real4, powers, powers10, real8, real10.\n"
    "\n"
    "  --scale X    the fraction of each part to run, above 0 and at most 1\n"
    "               (default 1: all of it): every n-th REAL4 pattern, a\n"
    "               neighbourhood of each power of ten that much narrower\n"
    "               (powers10: the edges of every hand-over band and offsets\n"
    "               spread over the whole reach),\n"
    "               that many fewer random samples (10^9 REAL8 and 10^8\n"
    "               REAL10 at 1)\n"
    "  --workers N  worker processes (default: one per processor this process\n"
    "               may use), 1 to the processors it may use times the\n"
    "               bound below\n"
    "  --help       print this text\n"
    "\n"
    "Options may be given as --opt VALUE or --opt=VALUE. A value that does not\n"
    "parse or lies out of its range is refused (exit 2); a part that checks no\n"
    "case fails the run (exit 1).\n";

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must not hand its number to a worker's pipe.
  OccupyClosedStandardStreams();
  const auto arguments = check_parts::ReadArguments<Part>(argc, argv, "fast_float_check", kUsage, kParts,
                                                          UsableProcessorCount());

  std::printf("float$fast against float$, %d workers, scale %g\n", arguments.workers, arguments.scale);
  return check_parts::RunNamedParts("fast_float_check", arguments, RunPart, PrintRow);
}
