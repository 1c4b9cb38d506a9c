// fpconv: puts values through one of the benchmark's converters and prints
// the text, one line per value, for a look at how a converter prints a
// number and for bulk checks (values on standard input, one per line).
#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fpbench/version.h>

#include "contestants/catalogue.h"
#include "contestants/operand_text.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/real_types.h"
#include "platform/x87.h"

namespace fpbench {

namespace {

constexpr const char kUsageHead[] =
    "usage: fpconv CONVERTER [OPTIONS] [--] [VALUE...]\n"
    "       fpconv --list\n"
    "       fpconv --version\n"
    "\n"
    "Converts each VALUE (or, with none given, each line of standard input) and\n"
    "prints the converter's text, one line per value.\n"
    "\n"
    "Converters (names are matched without regard to case), the types they take\n"
    "(* the one values are read as without --type) and the options they read:\n";

constexpr const char kUsageOptions[] =
    "\n"
    "Options:\n"
    "  --type real4|real8|real10  the type the value is read as\n"
    "  --format TEXT              float$ format text, passed as it stands\n"
    "  --decimals N               LibRealToText decimals, 0 to 255 (default 6); the\n"
    "                             converter shows at most 15, larger N act as 15\n"
    "  --width N                  LibRealToText field width, 0 to 255 (default 0); the\n"
    "                             converter fills at most 17, larger N act as 17\n"
    "  --scientific               LibRealToText scientific layout\n"
    "  --result                   print a TAB and the converter's result after the text\n"
    "  --list                     print the catalogue of converters, one per line with\n"
    "                             tab-separated fields under a header line, and exit\n"
    "  --help                     print this text\n"
    "  --version                  print fpconv's version and exit\n"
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

struct Options {
  const Contestant* converter = nullptr;
  RealType type = RealType::kReal8;
  bool format_given = false;
  std::string format;
  ConversionOptions conversion;  // its format is set from `format` for each call
  bool print_result = false;
};

// The names of the types in a set of TypeBits, and of the options in a set of OptionBits.
std::vector<std::string> TypeNames(unsigned types) {
  std::vector<std::string> names;
  for (RealType t : kRealTypes)
    if (types & TypeBit(t)) names.push_back(RealTypeName(t));
  return names;
}
std::vector<std::string> OptionNames(unsigned options) {
  std::vector<std::string> names;
  for (Option o : kOptions)
    if (options & OptionBit(o)) names.push_back(OptionName(o));
  return names;
}

// The names in `items` joined as "a", "a and b", "a, b and c".
std::string JoinedAsProse(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// The catalogue's converters, one line each: its names, its types with a *
// on the default one, and the options it reads.
constexpr size_t kListTypeColumn = 27;  // past "  float$ (or floatdollar)" and a space
std::string ConverterList() {
  std::string list;
  for (const Contestant& c : Contestants()) {
    std::string names = c.name;
    if (c.alias) names += std::string(" (or ") + c.alias + ")";
    std::string line = "  " + names;
    line.resize(std::max(line.size() + 1, kListTypeColumn), ' ');
    const char* separator = "";
    for (const std::string& type : TypeNames(c.types)) {
      line += separator + type + (type == RealTypeName(c.default_type) ? "*" : "");
      separator = " ";
    }
    std::string options;
    for (const std::string& option : OptionNames(c.options)) options += " --" + option;
    if (c.has_result) options += " --result";
    if (!options.empty()) line += ";" + options;
    list += line + "\n";
  }
  return list;
}

void PrintUsage(FILE* stream) {
  std::fputs(kUsageHead, stream);
  std::fputs(ConverterList().c_str(), stream);
  std::fputs(kUsageOptions, stream);
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "fpconv: %s\n\n", message.c_str());
  PrintUsage(stderr);
  std::exit(2);
}

// A list field of --list: the names comma-separated, "-" for none.
std::string ListField(const std::vector<std::string>& names) {
  std::string field;
  for (const std::string& name : names) field += (field.empty() ? "" : ",") + name;
  return field.empty() ? "-" : field;
}

// The catalogue for scripts: a header line of field names, then one line
// per converter, fields separated by TABs.
void PrintCatalogue() {
  std::fputs("name\taliases\treport_label\ttypes\tdefault_type\toptions\tresult\tmax_length\tx87\tsource\n",
             stdout);
  for (const Contestant& c : Contestants()) {
    std::vector<std::string> aliases;
    if (c.alias) aliases.push_back(c.alias);
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%d\t%s\t%s\n", c.name, ListField(aliases).c_str(),
                c.report_label ? c.report_label : "-", ListField(TypeNames(c.types)).c_str(),
                RealTypeName(c.default_type), ListField(OptionNames(c.options)).c_str(),
                c.has_result ? "yes" : "no", c.max_text_length, X87PromiseName(c.promise),
                c.source ? c.source : "-");
  }
}

using fpbench::ParseOperand;
using fpbench::Quote;

// Runs the converter on one value and prints its text (and its result);
// the unit is empty before and after.
void ConvertAndPrint(const Options& options, const Operand& value) {
  static std::vector<char> text;  // one allocation for all values of a run
  text.resize(static_cast<size_t>(options.converter->max_text_length) + 1);
  ConversionOptions conversion = options.conversion;
  conversion.format = options.format_given ? options.format.c_str() : nullptr;
  const int32_t result = options.converter->convert(value, conversion, text.data());
  // float$ hands back three registers even when it found them empty; the
  // next conversion and the C++ code around it expect an empty unit.
  X87Reset();
  std::fputs(text.data(), stdout);
  if (options.print_result) std::printf("\t%d", result);
  std::fputc('\n', stdout);
}

// Long options only, so that "-1.5" and "-inf" are values. Each option's code
// lies above the character range and names it in error messages.
enum OptionCode { kType = 256, kFormat, kDecimals, kWidth, kScientific, kResult, kList, kHelp, kVersion };

constexpr option kLongOptions[] = {
    {"type", required_argument, nullptr, kType},
    {"format", required_argument, nullptr, kFormat},
    {"decimals", required_argument, nullptr, kDecimals},
    {"width", required_argument, nullptr, kWidth},
    {"scientific", no_argument, nullptr, kScientific},
    {"result", no_argument, nullptr, kResult},
    {"list", no_argument, nullptr, kList},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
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
  bool type_given = false;
  unsigned options_given = 0;  // OptionBit of each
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
        if (t == "real4") options.type = RealType::kReal4;
        else if (t == "real8") options.type = RealType::kReal8;
        else if (t == "real10") options.type = RealType::kReal10;
        else UsageError("unknown type " + Quote(t));
        type_given = true;
        break;
      }
      case kFormat:
        options.format = optarg;
        options.format_given = true;
        options_given |= OptionBit(Option::kFormat);
        break;
      case kDecimals:
      case kWidth: {
        uint64_t number = 0;
        if (!ReadWholeNumber(optarg, 0, 255, &number))
          UsageError(OptionName(code) + " takes a whole number from 0 to 255");
        (code == kDecimals ? options.conversion.decimals : options.conversion.width) = static_cast<uint32_t>(number);
        options_given |= OptionBit(code == kDecimals ? Option::kDecimals : Option::kWidth);
        break;
      }
      case kScientific:
        options.conversion.scientific = true;
        options_given |= OptionBit(Option::kScientific);
        break;
      case kResult:
        options.print_result = true;
        break;
      case kList:
        PrintCatalogue();
        std::exit(StandardOutputWritten("fpconv", "the catalogue") ? 0 : 1);
      case kHelp:
        PrintUsage(stdout);
        std::exit(StandardOutputWritten("fpconv", "the usage") ? 0 : 1);
      case kVersion:
        std::printf("fpconv %s\n", FPBENCH_VERSION);
        std::exit(StandardOutputWritten("fpconv", "the version") ? 0 : 1);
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
  options.converter = FindContestant(operands[0]);
  if (!options.converter) UsageError(std::string("unknown converter ") + Quote(operands[0]));
  if (!type_given) options.type = options.converter->default_type;
  values->assign(operands.begin() + 1, operands.end());

