// Fuzz target: LibRealToText on any 80-bit pattern with any format and flags
// word, the source in memory or in ST(0), with empty, full and partly used
// register stacks.
//
// Input: 10 bytes, the REAL10 (significand, then sign-and-exponent word,
// little-endian); 4 bytes the format word; 4 bytes the flags word; then a
// unit setup (fuzz_support.h; its control word may unmask exceptions). With
// flag bit 0 the value is put in ST(0) and the other registers come from the
// setup.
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
// - the text is exactly the one that the routine's steps make of the value
//   (ModelTexts below): the 18 digits of the scaled value rounded to an
//   integer, ties to even, laid out with the carry rule of each layout.
//   Two x87 transcendentals leave something open, and only there is more
//   than one text accepted: fyl2x, the exponent estimate next to a power of
//   ten; and f2xm1, in the power of ten 2^x builds, whose result is known
//   to a unit in the last place: a scaled value within a few units of
//   2^-63 of a rounding tie may round either way. (The rounded log2(10) and
//   shift * log2(10), which move the scaled value by up to 2 |shift| *
//   2^-63, are exact steps and modelled as such.)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "contestants/lib_real_to_text.h"
#include "tests/fuzz/exact_number.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fpbench;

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
  FPBENCH_FUZZ_CHECK(call.result == 0 || call.result == 1, "%s: result %d", which, call.result);
  FPBENCH_FUZZ_CHECK((call.result == 0) == (call.text == "ERROR"), "%s: result %d with text \"%s\"", which, call.result,
             fuzz::Printable(call.text).c_str());
  const X87State& before = call.before;
  const X87State& after = call.after;
  const std::string states =
      "\nbefore " + fuzz::DescribeUnit(before) + "\nafter  " + fuzz::DescribeUnit(after);
  const uint16_t examined = (flags & lib_flags::kSourceSt0) != 0 ? kConditionCodes : 0;
  FPBENCH_FUZZ_CHECK(after.control_word == before.control_word, "%s: control word back%s", which, states.c_str());
  FPBENCH_FUZZ_CHECK((after.status_word & ~examined) == (before.status_word & ~examined),
             "%s: status word back (flags, stack top%s)%s", which, examined ? "" : ", condition codes",
             states.c_str());
  for (int st = 0; st < 8; ++st) {
    FPBENCH_FUZZ_CHECK(fuzz::SameRegister(before, after, st), "%s: ST(%d) back%s", which, st, states.c_str());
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

// --- The routine's steps, exactly where they are exact ---------------------------

// The estimate e = trunc(L), minus one for a negative L, with L = fyl2x(
// log10(2), |x|): floor(log10|x|) (power), but next to a power of ten 10^k,
// where L can fall on either side of k or on k itself, k - 1 and k are both
// possible.
std::vector<int32_t> ExponentEstimates(const ExactNumber& magnitude, int32_t power) {
  if (fuzz::NextToPowerOfTen(magnitude, power, false)) return {power - 1, power};
  if (fuzz::NextToPowerOfTen(magnitude, power + 1, true)) return {power, power + 1};
  return {power};
}

// The power of ten that 2^x builds, relative to the exact one. The unit
// takes t = shift * log2(10) with the constant and the product rounded to 64
// bits (nearest), splits t into an integer and f, and multiplies 2^f
// (f2xm1, within a unit in the last place) by 2^n: 2^t within 2^-63 or so.
// With d = t - shift * log2(10), 2^t = 10^shift * 2^d, and for |d| < 2^-48
// 2^d = 1 + d ln 2 within 2^-95. The factor 1 + d ln 2 is returned.
ExactNumber PowerOfTenDeviation(int32_t shift) {
  // log2(10) and ln(2) to 128 bits (rounded down, from a 60-digit
  // computation), and fldl2t's log2(10): the upper 64 bits, which the next
  // bit (0) makes the nearest.
  auto dyadic128 = [](uint64_t high, uint64_t low, int32_t pow2) {
    return ExactNumber(fuzz::Dyadic(high, pow2 + 64) + fuzz::Dyadic(low, pow2));
  };
  const ExactNumber log2_of_10 = dyadic128(0xD49A784BCD1B8AFEull, 0x492BF6FF4DAFDB4Cull, -126);
  const ExactNumber ln_2 = dyadic128(0xB17217F7D1CF79ABull, 0xC9E3B39803F2F6AFull, -128);
  const ExactNumber loaded_log2_of_10 = fuzz::Dyadic(0xD49A784BCD1B8AFEull, -62);

  // RoundToBits rounds the magnitude; t keeps the shift's sign.
  const ExactNumber rounded = fuzz::RoundToBits(shift * loaded_log2_of_10, 64, fuzz::Rounding::kNearestEven);
  const ExactNumber t = shift < 0 ? ExactNumber(-rounded) : rounded;
  const ExactNumber d = t - shift * log2_of_10;
  return 1 + d * ln_2;
}

// The integers that the scaled value x * 10^shift can round to: with no
// scaling the store rounds the exact value, ties to even; otherwise the
// scaled value is x * 10^shift * (1 + d ln 2) within a few units of 2^-63,
// and every integer within half a unit of that is possible (one, or two
// next to a tie).
std::vector<uint64_t> RoundedIntegers(const ExactNumber& magnitude, int32_t shift) {
  ExactNumber scaled = magnitude * fuzz::PowerOfTen(shift);
  if (shift != 0) scaled *= PowerOfTenDeviation(shift);
  // scaled + 1/2 as a fixed-point number with 64 fraction bits: its
  // integer part is the nearest integer, its fraction how far scaled lies
  // above that integer's lower half-way point.
  const fuzz::ScaledFloor fixed = fuzz::FloorScaled(scaled + fuzz::Dyadic(1, -1), 64);
  const uint64_t fraction = fuzz::Low64(fixed.value);
  const mpz_class integer_part = fixed.value >> 64;
  FPBENCH_FUZZ_CHECK(mpz_sizeinbase(integer_part.get_mpz_t(), 2) <= 60, "model: the scaled value has at most 18 digits");
  const uint64_t nearest = fuzz::ToUint64(integer_part);
  if (shift == 0) {
    // Exactly half-way: ties to even.
    const bool tie = fraction == 0 && !fixed.inexact;
    return {tie && (nearest & 1) != 0 ? nearest - 1 : nearest};
  }
  // f2xm1's unit and the roundings of 1 + f2xm1 and of the product come to
  // below two units of 2^-63 of the scaled value; eight allow for more, four
  // more where 10^shift is a denormal (shift <= -4932), a bit or two
  // shorter. In units of 2^-64, with scaled < nearest + 1:
  const uint64_t error_units = 8 + (shift <= -4932 ? 4 : 0);
  const unsigned __int128 error = static_cast<unsigned __int128>(nearest + 1) * error_units * 2 + 1;
  std::vector<uint64_t> integers{nearest};
  if (nearest > 0 && fraction <= error) integers.push_back(nearest - 1);
  if ((static_cast<unsigned __int128>(1) << 64) - fraction <= error) integers.push_back(nearest + 1);
  return integers;
}

// Fixed layout from the digit text (sign character and 18 digits): the
// integer digits are the 1 + max(e, 0) before the decimals, and one more
// when the digit before them is a carried "1"; spaces fill the width.
std::string FixedText(const std::string& digits, int32_t e, int32_t decimals, int32_t width) {
  const size_t decimals_start = digits.size() - static_cast<size_t>(decimals);
  size_t start = decimals_start - static_cast<size_t>(1 + std::max(e, 0));
  if (digits[start - 1] == '1') --start;
  const std::string integer_digits = digits.substr(start, decimals_start - start);
  const int32_t spaces = std::max(width - 1 - static_cast<int32_t>(integer_digits.size()), 0);
  std::string text = std::string(static_cast<size_t>(spaces), ' ') + digits[0] + integer_digits;
  if (decimals > 0) text += "." + digits.substr(decimals_start);
  return text;
}

// Scientific layout: the digit before the decimals leads, unless the one
// before it is a carried "1", which then leads with one more decade (and
// the last digit drops out).
std::string ScientificText(const std::string& digits, int32_t e, int32_t decimals) {
  size_t leading = digits.size() - 1 - static_cast<size_t>(decimals);
  if (digits[leading - 1] == '1') {
    --leading;
    ++e;
  }
  return digits[0] + digits.substr(leading, 1) + "." + digits.substr(leading + 1, static_cast<size_t>(decimals)) +
         Format("E%c%04d", e < 0 ? '-' : '+', std::abs(e));
}

// Every text the routine can write for a finite non-zero value.
std::vector<std::string> ModelTexts(const ExactNumber& value, int32_t power, int32_t decimals, int32_t width,
                                    bool scientific) {
  // 10^4932 is the largest power of ten below the extended range's top.
  constexpr int32_t kLargestFiniteShift = 4932;
  const ExactNumber magnitude = abs(value);
  const bool negative = sgn(value) < 0;
  std::vector<std::string> texts;
  for (const int32_t e : ExponentEstimates(magnitude, power)) {
    const ExpectedLayout layout = LayoutFor(e, decimals, scientific);
    const int32_t shift = layout.decimals - (layout.scientific ? e : 0);
    if (shift > kLargestFiniteShift) {
      texts.push_back("ERROR");  // 10^shift is infinite, the store invalid
      continue;
    }
    for (const uint64_t n : RoundedIntegers(magnitude, shift)) {
      const std::string digits = Format("%c%018llu", negative ? '-' : ' ', static_cast<unsigned long long>(n));
      texts.push_back(layout.scientific ? ScientificText(digits, e, layout.decimals)
                                        : FixedText(digits, e, layout.decimals, width));
    }
  }
  return texts;
}

// The text of a finite non-zero value, called from memory on an empty stack.
void CheckNumberText(const Arguments& args, const Call& call) {
  const ExactNumber value = fuzz::FromReal10(args.value);
  const int32_t power = fuzz::FloorLog10(value);
  const int32_t decimals = std::min<int32_t>(args.format_word & 0xFF, kMaxDecimals);
  const int32_t width = std::min<int32_t>((args.format_word >> 8) & 0xFF, kMaxWidth);
  const bool scientific_asked = (args.flags & lib_flags::kScientific) != 0;
  const std::string& text = call.text;

  const std::vector<std::string> texts = ModelTexts(value, power, decimals, width, scientific_asked);
  std::string listed;
  for (const std::string& t : texts) listed += " \"" + t + "\"";
  FPBENCH_FUZZ_CHECK(std::find(texts.begin(), texts.end(), text) != texts.end(), "the routine's steps give%s",
             texts.empty() ? " no text" : listed.c_str());

  if (call.result == 0) {
    // 10^(d - e) beyond the extended range: the scaled value is infinite.
    FPBENCH_FUZZ_CHECK(scientific_asked && power <= decimals - 4930, "ERROR for a finite value (decimal exponent %d)", power);
    return;
  }

  // Spaces, then the sign position: "-" or the last space.
  const size_t first_non_space = text.find_first_not_of(' ');
  FPBENCH_FUZZ_CHECK(first_non_space != std::string::npos, "a number text");
  const bool minus = text[first_non_space] == '-';
  FPBENCH_FUZZ_CHECK(minus || first_non_space >= 1, "a sign position before the digits");
  FPBENCH_FUZZ_CHECK(minus == (sgn(value) < 0), "the sign position shows \"-\" exactly for negative values");
  const size_t digits_start = first_non_space + (minus ? 1 : 0);
  const int32_t padding = static_cast<int32_t>(digits_start) - 1;
  const std::string body = text.substr(digits_start);

  // The body: digits, an optional point and decimals, an optional exponent.
  const size_t point = body.find('.');
  const size_t e = body.find('E');
  const std::string integer_part = body.substr(0, std::min(point, e));
  const std::string fraction =
      point == std::string::npos ? std::string() : body.substr(point + 1, (e == std::string::npos ? body.size() : e) - point - 1);
  FPBENCH_FUZZ_CHECK(!integer_part.empty(), "a digit before the point");
  for (char c : integer_part + fraction) FPBENCH_FUZZ_CHECK(IsDigit(c), "digits only");
  const bool scientific = e != std::string::npos;
  const int32_t shown_decimals = static_cast<int32_t>(fraction.size());

  // The layout must be the one of the estimate e = power - 1, power or
  // power + 1: the logarithm next to a power of ten can fall either side.
  bool layout_matches = false;
  for (int32_t estimate = power - 1; estimate <= power + 1; ++estimate) {
    const ExpectedLayout expected = LayoutFor(estimate, decimals, scientific_asked);
    layout_matches |= expected.scientific == scientific && expected.decimals == shown_decimals;
  }
  FPBENCH_FUZZ_CHECK(layout_matches, "layout (%s, %d decimals) for decimal exponent %d, %d decimals asked%s",
             scientific ? "scientific" : "fixed", shown_decimals, power, decimals,
             scientific_asked ? ", scientific asked" : "");

  if (scientific) {
    // Sign, one digit, the point always, the decimals, E, sign, four digits.
    FPBENCH_FUZZ_CHECK(padding == 0, "no spaces in the scientific layout");
    FPBENCH_FUZZ_CHECK(integer_part.size() == 1 && point == 1, "one digit and the point");
    const std::string exponent_text = body.substr(e + 1);
    FPBENCH_FUZZ_CHECK(exponent_text.size() == 5 && (exponent_text[0] == '+' || exponent_text[0] == '-'),
               "exponent of a sign and four digits");
    int32_t exponent = 0;
    for (size_t i = 1; i < 5; ++i) {
      FPBENCH_FUZZ_CHECK(IsDigit(exponent_text[i]), "exponent digit");
      exponent = 10 * exponent + (exponent_text[i] - '0');
    }
    if (exponent_text[0] == '-') exponent = -exponent;
    FPBENCH_FUZZ_CHECK(exponent_text[0] == '+' || exponent != 0, "an exponent of zero has the sign +");
    // The carry rule mends an estimate one too small. One too large, as the
    // logarithm of a value a few units of 10^-16 below a power of ten from
    // about 10^4096 up can round, leaves a mantissa of 0.ddd with one
    // digit less, which only that case may show.
    FPBENCH_FUZZ_CHECK(integer_part[0] != '0' || exponent == power + 1,
               "a leading 0 only after an estimate one too large (exponent %d, value's %d)", exponent, power);
  } else {
    // Spaces fill the width with the sign position and the integer digits;
    // the point only with decimals behind it.
    const int32_t integer_digits = static_cast<int32_t>(integer_part.size());
    FPBENCH_FUZZ_CHECK(padding == std::max(0, width - 1 - integer_digits), "%d spaces for width %d and %d integer digits",
               padding, width, integer_digits);
    FPBENCH_FUZZ_CHECK(point == std::string::npos ? shown_decimals == 0 : shown_decimals > 0,
               "a point exactly when decimals follow");
    FPBENCH_FUZZ_CHECK(integer_digits == 1 || integer_part[0] != '0', "no leading zero in the integer digits");
  }
}

void CheckReferenceText(const Arguments& args, const Call& call) {
  const bool scientific = (args.flags & lib_flags::kScientific) != 0;
  const int32_t width = std::min<int32_t>((args.format_word >> 8) & 0xFF, kMaxWidth);
  switch (fuzz::ClassifyReal10(args.value)) {
    case Real10Class::kNan:
    case Real10Class::kUnsupported:
      FPBENCH_FUZZ_CHECK(call.text == "ERROR", "NaNs and unsupported encodings give ERROR");
      break;
    case Real10Class::kInfinity:
      FPBENCH_FUZZ_CHECK(call.text == ((args.value.sign_exponent & 0x8000) ? "-INFINITY" : "+INFINITY"), "infinity");
      break;
    case Real10Class::kZero:
      FPBENCH_FUZZ_CHECK(call.text == std::string(scientific ? 0 : std::max(0, width - 2), ' ') + " 0", "zero");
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
  const fuzz::UnitSetup setup = fuzz::ReadUnitSetup(in, fuzz::CallerMasks::kAny);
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
      FPBENCH_FUZZ_CHECK(call.result == 0, "an empty ST(0) or no source gives ERROR");
    } else {
      FPBENCH_FUZZ_CHECK(call.text == reference.text && call.result == reference.result,
                 "the same text as from memory on an empty stack");
    }
  }
  return 0;
}
