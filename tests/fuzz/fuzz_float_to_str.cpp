// Fuzz target: FloatToStr on any REAL8 bit pattern, with an empty register
// stack, with a full one (and the call right after it), and with the number
// of registers in use that the input picks.
//
// Input: 8 bytes, the value's bits (little-endian); then a unit setup
// (fuzz_support.h: control word, status bits, registers in use, their bits).
//
// Properties:
// - the text ends within 17 characters and nothing behind its terminator
//   is written;
// - the register promise: for every value but positive zero the caller's
//   ST(0) to ST(4) come back as they were, ST(5) to ST(7) empty, the stack
//   top unchanged; positive zero leaves all eight alone; the control word
//   is the caller's in every case;
// - with three registers free the text is the same whatever the registers
//   hold and whatever the caller's control word; after a call that met a
//   full stack, the next call converts correctly;
// - the text has the routine's layouts (at most seven significant digits,
//   trailing zeros trimmed in plain notation, d.dddddde+XXX outside it) and
//   lies within half a unit of the seventh digit of the value, plus the
//   scaling's few roundings at 53 bits;
// - whole numbers from 1 to 2^52 - 1 come out digit for digit.
#include <cstdint>
#include <cstring>
#include <string>

#include "contestants/float_to_str.h"
#include "tests/fuzz/exact_number.h"
#include "tests/fuzz/fuzz_support.h"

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
  // The plain notation is written with all seven digits and then trimmed
  // by moving back, so trimmed zeros and a point may stay behind the
  // terminator, inside the 18 bytes.
  call.text = fuzz::CheckedText(area, kAreaSize, kMaxLength, "FloatToStr", "0.");
  delete[] area;
  return call;
}

void CheckRegisterPromise(uint64_t bits, const Call& call, const char* which) {
  const X87State& before = call.before;
  const X87State& after = call.after;
  const std::string states =
      "\nbefore " + fuzz::DescribeUnit(before) + "\nafter  " + fuzz::DescribeUnit(after);
  FUZZ_CHECK(after.control_word == before.control_word, "%s: control word back%s", which, states.c_str());
  FUZZ_CHECK(X87StackTop(after.status_word) == X87StackTop(before.status_word), "%s: stack depth unchanged%s",
             which, states.c_str());
  const int untouched = bits == 0 ? 8 : kFirstScratchRegister;
  for (int st = 0; st < untouched; ++st) {
    FUZZ_CHECK(fuzz::SameRegister(before, after, st), "%s: ST(%d) unchanged%s", which, st, states.c_str());
  }
  for (int st = untouched; st < 8; ++st) {
    FUZZ_CHECK(fuzz::IsEmpty(after, st), "%s: ST(%d) left empty%s", which, st, states.c_str());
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
    FUZZ_CHECK(body.size() == 13 && e == 8 && point == 1 && body[0] >= '1' && body[0] <= '9',
               "exponent notation d.dddddde+XXX");
    parsed.digits = body.substr(0, 1) + body.substr(2, 6);
    FUZZ_CHECK(body[9] == '+' || body[9] == '-', "exponent sign");
    int32_t x = 0;
    for (size_t i = 10; i < 13; ++i) {
      FUZZ_CHECK(IsDigit(body[i]), "exponent digit");
      x = 10 * x + (body[i] - '0');
    }
    if (body[9] == '-') x = -x;
    FUZZ_CHECK(x < -1 || x > 6, "exponent notation only outside -1..6, not %d", x);
    parsed.last_digit_power = x - 6;
  } else {
    // Plain: the digits, with a point unless nothing stands behind it, and
    // "0." in front of the first digit for E = -1.
    std::string integer_part = body.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : body.substr(point + 1);
    FUZZ_CHECK(!integer_part.empty(), "a digit before the point");
    for (char c : integer_part + fraction) FUZZ_CHECK(IsDigit(c), "digits only");
    if (point != std::string::npos) {
      FUZZ_CHECK(!fraction.empty() && fraction.back() != '0', "trailing zeros and a bare point are trimmed");
      FUZZ_CHECK(integer_part.size() + fraction.size() <= 8, "seven digits, or 0. and seven");
    }
    FUZZ_CHECK(integer_part == "0" ? point != std::string::npos : integer_part[0] != '0',
               "no leading zero but the one of 0.ddd");
    std::string all = integer_part + fraction;
    all.erase(0, all.find_first_not_of('0'));
    parsed.digits = all;
    parsed.last_digit_power = -static_cast<int32_t>(fraction.size());
    FUZZ_CHECK(parsed.digits.size() <= (point == std::string::npos ? 16u : 7u),
               "up to 16 digits for a whole number, 7 otherwise");
  }
  return parsed;
}

