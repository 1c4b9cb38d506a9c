#!/usr/bin/env python3
"""Exact reference model of FloatToStr, checked against fpconv on random samples.

Usage: check_float_to_str.py PATH_TO_FPCONV [SAMPLE_COUNT] [SEED]

The model follows the algorithm's steps with Python integers, a number being
a pair (m, k) that stands for m * 2^k. It reproduces the roundings that the
x87 unit applies under the working control word: every product and quotient
rounded to a 53-bit significand with ties to even and an unbounded exponent
(the register format's range is never reached), the packed-BCD store
rounding to an integer with ties to even. The power tables are rebuilt here
from exact powers of ten, rounded to 64-bit significands.

The exponent estimate (fxtract, fldlg2, a product, a rounding store) is
modelled with log10(2) rounded to 64 bits and the product rounded to 53; the
model also computes it from log10(2) to 60 digits and declines a value if
the two differ or the product lies within 1e-9 of a tie. No value of the
REAL8 range comes near one, so the decline count reported is expected to be 0.

The values run through fpconv in one process (bulk mode on stdin, exact hex
bit patterns). Exit status 0 when every text agrees, 1 otherwise with the
first mismatches printed.
"""

import decimal
import random
import struct
import sys

import fpconv_bulk

SIGNIFICAND_53 = 53
REAL10_BITS = 64
FRACTION_MASK = (1 << 52) - 1
SIGN_BIT = 1 << 63
EXPONENT_FIELD = 0x7FF << 52
STACK_FULL_TEXT = "FPU STACK FULL"  # never expected: fpconv calls with an empty stack


# --- Rounding ------------------------------------------------------------------

def round_ratio(num, den, exponent, bits):
    """num/den * 2^exponent (num, den > 0) rounded to `bits` significant bits,
    ties to even. Returns (m, k) with value m * 2^k."""
    shift = num.bit_length() - den.bit_length() - bits
    while True:
        if shift >= 0:
            q, r = divmod(num, den << shift)
            d = den << shift
        else:
            q, r = divmod(num << -shift, den)
            d = den
        if q >> bits:
            shift += 1
        elif not q >> (bits - 1):
            shift -= 1
        else:
            break
    if 2 * r > d or (2 * r == d and q & 1):
        q += 1
    return q, exponent + shift


def round53(m, k):
    return round_ratio(m, 1, k, SIGNIFICAND_53)


def round_to_integer(m, k):
    """m * 2^k to the nearest integer, ties to even (fbstp, fistp)."""
    if k >= 0:
        return m << k
    q, r = divmod(m, 1 << -k)
    half = 1 << (-k - 1)
    if r > half or (r == half and q & 1):
        q += 1
    return q


def less_than(m, k, integer):
    """m * 2^k < integer."""
    return (m << k) < integer if k >= 0 else m < (integer << -k)


# --- Constants -----------------------------------------------------------------

def nearest_real10(n):
    """The integer n > 0 rounded to a 64-bit significand: (m, k)."""
    return round_ratio(n, 1, 0, REAL10_BITS)


TEN_POWERS_1 = {k: nearest_real10(10 ** k) for k in range(1, 16)}
TEN_POWERS_16 = {k: nearest_real10(10 ** (16 * k)) for k in range(1, 16)}
TEN_POWERS_256 = {k: nearest_real10(10 ** (256 * k)) for k in range(1, 19)}

