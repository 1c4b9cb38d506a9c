// Fuzz target: FloatToStr on any REAL8 bit pattern, with an empty register
// stack, with a full one (and the call right after it), and with the number
// of registers in use that the input picks.
//
// Input: 8 bytes, the value's bits (little-endian); then a unit setup
// (fuzz_support.h: control word, which may unmask exceptions, status bits,
// registers in use, their bits).
//
// Properties:
// - the text ends within 17 characters and nothing behind its terminator
//   is written;
// - the register promise: for every value but positive zero the caller's
//   ST(0) to ST(4) come back as they were, ST(5) to ST(7) empty, the stack
//   top unchanged; positive zero leaves all eight alone; the control word
//   is the caller's in every case;
// - the status word: under a caller word that unmasks an exception nothing
//   is left pending (no flag of an unmasked exception, no summary bit);
//   under one that masks all six the flags are those the call raised, as
//   after the same call from a unit without flags: the caller's own do not
//   survive it; positive zero, which needs no register, leaves the status
//   word as it was;
// - with three registers free the text is the same whatever the registers
//   hold and whatever the caller's control word; after a call that met a
//   full stack, the next call converts correctly;
// - the text has the routine's layouts (at most seven significant digits,
//   trailing zeros trimmed in plain notation, d.dddddde+XXX outside it) and
//   lies within half a unit of the seventh digit of the value, plus the
//   scaling's few roundings at 53 bits;
// - the text is exactly the one of the routine's steps (ModelText below):
//   the exponent estimate from the binary exponent, the table factors and
//   the product or quotient each rounded to 53 bits with ties to even, the
//   correction by ten, the packed-decimal store's rounding with ties to
//   even; so a wrong digit fails even where it lies within half a unit, at
//   a tie;
// - whole numbers from 1 to 2^52 - 1 come out digit for digit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contestants/float_to_str.h"
#include "tests/fuzz/exact_number.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fpbench;

