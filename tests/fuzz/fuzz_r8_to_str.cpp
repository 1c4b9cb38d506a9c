// Fuzz target: R8ToStr on any REAL8 bit pattern, with any x87 state around
// the call.
//
// Input: 8 bytes, the value's bits (little-endian); then a unit setup
// (fuzz_support.h: control word, which may unmask exceptions, status bits,
// registers in use).
//
// Properties:
// - the text ends within 22 characters, nothing behind its terminator is
//   written, and the result is its length;
// - the x87 unit is exactly as before the call: registers, tags, status
//   and control word;
// - the text has one of the routine's layouts: fixed texts for infinities
//   and NaNs chosen by the quiet bit, "0" for zeros, otherwise at most 15
//   significant digits with trailing zeros dropped, in the integer, decimal
//   or exponent layout that the power of ten of the last digit selects;
// - the digits and the power of ten of the last one are exactly those of the
//   routine's integer steps (ModelDigits below): the scaling to a 64-bit
//   integer with every step truncating, the cut to 16 digits, the rounding
//   half up to 15, the trailing zeros dropped; so one wrong digit anywhere
//   fails;
// - the text's value lies within the routine's rounding error of the input:
//   0.6 units of the 15th digit (half a unit of rounding plus the 16-digit
//   cut) plus the truncations of the scaling, one per power of ten;
// - whole numbers below 10^15 come out exactly.
#include <cstdint>
#include <cstring>
#include <string>

#include "contestants/r8_to_str.h"
#include "tests/fuzz/exact_number.h"
#include "tests/fuzz/fuzz_support.h"

using namespace fpbench;

