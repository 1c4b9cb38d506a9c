#!/usr/bin/env python3
"""Exact reference model of LibRealToText, checked against fpconv on random samples.

Usage: check_lib_real_to_text.py PATH_TO_FPCONV [SAMPLES_PER_SETTING] [SEED]

The model follows the conversion step by step with Python integers. Every
value on the x87 unit is a dyadic number m * 2^e, and every arithmetic step
of the converter rounds to nearest (ties to even) at 64-bit precision, with
denormal results and overflow to infinity as the unit produces them under
masked exceptions:

  exponent  L = fyl2x(log10(2), |x|); e = trunc(L), minus 1 when L < 0
  scaling   t = rn(shift * log2(10)); n = rn_integer(t); f = t - n (exact)
            p = rn(rn(1 + f2xm1(f)) * 2^n); x' = rn(x * p)
  digits    N = x' rounded to an integer, ties to even; 10^18 or more fails

The constants log10(2) and log2(10) are the nearest 64-bit values, as the
unit loads them under round to nearest.

Two steps are transcendental: fyl2x and f2xm1. The unit returns a result
within one unit in the last place, so the model computes the exact value to
about 190 bits and takes both 64-bit neighbours of it. Every later step
(truncation, the roundings, the layout) is monotonic in that result, so the
text is certain when both neighbours give the same text. Where they differ
(a scaled value within about 2^-63 of a rounding tie, or an exponent estimate
next to an integer) the model declines the value; the run reports how often.

Each setting (decimals, width, layout) sends its values through one fpconv
process in bulk mode (exact hex bit patterns on stdin). Exit status 0 when
every text agrees, 1 otherwise with the first mismatches printed.
"""

import decimal
import random
import sys
import time

import fpconv_bulk

MANTISSA_BITS = 64
EXPONENT_BIAS = 16383
MIN_NORMAL_EXPONENT = 1 - EXPONENT_BIAS  # 2^-16382
# Finite values are below 2^(MAX_EXPONENT + 1).
MAX_EXPONENT = 0x7FFE - EXPONENT_BIAS  # 16383
PACKED_LIMIT = 10**18  # fbstp holds 18 digits
MAX_DECIMALS = 15
MAX_WIDTH = 17
MAX_FIXED_EXPONENT = 15

# Working precision of the transcendental values: 60 decimal digits (about
# 199 bits); the approximations are scaled to about 2^180 and trusted to
# within 2^20 units of that scale, far inside one unit of 64 bits.
decimal.getcontext().prec = 60
APPROXIMATION_BITS = 180
APPROXIMATION_SLACK = 1 << 20
LN2 = decimal.Decimal(2).ln()
LN10 = decimal.Decimal(10).ln()

INFINITY = None  # a rounded result that overflowed


# ---------------------------------------------------------------------------
# Dyadic arithmetic: (m, e) stands for m * 2^e, m a signed integer.


def round_dyadic(m, e, mode="nearest"):
    """m * 2^e rounded to a REAL10 (64-bit significand, denormals below
    2^-16382). mode: "nearest" (ties to even), "down" (toward minus
    infinity) or "up" (toward plus infinity). Returns (m', e') or INFINITY
    for an overflow under round to nearest."""
    if m == 0:
        return (0, 0)
    negative = m < 0
    a = -m if negative else m
    top = a.bit_length() - 1 + e  # floor(log2 |value|)
    quantum = max(top, MIN_NORMAL_EXPONENT) - (MANTISSA_BITS - 1)
    if top > MAX_EXPONENT:
        return INFINITY
    drop = quantum - e
    if drop <= 0:
        return (m, e)  # already on the grid
    n = a >> drop
    rest = a & ((1 << drop) - 1)
    if rest:
        if mode == "nearest":
            half = 1 << (drop - 1)
            if rest > half or (rest == half and n & 1):
                n += 1
        elif (mode == "up") != negative:
            n += 1  # away from zero: up for positives, down for negatives
    if n.bit_length() + quantum > MAX_EXPONENT + 1:
        return INFINITY
    return (-n if negative else n, quantum)


def dyadic_add(a, b):
    (ma, ea), (mb, eb) = a, b
    if ea < eb:
        return (ma + (mb << (eb - ea)), ea)
    return ((ma << (ea - eb)) + mb, eb)


