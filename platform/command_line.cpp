/*
 * Turns command-line text into numbers and reports success separately, so no number has to stand
 * for an error. ReadCountArgument lets getopt_long take the options, then passes the one operand
 * left to ReadWholeNumber; its error paths end the process instead of returning.
 */
#include "platform/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

namespace fpbench {

bool ReadWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value) {
  if (*text == '\0') return false;
  uint64_t number = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    // Tests before multiplying, since the product would wrap unnoticed. After 1844674407370955161
    // a digit 5 still fits (UINT64_MAX), while a 6 is refused.
    if (number > (UINT64_MAX - digit) / 10) return false;  // beyond 64 bits
    number = number * 10 + digit;
  }
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

bool ReadDecimalNumber(const char* text, double low, double high, double* value) {
  // strtod would skip leading white space and read "inf", "nan" and hex.
  const char first = *text;
  if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) return false;
  for (const char* c = text; *c != '\0'; ++c)
    if (*c == 'x' || *c == 'X') return false;
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text, &end);
  // Refuses a bare sign, trailing text and overflow such as "1e999".
  if (end == text || *end != '\0' || errno == ERANGE) return false;
  // Written as a negation because a NaN, which "-nan" can still produce, fails both comparisons.
  if (!(number >= low && number <= high)) return false;
  *value = number;
  return true;
}

uint64_t ReadCountArgument(int argc, char** argv, const char* program, const char* usage, uint64_t low,
                           uint64_t high, uint64_t fallback) {
  const option long_options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  auto usage_error = [&](const char* what, const char* argument) {
    std::fprintf(stderr, "%s: %s '%s'\n\n%s", program, what, argument, usage);
    std::exit(2);
  };
  opterr = 0;  // our own messages, followed by the usage
  int code;
  // "+" stops at the first operand, so that the number stands where it is.
  while ((code = getopt_long(argc, argv, "+", long_options, nullptr)) != -1) {
    // A negative number such as "-5" also ends here, as getopt_long takes it for an option.
    if (code != 'h') usage_error("unknown option", argv[optind - 1]);
    std::fputs(usage, stdout);
    std::exit(StandardOutputWritten(program, "the usage") ? 0 : 1);
  }
  // The fallback is returned as it is, without a check against low and high.
  if (optind == argc) return fallback;
  if (optind + 1 < argc) usage_error("takes one number, not also", argv[optind + 1]);
  uint64_t number = 0;
  if (!ReadWholeNumber(argv[optind], low, high, &number)) {
    std::fprintf(stderr, "%s: the count is a whole number from %llu to %llu, not '%s'\n\n%s", program,
                 static_cast<unsigned long long>(low), static_cast<unsigned long long>(high), argv[optind], usage);
    std::exit(2);
  }
  return number;
}

}  // namespace fpbench
