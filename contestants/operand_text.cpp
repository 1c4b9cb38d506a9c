// Values as text: a decimal number read as the nearest value of its type,
// or the exact bit pattern, as fpconv and fpbench-peers read them.
#include "contestants/operand_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fpbench {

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

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A bit pattern: "0x" and exactly as many hex digits as the type has nibbles.
bool ParseBitPattern(std::string_view text, RealType type, Operand* value, std::string* error) {
  const size_t digits = text.size() - 2;
  const size_t wanted = type == RealType::kReal4 ? 8 : type == RealType::kReal8 ? 16 : 20;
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
    *error = Quote(text) + " has " + std::to_string(digits) + " hex digits; a " + RealTypeName(type) +
             " pattern has " + std::to_string(wanted);
    return false;
  }
  if (type == RealType::kReal4) {
    uint32_t bits = static_cast<uint32_t>(low);
    std::memcpy(&value->real4, &bits, sizeof bits);
  } else if (type == RealType::kReal8) {
    std::memcpy(&value->real8, &low, sizeof low);
  } else {
    value->real10.significand = low;
    value->real10.sign_exponent = static_cast<uint16_t>(high);
  }
  return true;
}

bool StartsWithHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

bool ParseOperand(std::string_view text, RealType type, Operand* value, std::string* error) {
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
  if (type == RealType::kReal4) {
    value->real4 = std::strtof(copy.c_str(), &end);
    overflow = errno == ERANGE && __builtin_isinf(value->real4);
  } else if (type == RealType::kReal8) {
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
    *error = Quote(text) + " is beyond the range of " + RealTypeName(type);
    return false;
  }
  return true;
}

}  // namespace fpbench
