#include "platform/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace fpbench {

bool ReadWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value) {
  if (*text == '\0') return false;
  uint64_t number = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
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
  if (end == text || *end != '\0' || errno == ERANGE) return false;
  if (!(number >= low && number <= high)) return false;
  *value = number;
  return true;
}

}  // namespace fpbench
