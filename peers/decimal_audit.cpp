#include "peers/decimal_audit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace fpbench::peers {

bool ParseDecimalText(const char* text, DecimalText* parsed) {
  const char* p = text;
  while (*p == ' ') ++p;
  parsed->negative = false;
  if (*p == '-' || *p == '+') parsed->negative = *p++ == '-';
  parsed->digits.clear();
  int fraction_digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) parsed->digits += *p++;
  if (*p == '.') {
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      parsed->digits += *p++;
      ++fraction_digits;
    }
  }
  if (parsed->digits.empty()) return false;
  long exponent = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negative_exponent = false;
    if (*p == '-' || *p == '+') negative_exponent = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      exponent = exponent * 10 + (*p++ - '0');
      if (exponent > 100000) return false;
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (*p != '\0') return false;
  parsed->last_digit_power = static_cast<int>(exponent) - fraction_digits;
  return true;
}

int SignificantDigits(const DecimalText& parsed) {
  const size_t first = parsed.digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const size_t last = parsed.digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

namespace {

// "d.ddd" then "e" and the power of the first digit, of digits * 10^q.
std::string ScientificText(const std::string& digits, int q) {
  if (digits == "0") return "0";
  std::string text(1, digits[0]);
  if (digits.size() > 1) text += "." + digits.substr(1);
  const long power = q + static_cast<long>(digits.size()) - 1;
  return text + (power < 0 ? "e-" : "e+") + std::to_string(std::labs(power));
}

}  // namespace

DecimalAudit::DecimalAudit() {
  mpfr_init2(value_, 64);  // a REAL10's significand, and so every type, is held exactly
  mpz_inits(reference_, text_, power_, nullptr);
}

DecimalAudit::~DecimalAudit() {
  mpfr_clear(value_);
  mpz_clears(reference_, text_, power_, nullptr);
}

std::string DecimalAudit::Digits(int n, mpfr_rnd_t rounding, long* exponent) {
  buffer_.resize(static_cast<size_t>(std::max(n + 2, 7)));
  mpfr_exp_t e;
  mpfr_get_str(buffer_.data(), &e, 10, static_cast<size_t>(n), value_, rounding);
  *exponent = e;
  return std::string(buffer_.c_str());
}

void DecimalAudit::RoundAt(int q, long value_exponent) {
  // |value| lies in [10^(value_exponent - 1), 10^value_exponent), so at
  // 10^q it has n = value_exponent - q integer digits.
  const long n = value_exponent - q;
  if (n >= 1) {
    long exponent;
    const std::string digits = Digits(static_cast<int>(n), MPFR_RNDN, &exponent);
    mpz_set_str(reference_, digits.c_str(), 10);
    if (exponent > value_exponent) mpz_mul_ui(reference_, reference_, 10);  // rounded up to 10^n
  } else if (n == 0) {
    // |value| / 10^q lies in [0.1, 1): 1 above one half, 0 at or below it
    // (one half itself rounds to the even 0).
    long exponent;
    const std::string down = Digits(2, MPFR_RNDZ, &exponent);
    const std::string up = Digits(2, MPFR_RNDU, &exponent);
    const bool above_half = down[0] > '5' || (down[0] == '5' && !(down == "50" && up == "50"));
    mpz_set_ui(reference_, above_half ? 1 : 0);
  } else {
    mpz_set_ui(reference_, 0);  // below a tenth of the unit
  }
}

bool DecimalAudit::HalfwayAt(int q, long value_exponent) {
  // One digit more than the integer digits at 10^q: exact in that many
  // digits (truncating and rounding up agree) and ending in 5.
  const long n = value_exponent - q + 1;
  if (n < 1) return false;
  long exponent;
  const std::string down = Digits(static_cast<int>(n), MPFR_RNDZ, &exponent);
  const std::string up = Digits(static_cast<int>(n), MPFR_RNDU, &exponent);
  return down == up && down.back() == '5';
}

namespace {

// |value| into an MPFR number of 64 bits, exactly; whether it is negative.
bool SetMagnitude(mpfr_t out, const fpbench::Operand& value) {
  switch (value.type) {
    case fpbench::RealType::kReal4:
      mpfr_set_flt(out, std::fabs(value.real4), MPFR_RNDN);
      return std::signbit(value.real4);
    case fpbench::RealType::kReal8:
      mpfr_set_d(out, std::fabs(value.real8), MPFR_RNDN);
      return std::signbit(value.real8);
    case fpbench::RealType::kReal10: {
      // significand * 2^(field - bias - 63); a zero field scales as field 1.
      const int field = value.real10.sign_exponent & real10::kExponentField;
      const long exponent = std::max(field, 1) - real10::kExponentBias - real10::kFractionBits;
      mpfr_set_uj_2exp(out, value.real10.significand, exponent, MPFR_RNDN);
      return (value.real10.sign_exponent & real10::kSignBit) != 0;
    }
  }
  return false;
}

}  // namespace

Judgement DecimalAudit::Judge(const fpbench::Operand& operand, const char* text, Precision precision) {
  Judgement judgement;
  DecimalText parsed;
  if (!ParseDecimalText(text, &parsed)) return judgement;

  const bool value_negative = SetMagnitude(value_, operand);
  const bool value_is_zero = mpfr_zero_p(value_) != 0;
  mpz_set_str(text_, parsed.digits.c_str(), 10);
  int q = parsed.last_digit_power;
  long value_exponent = 0;
  if (value_is_zero) {
    mpz_set_ui(reference_, 0);
  } else {
    Digits(2, MPFR_RNDZ, &value_exponent);  // truncation never carries into the exponent
    // The contract's last digit.
    int contract_q;
    if (precision.kind == Precision::Kind::kDecimals) {
      contract_q = -precision.count;
      if (precision.max_significant > 0)
        contract_q = std::max(contract_q, static_cast<int>(value_exponent) - precision.max_significant);
    } else {
      const int digits =
          precision.kind == Precision::Kind::kShortest ? SignificantDigits(parsed) : precision.count;
      long rounded_exponent;
      Digits(digits, MPFR_RNDN, &rounded_exponent);
      contract_q = static_cast<int>(rounded_exponent) - digits;
    }
    // Trailing digits the text shows beyond the contract's are compared too.
    q = std::min(q, contract_q);
    RoundAt(q, value_exponent);
  }
  if (q < parsed.last_digit_power) {
    mpz_ui_pow_ui(power_, 10, static_cast<unsigned long>(parsed.last_digit_power - q));
    mpz_mul(text_, text_, power_);
  }

  // The difference of the signed values; a zero text or reference has no sign.
  if (mpz_sgn(text_) != 0 && mpz_sgn(reference_) != 0 && parsed.negative != value_negative) {
    mpz_add(power_, text_, reference_);
  } else {
    mpz_sub(power_, text_, reference_);
    mpz_abs(power_, power_);
  }
  judgement.error_units = mpz_get_d(power_);
  judgement.verdict = mpz_cmp_ui(power_, 0) == 0   ? Verdict::kExact
                      : mpz_cmp_ui(power_, 1) == 0 ? Verdict::kOneOff
                                                   : Verdict::kFurtherOff;
  if (judgement.verdict == Verdict::kOneOff && !value_is_zero) judgement.at_tie = HalfwayAt(q, value_exponent);
  buffer_.resize(mpz_sizeinbase(reference_, 10) + 2);
  mpz_get_str(buffer_.data(), 10, reference_);
  judgement.reference =
      (value_negative && mpz_sgn(reference_) != 0 ? "-" : "") + ScientificText(buffer_.c_str(), q);
  return judgement;
}

}  // namespace fpbench::peers
