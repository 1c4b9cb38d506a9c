// exact_check: float$exact's texts against MPFR, value for value.
//
// For each case the expected text is built from MPFR's correctly rounded
// digits (mpfr_get_str, round to nearest with ties to even, from the exact
// binary value) in float$'s layout for that decimal exponent, by this
// file's own code; ExactToChars must write exactly that text. Any
// difference is printed and makes the exit status 1.
//
// The parts (all by default, or those named):
//   real4-7, real4-9  every REAL4 bit pattern at 7 and at 9 digits
//   powers            every REAL8 within +-2^16 units in the last place of
//                     each power of ten 10^-323 to 10^308, D = 1 to 19 each
//   real8             random REAL8 bit patterns, D = 1 to 19 (10^9 at scale 1)
//   ties8, ties10     values by construction whose scaled value y = x * 10^k
//                     lies within 2^-40 of N + 1/2 or exactly on it, for
//                     k >= 0 (y's fraction from a congruence modulo 2^j)
//                     and k < 0 (modulo 5^-k), REAL8 and REAL10
//   real10            random canonical REAL10 encodings, D = 1 to 19
// The work is split over forked workers (at most 8 by default).
//
// Usage: exact_check [--scale X] [--workers N] [PART...]
//   --scale X  the fraction of each part to run (default 1)
#include <mpfr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check_parts.h"
#include "converter_comparison.h"
#include "exact_expectation.h"
#include "floatdollar/exact_digits.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_exact.h"
#include "floatdollar/operand_chain.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"
#include "platform/x87.h"
#include "random_cases.h"

using namespace fpbench;
using random_cases::Random;