namespace {

using fuzz::ExactNumber;
using fuzz::Format;

constexpr size_t kMaxLength = kFloatToStrMaxLength;
// The bytes the routine may use and a guard behind them.
constexpr size_t kAreaSize = kMaxLength + 1 + 14;

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;

// The registers FloatToStr may push onto: the three above the caller's top,
// which the caller numbers ST(5) to ST(7).
constexpr int kFirstScratchRegister = 5;

// The status bits a call determines under a masking word: the exception
// flags, stack fault, summary, busy and C1. C0, C2 and C3 are not the
// routine's: fnclex leaves them undefined and its comparisons (fcomip,
// fucomip) report in EFLAGS; the stack top has a check of its own.
constexpr uint16_t kStatusOfTheCall =
    kX87ExceptionFlagsMask | kX87StackFaultFlag | kX87ErrorSummaryFlag | kX87BusyFlag | kX87C1;

// What faults at the next waiting x87 instruction: the flag of an exception
// that the control word unmasks, or the summary bit that says one is pending.
uint16_t PendingBits(uint16_t status_word, uint16_t control_word) {
  const uint16_t unmasked = static_cast<uint16_t>(~control_word & kX87ExceptionMasks);
  return static_cast<uint16_t>(status_word & (unmasked | kX87ErrorSummaryFlag));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Call {
  std::string text;
  X87State before;
  X87State after;
};

// One call into a guarded heap area, the unit as `setup` with `occupied`
// registers in use unless `keep_unit` says to take it as the last call left it.
Call Convert(uint64_t bits, const fuzz::UnitSetup& setup, int occupied, bool keep_unit) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  char* area = new char[kAreaSize];
  fuzz::FillGuard(area, kAreaSize);
  if (!keep_unit) fuzz::ArrangeUnit(setup, occupied);
  Call call;
  call.before = fuzz::Snapshot();
  FloatToStr(value, area);
  call.after = fuzz::Snapshot();
  // Checked before anything waits on the unit: a pending exception would
  // fault there instead of being reported.
  if (fuzz::UnmasksAnException(call.before.control_word)) {
    FPBENCH_FUZZ_CHECK(PendingBits(call.after.status_word, call.after.control_word) == 0,
                       "nothing pending for a caller word that unmasks: status %04X after, %04X before",
                       call.after.status_word, call.before.status_word);
  }
  // The plain notation is written with all seven digits and then trimmed
  // by moving back, so trimmed zeros and a point may stay behind the
  // terminator, inside the 18 bytes.
  call.text = fuzz::CheckedText(area, kAreaSize, kMaxLength, "FloatToStr", "0.");
  delete[] area;
  return call;
}

// Positive zero leaves the status word as it was. Otherwise, under a
// masking caller word, the status the call leaves is that of the same call
// from a unit whose flags were clear (`clean`).
void CheckStatusWord(uint64_t bits, const Call& call, const Call& clean, const char* which) {
  if (bits == 0) {
    FPBENCH_FUZZ_CHECK(call.after.status_word == call.before.status_word,
                       "%s: positive zero leaves the status word alone: %04X after, %04X before", which,
                       call.after.status_word, call.before.status_word);
    return;
  }
  if (fuzz::UnmasksAnException(call.before.control_word)) return;  // checked in Convert
  FPBENCH_FUZZ_CHECK((call.after.status_word & kStatusOfTheCall) == (clean.after.status_word & kStatusOfTheCall),
                     "%s: the call's own flags, not the caller's: status %04X after (%04X before), %04X from clear "
                     "flags",
                     which, call.after.status_word, call.before.status_word, clean.after.status_word);
}

void CheckRegisterPromise(uint64_t bits, const Call& call, const char* which) {
  const X87State& before = call.before;
  const X87State& after = call.after;
  const std::string states =
      "\nbefore " + fuzz::DescribeUnit(before) + "\nafter  " + fuzz::DescribeUnit(after);
  FPBENCH_FUZZ_CHECK(after.control_word == before.control_word, "%s: control word back%s", which, states.c_str());
  FPBENCH_FUZZ_CHECK(X87StackTop(after.status_word) == X87StackTop(before.status_word), "%s: stack depth unchanged%s",
             which, states.c_str());
  const int untouched = bits == 0 ? 8 : kFirstScratchRegister;
  for (int st = 0; st < untouched; ++st) {
    FPBENCH_FUZZ_CHECK(fuzz::SameRegister(before, after, st), "%s: ST(%d) unchanged%s", which, st, states.c_str());
  }
  for (int st = untouched; st < 8; ++st) {
    FPBENCH_FUZZ_CHECK(fuzz::IsEmpty(after, st), "%s: ST(%d) left empty%s", which, st, states.c_str());
  }
}

// The digits of a finite non-zero value's text and the power of ten of the
// last one; fails on a text outside the routine's layouts.
struct DecimalText {
  std::string digits;
  int32_t last_digit_power;
};

DecimalText ParseNumber(const std::string& body) {
  DecimalText parsed;
  const size_t e = body.find('e');
  const size_t point = body.find('.');
  if (e != std::string::npos) {
    // d.dddddde+XXX: seven digits, untrimmed, three exponent digits, and an
    // exponent outside the plain range -1..6.
    FPBENCH_FUZZ_CHECK(body.size() == 13 && e == 8 && point == 1 && body[0] >= '1' && body[0] <= '9',
               "exponent notation d.dddddde+XXX");
    parsed.digits = body.substr(0, 1) + body.substr(2, 6);
    FPBENCH_FUZZ_CHECK(body[9] == '+' || body[9] == '-', "exponent sign");
    int32_t x = 0;
    for (size_t i = 10; i < 13; ++i) {
      FPBENCH_FUZZ_CHECK(IsDigit(body[i]), "exponent digit");
      x = 10 * x + (body[i] - '0');
    }
    if (body[9] == '-') x = -x;
    FPBENCH_FUZZ_CHECK(x < -1 || x > 6, "exponent notation only outside -1..6, not %d", x);
    parsed.last_digit_power = x - 6;
  } else {
    // Plain: the digits, with a point unless nothing stands behind it, and
    // "0." in front of the first digit for E = -1.
    std::string integer_part = body.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : body.substr(point + 1);
    FPBENCH_FUZZ_CHECK(!integer_part.empty(), "a digit before the point");
    for (char c : integer_part + fraction) FPBENCH_FUZZ_CHECK(IsDigit(c), "digits only");
    if (point != std::string::npos) {
      FPBENCH_FUZZ_CHECK(!fraction.empty() && fraction.back() != '0', "trailing zeros and a bare point are trimmed");
      FPBENCH_FUZZ_CHECK(integer_part.size() + fraction.size() <= 8, "seven digits, or 0. and seven");
    }
    FPBENCH_FUZZ_CHECK(integer_part == "0" ? point != std::string::npos : integer_part[0] != '0',
               "no leading zero but the one of 0.ddd");
    std::string all = integer_part + fraction;
    all.erase(0, all.find_first_not_of('0'));
    parsed.digits = all;
    parsed.last_digit_power = -static_cast<int32_t>(fraction.size());
    FPBENCH_FUZZ_CHECK(parsed.digits.size() <= (point == std::string::npos ? 16u : 7u),
               "up to 16 digits for a whole number, 7 otherwise");
  }
  return parsed;
}

// --- The routine's steps, exactly ------------------------------------------------
//
// Every step is an x87 operation under the working control word (53-bit
// significand, round to nearest with ties to even, the registers' exponent
// range), so exact numbers reproduce each result.

ExactNumber Round53(const ExactNumber& x) { return fuzz::RoundToBits(x, 53, fuzz::Rounding::kNearestEven); }

// The three power tables, each entry its power of ten rounded to a 64-bit
// significand: 10^k, 10^(16k) and 10^(256k) for k from 1 (index 0 unused).
struct PowerTables {
  ExactNumber ones[16], sixteens[16], two_hundred_fifty_sixes[19];
};

const PowerTables& Tables() {
  static const PowerTables tables = [] {
    PowerTables t;
    auto nearest = [](int32_t k) { return fuzz::RoundToBits(fuzz::PowerOfTen(k), 64, fuzz::Rounding::kNearestEven); };
    for (int32_t k = 1; k < 16; ++k) t.ones[k] = nearest(k);
    for (int32_t k = 1; k < 16; ++k) t.sixteens[k] = nearest(16 * k);
    for (int32_t k = 1; k < 19; ++k) t.two_hundred_fifty_sixes[k] = nearest(256 * k);
    return t;
  }();
  return tables;
}

// x * 10^n: p is the product of up to three table factors, each product
// rounded; then x * p or x / p, rounded.
ExactNumber PowerOfTenScale(const ExactNumber& x, int32_t n) {
  const uint32_t a = static_cast<uint32_t>(std::abs(n));
  const PowerTables& tables = Tables();
  ExactNumber p = fuzz::Dyadic(1, 0);
  if (a % 16 != 0) p = Round53(p * tables.ones[a % 16]);
  if (a / 16 % 16 != 0) p = Round53(p * tables.sixteens[a / 16 % 16]);
  if (a / 256 % 32 != 0) p = Round53(p * tables.two_hundred_fifty_sixes[a / 256 % 32]);
  return Round53(n >= 0 ? ExactNumber(x * p) : ExactNumber(x / p));
}

// E: fxtract's binary exponent e2 times log10(2) as fldlg2 loads it (the
// nearest 64-bit value, 0x9A209A84FBCFF799 * 2^-65), the product rounded to
// 53 bits, stored to the nearest integer.
int32_t ExponentEstimate(int32_t e2) {
  if (e2 == 0) return 0;
  const ExactNumber product = Round53(std::abs(e2) * fuzz::Dyadic(0x9A209A84FBCFF799ull, -65));
  const int32_t magnitude = static_cast<int32_t>(fuzz::RoundToNearestEvenInteger(product));
  return e2 < 0 ? -magnitude : magnitude;
}

// The text of a finite non-zero REAL8, without its sign.
std::string ModelText(uint64_t bits) {
  const ExactNumber x = abs(fuzz::FromReal8Bits(bits));
  const int32_t e2 = fuzz::BinaryExponent(x);
  int32_t exponent = ExponentEstimate(e2);

  // Whole numbers with 0 <= E <= 15: every digit, from the packed store.
  if (exponent >= 0 && exponent <= 15 && !fuzz::FloorScaled(x, 0).inexact) {
    std::string digits = std::to_string(fuzz::FloorToUint64(x));
    // The last E + 1 of the 18 digits, without a leading "0".
    digits = std::string(static_cast<size_t>(exponent + 1) > digits.size() ? exponent + 1 - digits.size() : 0, '0') +
             digits;
    digits = digits.substr(digits.size() - static_cast<size_t>(exponent + 1));
    return digits[0] == '0' ? digits.substr(1) : digits;
  }

  ExactNumber scaled = PowerOfTenScale(x, 6 - exponent);
  if (fuzz::CompareMagnitudes(scaled, fuzz::PowerOfTen(6)) < 0) {
    scaled = Round53(scaled * 10);
    --exponent;
  }
  const uint64_t n = fuzz::RoundToNearestEvenInteger(scaled);
  FPBENCH_FUZZ_CHECK(n >= 1000000 && n <= 10000000, "model: seven digits after the scaling, not %llu",
             static_cast<unsigned long long>(n));
  std::string digits = std::to_string(n);
  if (n == 10000000) {
    digits = "1000000";
    ++exponent;
  }
  if (exponent >= -1 && exponent <= 6) {
    // Plain: the point after E + 1 digits ("0." for E = -1), then trailing
    // zeros and a bare point trimmed.
    const size_t integer_digits = static_cast<size_t>(exponent + 1);
    std::string text = (integer_digits == 0 ? "0" : digits.substr(0, integer_digits)) + "." + digits.substr(integer_digits);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  }
  return digits.substr(0, 1) + "." + digits.substr(1) + Format("e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
}

// The text of a call that had three free registers.
void CheckConvertedText(uint64_t bits, const std::string& text) {
  const bool negative = (bits & kSignBit) != 0;
  const uint64_t magnitude_bits = bits & ~kSignBit;
  const uint32_t exponent_field = static_cast<uint32_t>(magnitude_bits >> 52);
  const uint64_t fraction = bits & kFractionMask;

  // Texts for the values without a decimal exponent.
  if (bits == 0) {
    FPBENCH_FUZZ_CHECK(text == "0", "positive zero");
    return;
  }
  if (magnitude_bits == 0) {
    FPBENCH_FUZZ_CHECK(text == "-0", "negative zero keeps its sign");
    return;
  }
  if (exponent_field == 0x7FF) {
    FPBENCH_FUZZ_CHECK(text == (fraction == 0 ? (negative ? "-INF" : "INF") : "NAN"), "infinity or NaN");
    return;
  }

  FPBENCH_FUZZ_CHECK(negative == (text[0] == '-'), "a minus sign exactly for negative values");
  const std::string model = ModelText(bits);
  FPBENCH_FUZZ_CHECK(text.substr(negative ? 1 : 0) == model, "the routine's steps give \"%s\"", model.c_str());
  const DecimalText parsed = ParseNumber(text.substr(negative ? 1 : 0));
  const ExactNumber shown = fuzz::FromDecimalDigits(negative, parsed.digits, parsed.last_digit_power);
  const ExactNumber value = fuzz::FromReal8Bits(bits);
  const int32_t power = fuzz::FloorLog10(value);

  // Every whole number from 1 to 2^52 - 1 is written digit for digit.
  const bool whole_below_2_52 =
      exponent_field >= 1023 && exponent_field < 1075 && (fraction & (kFractionMask >> (exponent_field - 1023))) == 0;
  if (whole_below_2_52) {
    FPBENCH_FUZZ_CHECK(fuzz::WithinBound(shown, value, {}), "whole number below 2^52 written exactly");
  }

  // Half a unit of the seventh digit, 5 * 10^(P-7). The scaled value, below
  // 10^7, carries at most five roundings to 53 bits (three table factors,
  // the product or quotient, the correction by ten): 2^-45 of the value is
  // far above their sum and far below a unit of the seventh digit.
  const ExactNumber half_unit = 5 * fuzz::PowerOfTen(power - 7);
  FPBENCH_FUZZ_CHECK(fuzz::WithinBound(shown, value, {half_unit, fuzz::ScaledMagnitude(value, 1, -45)}),
             "text within half a unit of the seventh digit (decimal exponent %d)", power);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!fuzz::SelfTestExactNumber()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  const uint64_t bits = in.U64();
  const fuzz::UnitSetup setup = fuzz::ReadUnitSetup(in, fuzz::CallerMasks::kAny);
  fuzz::UnitSetup clear_flags = setup;
  clear_flags.status_bits = 0;
  const std::string input = Format("FloatToStr, value bits 0x%016llX, control word %04X, status bits %04X",
                                   static_cast<unsigned long long>(bits), setup.control_word, setup.status_bits);

  // 1. Empty stack: the reference text, and the status word of a call that
  //    has its registers, from clear flags.
  fuzz::Context() = input + ", empty stack, flags clear";
  const Call clean = Convert(bits, clear_flags, 0, false);
  X87Reset();
  fuzz::Context() = input + ", empty stack";
  const Call empty = Convert(bits, setup, 0, false);
  X87Reset();
  fuzz::Context() += "\ntext \"" + fuzz::Printable(empty.text) + "\"";
  CheckRegisterPromise(bits, empty, "empty stack");
  CheckStatusWord(bits, empty, clean, "empty stack");
  CheckConvertedText(bits, empty.text);

  // 2. All eight registers in use: the argument is lost (its text is the
  //    routine's choice), the three scratch registers end empty, and the
  //    next call finds them free and converts.
  fuzz::Context() = input + ", full stack, flags clear";
  const Call clean_full = Convert(bits, clear_flags, 8, false);
  X87Reset();
  fuzz::Context() = input + ", full stack";
  const Call full = Convert(bits, setup, 8, false);
  fuzz::Context() += "\ntext \"" + fuzz::Printable(full.text) + "\"";
  CheckRegisterPromise(bits, full, "full stack");
  CheckStatusWord(bits, full, clean_full, "full stack");
  if (bits == 0) FPBENCH_FUZZ_CHECK(full.text == "0", "positive zero needs no register");
  fuzz::Context() = input + ", the call after the full-stack call";
  const Call next = Convert(bits, setup, 0, true);
  X87Reset();
  fuzz::Context() += "\ntext \"" + fuzz::Printable(next.text) + "\"";
  CheckRegisterPromise(bits, next, "after a full-stack call");
  // The full-stack call's flags were there before it, like a caller's.
  CheckStatusWord(bits, next, clean, "after a full-stack call");
  FPBENCH_FUZZ_CHECK(next.text == empty.text, "converts as with an empty stack: \"%s\"", empty.text.c_str());

  // 3. The input's number of registers in use: with three free the text and
  //    the status are the empty-stack ones; with fewer the text is the
  //    routine's choice.
  fuzz::Context() = input + Format(", %d registers in use", setup.occupied);
  const Call chosen = Convert(bits, setup, setup.occupied, false);
  X87Reset();
  fuzz::Context() += "\ntext \"" + fuzz::Printable(chosen.text) + "\"";
  CheckRegisterPromise(bits, chosen, "chosen stack");
  if (setup.occupied <= kFirstScratchRegister) {
    CheckStatusWord(bits, chosen, clean, "chosen stack");
    FPBENCH_FUZZ_CHECK(chosen.text == empty.text, "three free registers convert as an empty stack: \"%s\"",
               empty.text.c_str());
  } else {
    fuzz::Context() = input + Format(", %d registers in use, flags clear", setup.occupied);
    const Call clean_chosen = Convert(bits, clear_flags, setup.occupied, false);
    X87Reset();
    fuzz::Context() = input + Format(", %d registers in use", setup.occupied);
    CheckStatusWord(bits, chosen, clean_chosen, "chosen stack");
  }
  return 0;
}
