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
#include "platform/result_buffer.h"

namespace fpbench {
namespace {

// Exact REAL10 of a REAL8: same value, wider fields; subnormals normalised.
// Integer work only, so it may run with the x87 stack full.
REAL10 WidenToReal10(REAL8 x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF)  // infinity or NaN: the payload keeps its place under the explicit bit
    return {(uint64_t{1} << 63) | (fraction << 11), static_cast<uint16_t>(sign | 0x7FFF)};
  if (exponent == 0) {
    if (fraction == 0) return {0, sign};
    int shift = __builtin_clzll(fraction);  // bring the leading one to bit 63
    return {fraction << shift, static_cast<uint16_t>(sign | (16383 - 1022 + 11 - shift))};
  }
  return {(uint64_t{1} << 63) | (fraction << 11), static_cast<uint16_t>(sign | (exponent - 1023 + 16383))};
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

constexpr Contestant kContestants[] = {
    {.name = "float$",
     .alias = "floatdollar",
     .report_label = "float$",
     .types = kEveryType,
     .default_type = RealType::kReal8,
     .options = OptionBit(Option::kFormat),
     .has_result = false,
     .max_text_length = static_cast<int>(kResultBufferSize) - 1,  // a text that fills ResultBuffer
     .promise = X87Promise::kPreservesAll,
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
     .promise = X87Promise::kPreservesAll,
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
     .promise = X87Promise::kPreservesAll,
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
     .promise = X87Promise::kUsesNoX87,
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
     .promise = X87Promise::kTrashesThreeAboveTop,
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
     .promise = X87Promise::kSavesWholeState,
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
     .promise = X87Promise::kCLibrary,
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

std::span<const Contestant> Contestants() { return kContestants; }

const Contestant* FindContestant(std::string_view name) {
  for (const Contestant& c : kContestants)
    if (EqualsIgnoringCase(name, c.name) || EqualsIgnoringCase(name, c.alias)) return &c;
  return nullptr;
}

}  // namespace fpbench