namespace {

using fuzz::ExactNumber;
using fuzz::Format;

constexpr size_t kMaxLength = kR8ToStrMaxLength;
// The bytes the routine may use and a guard behind them.
constexpr size_t kAreaSize = kMaxLength + 1 + 9;

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
constexpr uint64_t kQuietBit = uint64_t{1} << 51;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits and the power of ten of the last one, read from a text in one
// of the three number layouts; fails on anything else.
struct DecimalText {
  std::string digits;  // significant digits, the first non-zero
  int32_t last_digit_power;
};

DecimalText ParseNumberLayouts(const std::string& body) {
  const size_t e = body.find('e');
  const size_t point = body.find('.');
  DecimalText parsed;
  if (e != std::string::npos) {
    // Exponent layout: d[.ddd]e+X or e-X, X without leading zeros, never 0 or -1.
    FPBENCH_FUZZ_CHECK(e >= 1 && body[0] >= '1' && body[0] <= '9', "exponent layout starts with a digit 1-9");
    std::string digits(1, body[0]);
    if (point != std::string::npos) {
      FPBENCH_FUZZ_CHECK(point == 1 && e > 2, "one digit before the point, at least one after");
      for (size_t i = 2; i < e; ++i) {
        FPBENCH_FUZZ_CHECK(IsDigit(body[i]), "digit after the point");
        digits += body[i];
      }
    } else {
      FPBENCH_FUZZ_CHECK(e == 1, "a single digit needs no point");
    }
    FPBENCH_FUZZ_CHECK(e + 2 < body.size() && (body[e + 1] == '+' || body[e + 1] == '-'), "exponent sign");
    const std::string exponent_digits = body.substr(e + 2);
    FPBENCH_FUZZ_CHECK(exponent_digits.size() <= 3 && exponent_digits[0] != '0', "exponent without leading zeros");
    int32_t x = 0;
    for (char c : exponent_digits) {
      FPBENCH_FUZZ_CHECK(IsDigit(c), "exponent digit");
      x = 10 * x + (c - '0');
    }
    if (body[e + 1] == '-') x = -x;
    FPBENCH_FUZZ_CHECK(x != 0 && x != -1 && x >= -324 && x <= 324, "exponent %d", x);
    parsed.digits = digits;
    parsed.last_digit_power = x - static_cast<int32_t>(digits.size() - 1);
    FPBENCH_FUZZ_CHECK(parsed.last_digit_power >= 1 || parsed.last_digit_power <= -16,
               "exponent layout only for a last digit of power 1 and up or -16 and below, not %d",
               parsed.last_digit_power);
  } else if (point != std::string::npos) {
    // Decimal layout: A.B with the last digit at 10^-len(B), -15..-1;
    // A is "0" exactly when the digits all stand behind the point.
    const std::string integer_part = body.substr(0, point);
    const std::string fraction = body.substr(point + 1);
    FPBENCH_FUZZ_CHECK(!integer_part.empty() && !fraction.empty() && fraction.size() <= 15, "decimal layout A.B");
    for (char c : integer_part + fraction) FPBENCH_FUZZ_CHECK(IsDigit(c), "digits only");
    FPBENCH_FUZZ_CHECK(integer_part == "0" || integer_part[0] != '0', "no leading zero before the point");
    std::string all = integer_part == "0" ? fraction : integer_part + fraction;
    all.erase(0, all.find_first_not_of('0'));
    parsed.digits = all;
    parsed.last_digit_power = -static_cast<int32_t>(fraction.size());
  } else {
    // Integer layout: the last digit is the units digit.
    FPBENCH_FUZZ_CHECK(!body.empty() && body[0] != '0', "integer layout without a leading zero");
    for (char c : body) FPBENCH_FUZZ_CHECK(IsDigit(c), "digits only");
    parsed.digits = body;
    parsed.last_digit_power = 0;
  }
  FPBENCH_FUZZ_CHECK(!parsed.digits.empty() && parsed.digits.size() <= 15, "1 to 15 significant digits");
  FPBENCH_FUZZ_CHECK(parsed.digits.back() != '0', "trailing zeros are dropped");
  return parsed;
}

// --- The routine's integer steps -----------------------------------------------
//
// Magnitude M * 2^(e - 52) is scaled to a 64-bit integer N with magnitude ~
// N * 10^k, every step truncating; N is cut to 16 digits, rounded half up to
// 15 and stripped of trailing zeros. Exact integers reproduce every
// truncation, so the model predicts each digit.

struct ScaledInteger {
  uint64_t n;
  int32_t k;
};

// e > 63: divide by ten, renormalise the quotient to bit 63 and merge the
// remainder in by OR, until e <= 63; then drop the binary fraction.
ScaledInteger ScaleDown(uint64_t m, int32_t e) {
  m <<= 11;  // leading one to bit 63
  int32_t k = 0;
  do {
    const uint64_t q = m / 10;
    const uint64_t r = m - 10 * q;
    const int s = __builtin_clzll(q);  // 3 or 4: q > 2^63 / 10
    m = (q << s) | r;
    e -= s;
    ++k;
  } while (e > 63);
  return {m >> (63 - e), k};
}

// e < 52: multiply by five (one power of ten each, with the 2 in e) while
// M < 2^60, bring the leading one back to bit 59, until e >= 52. Magnitudes
// from 2^64 / 10^4 up (below 2^52) would leave 64 bits there: their integer
// part is N for k = 0.
ScaledInteger ScaleUp(uint64_t m, int32_t e) {
  // magnitude * 10^4 >= 2^64 is m * 10^4 >= 2^(116 - e); m * 10^4 < 2^67.
  const int32_t power = 116 - e;
  if (power <= 67 && static_cast<unsigned __int128>(m) * 10000 >= static_cast<unsigned __int128>(1) << power) {
    return {m >> (52 - e), 0};
  }
  int32_t k = 0;
  do {
    while (m < (uint64_t{1} << 60)) {
      m *= 5;
      ++e;
      --k;
    }
    const int shift = 4 - __builtin_clzll(m);  // leading one from bit 60..62 to 59
    m >>= shift;
    e += shift;
  } while (e < 52);
  FPBENCH_FUZZ_CHECK(e - 52 <= 4, "model: N within 64 bits");
  return {m << (e - 52), k};
}

// N's digits and the power of ten of the last, for a finite non-zero value.
DecimalText ModelDigits(uint64_t bits) {
  const uint32_t exponent_field = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  const uint64_t fraction = bits & kFractionMask;
  const uint64_t m = exponent_field != 0 ? (uint64_t{1} << 52) | fraction : fraction;
  const int32_t e = exponent_field != 0 ? static_cast<int32_t>(exponent_field) - 1023 : -1022;
  ScaledInteger scaled = e > 63 ? ScaleDown(m, e) : e >= 52 ? ScaledInteger{m << (e - 52), 0} : ScaleUp(m, e);
  constexpr uint64_t kSixteenNines = 9999999999999999u;
  while (scaled.n >= kSixteenNines) {
    scaled.n /= 10;
    ++scaled.k;
  }
  FPBENCH_FUZZ_CHECK(scaled.n >= kSixteenNines / 10, "model: at least 15 digits before the rounding");
  scaled.n = (scaled.n + 5) / 10;  // 16 digits half up to 15
  ++scaled.k;
  while (scaled.n % 10 == 0) {
    scaled.n /= 10;
    ++scaled.k;
  }
  return {std::to_string(scaled.n), scaled.k};
}

void CheckText(uint64_t bits, const std::string& text) {
  const bool negative = (bits & kSignBit) != 0;
  const uint32_t exponent_field = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  const uint64_t fraction = bits & kFractionMask;

  // Infinities and NaNs: "1.#INF", "1.#QNAN", "1.#SNAN", signed by the sign bit.
  if (exponent_field == 0x7FF) {
    const char* special = fraction == 0 ? "1.#INF" : (fraction & kQuietBit) ? "1.#QNAN" : "1.#SNAN";
    FPBENCH_FUZZ_CHECK(text == std::string(negative ? "-" : "") + special, "special text");
    return;
  }
  if (exponent_field == 0 && fraction == 0) {
    FPBENCH_FUZZ_CHECK(text == "0", "zero of either sign is \"0\"");
    return;
  }

  FPBENCH_FUZZ_CHECK(negative == (text[0] == '-'), "a minus sign exactly for negative values");
  const DecimalText parsed = ParseNumberLayouts(text.substr(negative ? 1 : 0));
  const DecimalText model = ModelDigits(bits);
  FPBENCH_FUZZ_CHECK(parsed.digits == model.digits && parsed.last_digit_power == model.last_digit_power,
             "the digits of the integer steps: %s * 10^%d", model.digits.c_str(), model.last_digit_power);
  const ExactNumber shown = fuzz::FromDecimalDigits(negative, parsed.digits, parsed.last_digit_power);
  const ExactNumber value = fuzz::FromReal8Bits(bits);
  const int32_t power = fuzz::FloorLog10(value);

  // Whole numbers below 10^15 have at most 15 digits: nothing to round.
  const bool whole = exponent_field >= 1075 ||
                     (exponent_field >= 1023 && (fraction & (kFractionMask >> (exponent_field - 1023))) == 0);
  if (whole && power < 15) {
    FPBENCH_FUZZ_CHECK(fuzz::WithinBound(shown, value, {}), "a whole number below 10^15 is shown exactly");
  }

  // 6 * 10^(P-15) is 0.6 units of the 15th digit. Each of the at most
  // |P| + 20 scaling steps truncates a mantissa held at 60 bits or more, a
  // relative loss below 2^-59; 2^-58 leaves a margin.
  const uint32_t steps = static_cast<uint32_t>(power < 0 ? -power : power) + 20;
  const ExactNumber rounding = 6 * fuzz::PowerOfTen(power - 15);
  FPBENCH_FUZZ_CHECK(fuzz::WithinBound(shown, value, {rounding, fuzz::ScaledMagnitude(value, steps, -58)}),
             "text lies within the rounding error of the value (decimal exponent %d)", power);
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
  double value;
  std::memcpy(&value, &bits, sizeof value);
  fuzz::Context() = Format("R8ToStr, value bits 0x%016llX, %d registers in use, control word %04X",
                           static_cast<unsigned long long>(bits), setup.occupied, setup.control_word);

  // On the heap, so that the sanitizer also sees a write past the guard.
  char* area = new char[kAreaSize];
  fuzz::FillGuard(area, kAreaSize);

  fuzz::ArrangeUnit(setup, setup.occupied);
  const X87State before = fuzz::Snapshot();
  const int32_t length = R8ToStr(value, area);
  const X87State after = fuzz::Snapshot();
  X87Reset();

  const std::string text = fuzz::CheckedText(area, kAreaSize, kMaxLength, "R8ToStr");
  fuzz::Context() += "\ntext \"" + fuzz::Printable(text) + "\"";
  FPBENCH_FUZZ_CHECK(length == static_cast<int32_t>(text.size()), "result %d is the text's length %zu", length, text.size());
  // Every register, the tags, the stack top, the flags and condition codes,
  // the control word: the routine executes no x87 instruction.
  FPBENCH_FUZZ_CHECK(fuzz::SameArchitecturalState(before, after), "x87 state untouched\nbefore %s\nafter  %s",
             fuzz::DescribeUnit(before).c_str(), fuzz::DescribeUnit(after).c_str());
  CheckText(bits, text);

  delete[] area;
  return 0;
}