def round_to_integer(m, e):
    """m * 2^e rounded to an integer, ties to even (fbstp, frndint)."""
    if e >= 0:
        return m << e
    negative = m < 0
    a = -m if negative else m
    n = a >> -e
    rest = a & ((1 << -e) - 1)
    half = 1 << (-e - 1)
    if rest > half or (rest == half and n & 1):
        n += 1
    return -n if negative else n


def truncate_to_integer(m, e):
    if e >= 0:
        return m << e
    n = abs(m) >> -e
    return -n if m < 0 else n


def dyadic_from_decimal(value):
    """A Decimal approximation as an integer scaled to about 2^180: (M, s)
    with value ~ M * 2^-s."""
    if value == 0:
        return (0, APPROXIMATION_BITS)
    top = int(abs(value).ln() / LN2)  # floor(log2) within one
    s = APPROXIMATION_BITS - top
    scaled = value * (decimal.Decimal(2) ** s) if s >= 0 else value / (decimal.Decimal(2) ** -s)
    return (int(scaled.to_integral_value()), s)


def faithful_neighbours(approximation):
    """The two REAL10 values around an approximated real (one when it is
    exactly a REAL10 value far from the slack)."""
    m, s = approximation
    return (round_dyadic(m - APPROXIMATION_SLACK, -s, "down"), round_dyadic(m + APPROXIMATION_SLACK, -s, "up"))


def nearest_constant(value):
    m, s = dyadic_from_decimal(value)
    return round_dyadic(m, -s)


LOG10_2 = nearest_constant(decimal.Decimal(2).ln() / LN10)  # fldlg2
LOG2_10 = nearest_constant(LN10 / LN2)  # fldl2t
# The values the unit loads: 0x3FFD 9A209A84FBCFF799 and 0x4000 D49A784BCD1B8AFE.
assert LOG10_2 == (0x9A209A84FBCFF799, -2 - 63), hex(LOG10_2[0])
assert LOG2_10 == (0xD49A784BCD1B8AFE, 1 - 63), hex(LOG2_10[0])


# ---------------------------------------------------------------------------
# The converter's steps.


def decode(sign_exponent, significand):
    """("finite", (m, e)), ("zero", sign), ("infinity", sign) or ("error",)
    as fxam classes the encoding."""
    negative = sign_exponent >> 15
    biased = sign_exponent & 0x7FFF
    leading = significand >> 63
    if biased == 0x7FFF:
        if leading and significand == 1 << 63:
            return ("infinity", negative)
        return ("error",)  # NaNs, pseudo-infinities, pseudo-NaNs
    if biased == 0:
        if significand == 0:
            return ("zero", negative)
        # Denormals and pseudo-denormals share the exponent of 2^-16382.
        return ("finite", (-significand if negative else significand, MIN_NORMAL_EXPONENT - 63))
    if not leading:
        return ("error",)  # unnormal
    return ("finite", (-significand if negative else significand, biased - EXPONENT_BIAS - 63))


def exponent_estimates(x):
    """The decimal exponents e that the two neighbours of L give (one or two)."""
    m, e = x
    a = abs(m)
    if a & (a - 1) == 0:
        # |x| a power of two: L = log10(2) * k is a dyadic number.
        exact = (LOG10_2[0] * (a.bit_length() - 1 + e), LOG10_2[1])
        low, high = round_dyadic(*exact, "down"), round_dyadic(*exact, "up")
    else:
        # L = log10(2) * log2|x|, |x| = a * 2^e, to about 190 bits.
        lg2 = decimal.Decimal(LOG10_2[0]) / (decimal.Decimal(2) ** -LOG10_2[1])
        log2_x = decimal.Decimal(a).ln() / LN2 + e
        low, high = faithful_neighbours(dyadic_from_decimal(lg2 * log2_x))
    estimates = []
    for m_l, e_l in (low, high):
        value = truncate_to_integer(m_l, e_l) - (1 if m_l < 0 else 0)
        if value not in estimates:
            estimates.append(value)
    return estimates


def layout(decimals, scientific, e):
    """Step 7: the shift and the decimals and layout it goes with."""
    if scientific:
        return decimals - e, decimals, True
    if e < 0:
        return decimals, decimals, False
    if e > MAX_FIXED_EXPONENT:
        return MAX_DECIMALS - e, MAX_DECIMALS, True
    if e + decimals > MAX_FIXED_EXPONENT:
        decimals = MAX_FIXED_EXPONENT - e
    return decimals, decimals, False


