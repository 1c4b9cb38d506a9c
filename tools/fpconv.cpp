// fpconv: puts values through one of the benchmark's converters and prints
// the text, one line per value, for a look at how a converter prints a
// number and for bulk checks (values on standard input, one per line).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "contestants/float_to_str.h"
#include "contestants/lib_real_to_text.h"
#include "contestants/r8_to_str.h"
#include "floatdollar/float_dollar.h"
#include "harness/result_buffer.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace {

constexpr const char kUsage[] =
    "usage: fpconv CONVERTER [OPTIONS] [VALUE...]\n"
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
    "  --decimals N               LibRealToText decimals, 0 to 255 (default 6)\n"
    "  --width N                  LibRealToText field width, 0 to 255 (default 0)\n"
    "  --scientific               LibRealToText scientific layout\n"
    "  --result                   print a TAB and the converter's result after the text\n"
    "  --help                     print this text\n"
    "\n"
    "A VALUE is decimal text (\"1.5\", \"-1e-300\", \"inf\", \"nan\"), read as the nearest\n"
    "value of the type, or an exact bit pattern: 0x and 8 hex digits for real4, 16\n"
    "for real8, 20 for real10 (sign-and-exponent word first, then the significand).\n";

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
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ParseBitPattern(text, type, value, error);

  // Decimal text, read as the nearest value of the type. Leading white space
  // and trailing characters are refused rather than guessed at.
  const std::string copy(text);
  if (copy[0] == ' ' || copy[0] == '\t') {
    *error = Quote(text) + " is not a number";
    return false;
  }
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

Options ParseArguments(int argc, char** argv, int* first_value) {
  Options options;
  int i = 1;
  for (; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
  if (argc < 2) UsageError("no converter named");
  options.converter = FindConverter(argv[1]);
  if (!options.converter) UsageError(std::string("unknown converter ") + Quote(argv[1]));
  options.type = options.converter->default_type;

  bool type_given = false, lib_options_given = false;
  for (i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.rfind("--", 0) != 0) break;  // the first value
    std::string name = arg, inline_value;
    bool has_inline = false;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
      has_inline = true;
    }
    auto take_value = [&]() -> std::string {
      if (has_inline) return inline_value;
      if (i + 1 >= argc) UsageError("option " + name + " needs a value");
      return argv[++i];
    };
    auto no_value = [&] {
      if (has_inline) UsageError("option " + name + " takes no value");
    };
    if (name == "--type") {
      std::string t = take_value();
      if (t == "real4") options.type = ValueType::kReal4;
      else if (t == "real8") options.type = ValueType::kReal8;
      else if (t == "real10") options.type = ValueType::kReal10;
      else UsageError("unknown type " + Quote(t));
      type_given = true;
    } else if (name == "--format") {
      options.format = take_value();
      options.format_given = true;
    } else if (name == "--decimals" || name == "--width") {
      std::string n = take_value();
      uint32_t* target = name == "--decimals" ? &options.decimals : &options.width;
      if (!ParseSmallNumber(n, target)) UsageError(name + " takes a whole number from 0 to 255");
      lib_options_given = true;
    } else if (name == "--scientific") {
      no_value();
      options.scientific = true;
      lib_options_given = true;
    } else if (name == "--result") {
      no_value();
      options.print_result = true;
    } else {
      UsageError("unknown option " + Quote(name));
    }
  }
  const Converter id = options.converter->id;
  if (type_given && !options.converter->takes_any_type && options.type != ValueType::kReal8)
    UsageError(std::string(options.converter->name) + " takes real8 values only");
  if (options.format_given && id != Converter::kFloatDollar) UsageError("--format is for float$ only");
  if (lib_options_given && id != Converter::kLibRealToText)
    UsageError("--decimals, --width and --scientific are for LibRealToText only");
  if (options.print_result && !options.converter->has_result)
    UsageError("--result is for R8ToStr and LibRealToText only");
  *first_value = i;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  int first_value;
  const Options options = ParseArguments(argc, argv, &first_value);
  X87Reset();

  bool any_error = false;
  Value value;
  std::string error;
  if (first_value < argc) {
    for (int i = first_value; i < argc; ++i) {
      if (ParseValue(argv[i], options.type, &value, &error)) {
        PrintConverted(options, Convert(options, value));
      } else {
        std::fprintf(stderr, "fpconv: %s\n", error.c_str());
        any_error = true;
      }
    }
  } else {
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
        any_error = true;
      }
    }
    std::free(line);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "fpconv: could not write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return any_error ? 1 : 0;
}
