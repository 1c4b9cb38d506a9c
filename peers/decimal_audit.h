// How exact a converter's digits are: its text against the correctly
// rounded decimal of the exact binary value, computed with MPFR, in units
// of the text's last digit.
#pragma once

#include <cstdint>  // before mpfr.h, which then declares its intmax_t functions
#include <string>

#include <gmp.h>
#include <mpfr.h>

#include "contestants/catalogue.h"
#include "platform/real_types.h"

namespace fpbench::peers {

// Where a converter's contract places its last digit.
struct Precision {
  enum class Kind {
    kSignificant,  // `count` significant digits of the rounded value
    kDecimals,     // `count` digits after the point, but at most max_significant in all
    kShortest,     // as many significant digits as the text shows
  };
  Kind kind = Kind::kSignificant;
  int count = 7;
  int max_significant = 0;  // kDecimals only; 0 for no limit

  static Precision Significant(int digits) { return {Kind::kSignificant, digits, 0}; }
  static Precision Decimals(int decimals, int max_significant) {
    return {Kind::kDecimals, decimals, max_significant};
  }
  static Precision Shortest() { return {Kind::kShortest, 0, 0}; }
};

// A text read as a decimal number: digits (as written, leading zeros
// included) times 10^last_digit_power.
struct DecimalText {
  bool negative = false;
  std::string digits;
  int last_digit_power = 0;
};

// Reads "[spaces][sign]digits[.digits][e|E[sign]digits]" and nothing else
// ("1.e+05", "1234567." and " 0.001235" included); false for any other text.
bool ParseDecimalText(const char* text, DecimalText* parsed);

// Significant digits of a parsed text: leading and trailing zeros not
// counted, and at least 1.
int SignificantDigits(const DecimalText& parsed);

enum class Verdict { kExact, kOneOff, kFurtherOff, kNoNumber };

struct Judgement {
  Verdict verdict = Verdict::kNoNumber;
  // |text - reference| in units of the last digit; for kNoNumber 0.
  double error_units = 0;
  // The correctly rounded decimal at the same last digit, as "d.ddde+X".
  std::string reference;
  // The value lies exactly halfway between two texts at that digit (looked
  // at only for a text one unit off).
  bool at_tie = false;
};

// The last digit compared is the contract's, or the text's own where the
// text shows more digits than the contract asks for (FloatToStr's whole
// numbers, float$'s extra digit after a carry), so a text is never judged
// by digits it does not show nor blamed for digits it adds. Ties of the
// reference round to even. Owns its MPFR and GMP scratch numbers: one audit
// per thread.
class DecimalAudit {
 public:
  DecimalAudit();
  ~DecimalAudit();
  DecimalAudit(const DecimalAudit&) = delete;
  DecimalAudit& operator=(const DecimalAudit&) = delete;

  // Any finite value of the three types: MPFR holds each exactly in 64 bits.
  Judgement Judge(const fpbench::Operand& value, const char* text, Precision precision);
  Judgement Judge(REAL8 value, const char* text, Precision precision) {
    return Judge(fpbench::OperandOf(value), text, precision);
  }

 private:
  // The significand of |value| rounded to n >= 1 digits, and the MPFR
  // exponent: |value| ~ 0.digits * 10^exponent.
  std::string Digits(int n, mpfr_rnd_t rounding, long* exponent);
  // |value| / 10^q rounded to an integer, ties to even, into reference_.
  void RoundAt(int q, long value_exponent);
  // Whether |value| / 10^q has the fraction one half exactly.
  bool HalfwayAt(int q, long value_exponent);

  mpfr_t value_;
  mpz_t reference_;
  mpz_t text_;
  mpz_t power_;
  std::string buffer_;
};

}  // namespace fpbench::peers
