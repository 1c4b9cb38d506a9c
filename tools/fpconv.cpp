// fpconv: puts values through one of the benchmark's converters and prints
// the text, one line per value, for a look at how a converter prints a
// number and for bulk checks (values on standard input, one per line).
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "contestants/float_to_str.h"
#include "contestants/lib_real_to_text.h"
#include "contestants/r8_to_str.h"
#include "floatdollar/float_dollar.h"
#include "harness/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace {

constexpr const char kUsage[] =
    "usage: fpconv CONVERTER [OPTIONS] [--] [VALUE...]\n"
    "\n"
    "Converts each VALUE (or, with none given, each line of standard input) and\n"
    "prints the converter's text, one line per value.\n"
    "\n"
    "Converters (names are matched without regard to case):\n"
    "  float$ (or floatdollar)  options --type, --format\n"
    "  R8ToStr                  real8; --result prints the text's length\n"
    "  FloatToStr               real8\n"
    "  LibRealToText            options --type (default real10), --decimals,\n"
    "                           --width, --scientific; --result prints 1 or 0\n"
    "  sprintf                  real8, the format \"%.7g\"\n"
    "\n"
    "Options:\n"
    "  --type real4|real8|real10  the type the value is read as (default real8)\n"
    "  --format TEXT              float$ format text, passed as it stands\n"
    "  --decimals N               LibRealToText decimals, 0 to 255 (default 6); the\n"
    "                             converter shows at most 15, larger N act as 15\n"
    "  --width N                  LibRealToText field width, 0 to 255 (default 0); the\n"
    "                             converter fills at most 17, larger N act as 17\n"
    "  --scientific               LibRealToText scientific layout\n"
    "  --result                   print a TAB and the converter's result after the text\n"
    "  --help                     print this text\n"
    "\n"
    "A VALUE is decimal text (\"1.5\", \"-1e-300\", \"inf\", \"nan\"), read as the nearest\n"
    "value of the type, or an exact bit pattern: 0x and 8 hex digits for real4, 16\n"
    "for real8, 20 for real10 (sign-and-exponent word first, then the significand;\n"
    "the sign bit is part of the pattern, so no sign stands before 0x).\n"
    "\n"
    "Options may stand anywhere, as OPT VALUE or OPT=VALUE, and be shortened while\n"
    "they stay unambiguous. Of the arguments that do not begin with --, the first\n"
    "names the converter and the others are values (\"-1.5\" too); after -- every\n"
    "argument is one of these.\n";

enum class ValueType { kReal4, kReal8, kReal10 };

enum class Converter { kFloatDollar, kR8ToStr, kFloatToStr, kLibRealToText, kSprintf };

struct ConverterInfo {
  const char* name;
  const char* alias;
  Converter id;
  ValueType default_type;
  bool takes_any_type;  // otherwise real8 only
  bool has_result;
};

constexpr ConverterInfo kConverters[] = {
    {"float$", "floatdollar", Converter::kFloatDollar, ValueType::kReal8, true, false},
    {"r8tostr", nullptr, Converter::kR8ToStr, ValueType::kReal8, false, true},
    {"floattostr", nullptr, Converter::kFloatToStr, ValueType::kReal8, false, false},
    {"librealtotext", nullptr, Converter::kLibRealToText, ValueType::kReal10, true, true},
    {"sprintf", nullptr, Converter::kSprintf, ValueType::kReal8, false, false},
};

struct Options {
  const ConverterInfo* converter = nullptr;
  ValueType type = ValueType::kReal8;
  bool format_given = false;
  std::string format;
  uint32_t decimals = 6;
  uint32_t width = 0;
  bool scientific = false;
  bool print_result = false;
};

// One value in the bytes of its type.
struct Value {
  ValueType type;
  REAL4 real4;
  REAL8 real8;
  REAL10 real10;
};

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fpconv: %s\n\n%s", message.c_str(), kUsage);
  std::exit(2);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const ConverterInfo* FindConverter(std::string_view name) {
  for (const ConverterInfo& info : kConverters)
    if (EqualsIgnoringCase(name, info.name) || (info.alias && EqualsIgnoringCase(name, info.alias)))
      return &info;
  return nullptr;
}