namespace {

// ---------------------------------------------------------------------------
// The reference: MPFR's digits in float$'s layout

struct Reference {
  mpfr_t value;
  char digits[32];
  Reference() { mpfr_init2(value, 64); }  // every REAL4, REAL8 and REAL10 exactly
  ~Reference() { mpfr_clear(value); }
};

// The text of |value| (already in ref.value, nonzero and finite) with D
// digits: plain for 0 <= E < D («1234.568», «1.500000», «1234567.»),
// «0.», «0.0», «0.00» before the digits for -3 <= E <= -1, else one digit,
// the point, the rest and «e», a sign and at least two exponent digits.
std::string ExpectedNumber(Reference& ref, bool negative, int digits) {
  mpfr_exp_t e;
  mpfr_get_str(ref.digits, &e, 10, static_cast<size_t>(digits), ref.value, MPFR_RNDN);
  return exact_expectation::LaidOut(negative, ref.digits, static_cast<long>(e) - 1);  // value = 0.d1d2... * 10^e
}

// ---------------------------------------------------------------------------
// Counting and reporting within a worker

struct Tally {
  uint64_t cases = 0;
  uint64_t differences = 0;
  uint64_t slow = 0;     // exact comparisons run
  uint64_t equal = 0;    // the float$ part: texts equal to float$'s
  uint64_t unequal = 0;  // and not
  void Add(const Tally& other) {
    cases += other.cases;
    differences += other.differences;
    slow += other.slow;
    equal += other.equal;
    unequal += other.unequal;
  }
};

constexpr uint64_t kReportedDifferences = 20;

// Adds the exact comparisons run in its scope (one part's share in one
// worker) to the tally.
struct CountingExactComparisons {
  Tally* tally;
  uint64_t before = ExactDigitsSlowPathCount();
  ~CountingExactComparisons() { tally->slow += ExactDigitsSlowPathCount() - before; }
};

void Report(Tally* tally, const char* what, const std::string& expected, const std::string& got) {
  if (++tally->differences > kReportedDifferences) return;
  std::fprintf(stderr, "DIFFERENT %s: expected \"%s\", got \"%s\"\n", what, expected.c_str(), got.c_str());
}

template <typename T>
std::string Converted(T value, int digits) {
  char text[kExactToCharsMaxLength];
  const std::to_chars_result r = ExactToChars(text, text + sizeof text, value, digits);
  if (r.ec != std::errc{}) return "(error)";
  return std::string(text, r.ptr);
}

// MPFR's value of a REAL4 or REAL8, exactly.
void SetReference(Reference& ref, float value) { mpfr_set_flt(ref.value, value, MPFR_RNDN); }
void SetReference(Reference& ref, double value) { mpfr_set_d(ref.value, value, MPFR_RNDN); }

// One REAL4 or REAL8 (T) given by its bits, with D digits.
template <typename T, typename Bits>
void CheckIeee(Reference& ref, Bits bits, int digits, Tally* tally) {
  const T value = std::bit_cast<T>(bits);
  std::string expected;
  if (std::isnan(value)) {
    expected = "nan";
  } else if (std::isinf(value)) {
    expected = value < 0 ? "-inf" : "inf";
  } else if (value == 0) {
    expected = "0";
  } else {
    SetReference(ref, std::fabs(value));
    expected = ExpectedNumber(ref, value < 0, digits);
  }
  ++tally->cases;
  const std::string got = Converted(value, digits);
  if (got != expected) {
    char what[64];
    std::snprintf(what, sizeof what, "%s 0x%0*" PRIX64 " at %d", sizeof(T) == 4 ? "real4" : "real8",
                  static_cast<int>(2 * sizeof(T)), static_cast<uint64_t>(bits), digits);
    Report(tally, what, expected, got);
  }
}

void CheckReal4(Reference& ref, uint32_t bits, int digits, Tally* tally) { CheckIeee<float>(ref, bits, digits, tally); }
void CheckReal8(Reference& ref, uint64_t bits, int digits, Tally* tally) { CheckIeee<double>(ref, bits, digits, tally); }

// A canonical REAL10 (normal with its integer bit, a denormal, zero,
// infinity or NaN) read by this file's own decoding.
void CheckReal10(Reference& ref, REAL10 v, int digits, Tally* tally) {
  const bool negative = (v.sign_exponent >> 15) != 0;
  const int biased = v.sign_exponent & 0x7FFF;
  std::string expected;
  if (biased == 0x7FFF) {
    expected = (v.significand << 1) == 0 ? (negative ? "-inf" : "inf") : "nan";
  } else if (v.significand == 0) {
    expected = "0";
  } else {
    const long power = (biased == 0 ? 1 : biased) - 16383 - 63;
    mpfr_set_ui_2exp(ref.value, static_cast<unsigned long>(v.significand), power, MPFR_RNDN);
    expected = ExpectedNumber(ref, negative, digits);
  }
  long double x = 0;
  std::memcpy(&x, &v, sizeof v);
  ++tally->cases;
  const std::string got = Converted(x, digits);
  if (got != expected) {
    char what[64];
    std::snprintf(what, sizeof what, "real10 0x%04X%016" PRIX64 " at %d", v.sign_exponent, v.significand, digits);
    Report(tally, what, expected, got);
  }
}

// ---------------------------------------------------------------------------
// Random and constructed values

using uint128 = unsigned __int128;

// a^-1 modulo n (a and n coprime), by the extended Euclidean algorithm.
uint64_t InverseModulo(uint64_t a, uint64_t n) {
  __int128 t = 0, new_t = 1, r = n, new_r = a % n;
  while (new_r != 0) {
    const __int128 q = r / new_r;
    const __int128 next_t = t - q * new_t, next_r = r - q * new_r;
    t = new_t, new_t = next_t, r = new_r, new_r = next_r;
  }
  return static_cast<uint64_t>(t < 0 ? t + n : t);
}

uint64_t PowerOfFive(int q) {
  uint64_t p = 1;
  while (q-- > 0) p *= 5;
  return p;
}

// x = m * 2^power with m of `width` bits (53 or 64), or none when the
// construction found no such m.
struct Constructed {
  bool found;
  uint64_t m;
  int power;
  int k;  // the power of ten that scales it to y
};

// Within 2^-40 of a tie (or on one, when `exact`) for k >= 0:
// y = m * 5^k / 2^j, whose fraction is (m * 5^k mod 2^j) / 2^j; m is chosen
// so that residue lies at 2^(j-1) + delta, |delta| <= 2^(j-40).
Constructed NearTieForPositivePower(Random& random, int width, bool exact) {
  const int k = static_cast<int>(random.Below(28));
  const int j = 41 + static_cast<int>(random.Below(static_cast<uint32_t>(width - 41)));
  const uint64_t modulus_mask = (j == 64 ? ~uint64_t{0} : (uint64_t{1} << j) - 1);
  const uint64_t reach = uint64_t{1} << (j - 40);
  const uint64_t delta = exact ? 0 : random.Next() % (2 * reach + 1);
  const uint64_t residue = ((uint64_t{1} << (j - 1)) + delta - (exact ? 0 : reach)) & modulus_mask;
  const uint64_t five = PowerOfFive(k);
  const uint64_t inverse = InverseModulo(five & modulus_mask, uint64_t{1} << j);
  uint64_t m = static_cast<uint64_t>(static_cast<uint128>(residue) * inverse) & modulus_mask;
  // Multiples of 2^j bring m into [2^(width-1), 2^width).
  const uint64_t top = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  const uint64_t bottom = uint64_t{1} << (width - 1);
  const uint64_t steps = (top - m) >> j;
  const uint64_t lowest = m >= bottom ? 0 : ((bottom - m) + modulus_mask) >> j;
  if (lowest > steps) return {false, 0, 0, 0};
  m += (lowest + random.Next() % (steps - lowest + 1)) << j;
  return {true, m, -j - k, k};
}

// The same for k = -q < 0: y = m * 2^e / 5^q, e >= 0, whose fraction is
// (m * 2^e mod 5^q) / 5^q; the residue lies within 5^q * 2^-40 of 5^q / 2.
// An exact tie needs e = -1 and m an odd multiple of 5^q.
Constructed NearTieForNegativePower(Random& random, int width, bool exact) {
  const int max_q = width == 64 ? 27 : 22;
  const uint64_t top = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  const uint64_t bottom = uint64_t{1} << (width - 1);
  if (exact) {
    const int q = 1 + static_cast<int>(random.Below(static_cast<uint32_t>(max_q)));
    const uint64_t five = PowerOfFive(q);
    const uint64_t low = (bottom + five - 1) / five, high = top / five;
    if (low > high) return {false, 0, 0, 0};
    uint64_t odd = low + random.Next() % (high - low + 1);
    if ((odd & 1) == 0) odd = odd + 1 <= high ? odd + 1 : odd - 1;
    if (odd < low) return {false, 0, 0, 0};
    return {true, odd * five, q - 1, -q};
  }
  const int q = 18 + static_cast<int>(random.Below(static_cast<uint32_t>(max_q - 17)));
  const uint64_t five = PowerOfFive(q);
  const int e = static_cast<int>(random.Below(11));
  const uint64_t reach = five >> 40;
  const uint64_t residue = five / 2 - reach + random.Next() % (2 * reach + 1);
  const uint64_t inverse = InverseModulo(uint64_t{1} << e, five);
  uint64_t m = static_cast<uint64_t>(static_cast<uint128>(residue) * inverse % five);
  const uint64_t steps = (top - m) / five;
  const uint64_t lowest = m >= bottom ? 0 : (bottom - m + five - 1) / five;
  if (lowest > steps) return {false, 0, 0, 0};
  m += (lowest + random.Next() % (steps - lowest + 1)) * five;
  return {true, m, e + q, -q};
}

// floor(log10(m * 2^power)), from MPFR.
long DecimalExponentOf(Reference& ref, uint64_t m, int power) {
  mpfr_set_ui_2exp(ref.value, static_cast<unsigned long>(m), power, MPFR_RNDN);
  mpfr_exp_t e;
  mpfr_get_str(ref.digits, &e, 10, 2, ref.value, MPFR_RNDZ);
  return static_cast<long>(e) - 1;
}

// One value near or on a tie, at the D for which 10^k scales it to y:
// D - 1 - E = k. Returns whether the construction gave such a D.
bool CheckNearTie(Reference& ref, Random& random, bool real10, Tally* tally) {
  const int width = real10 ? 64 : 53;
  const bool exact = random.Below(4) == 0;
  const Constructed c = random.Below(2) == 0 ? NearTieForPositivePower(random, width, exact)
                                             : NearTieForNegativePower(random, width, exact);
  if (!c.found) return false;
  const long digits = c.k + DecimalExponentOf(ref, c.m, c.power) + 1;
  if (digits < 1 || digits > kExactMaxDigits) return false;
  const bool negative = random.Below(2) == 0;
  if (real10) {
    const REAL10 v = {c.m, static_cast<uint16_t>((negative ? 0x8000 : 0) | (c.power + 63 + 16383))};
    CheckReal10(ref, v, static_cast<int>(digits), tally);
  } else {
    const uint64_t biased = static_cast<uint64_t>(c.power + 52 + 1023);
    const uint64_t bits = (negative ? uint64_t{1} << 63 : 0) | (biased << 52) | (c.m & ((uint64_t{1} << 52) - 1));
    CheckReal8(ref, bits, static_cast<int>(digits), tally);
  }
  return true;
}

REAL10 RandomCanonicalReal10(Random& random) {
  REAL10 v = {random.Next(), static_cast<uint16_t>(random.Next())};
  const int biased = v.sign_exponent & 0x7FFF;
  if (biased == 0x7FFF) {
    v.significand |= uint64_t{1} << 63;  // an infinity or a NaN as the unit writes them
  } else if (biased != 0) {
    v.significand |= uint64_t{1} << 63;  // a normal number with its integer bit
  } else {
    v.significand &= ~(uint64_t{1} << 63);  // a denormal
  }
  return v;
}

// ---------------------------------------------------------------------------
// float$exact beside float$, case for case

// MPFR's text of a REAL10 as float$'s number: «nan» also for the encodings
// the unit does not support.
std::string ExpectedOfReal10(Reference& ref, const REAL10& v, int digits) {
  const bool negative = (v.sign_exponent >> 15) != 0;
  const int biased = v.sign_exponent & 0x7FFF;
  if (biased == 0x7FFF) return (v.significand << 1) == 0 ? (negative ? "-inf" : "inf") : "nan";
  if (biased != 0 && (v.significand >> 63) == 0) return "nan";
  if (v.significand == 0) return "0";
  mpfr_set_ui_2exp(ref.value, static_cast<unsigned long>(v.significand), (biased == 0 ? 1 : biased) - 16383 - 63,
                   MPFR_RNDN);
  return ExpectedNumber(ref, negative, digits);
}

// A case from the same generators as fast_float_check's: a REAL8 by
// address, a lone REAL4, REAL8 or REAL10, or a chain of two to five, with a
// format text of any shape and a starting state of its cycle.
//  - float$exact's number is MPFR's, between float$'s prefix and suffix:
//    the text up to the number and from its end is float$'s;
//  - the x87 unit comes back exactly as it was, flags included; float$'s
//    state afterwards is the same but for the exception flags, which float$
//    leaves set under a caller word that masks them;
//  - where the texts are equal float$ was correctly rounded without a
//    carry, and the other way round; the cases of each are counted.
struct FloatDollarTally {
  uint64_t equal = 0;
  uint64_t different = 0;  // float$'s digits off, or a carry shown with D + 1
};
FloatDollarTally Beside;

char* NoCall(const char*, uintptr_t) { return ResultBuffer; }

void CheckBesideFloatDollar(Reference& ref, Random& random, uint64_t n, Tally* tally) {
  using namespace random_cases;
  static ChainOperands ops;
  static REAL8 value8;
  static comparison::Outcome before, reference, exact;
  comparison::Case c = {};
  std::string format_text;
  const int digits = 1 + static_cast<int>(random.Below(19));
  const int shape = random.Below(3) == 0 ? -1 : static_cast<int>(random.Below(kFormatShapeCount));
  c.format = MakeFormat(shape, digits, &format_text);
  const int form = static_cast<int>(random.Below(10));
  if (form < 4) {
    value8 = std::bit_cast<REAL8>(RandomReal8Bits(random));
    c.source = reinterpret_cast<uintptr_t>(&value8);
  } else if (form < 7) {
    const uint32_t type = form == 4 ? operand::kReal4 : form == 5 ? operand::kReal8 : operand::kReal10;
    c.source = MakeChain(random, 1, type, &ops, &c);
  } else {
    c.source = MakeChain(random, 2 + static_cast<int>(random.Below(4)),
                         random.Below(2) ? operand::kReal10 : operand::kReal8, &ops, &c);
  }
  comparison::StartingState state = StateOfCase(n);
  if (PowerTableReadyWord() == 0) state.clear_ready_word = true;
  comparison::Run(NoCall, c, state, &before);
  comparison::Run(FloatDollar, c, state, &reference);
  state.clear_ready_word = false;
  comparison::Run(FloatDollarExact, c, state, &exact);
  ++tally->cases;

  const int shown = exact_expectation::DigitsOfFormat(c.format);
  const std::string number = ExpectedOfReal10(ref, exact_expectation::ValueOfCall(c.source, c.slots), shown);
  const std::string text = exact.text, theirs = reference.text;
  std::string why;
  const std::string around = exact_expectation::AroundNumber(text, theirs, number, exact_expectation::SuffixOf(c.format));
  if (!around.empty()) why += " " + around;
  if (std::memcmp(exact.slots, reference.slots, sizeof exact.slots) != 0) why += " slots";
  comparison::Outcome unflagged = reference;
  unflagged.x87.status_word = static_cast<uint16_t>((unflagged.x87.status_word & ~0x00BF) | (before.x87.status_word & 0x00BF));
  std::memcpy(unflagged.text, exact.text, sizeof exact.text);
  std::memcpy(before.text, exact.text, sizeof exact.text);
  std::memcpy(before.slots, exact.slots, sizeof exact.slots);
  std::memcpy(unflagged.slots, exact.slots, sizeof exact.slots);
  const std::string against_start = comparison::Difference(before, exact);
  const std::string against_float_dollar = comparison::Difference(unflagged, exact);
  if (!against_start.empty()) why += " x87 state:" + against_start;
  if (!against_float_dollar.empty()) why += " x87 state against float$:" + against_float_dollar;
  if (text == theirs) {
    ++Beside.equal;
  } else {
    ++Beside.different;
  }
  if (!why.empty()) {
    char what[160];
    std::snprintf(what, sizeof what, "case %" PRIu64 " (%s), format \"%s\", %d registers, control word 0x%04X",
                  n, why.c_str() + 1, c.format ? comparison::Printable(c.format).c_str() : "(none)",
                  state.registers_in_use, state.control_word);
    Report(tally, what, number, comparison::Printable(exact.text) + "\", float$ \"" + comparison::Printable(reference.text));
  }
}

// ---------------------------------------------------------------------------
// The parts, each split over the workers

struct Part {
  const char* name;
  const char* what;
  uint64_t full_count;  // cases (or constructions) at scale 1
  void (*run)(uint64_t first, uint64_t end, uint64_t stride, uint64_t seed, Tally* tally);
};

template <int kDigits>
void RunReal4(uint64_t first, uint64_t end, uint64_t stride, uint64_t, Tally* tally) {
  const CountingExactComparisons counting{tally};
  Reference ref;
  for (uint64_t i = first; i < end; ++i) CheckReal4(ref, static_cast<uint32_t>(i * stride), kDigits, tally);
}

constexpr int64_t kFullPowerReach = int64_t{1} << 16;  // units in the last place each side
int64_t PowerReach = kFullPowerReach;  // set before the workers start

void RunPowers(uint64_t first, uint64_t end, uint64_t, uint64_t, Tally* tally) {
  const CountingExactComparisons counting{tally};
  Reference ref;
  for (uint64_t i = first; i < end; ++i) {
    const check_parts::PowerNeighbour x = check_parts::NeighbourOfPower(i, PowerReach);
    if (!x.found) continue;
    for (int digits = 1; digits <= kExactMaxDigits; ++digits) CheckReal8(ref, x.bits, digits, tally);
  }
}

void RunReal8(uint64_t first, uint64_t end, uint64_t, uint64_t seed, Tally* tally) {
  const CountingExactComparisons counting{tally};
  Reference ref;
  Random random = {seed ^ 0xE8ull};
  for (uint64_t i = first; i < end; ++i) {
    const uint64_t bits = random.Next();
    CheckReal8(ref, bits, 1 + static_cast<int>(random.Below(kExactMaxDigits)), tally);
  }
}

void RunReal10(uint64_t first, uint64_t end, uint64_t, uint64_t seed, Tally* tally) {
  const CountingExactComparisons counting{tally};
  Reference ref;
  Random random = {seed ^ 0xE10ull};
  for (uint64_t i = first; i < end; ++i)
    CheckReal10(ref, RandomCanonicalReal10(random), 1 + static_cast<int>(random.Below(kExactMaxDigits)), tally);
}

template <bool kReal10>
void RunTies(uint64_t first, uint64_t end, uint64_t, uint64_t seed, Tally* tally) {
  const CountingExactComparisons counting{tally};
  Reference ref;
  Random random = {seed ^ (kReal10 ? 0x7110ull : 0x718ull)};
  for (uint64_t i = first; i < end; ++i) CheckNearTie(ref, random, kReal10, tally);
}

void RunBesideFloatDollar(uint64_t first, uint64_t end, uint64_t, uint64_t seed, Tally* tally) {
  const CountingExactComparisons counting{tally};
  Reference ref;
  Random random = {seed ^ 0xF5ull};
  for (uint64_t i = first; i < end; ++i) CheckBesideFloatDollar(ref, random, i, tally);
  tally->equal = Beside.equal;
  tally->unequal = Beside.different;
}

const Part kParts[] = {
    {"real4-7", "every REAL4 pattern, 7 digits", uint64_t{1} << 32, RunReal4<7>},
    {"real4-9", "every REAL4 pattern, 9 digits", uint64_t{1} << 32, RunReal4<9>},
    {"powers", "REAL8 within 2^16 ulps of 10^-323..10^308, D 1-19", check_parts::CasesNextToPowers(kFullPowerReach),
     RunPowers},
    {"real8", "random REAL8 patterns, D 1-19", 1000000000, RunReal8},
    {"ties8", "REAL8 near and on ties by construction, D 1-19", 20000000, RunTies<false>},
    {"real10", "random canonical REAL10, D 1-19", 100000000, RunReal10},
    {"ties10", "REAL10 near and on ties by construction, D 1-19", 20000000, RunTies<true>},
    {"float$", "beside float$: formats, chains, caller states", 100000000, RunBesideFloatDollar},
};

Tally RunPart(const Part& part, double scale, int workers) {
  uint64_t stride = 1, count = part.full_count;
  if (part.run == RunPowers) {
    PowerReach = check_parts::ScaledReach(kFullPowerReach, scale);
    count = check_parts::CasesNextToPowers(PowerReach);
  } else {
    const bool every_pattern = part.run == RunReal4<7> || part.run == RunReal4<9>;
    const check_parts::Share share = check_parts::ScaledShare(part.full_count, scale, every_pattern);
    count = share.count;
    stride = share.stride;
  }
  return check_parts::RunOverWorkers("exact_check", part.name, count, stride, workers, part.run);
}

void PrintRow(const Part& part, const Tally& tally, double seconds) {
  std::printf("%-7s %-50s %13" PRIu64 " cases %6" PRIu64 " different %10" PRIu64 " exact comparisons %8.1f s\n",
              part.name, part.what, tally.cases, tally.differences, tally.slow, seconds);
  if (tally.equal + tally.unequal != 0)
    std::printf("        texts equal to float$'s %" PRIu64 ", other (float$ off or carrying) %" PRIu64 "\n",
                tally.equal, tally.unequal);
}

constexpr char kUsage[] =
    "usage: exact_check [--scale X] [--workers N] [PART...]\n"
    "\n"
    "Checks float$exact's texts against MPFR on the PARTs named (all by default):\n"
    "real4-7, real4-9, powers, real8, ties8, real10, ties10, float$.\n"
    "\n"
    "  --scale X    the fraction of each part to run, above 0 and at most 1\n"
    "               (default 1): every n-th REAL4 pattern, a neighbourhood of\n"
    "               each power of ten that much narrower, that many fewer\n"
    "               random samples and constructions\n"
    "  --workers N  worker processes (default: one per processor this process\n"
    "               may use, at most 8)\n"
    "  --help       print this text\n"
    "\n"
    "A value that does not parse or lies out of its range is refused (exit 2);\n"
    "a part that checks no case fails the run (exit 1).\n";

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must not hand its number to a worker's pipe.
  OccupyClosedStandardStreams();
  const auto arguments = check_parts::ReadArguments<Part>(argc, argv, "exact_check", kUsage, kParts,
                                                          std::min(8, UsableProcessorCount()));

  std::printf("float$exact against MPFR %s, %d workers, scale %g\n", mpfr_get_version(), arguments.workers,
              arguments.scale);
  return check_parts::RunNamedParts("exact_check", arguments, RunPart, PrintRow);
}