// The text of a call that had three free registers.
void CheckConvertedText(uint64_t bits, const std::string& text) {
  const bool negative = (bits & kSignBit) != 0;
  const uint64_t magnitude_bits = bits & ~kSignBit;
  const uint32_t exponent_field = static_cast<uint32_t>(magnitude_bits >> 52);
  const uint64_t fraction = bits & kFractionMask;

  // Texts for the values without a decimal exponent.
  if (bits == 0) {
    FUZZ_CHECK(text == "0", "positive zero");
    return;
  }
  if (magnitude_bits == 0) {
    FUZZ_CHECK(text == "-0", "negative zero keeps its sign");
    return;
  }
  if (exponent_field == 0x7FF) {
    FUZZ_CHECK(text == (fraction == 0 ? (negative ? "-INF" : "INF") : "NAN"), "infinity or NaN");
    return;
  }

  FUZZ_CHECK(negative == (text[0] == '-'), "a minus sign exactly for negative values");
  const DecimalText parsed = ParseNumber(text.substr(negative ? 1 : 0));
  const ExactNumber shown = fuzz::FromDecimalDigits(negative, parsed.digits, parsed.last_digit_power);
  const ExactNumber value = fuzz::FromReal8Bits(bits);
  const int32_t power = fuzz::FloorLog10(value);

  // Every whole number from 1 to 2^52 - 1 is written digit for digit.
  const bool whole_below_2_52 =
      exponent_field >= 1023 && exponent_field < 1075 && (fraction & (kFractionMask >> (exponent_field - 1023))) == 0;
  if (whole_below_2_52) {
    FUZZ_CHECK(fuzz::WithinBound(shown, value, {}), "whole number below 2^52 written exactly");
  }

  // Half a unit of the seventh digit, 5 * 10^(P-7). The scaled value, below
  // 10^7, carries at most five roundings to 53 bits (three table factors,
  // the product or quotient, the correction by ten): 2^-45 of the value is
  // far above their sum and far below a unit of the seventh digit.
  ExactNumber half_unit = fuzz::PowerOfTen(power - 7);
  half_unit.magnitude.MultiplyAdd(5, 0);
  FUZZ_CHECK(fuzz::WithinBound(shown, value, {half_unit, fuzz::ScaledMagnitude(value, 1, -45)}),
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
  const fuzz::UnitSetup setup = fuzz::ReadUnitSetup(in);
  const std::string input = Format("FloatToStr, value bits 0x%016llX, control word %04X",
                                   static_cast<unsigned long long>(bits), setup.control_word);

  // 1. Empty stack: the reference text.
  fuzz::Context() = input + ", empty stack";
  const Call empty = Convert(bits, setup, 0, false);
  X87Reset();
  fuzz::Context() += "\ntext \"" + fuzz::Printable(empty.text) + "\"";
  CheckRegisterPromise(bits, empty, "empty stack");
  CheckConvertedText(bits, empty.text);

  // 2. All eight registers in use: the argument is lost (its text is the
  //    routine's choice), the three scratch registers end empty, and the
  //    next call finds them free and converts.
  fuzz::Context() = input + ", full stack";
  const Call full = Convert(bits, setup, 8, false);
  fuzz::Context() += "\ntext \"" + fuzz::Printable(full.text) + "\"";
  CheckRegisterPromise(bits, full, "full stack");
  if (bits == 0) FUZZ_CHECK(full.text == "0", "positive zero needs no register");
  fuzz::Context() = input + ", the call after the full-stack call";
  const Call next = Convert(bits, setup, 0, true);
  X87Reset();
  fuzz::Context() += "\ntext \"" + fuzz::Printable(next.text) + "\"";
  CheckRegisterPromise(bits, next, "after a full-stack call");
  FUZZ_CHECK(next.text == empty.text, "converts as with an empty stack: \"%s\"", empty.text.c_str());

  // 3. The input's number of registers in use: with three free the text is
  //    the empty-stack one; with fewer it is the routine's choice.
  fuzz::Context() = input + Format(", %d registers in use", setup.occupied);
  const Call chosen = Convert(bits, setup, setup.occupied, false);
  X87Reset();
  fuzz::Context() += "\ntext \"" + fuzz::Printable(chosen.text) + "\"";
  CheckRegisterPromise(bits, chosen, "chosen stack");
  if (setup.occupied <= kFirstScratchRegister) {
    FUZZ_CHECK(chosen.text == empty.text, "three free registers convert as an empty stack: \"%s\"",
               empty.text.c_str());
  }
  return 0;
}
