#include "peers/converters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "peers/value_sets.h"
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
using fpbench::RealType;

// --- This project's converters, from the catalogue --------------------------

// Ours meet a full register stack as in the timing table: float$ keeps the
// caller's registers, LibRealToText saves the whole unit, R8ToStr uses none,
// and FloatToStr loses its first argument to the full stack, as its design
// says (the later calls of a loop find its three registers free).
X87Setup SetupOf(fpbench::X87Promise promise) {
  return promise == fpbench::X87Promise::kCLibrary ? X87Setup::kEmptyStack : X87Setup::kFullStack;
}

const char* UpperTypeName(RealType type) {
  switch (type) {
    case RealType::kReal4: return "REAL4";
    case RealType::kReal8: return "REAL8";
    case RealType::kReal10: return "REAL10";
  }
  return "";
}

// The row's label: the report's name, with the operand type where the
// converter takes others too (the labels of the table before the grid).
std::string LabelOf(const fpbench::Contestant& entry, RealType type) {
  std::string label = entry.report_label ? entry.report_label : entry.name;
  if (entry.types != fpbench::TypeBit(type)) label += std::string(" ") + UpperTypeName(type);
  return label;
}

Demand DemandOf(const fpbench::DigitContract& contract) {
  return contract.rounding == fpbench::Rounding::kCorrect ? Demand::kExact : Demand::kNone;
}

Precision PrecisionOfDefaultCall(const fpbench::DigitContract& contract) {
  return contract.layout == fpbench::DigitLayout::kDecimals
             ? Precision::Decimals(contract.digits, contract.max_significant)
             : Precision::Significant(contract.digits);
}

void AddOurs(const Cell& cell, std::vector<Converter>* rows) {
  for (const fpbench::Contestant& entry : fpbench::Contestants()) {
    if (entry.promise == fpbench::X87Promise::kCLibrary) continue;  // today's, among today's below
    if (!(entry.types & fpbench::TypeBit(cell.type))) continue;
    const fpbench::DigitContract& contract = entry.digit_contract;
    Converter row;
    row.name = entry.name;
    row.label = LabelOf(entry, cell.type);
    row.ours = true;
    row.check = Check::kWithinOneUnit;
    row.demand = DemandOf(contract);
    row.x87_setup = SetupOf(entry.promise);
    row.convert = entry.convert;
    row.digits = cell.digits;
    row.refusal_text = entry.refusal_text;
    // The timing table's call: an entry whose default call counts decimals
    // keeps its row in the table's cell.
    if (cell == Cell{RealType::kReal8, 7} && contract.layout == fpbench::DigitLayout::kDecimals) {
      row.precision = PrecisionOfDefaultCall(contract);
      rows->push_back(row);
    }
    if (cell.shortest() || !fpbench::TakesSignificantDigits(entry, cell.digits)) continue;
    row.options = fpbench::OptionsForSignificantDigits(entry, cell.digits);
    row.precision = Precision::Significant(cell.digits);
    row.allowed_error_units = std::pow(10.0, std::max(0, cell.digits - contract.rounding_digits));
    if (contract.precision_option == fpbench::PrecisionOption::kScientificDecimals) row.label += " scientific";
    rows->push_back(row);
    if (entry.own_path_for_empty_unit) {
      row.label += ", empty unit";
      row.x87_setup = X87Setup::kEmptyStack;
      rows->push_back(row);
    }
  }
}

// --- Today's converters ------------------------------------------------------
// Each writes at dest, which holds kResultBufferSize bytes. The value comes
// in its own type; a REAL10 as the long double it is, its 10 bytes copied.

template <typename T>
T ValueOf(const Operand& x) {
  if constexpr (std::is_same_v<T, float>) {
    return x.real4;
  } else if constexpr (std::is_same_v<T, double>) {
    return x.real8;
  } else {
    return LongDoubleOf(x.real10);
  }
}

template <typename T, int kDigits>
struct Snprintf {
  static int32_t Convert(const Operand& x, const ConversionOptions&, char* dest) {
    if constexpr (std::is_same_v<T, long double>) {
      std::snprintf(dest, kResultBufferSize, "%.*Lg", kDigits, ValueOf<T>(x));
    } else {
      std::snprintf(dest, kResultBufferSize, "%.*g", kDigits, static_cast<double>(ValueOf<T>(x)));
    }
    return 0;
  }
};

template <typename T, int kDigits>
struct ToChars {
  static int32_t Convert(const Operand& x, const ConversionOptions&, char* dest) {
    *std::to_chars(dest, dest + kResultBufferSize - 1, ValueOf<T>(x), std::chars_format::general, kDigits).ptr = '\0';
    return 0;
  }
};

template <typename T, int kDigits>
struct ToCharsShortest {
  static int32_t Convert(const Operand& x, const ConversionOptions&, char* dest) {
    *std::to_chars(dest, dest + kResultBufferSize - 1, ValueOf<T>(x)).ptr = '\0';
    return 0;
  }
};

#if FPBENCH_PEERS_HAVE_FMT
template <typename T, int kDigits>
struct Fmt {
  static int32_t Convert(const Operand& x, const ConversionOptions&, char* dest) {
    *fmt::format_to(dest, "{:.{}g}", ValueOf<T>(x), kDigits) = '\0';
    return 0;
  }
};
#endif

