// The catalogue's entries and the small adapters that call each converter
// for one operand in its own way.
#include "contestants/catalogue.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "contestants/float_to_str.h"
#include "contestants/lib_real_to_text.h"
#include "contestants/r8_to_str.h"
#include "floatdollar/float_dollar.h"
#include "floatdollar/float_dollar_exact.h"
#include "floatdollar/float_dollar_fast.h"
#include "platform/real_types.h"
#include "platform/result_buffer.h"

namespace fpbench {
namespace {

// Exact REAL10 of a REAL8: same value, wider fields; subnormals normalised.
// Integer work only, so it may run with the x87 stack full.
REAL10 WidenToReal10(REAL8 x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  using real10::kExponentBias, real10::kExponentField, real10::kIntegerBit;
  const uint16_t sign = (bits >> 63) ? real10::kSignBit : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF)  // infinity or NaN: the payload keeps its place under the explicit bit
    return {kIntegerBit | (fraction << 11), static_cast<uint16_t>(sign | kExponentField)};
  if (exponent == 0) {
    if (fraction == 0) return {0, sign};
    int shift = __builtin_clzll(fraction);  // bring the leading one to bit 63
    return {fraction << shift, static_cast<uint16_t>(sign | (kExponentBias - 1022 + 11 - shift))};
  }
  return {kIntegerBit | (fraction << 11), static_cast<uint16_t>(sign | (exponent - 1023 + kExponentBias))};
}

// float$ and float$fast write into ResultBuffer; a REAL8 goes by address,
// the other types as a one-operand chain.
template <char* (*kConvert)(const char*, uintptr_t)>
int32_t ConvertThroughFloatDollarContract(const Operand& x, const ConversionOptions& options, char* dest) {
  const char* text = nullptr;
  switch (x.type) {
    case RealType::kReal8:
      text = kConvert(options.format, reinterpret_cast<uintptr_t>(&x.real8));
      break;
    case RealType::kReal4:
      OperandSlots[0] = reinterpret_cast<uintptr_t>(&x.real4);
      text = kConvert(options.format, operand::kLoad | operand::kReal4);
      break;
    case RealType::kReal10:
      OperandSlots[0] = reinterpret_cast<uintptr_t>(&x.real10);
      text = kConvert(options.format, operand::kLoad | operand::kReal10);
      break;
  }
  if (dest != text) std::strcpy(dest, text);
  return 0;
}

constexpr auto ConvertFloatDollar = ConvertThroughFloatDollarContract<FloatDollar>;
constexpr auto ConvertFloatDollarFast = ConvertThroughFloatDollarContract<FloatDollarFast>;
constexpr auto ConvertFloatDollarExact = ConvertThroughFloatDollarContract<FloatDollarExact>;

int32_t ConvertR8ToStr(const Operand& x, const ConversionOptions&, char* dest) {
  assert(x.type == RealType::kReal8);
  return R8ToStr(x.real8, dest);
}

int32_t ConvertFloatToStr(const Operand& x, const ConversionOptions&, char* dest) {
  assert(x.type == RealType::kReal8);
  FloatToStr(x.real8, dest);
  return 0;
}

// LibRealToText reads a REAL10 from memory; the narrower types are widened
// exactly first.
int32_t ConvertLibRealToText(const Operand& x, const ConversionOptions& options, char* dest) {
  assert(options.decimals <= 0xFF && options.width <= 0xFF);
  REAL10 source = x.real10;
  if (x.type == RealType::kReal8) source = WidenToReal10(x.real8);
  if (x.type == RealType::kReal4) source = WidenToReal10(static_cast<REAL8>(x.real4));
  const uint32_t format = options.decimals | (options.width << 8);
  const uint32_t flags = lib_flags::kSourceMemory | (options.scientific ? lib_flags::kScientific : 0);
  return LibRealToText(&source, format, dest, flags);
}

// The report's format. Its longest text: a sign, seven digits, the point,
// "e-" and three exponent digits.
constexpr const char kSprintfFormat[] = "%.7g";
constexpr int kSprintfMaxLength = 1 + 7 + 1 + 2 + 3;

int32_t ConvertSprintf(const Operand& x, const ConversionOptions&, char* dest) {
  assert(x.type == RealType::kReal8);
  std::snprintf(dest, kSprintfMaxLength + 1, kSprintfFormat, x.real8);
  return 0;
}

constexpr unsigned kReal8Only = TypeBit(RealType::kReal8);
constexpr unsigned kEveryType = TypeBit(RealType::kReal4) | TypeBit(RealType::kReal8) | TypeBit(RealType::kReal10);

// float$'s and float$fast's: 7 digits without a format text, 1 to 19 by its
// precision code, the last one within a unit of the correctly rounded one
// up to 15 digits.
// Beyond 15 digits its 64-bit arithmetic leaves errors of up to some 20
// units in the 17th digit and 2,000 in the 19th (fpbench-peers --accuracy):
// within one unit of the 15th.
constexpr DigitContract kFloatDollarContract = {DigitLayout::kSignificant, kFloatDollarDefaultDigits, 0,
                                                PrecisionOption::kPrecisionCode, kFloatDollarMaxDigits,
                                                Rounding::kWithinOneUnit, 15};

// float$exact's: float$'s calls, every digit correctly rounded, ties to even.
constexpr DigitContract kFloatDollarExactContract = {DigitLayout::kSignificant, kFloatDollarDefaultDigits, 0,
                                                     PrecisionOption::kPrecisionCode, kFloatDollarMaxDigits,
                                                     Rounding::kCorrect, kFloatDollarMaxDigits};

// A format text of every precision code, for the options of a call.
constexpr FloatDollarFormatText kFormatTexts[kFloatDollarMaxDigits + 1] = {
    {}, FloatDollarFormatFor(1), FloatDollarFormatFor(2), FloatDollarFormatFor(3), FloatDollarFormatFor(4),
    FloatDollarFormatFor(5), FloatDollarFormatFor(6), FloatDollarFormatFor(7), FloatDollarFormatFor(8),
    FloatDollarFormatFor(9), FloatDollarFormatFor(10), FloatDollarFormatFor(11), FloatDollarFormatFor(12),
    FloatDollarFormatFor(13), FloatDollarFormatFor(14), FloatDollarFormatFor(15), FloatDollarFormatFor(16),
    FloatDollarFormatFor(17), FloatDollarFormatFor(18), FloatDollarFormatFor(19)};

constexpr Contestant kContestants[] = {
    {.name = "float$",
     .alias = "floatdollar",
     .report_label = "float$",
     .types = kEveryType,
     .default_type = RealType::kReal8,
     .options = OptionBit(Option::kFormat),
     .has_result = false,
     .max_text_length = static_cast<int>(kResultBufferSize) - 1,  // a text that fills ResultBuffer
     .refusal_text = nullptr,
     .promise = X87Promise::kPreservesAll,
     .own_path_for_empty_unit = false,
     .digit_contract = kFloatDollarContract,
     .convert = ConvertFloatDollar,
     .source = "floatdollar/float_dollar"},
    {.name = "float$fast",
     .alias = nullptr,
     .report_label = nullptr,  // not in the fixed report
     .types = kEveryType,
     .default_type = RealType::kReal8,
     .options = OptionBit(Option::kFormat),
     .has_result = false,
     .max_text_length = static_cast<int>(kResultBufferSize) - 1,  // float$'s texts
     .refusal_text = nullptr,
     .promise = X87Promise::kPreservesAll,
     .own_path_for_empty_unit = true,  // it skips the register saves on an empty unit
     .digit_contract = kFloatDollarContract,
     .convert = ConvertFloatDollarFast,
     .source = "floatdollar/float_dollar_fast"},
    {.name = "float$exact",
     .alias = nullptr,
     .report_label = nullptr,  // not in the fixed report
     .types = kEveryType,
     .default_type = RealType::kReal8,
     .options = OptionBit(Option::kFormat),
     .has_result = false,
     .max_text_length = static_cast<int>(kResultBufferSize) - 1,  // float$'s texts
     .refusal_text = nullptr,
     .promise = X87Promise::kPreservesAll,
     .own_path_for_empty_unit = false,  // a lone operand runs no x87 instruction in either state
     .digit_contract = kFloatDollarExactContract,
     .convert = ConvertFloatDollarExact,
     .source = "floatdollar/float_dollar_exact"},
    {.name = "R8ToStr",
     .alias = nullptr,
     .report_label = "R8ToStr",
     .types = kReal8Only,
     .default_type = RealType::kReal8,
     .options = 0,
     .has_result = true,  // the text's length
     .max_text_length = kR8ToStrMaxLength,
     .refusal_text = nullptr,
     .promise = X87Promise::kUsesNoX87,
     .own_path_for_empty_unit = false,
     // 15 significant digits, trailing zeros dropped; its truncation to 16
     // digits before rounding can leave the last one a unit low.
     .digit_contract = {DigitLayout::kSignificant, 15, 0, PrecisionOption::kNone, 15, Rounding::kWithinOneUnit, 15},
     .convert = ConvertR8ToStr,
     .source = "contestants/r8_to_str"},
    {.name = "FloatToStr",
     .alias = nullptr,
     .report_label = "FloatToStr",
     .types = kReal8Only,
     .default_type = RealType::kReal8,
     .options = 0,
     .has_result = false,
     .max_text_length = kFloatToStrMaxLength,
     .refusal_text = nullptr,
     .promise = X87Promise::kTrashesThreeAboveTop,
     .own_path_for_empty_unit = false,
     // 7 significant digits; whole numbers below 2^52 in full, which the
     // audit reads as digits beyond the contract's.
     .digit_contract = {DigitLayout::kSignificant, 7, 0, PrecisionOption::kNone, 7, Rounding::kWithinOneUnit, 7},
     .convert = ConvertFloatToStr,
     .source = "contestants/float_to_str"},
    {.name = "LibRealToText",
     .alias = nullptr,
     .report_label = "Ulk's lib",
     .types = kEveryType,
     .default_type = RealType::kReal10,
     .options = OptionBit(Option::kDecimals) | OptionBit(Option::kWidth) | OptionBit(Option::kScientific),
     .has_result = true,  // 1, or 0 after "ERROR"
     .max_text_length = kLibRealToTextMaxLength,
     .refusal_text = "ERROR",  // its scaling overflows near the ends of REAL10's range
     .promise = X87Promise::kSavesWholeState,
     .own_path_for_empty_unit = false,
     // 6 decimals in fixed layout by default, as the timing table calls it;
     // fixed layout stops at 16 significant digits and decimals at 15, so
     // scientific layout reaches 16.
     .digit_contract = {DigitLayout::kDecimals, 6, 16, PrecisionOption::kScientificDecimals, 16,
                        Rounding::kWithinOneUnit, 16},
     .convert = ConvertLibRealToText,
     .source = "contestants/lib_real_to_text"},
    {.name = "sprintf",
     .alias = nullptr,
     .report_label = "sprintf",
     .types = kReal8Only,
     .default_type = RealType::kReal8,
     .options = 0,
     .has_result = false,
     .max_text_length = kSprintfMaxLength,
     .refusal_text = nullptr,
     .promise = X87Promise::kCLibrary,
     .own_path_for_empty_unit = false,
     .digit_contract = {DigitLayout::kSignificant, 7, 0, PrecisionOption::kNone, 7, Rounding::kCorrect, 7},
     .convert = ConvertSprintf,
     .source = nullptr},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, const char* b) {
  if (b == nullptr || a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

}  // namespace

const char* RealTypeName(RealType type) {
  switch (type) {
    case RealType::kReal4: return "real4";
    case RealType::kReal8: return "real8";
    case RealType::kReal10: return "real10";
  }
  return "";
}

const char* OptionName(Option option) {
  switch (option) {
    case Option::kFormat: return "format";
    case Option::kDecimals: return "decimals";
    case Option::kWidth: return "width";
    case Option::kScientific: return "scientific";
  }
  return "";
}

const char* X87PromiseName(X87Promise promise) {
  switch (promise) {
    case X87Promise::kPreservesAll: return "preserves-all";
    case X87Promise::kTrashesThreeAboveTop: return "trashes-three-above-top";
    case X87Promise::kUsesNoX87: return "uses-no-x87";
    case X87Promise::kSavesWholeState: return "saves-whole-state";
    case X87Promise::kCLibrary: return "c-library";
  }
  return "";
}

const char* DigitLayoutName(DigitLayout layout) {
  switch (layout) {
    case DigitLayout::kSignificant: return "significant";
    case DigitLayout::kDecimals: return "decimals";
  }
  return "";
}

const char* PrecisionOptionName(PrecisionOption option) {
  switch (option) {
    case PrecisionOption::kNone: return "none";
    case PrecisionOption::kPrecisionCode: return "precision-code";
    case PrecisionOption::kScientificDecimals: return "scientific-decimals";
  }
  return "";
}

const char* RoundingName(Rounding rounding) {
  switch (rounding) {
    case Rounding::kWithinOneUnit: return "within-one-unit";
    case Rounding::kCorrect: return "correct";
  }
  return "";
}

std::span<const Contestant> Contestants() { return kContestants; }

namespace {

bool DefaultCallGives(const DigitContract& contract, int digits) {
  return contract.layout == DigitLayout::kSignificant && contract.digits == digits;
}

}  // namespace

bool TakesSignificantDigits(const Contestant& contestant, int digits) {
  const DigitContract& contract = contestant.digit_contract;
  if (DefaultCallGives(contract, digits)) return true;
  return contract.precision_option != PrecisionOption::kNone && digits >= 1 && digits <= contract.max_precision;
}

ConversionOptions OptionsForSignificantDigits(const Contestant& contestant, int digits) {
  assert(TakesSignificantDigits(contestant, digits));
  const DigitContract& contract = contestant.digit_contract;
  ConversionOptions options;
  if (DefaultCallGives(contract, digits)) return options;
  switch (contract.precision_option) {
    case PrecisionOption::kNone: break;
    case PrecisionOption::kPrecisionCode: options.format = kFormatTexts[digits].text; break;
    case PrecisionOption::kScientificDecimals:
      options.scientific = true;
      options.decimals = static_cast<uint32_t>(digits - 1);
      break;
  }
  return options;
}

const Contestant* FindContestant(std::string_view name) {
  for (const Contestant& c : kContestants)
    if (EqualsIgnoringCase(name, c.name) || EqualsIgnoringCase(name, c.alias)) return &c;
  return nullptr;
}

}  // namespace fpbench