def scaled_values(x, shift):
    """x' for both neighbours of 2^f - 1 (x itself when shift is 0)."""
    if shift == 0:
        return [x]
    t = round_dyadic(shift * LOG2_10[0], LOG2_10[1])
    n = round_to_integer(*t)
    f = dyadic_add(t, (-n, 0))
    if f[0] == 0:
        neighbours = [(0, 0)]
    else:
        f_value = decimal.Decimal(f[0]) / (decimal.Decimal(2) ** -f[1])
        neighbours = faithful_neighbours(dyadic_from_decimal((f_value * LN2).exp() - 1))
    results = []
    for r in neighbours:
        two_f = round_dyadic(*dyadic_add((1, 0), r))
        p = round_dyadic(two_f[0], two_f[1] + n)  # fscale
        if p is INFINITY:
            results.append(INFINITY)
            continue
        results.append(round_dyadic(x[0] * p[0], x[1] + p[1]))
    return results


def digit_text(x_scaled, negative):
    """Step 9: sign character and 18 digits, or None when the store fails."""
    if x_scaled is INFINITY:
        return None
    n = round_to_integer(*x_scaled)
    if abs(n) >= PACKED_LIMIT:
        return None
    return ("-" if negative else " ") + "%018d" % abs(n)


def fixed_text(digits, e, decimals, width):
    decimal_digits = digits[len(digits) - decimals:]
    start = len(digits) - decimals - (1 + max(e, 0))
    if digits[start - 1] == "1":
        start -= 1
    integer_digits = digits[start:len(digits) - decimals]
    spaces = max(width - 1 - len(integer_digits), 0)
    text = " " * spaces + digits[0] + integer_digits
    if decimals > 0:
        text += "." + decimal_digits
    return text


def scientific_text(digits, e, decimals):
    leading = len(digits) - 1 - decimals
    if digits[leading - 1] == "1":
        leading -= 1
        e += 1
    mantissa = digits[leading] + "." + digits[leading + 1:leading + 1 + decimals]
    return digits[0] + mantissa + "E" + ("-" if e < 0 else "+") + "%04d" % abs(e)


def model(sign_exponent, significand, decimals, width, scientific):
    """The set of texts (with the result) that the x87 may produce; one
    element when the text is certain."""
    decimals = min(decimals, MAX_DECIMALS)
    width = min(width, MAX_WIDTH)
    kind = decode(sign_exponent, significand)
    if kind[0] == "error":
        return {("ERROR", 0)}
    if kind[0] == "infinity":
        return {(("-" if kind[1] else "+") + "INFINITY", 1)}
    if kind[0] == "zero":
        spaces = 0 if scientific else max(width - 2, 0)
        return {(" " * spaces + " 0", 1)}
    x = kind[1]
    texts = set()
    for e in exponent_estimates(x):
        shift, d, sci = layout(decimals, scientific, e)
        for x_scaled in scaled_values(x, shift):
            digits = digit_text(x_scaled, x[0] < 0)
            if digits is None:
                texts.add(("ERROR", 0))
            elif sci:
                texts.add((scientific_text(digits, e, d), 1))
            else:
                texts.add((fixed_text(digits, e, d, width), 1))
    return texts


# ---------------------------------------------------------------------------
# The model against the documented examples, before it judges the converter.

SELF_CHECKS = [
    # (sign_exponent, significand, decimals, width, scientific, text)
    (0x3FF5, 0xA1D1396CF0728A79, 6, 0, False, " 0.001235"),
    (0x4009, 0x9A522C27E87EFC17, 6, 0, False, " 1234.567890"),
    (0x4197, 0xEF0C837F2B47B61F, 6, 0, False, " 1.234567890123457E+0123"),
    (0xBE66, 0xD0ED23E5A9A6FD5F, 6, 0, False, "-0.000000"),
    (0x4000, 0xA000000000000000, 0, 0, False, " 2"),  # 2.5
    (0x4000, 0xE000000000000000, 0, 0, False, " 4"),  # 3.5
    (0x3FFE, 0x8000000000000000, 0, 0, False, " 0"),  # 0.5
    (0x4005, 0xC700000000000000, 0, 4, False, " 100"),  # 99.5
    (0x3FFF, 0xC000000000000000, 99, 99, False, " " * 16 + "1.500000000000000"),
    (0xBFFF, 0xC000000000000000, 6, 10, True, "-1.500000E+0000"),
    (0x3FF5, 0xA1D1396CF0728A79, 0, 0, True, " 1.E-0003"),
    (0x0005, 0xEDF240A7EC18E59D, 6, 0, True, "ERROR"),  # 1e-4930
    (0x8005, 0xEDF240A7EC18E59D, 6, 0, False, "-0.000000"),
    (0x0000, 0, 6, 10, False, "         0"),
    (0xFFFF, 0x8000000000000000, 6, 10, False, "-INFINITY"),
]


