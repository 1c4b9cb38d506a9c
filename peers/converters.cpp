#include "peers/converters.h"

#include <charconv>
#include <cstdio>

#include "platform/result_buffer.h"

#if FPBENCH_PEERS_HAVE_FMT
#include <fmt/format.h>
#endif
#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
#include <double-conversion/double-conversion.h>
#endif
#if FPBENCH_PEERS_HAVE_DRAGONBOX
#include <dragonbox/dragonbox_to_chars.h>
#endif

namespace fpbench::peers {
namespace {

using fpbench::ConversionOptions;
using fpbench::Operand;

// --- This project's converters, from the catalogue --------------------------

// Ours meet a full register stack as in the timing table: float$ keeps the
// caller's registers, LibRealToText saves the whole unit, R8ToStr uses none,
// and FloatToStr loses its first argument to the full stack, as its design
// says (the later calls of a loop find its three registers free).
X87Setup SetupOf(fpbench::X87Promise promise) {
  return promise == fpbench::X87Promise::kCLibrary ? X87Setup::kEmptyStack : X87Setup::kFullStack;
}

// The row's label: the report's name, with the operand type where the
// converter takes others too.
std::string LabelOf(const fpbench::Contestant& entry) {
  std::string label = entry.report_label ? entry.report_label : entry.name;
  if (entry.types != fpbench::TypeBit(fpbench::RealType::kReal8)) label += " REAL8";
  return label;
}

// --- Today's converters, at 7 significant digits as "%.7g" writes them ------
// Each writes at dest, which holds kResultBufferSize bytes.

int32_t SnprintfG7(const Operand& x, const ConversionOptions&, char* dest) {
  std::snprintf(dest, kResultBufferSize, "%.7g", x.real8);
  return 0;
}

int32_t ToCharsG7(const Operand& x, const ConversionOptions&, char* dest) {
  *std::to_chars(dest, dest + kResultBufferSize - 1, x.real8, std::chars_format::general, 7).ptr = '\0';
  return 0;
}

int32_t ToCharsShortest(const Operand& x, const ConversionOptions&, char* dest) {
  *std::to_chars(dest, dest + kResultBufferSize - 1, x.real8).ptr = '\0';
  return 0;
}

#if FPBENCH_PEERS_HAVE_FMT
int32_t FmtG7(const Operand& x, const ConversionOptions&, char* dest) {
  *fmt::format_to(dest, "{:.7g}", x.real8) = '\0';
  return 0;
}
#endif

#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
// "%g": exponent form when the exponent X < -4 (more than four leading
// zeros) or X >= 7 (no zeros padded behind the digits), trailing zeros
// dropped, an exponent sign always and at least two exponent digits. Its
// precision mode rounds halfway cases away from zero, as its header says;
// "%.7g" rounds them to even, so the two part at exact ties.
const double_conversion::DoubleToStringConverter kPrintfGConverter(
    double_conversion::DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN |
        double_conversion::DoubleToStringConverter::NO_TRAILING_ZERO,
    "inf", "nan", 'e', /*decimal_in_shortest_low=*/-4, /*decimal_in_shortest_high=*/7,
    /*max_leading_padding_zeroes_in_precision_mode=*/4,
    /*max_trailing_padding_zeroes_in_precision_mode=*/0, /*min_exponent_width=*/2);

int32_t DoubleConversionG7(const Operand& x, const ConversionOptions&, char* dest) {
  double_conversion::StringBuilder builder(dest, kResultBufferSize);
  kPrintfGConverter.ToPrecision(x.real8, 7, &builder);
  builder.Finalize();
  return 0;
}
#endif

#if FPBENCH_PEERS_HAVE_DRAGONBOX
int32_t DragonboxShortest(const Operand& x, const ConversionOptions&, char* dest) {
  jkj::dragonbox::to_chars(x.real8, dest);
  return 0;
}
#endif

Converter Today(const char* name, const char* label, Contract contract, ConvertFunction convert) {
  return {name, label, contract, nullptr, X87Setup::kEmptyStack, convert, ConversionOptions{}};
}

std::vector<Converter> MakeConverters(std::vector<LeftOut>* left_out) {
  std::vector<Converter> converters;
  for (const fpbench::Contestant& entry : fpbench::Contestants()) {
    if (entry.promise == fpbench::X87Promise::kCLibrary) continue;  // today's, in the list below
    if (!(entry.types & fpbench::TypeBit(fpbench::RealType::kReal8))) {
      left_out->push_back({entry.name, "it takes no REAL8"});
      continue;
    }
    converters.push_back({entry.name, LabelOf(entry), Contract::kCatalogue, &entry, SetupOf(entry.promise),
                          entry.convert, ConversionOptions{}});
  }
  converters.push_back(Today("snprintf", "snprintf %.7g", Contract::kPrintfG7, SnprintfG7));
  converters.push_back(Today(kRatioBaseName, "std::to_chars(general, 7)", Contract::kPrintfG7, ToCharsG7));
#if FPBENCH_PEERS_HAVE_FMT
  converters.push_back(Today("fmt", "fmt::format_to {:.7g}", Contract::kPrintfG7, FmtG7));
#else
  left_out->push_back({"fmt::format_to {:.7g}", "not found at build time; Debian package libfmt-dev"});
#endif
#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
  converters.push_back(
      Today("double-conversion", "double-conversion ToPrecision(7)", Contract::kPrintfG7, DoubleConversionG7));
  converters.back().ties_away_from_zero = true;
#else
  left_out->push_back(
      {"double-conversion ToPrecision(7)", "not found at build time; Debian package libdouble-conversion-dev"});
#endif
  converters.push_back(Today("to_chars-shortest", "std::to_chars shortest", Contract::kShortest, ToCharsShortest));
#if FPBENCH_PEERS_HAVE_DRAGONBOX
  converters.push_back(Today("dragonbox", "Dragonbox shortest", Contract::kShortest, DragonboxShortest));
#else
  left_out->push_back({"Dragonbox shortest", "not found at build time; Debian package libdragonbox-dev"});
#endif
  return converters;
}

struct Lists {
  std::vector<LeftOut> left_out;
  std::vector<Converter> converters = MakeConverters(&left_out);
};

const Lists& TheLists() {
  static const Lists lists;
  return lists;
}

}  // namespace

const std::vector<Converter>& Converters() { return TheLists().converters; }
const std::vector<LeftOut>& LeftOutConverters() { return TheLists().left_out; }

fpbench::ConversionOptions OptionsWithPrecision(const Converter& converter, int precision) {
  if (precision == 0 || converter.entry == nullptr) return converter.options;
  return fpbench::OptionsForSignificantDigits(*converter.entry, precision);
}

}  // namespace fpbench::peers