bool ParseSmallNumber(const std::string& text, uint32_t* out) {
  if (text.empty() || text.size() > 3) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > 255) return false;
  *out = v;
  return true;
}

// A printable rendering of bad input for error messages: at most 40
// characters, control bytes and non-ASCII bytes as \xHH.
std::string Quote(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > kShown) out += "...";
  return out + "'";
}

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::kReal4: return "real4";
    case ValueType::kReal8: return "real8";
    case ValueType::kReal10: return "real10";
  }
  return "";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A bit pattern: "0x" and exactly as many hex digits as the type has nibbles.
bool ParseBitPattern(std::string_view text, ValueType type, Value* value, std::string* error) {
  const size_t digits = text.size() - 2;
  const size_t wanted = type == ValueType::kReal4 ? 8 : type == ValueType::kReal8 ? 16 : 20;
  uint64_t high = 0, low = 0;  // high: the first digits beyond 16
  for (size_t i = 2; i < text.size(); ++i) {
    int d = HexDigit(text[i]);
    if (d < 0) {
      *error = Quote(text) + " is not a hex bit pattern";
      return false;
    }
    high = (high << 4) | (low >> 60);
    low = (low << 4) | static_cast<uint64_t>(d);
  }
  if (digits != wanted) {
    *error = Quote(text) + " has " + std::to_string(digits) + " hex digits; a " + TypeName(type) +
             " pattern has " + std::to_string(wanted);
    return false;
  }
  if (type == ValueType::kReal4) {
    uint32_t bits = static_cast<uint32_t>(low);
    std::memcpy(&value->real4, &bits, sizeof bits);
  } else if (type == ValueType::kReal8) {
    std::memcpy(&value->real8, &low, sizeof low);
  } else {
    value->real10.significand = low;
    value->real10.sign_exponent = static_cast<uint16_t>(high);
  }
  return true;
}

// Exact REAL10 of a REAL8: same value, wider fields; subnormals normalised.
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

bool StartsWithHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool ParseValue(std::string_view text, ValueType type, Value* value, std::string* error) {
  value->type = type;
  if (text.empty()) {
    *error = "empty value";
    return false;
  }
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    *error = Quote(text) + " contains a NUL byte";
    return false;
  }
  // Leading white space of any kind is refused rather than skipped as the
  // decimal reader would; trailing characters are refused below.
  if (std::isspace(static_cast<unsigned char>(text[0]))) {
    *error = Quote(text) + " is not a number";
    return false;
  }
  if (StartsWithHexPrefix(text)) return ParseBitPattern(text, type, value, error);
  // A sign before 0x would make the decimal reader take a hexadecimal number;
  // a bit pattern carries its sign bit inside.
  if ((text[0] == '-' || text[0] == '+') && StartsWithHexPrefix(text.substr(1))) {
    *error = Quote(text) + " has a sign before a bit pattern; the sign bit is part of the pattern";
    return false;
  }

  // Decimal text, read as the nearest value of the type.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  bool overflow = false;
  if (type == ValueType::kReal4) {
    value->real4 = std::strtof(copy.c_str(), &end);
    overflow = errno == ERANGE && __builtin_isinf(value->real4);
  } else if (type == ValueType::kReal8) {
    value->real8 = std::strtod(copy.c_str(), &end);
    overflow = errno == ERANGE && __builtin_isinf(value->real8);
  } else {
    // The tool runs with the x87 unit empty between conversions, so the
    // library's extended-precision reader may use it here.
    long double wide = std::strtold(copy.c_str(), &end);
    overflow = errno == ERANGE && __builtin_isinf(wide);
    std::memcpy(&value->real10, &wide, sizeof value->real10);
  }
  if (end == copy.c_str() || *end != '\0') {
    *error = Quote(text) + " is not a number";
    return false;
  }
  if (overflow) {
    *error = Quote(text) + " is beyond the range of " + TypeName(type);
    return false;
  }
  return true;
}

