// Fuzz target: LibRealToText on any 80-bit pattern with any format and flags
// word, the source in memory or in ST(0), with empty, full and partly used
// register stacks.
//
// Input: 10 bytes, the REAL10 (significand, then sign-and-exponent word,
// little-endian); 4 bytes the format word; 4 bytes the flags word; then a
// unit setup (fuzz_support.h). With flag bit 0 the value is put in ST(0)
// and the other registers come from the setup.
//
// Properties:
// - the text ends within 33 characters and nothing behind its terminator
//   is written; the result is 0 exactly when the text is "ERROR", else 1;
// - the whole x87 state comes back: registers, tags, stack top, control
//   word and status word, but for the condition codes with flag bit 0,
//   which hold the examination of ST(0);
// - the source rules: ST(0) wins over memory, an empty ST(0) and a call
//   with neither source give "ERROR", and a value gives the same text and
//   result from ST(0), with any stack around it, as from memory;
// - NaNs and unsupported encodings give "ERROR", infinities "+INFINITY"
//   and "-INFINITY", zeros " 0" after the fixed layout's spaces;
// - a number has the layout that the format, the flags and its decimal
//   exponent select (allowing the estimate to be one off either way):
//   spaces that fill the width, the sign position, the integer digits, the
//   decimals; or sign, digit, point, decimals, "E", sign and four digits.
//   Only a scientific layout of a value below about 10^(d - 4932) may give
//   "ERROR", and only an estimate one too large a mantissa of 0.ddd;
// - the text's value lies within half a unit of its last digit of the
//   value (a whole unit where a scientific mantissa dropped its last digit
//   after a carry), plus the error of the power of ten that 2^x builds:
//   log2(10) and the product shift * log2(10) are rounded to 64 bits,
//   which costs up to about 2 |shift| * 2^-63 of the scaled value.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "contestants/lib_real_to_text.h"
#include "tests/fuzz/exact_number.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::ExactNumber;
using fuzz::Format;
using fuzz::Real10Class;

constexpr size_t kMaxLength = kLibRealToTextMaxLength;
// The bytes the routine may use and a guard behind them.
constexpr size_t kAreaSize = kMaxLength + 1 + 14;

constexpr int32_t kMaxDecimals = 15;
constexpr int32_t kMaxWidth = 17;

// C0, C1, C2, C3: set by the examination of ST(0) under flag bit 0.
constexpr uint16_t kConditionCodes = 0x4700;

struct Call {
  std::string text;
  int32_t result;
  X87State before;
  X87State after;
};

struct Arguments {
  REAL10 value;
  uint32_t format_word;
  uint32_t flags;
};

// One call with `occupied` registers in use (ST(0) = the value when flag bit
// 0 is set). The source and the format word live on the heap, so that the
// sanitizer sees a read beyond them; a source the flags do not select is
// passed as a null address, which must not be read.
Call Convert(const Arguments& args, uint32_t flags, fuzz::UnitSetup setup, int occupied) {
  const bool from_st0 = (flags & lib_flags::kSourceSt0) != 0;
  if (from_st0) setup.registers[0] = args.value;
  REAL10* source = nullptr;
  if (!from_st0 && (flags & lib_flags::kSourceMemory) != 0) source = new REAL10(args.value);
  uint32_t* format_in_memory = new uint32_t(args.format_word);
  const uintptr_t format = (flags & lib_flags::kFormatByAddress) != 0 ? reinterpret_cast<uintptr_t>(format_in_memory)
                                                                     : args.format_word;
  char* area = new char[kAreaSize];
  fuzz::FillGuard(area, kAreaSize);

  fuzz::ArrangeUnit(setup, occupied);
  Call call;
  call.before = fuzz::Snapshot();
  call.result = LibRealToText(source, format, area, flags);
  call.after = fuzz::Snapshot();
  X87Reset();

  call.text = fuzz::CheckedText(area, kAreaSize, kMaxLength, "LibRealToText");
  delete[] area;
  delete format_in_memory;
  delete source;
  return call;
}

void CheckResultAndState(const Call& call, uint32_t flags, const char* which) {
  FUZZ_CHECK(call.result == 0 || call.result == 1, "%s: result %d", which, call.result);
  FUZZ_CHECK((call.result == 0) == (call.text == "ERROR"), "%s: result %d with text \"%s\"", which, call.result,
             fuzz::Printable(call.text).c_str());
  const X87State& before = call.before;
  const X87State& after = call.after;
  const std::string states =
      "\nbefore " + fuzz::DescribeUnit(before) + "\nafter  " + fuzz::DescribeUnit(after);
  const uint16_t examined = (flags & lib_flags::kSourceSt0) != 0 ? kConditionCodes : 0;
  FUZZ_CHECK(after.control_word == before.control_word, "%s: control word back%s", which, states.c_str());
  FUZZ_CHECK((after.status_word & ~examined) == (before.status_word & ~examined),
             "%s: status word back (flags, stack top%s)%s", which, examined ? "" : ", condition codes",
             states.c_str());
  for (int st = 0; st < 8; ++st) {
    FUZZ_CHECK(fuzz::SameRegister(before, after, st), "%s: ST(%d) back%s", which, st, states.c_str());
  }
}