decimal.getcontext().prec = 60
LOG10_2 = decimal.Decimal(2).log10()
# fldlg2 under round-to-nearest: log10(2) = 1.xxx * 2^-2, so a 64-bit
# significand is log10(2) * 2^65 rounded to an integer (no tie at 60 digits).
_scaled = LOG10_2 * (decimal.Decimal(2) ** 65)
LG2_SIGNIFICAND = int(_scaled.to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
LG2 = (LG2_SIGNIFICAND, -65)
assert LG2_SIGNIFICAND.bit_length() == 64


# --- The model -----------------------------------------------------------------

class Declined(Exception):
    pass


def binary_exponent(m, k):
    return m.bit_length() - 1 + k


def exponent_estimate(e2):
    """fxtract's e2 times fldlg2, rounded to 53 bits, stored with fistp."""
    if e2 == 0:
        return 0
    sign = -1 if e2 < 0 else 1
    pm, pk = round53(abs(e2) * LG2[0], LG2[1])
    estimate = sign * round_to_integer(pm, pk)
    # Cross-check against log10(2) itself, and keep clear of ties.
    exact = decimal.Decimal(e2) * LOG10_2
    nearest = int(exact.to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
    if nearest != estimate or abs(abs(exact - nearest) - decimal.Decimal("0.5")) < decimal.Decimal("1e-9"):
        raise Declined()
    return estimate


def power_of_ten_scale(m, k, n):
    """(m, k) * 10^n with the table factors and roundings of PowerOfTenScale."""
    a = abs(n)
    pm, pk = 1, 0  # p = 1
    for table, index in ((TEN_POWERS_1, a % 16), (TEN_POWERS_16, a // 16 % 16),
                         (TEN_POWERS_256, a // 256 % 32)):
        if index:
            fm, fk = table[index]
            pm, pk = round53(pm * fm, pk + fk)
    if n < 0:
        return round_ratio(m, pm, k - pk, SIGNIFICAND_53)
    return round53(m * pm, k + pk)


def layout(digits, exponent):
    """Seven digits d1..d7 with the decimal exponent of d1."""
    if -1 <= exponent <= 6:
        integer_digits = exponent + 1
        text = (digits[:integer_digits] or "0") + "." + digits[integer_digits:]
        text = text.rstrip("0")
        return text.rstrip(".")
    sign = "-" if exponent < 0 else "+"
    return "%s.%se%s%03d" % (digits[0], digits[1:], sign, abs(exponent))


def model_text(bits):
    if bits == 0:
        return "0"
    prefix = ""
    if bits & SIGN_BIT:
        prefix = "-"
        bits &= ~SIGN_BIT
    if bits == 0:
        return "-0"
    if bits & EXPONENT_FIELD == EXPONENT_FIELD:
        return "NAN" if bits & FRACTION_MASK else prefix + "INF"

    # The magnitude x as m * 2^k, subnormals included.
    field = bits >> 52
    fraction = bits & FRACTION_MASK
    if field:
        m, k = fraction | (1 << 52), field - 1075
    else:
        m, k = fraction, -1074

    exponent = exponent_estimate(binary_exponent(m, k))

    # Whole numbers: digits of x straight from its packed-BCD store.
    is_whole = k >= 0 or m % (1 << -k) == 0
    if 0 <= exponent <= 15 and is_whole:
        x = m << k if k >= 0 else m >> -k
        bcd = "%018d" % x
        text = bcd[17 - exponent:]
        if text[0] == "0":
            text = text[1:]
        assert text[0] != "0", (bits, text)
        return prefix + text

    sm, sk = power_of_ten_scale(m, k, 6 - exponent)
    if less_than(sm, sk, 10 ** 6):
        sm, sk = round53(sm * 10, sk)
        exponent -= 1
    n = round_to_integer(sm, sk)
    assert 10 ** 6 <= n <= 10 ** 7, (bits, n)
    if n == 10 ** 7:
        digits = "1000000"
        exponent += 1
    else:
        digits = "%07d" % n
    return prefix + layout(digits, exponent)


# --- Samples -------------------------------------------------------------------

def double_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def samples(count, rng):
    out = []
    # Fixed edge values: every binary exponent's first and last value.
    for field in range(0, 2047):
        out.append(field << 52)
        out.append((field << 52) | FRACTION_MASK)
    out += [0, SIGN_BIT, EXPONENT_FIELD, EXPONENT_FIELD | SIGN_BIT, EXPONENT_FIELD | 1,
            EXPONENT_FIELD | (1 << 51), 1]
    # Around every power of ten of the range: the nearest double and neighbours.
    for power in range(-323, 309):
        centre = double_bits(float("1e%d" % power))
        out += [centre + d for d in range(-2, 3) if 0 < centre + d < EXPONENT_FIELD]
    # Whole numbers, small and up to 2^53.
    for _ in range(count // 20):
        out.append(double_bits(float(rng.randrange(1, 1 << rng.randrange(1, 54)))))
    # Seven-digit half-way points, scaled: ties and near-ties after rounding.
    for _ in range(count // 20):
        value = (rng.randrange(10 ** 6, 10 ** 7) + 0.5) * 10.0 ** rng.randrange(-300, 300)
        if value != 0.0 and value != float("inf"):
            centre = double_bits(value)
            out.append(centre + rng.randrange(-1, 2))
    # Subnormals.
    for _ in range(count // 20):
        out.append(rng.randrange(1, 1 << 52))
    # Uniform over every exponent field and fraction, either sign.
    while len(out) < count:
        out.append((rng.randrange(0, 2047) << 52) | rng.getrandbits(52))
    return [b | (SIGN_BIT if rng.random() < 0.5 else 0) if b & ~SIGN_BIT else b for b in out]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    fpconv = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20090330
    rng = random.Random(seed)

    values = samples(count, rng)
    try:
        texts = fpconv_bulk.convert(fpconv, ["FloatToStr"], values, 16)
    except fpconv_bulk.FpconvFailed as failure:
        print(failure)
        return 1

    mismatches = []
    declined = 0
    for b, text in zip(values, texts):
        try:
            expected = model_text(b)
        except Declined:
            declined += 1
            continue
        if text != expected or len(text) > 17:
            mismatches.append((b, text, expected))

    print("FloatToStr: %d values, %d mismatches, %d declined by the model"
          % (len(values), len(mismatches), declined))
    for b, text, expected in mismatches[:10]:
        print("  0x%016X: fpconv %r, model %r" % (b, text, expected))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