// Runs the converter on one value; leaves the text in ResultBuffer and
// returns the converter's result (0 where it has none).
int32_t Convert(const Options& options, const Value& value) {
  int32_t result = 0;
  switch (options.converter->id) {
    case Converter::kFloatDollar: {
      const char* format = options.format_given ? options.format.c_str() : nullptr;
      if (value.type == ValueType::kReal8) {
        FloatDollar(format, reinterpret_cast<uintptr_t>(&value.real8));
      } else if (value.type == ValueType::kReal4) {
        OperandSlots[0] = reinterpret_cast<uintptr_t>(&value.real4);
        FloatDollar(format, operand::kLoad | operand::kReal4);
      } else {
        OperandSlots[0] = reinterpret_cast<uintptr_t>(&value.real10);
        FloatDollar(format, operand::kLoad | operand::kReal10);
      }
      break;
    }
    case Converter::kR8ToStr:
      result = R8ToStr(value.real8, ResultBuffer);
      break;
    case Converter::kFloatToStr:
      FloatToStr(value.real8, ResultBuffer);
      break;
    case Converter::kLibRealToText: {
      REAL10 source = value.real10;
      if (value.type == ValueType::kReal8) source = WidenToReal10(value.real8);
      if (value.type == ValueType::kReal4) source = WidenToReal10(static_cast<REAL8>(value.real4));
      const uint32_t format = options.decimals | (options.width << 8);
      const uint32_t flags = lib_flags::kSourceMemory | (options.scientific ? lib_flags::kScientific : 0);
      result = LibRealToText(&source, format, ResultBuffer, flags);
      break;
    }
    case Converter::kSprintf:
      std::snprintf(ResultBuffer, kResultBufferSize, "%.7g", value.real8);
      break;
  }
  // float$ hands back three registers even when it found them empty; the
  // next conversion and the C++ code around it expect an empty unit.
  X87Reset();
  return result;
}

void PrintConverted(const Options& options, int32_t result) {
  std::fputs(ResultBuffer, stdout);
  if (options.print_result) std::printf("\t%d", result);
  std::fputc('\n', stdout);
}

// Long options only, so that "-1.5" and "-inf" are values. Each option's code
// lies above the character range and names it in error messages.
enum OptionCode { kType = 256, kFormat, kDecimals, kWidth, kScientific, kResult, kHelp };