#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
// "%g": exponent form when the exponent X < -4 (more than four leading
// zeros) or X >= the precision (no zeros padded behind the digits),
// trailing zeros dropped, an exponent sign always and at least two exponent
// digits. Its precision mode rounds halfway cases away from zero, as its
// header says; "%g" rounds them to even, so the two part at exact ties.
const double_conversion::DoubleToStringConverter kPrintfGConverter(
    double_conversion::DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN |
        double_conversion::DoubleToStringConverter::NO_TRAILING_ZERO,
    "inf", "nan", 'e', /*decimal_in_shortest_low=*/-4, /*decimal_in_shortest_high=*/7,
    /*max_leading_padding_zeroes_in_precision_mode=*/4,
    /*max_trailing_padding_zeroes_in_precision_mode=*/0, /*min_exponent_width=*/2);

// A REAL4 goes in widened to double, which holds it exactly.
template <typename T, int kDigits>
struct DoubleConversion {
  static int32_t Convert(const Operand& x, const ConversionOptions&, char* dest) {
    double_conversion::StringBuilder builder(dest, kResultBufferSize);
    kPrintfGConverter.ToPrecision(static_cast<double>(ValueOf<T>(x)), kDigits, &builder);
    builder.Finalize();
    return 0;
  }
};
#endif

#if FPBENCH_PEERS_HAVE_DRAGONBOX
template <typename T, int kDigits>
struct DragonboxShortest {
  static int32_t Convert(const Operand& x, const ConversionOptions&, char* dest) {
    jkj::dragonbox::to_chars(ValueOf<T>(x), dest);
    return 0;
  }
};
#endif

// The instance of a converter template for the cell: one function per type
// and precision, so the precision is a constant as in a program that prints
// at one precision.
template <template <typename, int> class F, typename T>
ConvertFunction AtDigits(int digits) {
  switch (digits) {
    case 0: return F<T, 0>::Convert;
    case 7: return F<T, 7>::Convert;
    case 9: return F<T, 9>::Convert;
    case 15: return F<T, 15>::Convert;
    case 17: return F<T, 17>::Convert;
    case 19: return F<T, 19>::Convert;
  }
  return nullptr;
}

// kWide false: a converter of float and double only.
template <template <typename, int> class F, bool kWide = true>
ConvertFunction At(const Cell& cell) {
  switch (cell.type) {
    case RealType::kReal4: return AtDigits<F, float>(cell.digits);
    case RealType::kReal8: return AtDigits<F, double>(cell.digits);
    case RealType::kReal10:
      if constexpr (kWide) return AtDigits<F, long double>(cell.digits);
      break;
  }
  return nullptr;
}

Converter Today(const Cell& cell, const char* name, std::string label, ConvertFunction convert) {
  Converter row;
  row.name = name;
  row.label = std::move(label);
  row.check = cell.shortest() ? Check::kShortest : Check::kPrintfText;
  row.convert = convert;
  row.precision = cell.shortest() ? Precision::Shortest() : Precision::Significant(cell.digits);
  row.digits = cell.digits;
  return row;
}

void AddToday(const Cell& cell, std::vector<Converter>* rows) {
  const std::string d = std::to_string(cell.digits);
  if (cell.shortest()) {
    rows->push_back(Today(cell, kRatioBaseName, "std::to_chars shortest", At<ToCharsShortest>(cell)));
#if FPBENCH_PEERS_HAVE_DRAGONBOX
    if (cell.type != RealType::kReal10)  // it has no long double
      rows->push_back(Today(cell, "dragonbox", "Dragonbox shortest", At<DragonboxShortest, false>(cell)));
#endif
    return;
  }
  const bool wide = cell.type == RealType::kReal10;
  rows->push_back(Today(cell, "snprintf", "snprintf %." + d + (wide ? "Lg" : "g"), At<Snprintf>(cell)));
  rows->push_back(Today(cell, kRatioBaseName, "std::to_chars(general, " + d + ")", At<ToChars>(cell)));
#if FPBENCH_PEERS_HAVE_FMT
  rows->push_back(Today(cell, "fmt", "fmt::format_to {:." + d + "g}", At<Fmt>(cell)));
#endif
#if FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
  if (!wide) {  // it takes doubles only, so no REAL10
    rows->push_back(
        Today(cell, "double-conversion", "double-conversion ToPrecision(" + d + ")", At<DoubleConversion, false>(cell)));
    rows->back().demand = Demand::kExactBesideTies;
  }
#endif
}

}  // namespace

const char* X87SetupName(X87Setup setup) { return setup == X87Setup::kFullStack ? "full stack" : "empty unit"; }

std::vector<Converter> ConvertersAt(const Cell& cell) {
  std::vector<Converter> rows;
  AddOurs(cell, &rows);
  AddToday(cell, &rows);
  return rows;
}

std::vector<LeftOut> LeftOutConverters() {
  std::vector<LeftOut> left_out;
  for (const fpbench::Contestant& entry : fpbench::Contestants()) {
    if (entry.promise == fpbench::X87Promise::kCLibrary) continue;
    bool in_a_cell = false;
    for (const Cell& cell : GridCells()) {
      for (const Converter& row : ConvertersAt(cell)) in_a_cell |= row.name == entry.name;
    }
    if (!in_a_cell) left_out.push_back({entry.name, "its digit contract reaches no cell of the grid"});
  }
#if !FPBENCH_PEERS_HAVE_FMT
  left_out.push_back({"fmt::format_to {:.Ng}", "not found at build time; Debian package libfmt-dev"});
#endif
#if !FPBENCH_PEERS_HAVE_DOUBLE_CONVERSION
  left_out.push_back({"double-conversion ToPrecision(N)", "not found at build time; Debian package libdouble-conversion-dev"});
#endif
#if !FPBENCH_PEERS_HAVE_DRAGONBOX
  left_out.push_back({"Dragonbox shortest", "not found at build time; Debian package libdragonbox-dev"});
#endif
  return left_out;
}

}  // namespace fpbench::peers