  // What the converter does not take, with the names of those that do.
  const Contestant& converter = *options.converter;
  if (type_given && !(converter.types & TypeBit(options.type)))
    UsageError(std::string(converter.name) + " takes " + JoinedAsProse(TypeNames(converter.types)) + " values only");
  for (Option o : kOptions) {
    if (!(options_given & OptionBit(o)) || (converter.options & OptionBit(o))) continue;
    std::vector<std::string> readers;
    for (const Contestant& c : Contestants())
      if (c.options & OptionBit(o)) readers.push_back(c.name);
    UsageError(std::string("--") + OptionName(o) + " is for " + JoinedAsProse(readers) + " only");
  }
  if (options.print_result && !converter.has_result) {
    std::vector<std::string> with_result;
    for (const Contestant& c : Contestants())
      if (c.has_result) with_result.push_back(c.name);
    UsageError("--result is for " + JoinedAsProse(with_result) + " only");
  }
  return options;
}

// Converts the values given as arguments; false if one was bad.
bool ConvertArguments(const Options& options, const std::vector<const char*>& values) {
  bool all_good = true;
  Operand value;
  std::string error;
  for (const char* text : values) {
    if (ParseOperand(text, options.type, &value, &error)) {
      ConvertAndPrint(options, value);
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
  Operand value;
  std::string error;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  for (long number = 1; (length = getline(&line, &capacity, stdin)) >= 0; ++number) {
    std::string_view text(line, static_cast<size_t>(length));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (ParseOperand(text, options.type, &value, &error)) {
      ConvertAndPrint(options, value);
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

}  // namespace fpbench

int main(int argc, char** argv) {
  using namespace fpbench;
  std::vector<const char*> values;
  const Options options = ParseArguments(argc, argv, &values);
  X87Reset();

  const bool all_good = values.empty() ? ConvertStandardInput(options) : ConvertArguments(options, values);
  if (!StandardOutputWritten("fpconv", "the texts")) return 1;
  return all_good ? 0 : 1;
}
