#include "peers/contestants.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "contestants/float_to_str.h"
#include "contestants/lib_real_to_text.h"
#include "contestants/r8_to_str.h"
#include "floatdollar/float_dollar.h"
#include "harness/result_buffer.h"

#if FPBENCH_PEERS_HAVE_FMT
#include <fmt/format.h>
#endif
#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
#include <double-conversion/double-conversion.h>
#endif
#if FPBENCH_PEERS_HAVE_DRAGONBOX
#include <dragonbox/dragonbox_to_chars.h>
#endif

namespace peers {
namespace {

// --- This project's converters, called as fpconv calls them -----------------

// float$'s format text for a count of significant digits: "%", the precision
// code ("1" to "9", then "A" = 10 to "J" = 19) and the skipped "f".
const char* FloatDollarFormat(int digits) {
  static const char* const kFormats[] = {
      nullptr, "%1f", "%2f", "%3f", "%4f", "%5f", "%6f", "%7f", "%8f", "%9f", "%Af",
      "%Bf",   "%Cf", "%Df", "%Ef", "%Ff", "%Gf", "%Hf", "%If", "%Jf"};
  return kFormats[digits];
}

void FloatDollarReal8(REAL8 value) { FloatDollar(nullptr, reinterpret_cast<uintptr_t>(&value)); }
void FloatDollarDigits(REAL8 value, int digits) {
  FloatDollar(FloatDollarFormat(digits), reinterpret_cast<uintptr_t>(&value));
}

void FloatToStrReal8(REAL8 value) { FloatToStr(value, ResultBuffer); }
void R8ToStrReal8(REAL8 value) { R8ToStr(value, ResultBuffer); }

// As the timing table calls it: 6 decimals, width 0, flags 0x802, from a
// REAL10 in memory; the REAL8 is widened exactly with integer code.
void LibRealToTextTable(REAL8 value) {
  const REAL10 source = WidenToReal10(value);
  LibRealToResult(&source);
}
void LibRealToTextDecimals(REAL8 value, int decimals) {
  const REAL10 source = WidenToReal10(value);
  LibRealToText(&source, static_cast<uint32_t>(decimals), ResultBuffer, lib_flags::kSourceMemory);
}

// --- Today's converters, at 7 significant digits as "%.7g" writes them ------

void SnprintfG7(REAL8 value) { std::snprintf(ResultBuffer, kResultBufferSize, "%.7g", value); }

void ToCharsG7(REAL8 value) {
  *std::to_chars(ResultBuffer, ResultBuffer + kResultBufferSize - 1, value, std::chars_format::general, 7).ptr =
      '\0';
}

void ToCharsShortest(REAL8 value) {
  *std::to_chars(ResultBuffer, ResultBuffer + kResultBufferSize - 1, value).ptr = '\0';
}

#if FPBENCH_PEERS_HAVE_FMT
void FmtG7(REAL8 value) { *fmt::format_to(ResultBuffer, "{:.7g}", value) = '\0'; }
#endif

#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
// Its precision mode rounds halfway cases away from zero, as its header
// says; "%.7g" rounds them to even, so the two part at exact ties.
//
// "%g": exponent form when the exponent X < -4 (more than four leading
// zeros) or X >= 7 (no zeros padded behind the digits), trailing zeros
// dropped, an exponent sign always and at least two exponent digits.
const double_conversion::DoubleToStringConverter kPrintfGConverter(
    double_conversion::DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN |
        double_conversion::DoubleToStringConverter::NO_TRAILING_ZERO,
    "inf", "nan", 'e', /*decimal_in_shortest_low=*/-4, /*decimal_in_shortest_high=*/7,
    /*max_leading_padding_zeroes_in_precision_mode=*/4,
    /*max_trailing_padding_zeroes_in_precision_mode=*/0, /*min_exponent_width=*/2);

void DoubleConversionG7(REAL8 value) {
  double_conversion::StringBuilder builder(ResultBuffer, kResultBufferSize);
  kPrintfGConverter.ToPrecision(value, 7, &builder);
  builder.Finalize();
}
#endif

#if FPBENCH_PEERS_HAVE_DRAGONBOX
void DragonboxShortest(REAL8 value) { jkj::dragonbox::to_chars(value, ResultBuffer); }
#endif

const Contestant kToCharsG7 = {"to_chars", "std::to_chars(general, 7)", Contract::kPrintfG7,
                               X87Setup::kEmptyStack, ToCharsG7, nullptr};

}  // namespace

const std::vector<Contestant>& Contestants() {
  // Ours meet a full register stack as in the timing table: float$ and
  // LibRealToText keep the caller's registers, R8ToStr uses none, and
  // FloatToStr loses its first argument to the full stack, as its design
  // says (the later calls of a loop find its three registers free). Today's
  // converters are C++ functions, which may only be called with the unit empty.
  static const std::vector<Contestant> contestants = {
      {"float$", "float$ REAL8", Contract::kFloatDollar, X87Setup::kFullStack, FloatDollarReal8,
       FloatDollarDigits},
      {"FloatToStr", "FloatToStr", Contract::kFloatToStr, X87Setup::kFullStack, FloatToStrReal8, nullptr},
      {"R8ToStr", "R8ToStr", Contract::kR8ToStr, X87Setup::kFullStack, R8ToStrReal8, nullptr},
      {"LibRealToText", "Ulk's lib", Contract::kLibRealToText, X87Setup::kFullStack, LibRealToTextTable,
       LibRealToTextDecimals},
      {"snprintf", "snprintf %.7g", Contract::kPrintfG7, X87Setup::kEmptyStack, SnprintfG7, nullptr},
      kToCharsG7,
#if FPBENCH_PEERS_HAVE_FMT
      {"fmt", "fmt::format_to {:.7g}", Contract::kPrintfG7, X87Setup::kEmptyStack, FmtG7, nullptr},
#endif
#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
      {"double-conversion", "double-conversion ToPrecision(7)", Contract::kPrintfG7, X87Setup::kEmptyStack,
       DoubleConversionG7, nullptr, /*ties_away_from_zero=*/true},
#endif
      {"to_chars-shortest", "std::to_chars shortest", Contract::kShortest, X87Setup::kEmptyStack,
       ToCharsShortest, nullptr},
#if FPBENCH_PEERS_HAVE_DRAGONBOX
      {"dragonbox", "Dragonbox shortest", Contract::kShortest, X87Setup::kEmptyStack, DragonboxShortest,
       nullptr},
#endif
  };
  return contestants;
}

const std::vector<LeftOut>& LeftOutContestants() {
  static const std::vector<LeftOut> left_out = {
#if !FPBENCH_PEERS_HAVE_FMT
      {"fmt::format_to {:.7g}", "libfmt-dev"},
#endif
#if !FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
      {"double-conversion ToPrecision(7)", "libdouble-conversion-dev"},
#endif
#if !FPBENCH_PEERS_HAVE_DRAGONBOX
      {"Dragonbox shortest", "libdragonbox-dev"},
#endif
  };
  return left_out;
}

const Contestant& RatioBase() { return kToCharsG7; }

}  // namespace peers