def self_check():
    for se, sig, d, w, sci, text in SELF_CHECKS:
        got = model(se, sig, d, w, sci)
        assert {t for t, _ in got} == {text}, (hex(se), hex(sig), got, text)


# ---------------------------------------------------------------------------
# Samples


def nearest_real10_of_power_of_ten(k):
    """The REAL10 nearest to 10^k, as (sign_exponent, significand)."""
    if k >= 0:
        m, e = round_dyadic(10**k, 0)
    else:
        # 2^s / 10^-k with s chosen so the quotient has about 130 bits.
        s = 130 + int(-k * 3.33)
        q, r = divmod(1 << s, 10**-k)
        m, e = round_dyadic(q * 2 + (1 if r else 0), -s - 1)  # sticky bit keeps the rounding exact
    return encode(m, e)


def encode(m, e):
    """A positive (m, e) on the REAL10 grid as (sign_exponent, significand)."""
    shift = MANTISSA_BITS - m.bit_length()
    significand, exponent = m << shift, e - shift
    biased = exponent + 63 + EXPONENT_BIAS
    if biased <= 0:  # denormal: the exponent field is 0, the grid that of 2^-16382
        return (0, significand >> (1 - biased))
    return (biased, significand)


def nearest_real10(numerator, denominator):
    """The REAL10 nearest to a positive rational, as (sign_exponent, significand)."""
    s = 130 + max(0, denominator.bit_length() - numerator.bit_length())
    q, r = divmod(numerator << s, denominator)
    m, e = round_dyadic(q * 2 + (1 if r else 0), -s - 1)  # sticky bit keeps the rounding exact
    return encode(m, e)


def power_of_ten_fraction(k):
    return (10**k, 1) if k >= 0 else (1, 10**-k)


def carry_value(rng, decimals, scientific):
    """A value whose rounding to the setting's last decimal carries into a
    new leading digit: nines down to one place past that decimal."""
    if scientific:
        # 9.99...9 (decimals + 1 nines) * 10^p: the mantissa rounds to 10.
        p = rng.choice([rng.randrange(-30, 30), rng.randrange(-4900, 4900)])
        num, den = power_of_ten_fraction(p - decimals - 1)
        return nearest_real10((10 ** (decimals + 2) - 1) * num, den)
    # 10^q - 10^-(decimals + 1) = (10^(q + decimals + 1) - 1) / 10^(decimals + 1):
    # the integer part gains a digit (q >= 1) or reaches 1 (q = 0); below
    # that the last decimal rounds up to a power of ten (q < 0).
    q = rng.randrange(max(-3, -decimals), MAX_FIXED_EXPONENT - decimals + 1)
    return nearest_real10(10 ** (q + decimals + 1) - 1, 10 ** (decimals + 1))


