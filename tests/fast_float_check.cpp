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
//            of ten from 10^-323 to 10^308, by address, digit counts 1 to 19
//   real8    random REAL8 patterns, digit counts 1 to 19, format texts and
//            operand chains
//   real10   random REAL10 patterns, the same
// The starting state is varied with the case: 0 to 8 registers in use,
// caller control words that mask or unmask exceptions, now and then a
// cleared table-ready word. A converter that left an unmasked exception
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
#include <chrono>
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
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"
#include "converter_comparison.h"

using namespace fpbench;

namespace {

using comparison::Case;
using comparison::Outcome;
using comparison::StartingState;

// ---------------------------------------------------------------------------
// The starting states

// Caller control words: the reset word, 53- and 24-bit precision, each
// rounding mode and a set infinity bit, every exception masked; then words
// that unmask invalid operation, zero divide and overflow (with rounding to
// nearest and up), all but precision, and all six.
const uint16_t kCallerControlWords[] = {0x037F, 0x027F, 0x007F, 0x077F, 0x0B7F, 0x0F7F,
                                        0x137F, 0x0372, 0x0B72, 0x0360, 0x0340};
constexpr int kControlWordCount = sizeof kCallerControlWords / sizeof kCallerControlWords[0];

// The state of case number `n`: most cases meet a full stack under the reset
// control word, as the benchmark calls them; the others cycle through the
// register counts and control words. One case in 4099 clears the ready word.
StartingState StateOfCase(uint64_t n) {
  StartingState state = {8, kX87DefaultControlWord, n % 4099 == 0};
  if (n % 3 == 0) {
    state.registers_in_use = static_cast<int>((n / 3) % 9);
    state.control_word = kCallerControlWords[(n / 27) % kControlWordCount];
  }
  return state;
}


// ---------------------------------------------------------------------------
// Counting and reporting within a worker

struct Tally {
  uint64_t cases = 0;
  uint64_t differences = 0;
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

void Check(const Case& c, uint64_t n, Tally* tally) {
  static Outcome reference, fast;
  StartingState state = StateOfCase(n);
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
// Random cases

// splitmix64: a small generator with a full period, seeded per worker.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

// Precision codes for 1 to 19 digits.
const char kPrecisionCodes[] = "123456789ABCDEFGHIJ";

// Format texts: "%Xf" with a digit count, and around it prefixes and
// suffixes with escapes, texts without "%", texts that end early, and a
// prefix long enough to fill the buffer. X is replaced per case.
const char* const kFormatShapes[] = {
    "%Xf", "%Xf", "%Xf", "%Xf", "x=%Xf units", "\\n%Xf\\t\\n", "%X", "%", "no percent",
    "a\\\\b\\x%Xf\\", "%Xf%f",
    "...................................................................................................."
    "...................................................................................................."
    "........................................................................................%Xf!"};
constexpr int kFormatShapeCount = sizeof kFormatShapes / sizeof kFormatShapes[0];

// Builds a format text for `digits` (1 to 19) from a shape into `text`;
// shape -1 is no format text at all.
const char* MakeFormat(int shape, int digits, std::string* text) {
  if (shape < 0) return nullptr;
  *text = kFormatShapes[shape];
  const size_t x = text->find('X');
  if (x != std::string::npos) (*text)[x] = kPrecisionCodes[digits - 1];
  return text->c_str();
}

// A random REAL8: either any bit pattern, or one whose exponent lies within
// the power table's reach, where the bits decide E.
uint64_t RandomReal8Bits(Random& random) {
  uint64_t bits = random.Next();
  if (random.Below(4) != 0) {
    const uint64_t exponent = 1023 - 560 + random.Below(1120);
    bits = (bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
  }
  return bits;
}

REAL10 RandomReal10(Random& random) {
  REAL10 v = {random.Next(), static_cast<uint16_t>(random.Next())};
  const uint32_t kind = random.Below(8);
  if (kind < 6) {  // a normal number within reach of the table, mostly
    v.significand |= uint64_t{1} << 63;
    v.sign_exponent = static_cast<uint16_t>((v.sign_exponent & 0x8000) | (16383 - 560 + random.Below(1120)));
  } else if (kind == 6) {  // within a few bands' width of where a power of ten begins
    const DecimalThreshold& t = kDecimalThresholds[random.Below(kThresholdCount)];
    v.significand = t.significand + random.Next() % 32769 - 16384;
    v.sign_exponent = static_cast<uint16_t>((v.sign_exponent & 0x8000) | (t.binary_exponent + 16383));
  }
  return v;
}

// Operands of a chain live here while their case runs.
struct ChainOperands {
  REAL4 real4[kOperandSlotCount];
  REAL8 real8[kOperandSlotCount];
  REAL10 real10[kOperandSlotCount];
};

// A chain of 1 to 5 operands of random types (the first given), random
// operations (now and then one outside 1 to 4) and negations.
uint32_t MakeChain(Random& random, int count, uint32_t first_type, ChainOperands* ops, Case* c) {
  uint32_t descriptor = 0;
  for (int k = 0; k < count; ++k) {
    const uint32_t type = k == 0 ? first_type : random.Below(4) << 3;
    uint32_t operation = k == 0 ? operand::kLoad : 1 + random.Below(4);
    if (k > 0 && random.Below(64) == 0) operation = random.Below(8);
    const uint32_t negate = random.Below(4) == 0 ? operand::kNegate : 0;
    uintptr_t slot = 0;
    switch (type) {
      case operand::kInteger: {
        int32_t v = static_cast<int32_t>(random.Next() >> (random.Below(32) + 32));
        if (v == 0) v = 7;
        slot = static_cast<uint32_t>(v);
        break;
      }
      case operand::kReal4: {
        uint32_t bits = static_cast<uint32_t>(random.Next());
        if (random.Below(2)) bits = (bits & 0x807FFFFF) | ((127 - 60 + random.Below(120)) << 23);
        std::memcpy(&ops->real4[k], &bits, 4);
        slot = reinterpret_cast<uintptr_t>(&ops->real4[k]);
        break;
      }
      case operand::kReal8: {
        const uint64_t bits = RandomReal8Bits(random);
        std::memcpy(&ops->real8[k], &bits, 8);
        slot = reinterpret_cast<uintptr_t>(&ops->real8[k]);
        break;
      }
      default:
        ops->real10[k] = RandomReal10(random);
        slot = reinterpret_cast<uintptr_t>(&ops->real10[k]);
        break;
    }
    c->slots[k] = slot;
    descriptor |= (operation | type | negate) << (operand::kFieldBits * k);
  }
  return descriptor;
}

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

constexpr int kFirstPower = -323;
constexpr int kLastPower = 308;
constexpr int kPowerCount = kLastPower - kFirstPower + 1;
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
  const uint64_t per_power = 2 * static_cast<uint64_t>(PowerReach) + 1;
  for (uint64_t i = first; i < end; ++i) {
    const int k = kFirstPower + static_cast<int>(i / per_power);
    const int64_t offset = static_cast<int64_t>(i % per_power) - PowerReach;
    const std::string decimal = "1e" + std::to_string(k);
    const int64_t bits = static_cast<int64_t>(std::bit_cast<uint64_t>(std::strtod(decimal.c_str(), nullptr))) + offset;
    if (bits <= 0 || bits >= 0x7FF0000000000000) continue;  // past zero or the largest REAL8
    value = std::bit_cast<REAL8>(static_cast<uint64_t>(bits));
    const int code = static_cast<int>((offset % 20 + 20) % 20);
    Case c = {MakeFormat(code == 0 ? -1 : 0, code, &format_text), reinterpret_cast<uintptr_t>(&value), {}};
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
    {"powers", "REAL8 within 2^20 ulps of 10^-323 ... 10^308", kPowerCount * (2 * kFullPowerReach + 1), RunPowers},
    {"real8", "random REAL8, 1-19 digits, formats, chains", 1000000000, RunReal8},
    {"real10", "random REAL10, 1-19 digits, formats, chains", 100000000, RunReal10},
};

// Runs one part over `workers` processes; returns the summed tally.
Tally RunPart(const Part& part, double scale, int workers) {
  uint64_t stride = 1, count = part.full_count;
  if (part.run == RunPowers) {
    PowerReach = std::max<int64_t>(1, std::llround(static_cast<double>(kFullPowerReach) * scale));
    count = kPowerCount * (2 * static_cast<uint64_t>(PowerReach) + 1);
  } else if (scale < 1) {
    if (part.run == RunReal4) {
      stride = static_cast<uint64_t>(std::llround(1 / scale)) | 1;  // odd: every residue in turn
      count = part.full_count / stride;
    } else {
      count = static_cast<uint64_t>(static_cast<double>(part.full_count) * scale);
    }
  }
  std::vector<int> pipes;
  std::vector<pid_t> children;
  std::fflush(nullptr);
  for (int w = 0; w < workers; ++w) {
    int fds[2];
    // Workers end with this program; those started before a failure to
    // start the next are ended here.
    const pid_t pid = pipe(fds) == 0 ? StartWorker() : -1;
    if (pid < 0) {
      std::fprintf(stderr, "fast_float_check: could not start worker %d of %d: %s\n", w + 1, workers,
                   std::strerror(errno));
      EndWorkers(children.data(), children.size());
      std::exit(1);
    }
    if (pid == 0) {
      close(fds[0]);
      Tally tally;
      const uint64_t first = count * w / workers, end = count * (w + 1) / workers;
      part.run(first, end, stride, 0x9E3779B97F4A7C15ull * (w + 1), &tally);
      if (write(fds[1], &tally, sizeof tally) != sizeof tally) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    pipes.push_back(fds[0]);
    children.push_back(pid);
  }
  Tally total;
  for (int w = 0; w < workers; ++w) {
    Tally tally;
    if (read(pipes[w], &tally, sizeof tally) != sizeof tally) {
      std::fprintf(stderr, "fast_float_check: worker %d of %s ended without a result\n", w, part.name);
      total.differences += 1;
    }
    close(pipes[w]);
    int status;
    waitpid(children[w], &status, 0);
    total.cases += tally.cases;
    total.differences += tally.differences;
  }
  return total;
}

constexpr char kUsage[] =
    "usage: fast_float_check [--scale X] [--workers N] [PART...]\n"
    "\n"
    "Runs float$fast against float$ call for call on the PARTs named (all by\n"
    "default): real4, powers, real8, real10.\n"
    "\n"
    "  --scale X    the fraction of each part to run, above 0 and at most 1\n"
    "               (default 1: all of it): every n-th REAL4 pattern, a\n"
    "               neighbourhood of each power of ten that much narrower,\n"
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

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fast_float_check: %s\n\n%s", message.c_str(), kUsage);
  std::fprintf(stderr, "\nThis process may use %d processors: --workers takes 1 to %d (%d per processor).\n",
               UsableProcessorCount(), MaxWorkerCount(), kMaxWorkersPerProcessor);
  std::exit(2);
}

struct Arguments {
  double scale = 1;
  int workers = UsableProcessorCount();
  std::vector<const Part*> parts;
};

Arguments ParseArguments(int argc, char** argv) {
  enum Code { kScale = 256, kWorkers, kHelp };
  const option long_options[] = {{"scale", required_argument, nullptr, kScale},
                                 {"workers", required_argument, nullptr, kWorkers},
                                 {"help", no_argument, nullptr, kHelp},
                                 {nullptr, 0, nullptr, 0}};
  Arguments arguments;
  opterr = 0;  // our own messages, followed by the usage
  int code;
  // "-" returns the part names in place (as code 1); ":" reports a missing value as ':'.
  while ((code = getopt_long(argc, argv, "-:", long_options, nullptr)) != -1) {
    switch (code) {
      case kScale:
        if (!ReadDecimalNumber(optarg, 0, 1, &arguments.scale) || arguments.scale == 0)
          UsageError(std::string("--scale takes a number above 0 and at most 1, not '") + optarg + "'");
        break;
      case kWorkers: {
        uint64_t workers = 0;
        if (!ReadWholeNumber(optarg, 1, static_cast<uint64_t>(MaxWorkerCount()), &workers))
          UsageError("--workers takes a whole number from 1 to " + std::to_string(MaxWorkerCount()) + ", not '" +
                     optarg + "'");
        arguments.workers = static_cast<int>(workers);
        break;
      }
      case kHelp:
        std::fputs(kUsage, stdout);
        std::exit(StandardOutputWritten("fast_float_check", "the usage") ? 0 : 1);
      case 1: {
        const Part* found = nullptr;
        for (const Part& part : kParts)
          if (std::strcmp(optarg, part.name) == 0) found = &part;
        if (found == nullptr) UsageError(std::string("no part named '") + optarg + "'");
        arguments.parts.push_back(found);
        break;
      }
      case ':':
        UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (arguments.parts.empty())
    for (const Part& part : kParts) arguments.parts.push_back(&part);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must not hand its number to a worker's pipe.
  OccupyClosedStandardStreams();
  const Arguments arguments = ParseArguments(argc, argv);

  std::printf("float$fast against float$, %d workers, scale %g\n", arguments.workers, arguments.scale);
  uint64_t differences = 0;
  bool every_part_checked = true;
  for (const Part* part : arguments.parts) {
    const auto start = std::chrono::steady_clock::now();
    const Tally tally = RunPart(*part, arguments.scale, arguments.workers);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-7s %-46s %14" PRIu64 " cases %10" PRIu64 " different %9.1f s\n", part->name, part->what,
                tally.cases, tally.differences, seconds);
    std::fflush(stdout);
    differences += tally.differences;
    if (tally.cases == 0) {
      std::fprintf(stderr, "fast_float_check: %s: no case checked at scale %g\n", part->name, arguments.scale);
      every_part_checked = false;
    }
  }
  if (!StandardOutputWritten("fast_float_check", "the tally")) return 1;
  return differences == 0 && every_part_checked ? 0 : 1;
}