// What the routine's algorithm does for one value of its exponent estimate.
struct ExpectedLayout {
  bool scientific;
  int32_t decimals;
};

ExpectedLayout LayoutFor(int32_t estimate, int32_t decimals, bool scientific) {
  if (scientific) return {true, decimals};
  if (estimate < 0) return {false, decimals};
  if (estimate > 15) return {true, kMaxDecimals};  // fixed switches to scientific
  return {false, std::min(decimals, 15 - estimate)};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text of a finite non-zero value, called from memory on an empty stack.
void CheckNumberText(const Arguments& args, const Call& call) {
  const ExactNumber value = fuzz::FromReal10(args.value);
  const int32_t power = fuzz::FloorLog10(value);
  const int32_t decimals = std::min<int32_t>(args.format_word & 0xFF, kMaxDecimals);
  const int32_t width = std::min<int32_t>((args.format_word >> 8) & 0xFF, kMaxWidth);
  const bool scientific_asked = (args.flags & lib_flags::kScientific) != 0;
  const std::string& text = call.text;

  if (call.result == 0) {
    // 10^(d - e) beyond the extended range: the scaled value is infinite.
    FUZZ_CHECK(scientific_asked && power <= decimals - 4930, "ERROR for a finite value (decimal exponent %d)", power);
    return;
  }

  // Spaces, then the sign position: "-" or the last space.
  const size_t first_non_space = text.find_first_not_of(' ');
  FUZZ_CHECK(first_non_space != std::string::npos, "a number text");
  const bool minus = text[first_non_space] == '-';
  FUZZ_CHECK(minus || first_non_space >= 1, "a sign position before the digits");
  FUZZ_CHECK(minus == value.negative, "the sign position shows \"-\" exactly for negative values");
  const size_t digits_start = first_non_space + (minus ? 1 : 0);
  const int32_t padding = static_cast<int32_t>(digits_start) - 1;
  const std::string body = text.substr(digits_start);

  // The body: digits, an optional point and decimals, an optional exponent.
  const size_t point = body.find('.');
  const size_t e = body.find('E');
  const std::string integer_part = body.substr(0, std::min(point, e));
  const std::string fraction =
      point == std::string::npos ? std::string() : body.substr(point + 1, (e == std::string::npos ? body.size() : e) - point - 1);
  FUZZ_CHECK(!integer_part.empty(), "a digit before the point");
  for (char c : integer_part + fraction) FUZZ_CHECK(IsDigit(c), "digits only");
  const bool scientific = e != std::string::npos;
  const int32_t shown_decimals = static_cast<int32_t>(fraction.size());

  // The layout must be the one of the estimate e = power - 1, power or
  // power + 1: the logarithm next to a power of ten can fall either side.
  bool layout_matches = false;
  for (int32_t estimate = power - 1; estimate <= power + 1; ++estimate) {
    const ExpectedLayout expected = LayoutFor(estimate, decimals, scientific_asked);
    layout_matches |= expected.scientific == scientific && expected.decimals == shown_decimals;
  }
  FUZZ_CHECK(layout_matches, "layout (%s, %d decimals) for decimal exponent %d, %d decimals asked%s",
             scientific ? "scientific" : "fixed", shown_decimals, power, decimals,
             scientific_asked ? ", scientific asked" : "");

  ExactNumber shown;
  bool dropped_digit = false;
  if (scientific) {
    // Sign, one digit, the point always, the decimals, E, sign, four digits.
    FUZZ_CHECK(padding == 0, "no spaces in the scientific layout");
    FUZZ_CHECK(integer_part.size() == 1 && point == 1, "one digit and the point");
    const std::string exponent_text = body.substr(e + 1);
    FUZZ_CHECK(exponent_text.size() == 5 && (exponent_text[0] == '+' || exponent_text[0] == '-'),
               "exponent of a sign and four digits");
    int32_t exponent = 0;
    for (size_t i = 1; i < 5; ++i) {
      FUZZ_CHECK(IsDigit(exponent_text[i]), "exponent digit");
      exponent = 10 * exponent + (exponent_text[i] - '0');
    }
    if (exponent_text[0] == '-') exponent = -exponent;
    FUZZ_CHECK(exponent_text[0] == '+' || exponent != 0, "an exponent of zero has the sign +");
    // The carry rule mends an estimate one too small. One too large, as the
    // logarithm of a value a few units of 10^-16 below a power of ten from
    // about 10^4096 up can round, leaves a mantissa of 0.ddd with one
    // digit less, which only that case may show.
    FUZZ_CHECK(integer_part[0] != '0' || exponent == power + 1,
               "a leading 0 only after an estimate one too large (exponent %d, value's %d)", exponent, power);
    shown = fuzz::FromDecimalDigits(minus, integer_part + fraction, exponent - shown_decimals);
    // A leading "1" taken in by the carry rule drops the last of the digits.
    dropped_digit = integer_part[0] == '1';
  } else {
    // Spaces fill the width with the sign position and the integer digits;
    // the point only with decimals behind it.
    const int32_t integer_digits = static_cast<int32_t>(integer_part.size());
    FUZZ_CHECK(padding == std::max(0, width - 1 - integer_digits), "%d spaces for width %d and %d integer digits",
               padding, width, integer_digits);
    FUZZ_CHECK(point == std::string::npos ? shown_decimals == 0 : shown_decimals > 0,
               "a point exactly when decimals follow");
    FUZZ_CHECK(integer_digits == 1 || integer_part[0] != '0', "no leading zero in the integer digits");
    shown = fuzz::FromDecimalDigits(minus, integer_part + fraction, -shown_decimals);
  }

  // Half a unit of the last digit shown (a whole one after a dropped
  // digit), and the power of ten's error. t = shift * log2(10) carries the
  // constant's rounding, half a unit of 2^-62 times |shift|, and the
  // product's, half a unit in the last place of |t| <= 3.33 |shift|: at
  // most 2.7 |shift| * 2^-64 in all, which 2^t turns into ln(2) times that
  // of the scaled value, below 2 |shift| * 2^-63, with |shift| <= decimals +
  // |power| + 1. Eight units of 2^-63 more cover f2xm1 and the products.
  const int32_t last_digit_power = scientific ? shown.pow2 : -shown_decimals;
  ExactNumber unit_share = fuzz::PowerOfTen(last_digit_power - 1);
  unit_share.magnitude.MultiplyAdd(dropped_digit ? 10 : 5, 0);
  const uint64_t shift_bound = static_cast<uint64_t>(kMaxDecimals + std::abs(power) + 1);
  FUZZ_CHECK(fuzz::WithinBound(shown, value, {unit_share, fuzz::ScaledMagnitude(value, 2 * shift_bound + 8, -63)}),
             "text within the rounding error of the value (decimal exponent %d)", power);
}

void CheckReferenceText(const Arguments& args, const Call& call) {
  const bool scientific = (args.flags & lib_flags::kScientific) != 0;
  const int32_t width = std::min<int32_t>((args.format_word >> 8) & 0xFF, kMaxWidth);
  switch (fuzz::ClassifyReal10(args.value)) {
    case Real10Class::kNan:
    case Real10Class::kUnsupported:
      FUZZ_CHECK(call.text == "ERROR", "NaNs and unsupported encodings give ERROR");
      break;
    case Real10Class::kInfinity:
      FUZZ_CHECK(call.text == ((args.value.sign_exponent & 0x8000) ? "-INFINITY" : "+INFINITY"), "infinity");
      break;
    case Real10Class::kZero:
      FUZZ_CHECK(call.text == std::string(scientific ? 0 : std::max(0, width - 2), ' ') + " 0", "zero");
      break;
    case Real10Class::kFinite:
      CheckNumberText(args, call);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!fuzz::SelfTestExactNumber()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader in(data, size);
  Arguments args;
  args.value = in.Real10();
  args.format_word = in.U32();
  args.flags = in.U32();
  const fuzz::UnitSetup setup = fuzz::ReadUnitSetup(in);
  const std::string input =
      Format("LibRealToText, value %s, format word %08X, flags %08X, control word %04X",
             fuzz::Real10Hex(args.value).c_str(), args.format_word, args.flags, setup.control_word);

  // 1. The reference: the value from memory, empty stack.
  const uint32_t memory_flags = (args.flags & ~lib_flags::kSourceSt0) | lib_flags::kSourceMemory;
  fuzz::Context() = input + ", from memory, empty stack";
  const Call reference = Convert(args, memory_flags, setup, 0);
  fuzz::Context() += Format("\ntext \"%s\", result %d", fuzz::Printable(reference.text).c_str(), reference.result);
  CheckResultAndState(reference, memory_flags, "reference");
  CheckReferenceText(args, reference);

  // 2. The input's own flags with an empty stack, a full one and the
  //    input's number of registers in use.
  const bool from_st0 = (args.flags & lib_flags::kSourceSt0) != 0;
  const bool from_memory = (args.flags & lib_flags::kSourceMemory) != 0;
  for (const int occupied : {0, 8, setup.occupied}) {
    fuzz::Context() = input + Format(", %d registers in use", occupied);
    const Call call = Convert(args, args.flags, setup, occupied);
    fuzz::Context() += Format("\ntext \"%s\", result %d", fuzz::Printable(call.text).c_str(), call.result);
    CheckResultAndState(call, args.flags, "call");
    if ((from_st0 && occupied == 0) || (!from_st0 && !from_memory)) {
      FUZZ_CHECK(call.result == 0, "an empty ST(0) or no source gives ERROR");
    } else {
      FUZZ_CHECK(call.text == reference.text && call.result == reference.result,
                 "the same text as from memory on an empty stack");
    }
  }
  return 0;
}