def random_values(rng, count, decimals, scientific):
    values = []
    specials = [
        (0x0000, 0), (0x8000, 0), (0x7FFF, 1 << 63), (0xFFFF, 1 << 63), (0x7FFF, 0xC000000000000000),
        (0xFFFF, 0xC000000000000001), (0x7FFF, 0x8000000000000001), (0x7FFF, 0), (0x7FFF, 0x4000000000000000),
        (0x3FFF, 0x4000000000000000), (0x0000, 0x8000000000000000), (0x0000, 1), (0x7FFE, (1 << 64) - 1),
        (0x0001, 1 << 63),
    ]
    values += specials
    while len(values) < count:
        kind = rng.random()
        sign = rng.getrandbits(1) << 15
        if kind < 0.18:  # anywhere in the exponent range
            values.append((sign | rng.randrange(1, 0x7FFF), (1 << 63) | rng.getrandbits(63)))
        elif kind < 0.55:  # 1e-20 to 1e20, where fixed layout shows digits
            values.append((sign | rng.randrange(EXPONENT_BIAS - 66, EXPONENT_BIAS + 67), (1 << 63) | rng.getrandbits(63)))
        elif kind < 0.62:  # denormals and pseudo-denormals
            values.append((sign, rng.getrandbits(64) >> rng.randrange(0, 64)))
        elif kind < 0.75:  # next to a power of ten
            se, sig = nearest_real10_of_power_of_ten(rng.randrange(-4950, 4933))
            sig = min(max(sig + rng.randrange(-3, 4), 1), (1 << 64) - 1)
            if se and not sig >> 63:
                sig |= 1 << 63
            values.append((sign | se, sig))
        elif kind < 0.85:  # half-integers and integers up to 18 digits: exact ties and the 10^16 edge
            n = rng.randrange(1, 2 * 10 ** rng.randrange(1, 19))
            m, e = round_dyadic(n, -1)
            se, sig = encode(m, e)
            values.append((sign | se, sig))
        elif kind < 0.89:  # a rounding carry at this setting's last decimal
            se, sig = carry_value(rng, decimals, scientific)
            values.append((sign | se, sig))
        elif kind < 0.92:  # values whose shift lands at the edge of the range of 10^shift
            se, sig = nearest_real10_of_power_of_ten(rng.randrange(-4932, -4915))
            sig = min(max(sig + rng.randrange(-(1 << 62), 1 << 62), 1 << 63), (1 << 64) - 1)
            values.append((sign | se, sig))
        else:  # the rest of the encodings: unnormals, NaNs
            values.append((sign | rng.choice([0x7FFF, rng.randrange(1, 0x7FFF)]), rng.getrandbits(64)))
    rng.shuffle(values)
    return values


# Every decimals setting in both layouts. The widths run through a few
# values in the fixed layout (0: no spaces, 17: the clamp's limit); the
# scientific layout ignores its width, which some settings still pass. Then
# settings beyond the clamps (decimals above 15 act as 15, widths above 17
# as 17).
FIXED_WIDTHS = [0, 1, 5, 10, 17]
SETTINGS = [(d, FIXED_WIDTHS[d % len(FIXED_WIDTHS)], False) for d in range(MAX_DECIMALS + 1)]
SETTINGS += [(d, 8 if d % 4 == 1 else 0, True) for d in range(MAX_DECIMALS + 1)]
SETTINGS += [(40, 30, False), (99, 99, True)]


def run_setting(fpconv, values, decimals, width, scientific):
    args = ["LibRealToText", "--type", "real10", "--decimals", str(decimals), "--width", str(width), "--result"]
    if scientific:
        args.append("--scientific")
    patterns = [(sign_exponent << 64) | significand for sign_exponent, significand in values]
    results = []
    for line in fpconv_bulk.convert(fpconv, args, patterns, 20):
        text, _, result = line.rpartition("\t")
        results.append((text, int(result)))
    return results


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    fpconv = sys.argv[1]
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20090330
    rng = random.Random(seed)
    self_check()
    started = time.time()
    checked = declined = 0
    mismatches = []
    for decimals, width, scientific in SETTINGS:
        values = random_values(rng, samples, min(decimals, MAX_DECIMALS), scientific)
        got = run_setting(fpconv, values, decimals, width, scientific)
        setting_declined = 0
        for (se, sig), actual in zip(values, got):
            expected = model(se, sig, decimals, width, scientific)
            if len(expected) > 1:
                setting_declined += 1
                if actual not in expected:
                    mismatches.append((se, sig, decimals, width, scientific, actual, sorted(expected)))
                continue
            checked += 1
            if actual not in expected:
                mismatches.append((se, sig, decimals, width, scientific, actual, sorted(expected)))
        declined += setting_declined
        print("decimals %2d width %2d %-10s: %d values, %d declined"
              % (decimals, width, "scientific" if scientific else "fixed", len(values), setting_declined))
    total = checked + declined
    print("%d values checked, %d declined (%.3f%%) in %.1f s; seed %d"
          % (checked, declined, 100.0 * declined / total, time.time() - started, seed))
    if mismatches:
        print("%d MISMATCHES; first ones:" % len(mismatches))
        for se, sig, d, w, sci, actual, expected in mismatches[:10]:
            print("  0x%04X%016X decimals %d width %d %s: got %r, model %r"
                  % (se, sig, d, w, "scientific" if sci else "fixed", actual, expected))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