constexpr option kLongOptions[] = {
    {"type", required_argument, nullptr, kType},
    {"format", required_argument, nullptr, kFormat},
    {"decimals", required_argument, nullptr, kDecimals},
    {"width", required_argument, nullptr, kWidth},
    {"scientific", no_argument, nullptr, kScientific},
    {"result", no_argument, nullptr, kResult},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

std::string OptionName(int code) {
  for (const option& o : kLongOptions)
    if (o.name && o.val == code) return std::string("--") + o.name;
  return "";
}

// The options through the C library's getopt_long; the arguments that are
// not options are returned in order: the converter's name, then the values.
// An option's value is the next argument whatever it is ("--format --help"
// sets the format text "--help"), as getopt_long reads it.
Options ParseArguments(int argc, char** argv, std::vector<const char*>* values) {
  Options options;
  std::vector<const char*> operands;
  bool type_given = false, lib_options_given = false;
  opterr = 0;  // our own messages, followed by the usage
  while (optind < argc) {
    // getopt_long would read "-1.5" as short options; it only ever sees the
    // arguments that begin with "--". The leading "-" keeps it from looking
    // past the current argument, whatever POSIXLY_CORRECT says; the ':' has
    // it report a missing value as ':'.
    if (std::strncmp(argv[optind], "--", 2) != 0) {
      operands.push_back(argv[optind++]);
      continue;
    }
    const int code = getopt_long(argc, argv, "-:", kLongOptions, nullptr);
    if (code == -1) break;  // "--": every argument after it is a value
    switch (code) {
      case kType: {
        const std::string t = optarg;
        if (t == "real4") options.type = ValueType::kReal4;
        else if (t == "real8") options.type = ValueType::kReal8;
        else if (t == "real10") options.type = ValueType::kReal10;
        else UsageError("unknown type " + Quote(t));
        type_given = true;
        break;
      }
      case kFormat:
        options.format = optarg;
        options.format_given = true;
        break;
      case kDecimals:
      case kWidth:
        if (!ParseSmallNumber(optarg, code == kDecimals ? &options.decimals : &options.width))
          UsageError(OptionName(code) + " takes a whole number from 0 to 255");
        lib_options_given = true;
        break;
      case kScientific:
        options.scientific = true;
        lib_options_given = true;
        break;
      case kResult:
        options.print_result = true;
        break;
      case kHelp:
        std::fputs(kUsage, stdout);
        std::exit(0);
      case ':':
        UsageError("option " + OptionName(optopt) + " needs a value");
      case '?':  // optopt names a known option given a value it does not take
        if (optopt != 0) UsageError("option " + OptionName(optopt) + " takes no value");
        UsageError("unknown option " + Quote(argv[optind - 1]));
      default:  // 1: an argument that is not an option, though none reaches here
        operands.push_back(optarg);
    }
  }
  for (; optind < argc; ++optind) operands.push_back(argv[optind]);

  if (operands.empty()) UsageError("no converter named");
  options.converter = FindConverter(operands[0]);
  if (!options.converter) UsageError(std::string("unknown converter ") + Quote(operands[0]));
  if (!type_given) options.type = options.converter->default_type;
  values->assign(operands.begin() + 1, operands.end());

  const Converter id = options.converter->id;
  if (type_given && !options.converter->takes_any_type && options.type != ValueType::kReal8)
    UsageError(std::string(options.converter->name) + " takes real8 values only");
  if (options.format_given && id != Converter::kFloatDollar) UsageError("--format is for float$ only");
  if (lib_options_given && id != Converter::kLibRealToText)
    UsageError("--decimals, --width and --scientific are for LibRealToText only");
  if (options.print_result && !options.converter->has_result)
    UsageError("--result is for R8ToStr and LibRealToText only");
  return options;
}

// Converts the values given as arguments; false if one was bad.
bool ConvertArguments(const Options& options, const std::vector<const char*>& values) {
  bool all_good = true;
  Value value;
  std::string error;
  for (const char* text : values) {
    if (ParseValue(text, options.type, &value, &error)) {
      PrintConverted(options, Convert(options, value));
    } else {
      std::fprintf(stderr, "fpconv: %s\n", error.c_str());
      all_good = false;
    }
  }
  return all_good;
}

// Converts each line of standard input; false if one was bad or reading
// failed (a closed or unreadable input is not the end of it).
bool ConvertStandardInput(const Options& options) {
  bool all_good = true;
  Value value;
  std::string error;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  for (long number = 1; (length = getline(&line, &capacity, stdin)) >= 0; ++number) {
    std::string_view text(line, static_cast<size_t>(length));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (ParseValue(text, options.type, &value, &error)) {
      PrintConverted(options, Convert(options, value));
    } else {
      std::fflush(stdout);  // keep the error next to its place in the output
      std::fprintf(stderr, "fpconv: line %ld: %s\n", number, error.c_str());
      all_good = false;
    }
  }
  const int read_error = errno;  // getline's failure, whether end of input or error
  std::free(line);
  if (std::ferror(stdin)) {
    std::fflush(stdout);
    std::fprintf(stderr, "fpconv: could not read standard input: %s\n", std::strerror(read_error));
    all_good = false;
  }
  return all_good;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> values;
  const Options options = ParseArguments(argc, argv, &values);
  X87Reset();

  const bool all_good = values.empty() ? ConvertStandardInput(options) : ConvertArguments(options, values);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "fpconv: could not write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return all_good ? 0 : 1;
}
