#!/usr/bin/env python3
"""Exact reference model of float$, checked against fpconv on random samples.

Usage: check_float_dollar.py PATH_TO_FPCONV [SAMPLES_PER_RUN]

The model follows the description of the algorithm with Python integers.
Every value on the x87 unit is a dyadic number m * 2^e, and every rounding
the converter makes is toward minus infinity at 64-bit precision (53 bits for
the stores into the power table), so truncating m reproduces each rounding
exactly:

  table   p = 1.0e156 (stored REAL10); 300 times p = rd64(p * 0.1), entry = rd53(p)
  scale   y = rd64(|x| * entry[156 + E - D]); y = rd64(y + 1/2)
  carry   y >= entry[155 - D]; N = floor(y)

The one value the model cannot compute exactly is E, which the x87 unit
takes from fyl2x. E is floor(log10|x|) wherever log10|x| lies clear of an
integer; for the exact powers of ten from 10 on it is one less (the rounded-
down log10(2) keeps the product below the integer). Within (|k| + 1) * 2^-58
(relative) of a power of ten 10^k the model allows both neighbouring values
of E and accepts either text; the run reports how many values were open.

Values beyond the table's reach are first reduced by steps of 10^22 (exact in
a REAL8), each step rounded down to 64 bits, then converted as usual with
the steps added back to the exponent. Digit counts 17 to 19 raise a y below
10^(D-1) to 10^(D-1) and store N as an unsigned integer. Infinities print as
"inf"/"-inf", NaNs as "nan", zeros as "0".

All values of one type and precision code go through one fpconv process in
bulk mode (exact hex bit patterns on stdin). Exit status 0 when every text
agrees, 1 otherwise with the first mismatches printed.
"""

import math
import os
import random
import struct
import sys
import time

import fpconv_bulk

# The power table's constants come from their one home, the generator that
# derives them (and writes them into float$'s source).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import float_dollar_table  # noqa: E402

TABLE_SIZE = 300
INDEX_OF_ONE = 155
START_VALUE = (float_dollar_table.START_SIGNIFICAND,
               float_dollar_table.START_EXPONENT_WORD - float_dollar_table.REAL10_BIAS)
FACTOR = (float_dollar_table.FACTOR_SIGNIFICAND,
          float_dollar_table.FACTOR_EXPONENT_WORD - float_dollar_table.REAL10_BIAS)
EXACT_STEP = 22
# fyl2x rounds its product once, to within a unit or two in the last place
# (2^-63 |k| each), and the rounded-down log10(2) is low by at most 2^-63
# (relative): near 10^k the estimate of log10|x| = k + r / ln 10 (x = 10^k
# (1 + r)) is off by at most about 5 |k| 2^-63. A relative distance r of
# (|k| + 1) * 2^-58 moves log10|x| by about three times that, so outside this
# margin E is certain.
OPEN_MARGIN_BITS = 58
TWO_63 = 1 << 63

# Precision codes and their digit counts.
CODES = {c: (ord(c) - 48 if c <= "9" else ord(c) - 55) for c in "123456789:;<=>?@ABCDEFGHIJ"}


# ---------------------------------------------------------------------------
# Dyadic arithmetic: (m, e) stands for m * 2^e with m > 0.

def rd(v, bits):
    """Round a positive dyadic down to `bits` significant bits."""
    m, e = v
    extra = m.bit_length() - bits
    if extra > 0:
        return (m >> extra, e + extra)
    return v


def mul(a, b):
    return (a[0] * b[0], a[1] + b[1])


def add_half(v):
    m, e = v
    if e <= -1:
        return (m + (1 << (-1 - e)), e)
    return ((m << (e + 1)) + 1, -1)


def compare(a, b):
    """Sign of a - b for positive dyadics."""
    (ma, ea), (mb, eb) = a, b
    if ea >= eb:
        ma <<= ea - eb
    else:
        mb <<= eb - ea
    return (ma > mb) - (ma < mb)


def floor_of(v):
    m, e = v
    return m << e if e >= 0 else m >> -e


def against_power_of_ten(lhs, rhs, e, k):
    """lhs * 2^e and rhs * 10^k brought to a common integer scale."""
    if e >= 0:
        lhs <<= e
    else:
        rhs <<= -e
    if k >= 0:
        rhs *= 10 ** k
    else:
        lhs *= 10 ** -k
    return lhs, rhs


def compare_with_power_of_ten(v, k):
    """Sign of v - 10^k."""
    m, e = v
    lhs, rhs = against_power_of_ten(m, 1, e, k)
    return (lhs > rhs) - (lhs < rhs)


def floor_log10(v):
    m, e = v
    k = math.floor(math.log10(m) + e * math.log10(2))
    while compare_with_power_of_ten(v, k) < 0:
        k -= 1
    while compare_with_power_of_ten(v, k + 1) >= 0:
        k += 1
    return k


def near_power_of_ten(v, k, below):
    """Whether v lies within the open margin above 10^k (or below it)."""
    m, e = v
    margin = abs(k) + 1
    lhs, rhs = against_power_of_ten(m << OPEN_MARGIN_BITS, (1 << OPEN_MARGIN_BITS) + (-margin if below else margin), e, k)
    return lhs > rhs if below else lhs < rhs


def exponent_candidates(v):
    """The values that the x87 estimate of floor(log10 v) can take."""
    k = floor_log10(v)
    if compare_with_power_of_ten(v, k) == 0:
        return [k - 1] if k >= 1 else [k]
    if near_power_of_ten(v, k, below=False):
        return [k, k - 1]
    if near_power_of_ten(v, k + 1, below=True):
        return [k, k + 1]
    return [k]


# ---------------------------------------------------------------------------
# The power table

def build_table():
    table = []
    p = START_VALUE
    for _ in range(TABLE_SIZE):
        p = rd(mul(p, FACTOR), 64)
        table.append(rd(p, 53))
    return table


def nearest_real8_to_power_of_ten(k):
    """Nearest REAL8 to 10^k as a dyadic (normal range only)."""
    num, den = (10 ** k, 1) if k >= 0 else (1, 10 ** -k)
    e = num.bit_length() - den.bit_length()  # floor(log2(num / den)) or one more
    if (num << max(0, -e)) < (den << max(0, e)):
        e -= 1
    shift = 52 - e
    scaled_num, scaled_den = (num << shift, den) if shift >= 0 else (num, den << -shift)
    m, r = divmod(scaled_num, scaled_den)
    if 2 * r > scaled_den or (2 * r == scaled_den and m & 1):
        m += 1
    return (m, -shift)


def check_table(table):
    """The table's stated properties, in exact arithmetic."""
    faults = []
    for i, entry in enumerate(table):
        k = INDEX_OF_ONE - i
        if 0 <= k <= 22 and compare_with_power_of_ten(entry, k) != 0:
            faults.append(f"10^{k} is not exact")
        nearest = nearest_real8_to_power_of_ten(k)
        if compare(entry, nearest) > 0:
            faults.append(f"10^{k} lies above the nearest REAL8")
        lowest = (nearest[0] - 1, nearest[1])  # one unit below: m has 53 bits
        if compare(entry, lowest) < 0:
            faults.append(f"10^{k} lies more than one unit below the nearest REAL8")
    return faults


# ---------------------------------------------------------------------------
# The conversion

def exponent_text(exponent):
    sign = "-" if exponent < 0 else "+"
    return f"e{sign}{abs(exponent):02d}"


def layout_text(n, digits, exponent, carry):
    """The number text for N, D and E as the layouts lay it out."""
    s = str(n)
    if 0 < exponent < digits:  # plain layout
        cut = exponent + 1 + (1 if carry else 0)
        return s[:cut] + "." + s[cut:]
    if -3 <= exponent <= -1:  # leading zeros
        if carry:  # N = 10^D stands for 10^(E+1)
            exponent += 1
            if exponent == 0:
                return s[0] + "." + s[1:]
        return "0." + "0" * (-exponent - 1) + s
    if carry:  # one digit before the point
        exponent += 1
    text = s[0] + "." + s[1:]
    return text + exponent_text(exponent) if exponent != 0 else text


def scaled_texts(table, v, digits, exponent, step_exponent=0):
    """Texts for |x| = v with estimate E, reduced by 10^step_exponent."""
    index = INDEX_OF_ONE + 1 + exponent - digits
    if not 0 <= index < TABLE_SIZE:
        # Out of reach: steps of 10^22, then the usual conversion.
        assert step_exponent == 0, "a reduced value must lie within reach"
        steps = exponent // EXACT_STEP if exponent > 0 else -((EXACT_STEP - 1 - exponent) // EXACT_STEP)
        step = table[INDEX_OF_ONE - EXACT_STEP]
        reduced = v
        for _ in range(abs(steps)):
            if steps > 0:
                m, e = reduced
                shift = max(0, 64 + 80 - m.bit_length())
                reduced = rd((((m << shift) // (10 ** EXACT_STEP)), e - shift), 64)
            else:
                reduced = rd(mul(reduced, step), 64)
        texts = set()
        for reduced_exponent in exponent_candidates(reduced):
            texts |= scaled_texts(table, reduced, digits, reduced_exponent, steps * EXACT_STEP)
        return texts
    y = rd(mul(v, table[index]), 64)
    y = rd(add_half(y), 64)
    carry = compare(y, table[INDEX_OF_ONE - digits]) >= 0
    if digits >= 17 and compare(y, table[INDEX_OF_ONE + 1 - digits]) < 0:
        y = table[INDEX_OF_ONE + 1 - digits]
    n = floor_of(y)
    expected_length = digits + (1 if carry else 0)
    if len(str(n)) != expected_length:
        return {f"<model: N={n} has not {expected_length} digits>"}
    return {layout_text(n, digits, exponent + step_exponent, carry)}


def expected_texts(table, value, digits):
    """value: ('zero'|'inf'|'nan', negative) or ('number', negative, (m, e))."""
    kind, negative = value[0], value[1]
    sign = "-" if negative else ""
    if kind == "zero":
        return {"0"}
    if kind == "nan":
        return {"nan"}
    if kind == "inf":
        return {sign + "inf"}
    v = value[2]
    texts = set()
    for exponent in exponent_candidates(v):
        texts |= scaled_texts(table, v, digits, exponent)
    return {sign + t for t in texts}


# ---------------------------------------------------------------------------
# Values of the three types, as bit patterns and as the model sees them

def decode_real4(bits):
    negative = bool(bits >> 31)
    exponent = (bits >> 23) & 0xFF
    fraction = bits & 0x7FFFFF
    if exponent == 0xFF:
        return ("inf" if fraction == 0 else "nan", negative)
    if exponent == 0:
        return ("zero", negative) if fraction == 0 else ("number", negative, (fraction, -149))
    return ("number", negative, (fraction | 1 << 23, exponent - 150))


def decode_real8(bits):
    negative = bool(bits >> 63)
    exponent = (bits >> 52) & 0x7FF
    fraction = bits & ((1 << 52) - 1)
    if exponent == 0x7FF:
        return ("inf" if fraction == 0 else "nan", negative)
    if exponent == 0:
        return ("zero", negative) if fraction == 0 else ("number", negative, (fraction, -1074))
    return ("number", negative, (fraction | 1 << 52, exponent - 1075))


def decode_real10(bits):
    sign_exponent, significand = bits >> 64, bits & ((1 << 64) - 1)
    negative = bool(sign_exponent >> 15)
    exponent = sign_exponent & 0x7FFF
    if exponent == 0x7FFF:
        return ("inf" if significand == 1 << 63 else "nan", negative)
    if exponent == 0:
        return ("zero", negative) if significand == 0 else ("number", negative, (significand, 1 - 16446))
    if not significand >> 63:  # unnormal: the x87 unit takes it as invalid
        return ("nan", negative)
    return ("number", negative, (significand, exponent - 16446))


def real8_bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def real4_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def nearest_real10_bits(numerator, denominator, negative=False):
    """Nearest REAL10 to a positive rational within the normal range."""
    e = numerator.bit_length() - denominator.bit_length()
    if (numerator << max(0, -e)) < (denominator << max(0, e)):
        e -= 1
    shift = 63 - e
    num, den = (numerator << shift, denominator) if shift >= 0 else (numerator, denominator << -shift)
    m, r = divmod(num, den)
    if 2 * r > den or (2 * r == den and m & 1):
        m += 1
    if m >> 64:
        m >>= 1
        e += 1
    return ((0x8000 if negative else 0) | (e + 16383)) << 64 | m


def decimal_fraction(text):
    """'1.2345e-7' as (numerator, denominator)."""
    mantissa, _, exponent = text.lower().partition("e")
    whole, _, fraction = mantissa.partition(".")
    numerator = int(whole + fraction)
    power = int(exponent or 0) - len(fraction)
    return (numerator * 10 ** power, 1) if power >= 0 else (numerator, 10 ** -power)


TYPES = {
    # name: (hex digits, decoder)
    "real4": (8, decode_real4),
    "real8": (16, decode_real8),
    "real10": (20, decode_real10),
}


def decimal_in_type(type_name, text, negative):
    if type_name == "real10":
        return nearest_real10_bits(*decimal_fraction(text), negative)
    x = float(text) * (-1 if negative else 1)
    return real4_bits(x) if type_name == "real4" else real8_bits(x)


def random_decimal(rng, digits, exponent, kind):
    """Decimal text around 10^exponent: random, near a rounding tie, or near a carry."""
    if kind == "tie":
        body = "".join(rng.choice("0123456789") for _ in range(digits - 1))
        text = f"{rng.randint(1, 9)}.{body}5"
    elif kind == "nines":
        text = "9." + "9" * (digits + rng.randint(-1, 2)) + str(rng.randint(0, 9))
    else:
        text = f"{rng.randint(1, 9)}." + "".join(rng.choice("0123456789") for _ in range(20))
    return f"{text}e{exponent}"


def sample_values(rng, type_name, digits, count):
    """Bit patterns: mostly within the table's reach, some anywhere."""
    values = []
    if type_name == "real4":
        low, high = -45, 37  # a mantissa up to 9.99 keeps clear of the REAL4 maximum
    elif type_name == "real8":
        low, high = max(digits - 156, -307), min(digits + 143, 307)
    else:
        low, high = digits - 156, digits + 143
    for i in range(count):
        negative = rng.random() < 0.5
        choice = i % 10
        if choice < 6:
            kind = ("random", "random", "tie", "nines", "random", "tie")[choice]
            values.append(decimal_in_type(type_name, random_decimal(rng, digits, rng.randint(low, high), kind),
                                          negative))
        elif choice == 6:  # a power of ten or a small integer
            if rng.random() < 0.5:
                text = f"1e{rng.randint(max(low, -30), min(high, 30))}"
            else:
                text = str(rng.randint(1, 10 ** rng.randint(1, 9)))
            values.append(decimal_in_type(type_name, text, negative))
        elif choice == 7 and type_name != "real4":
            # A few units in the last place from a power of ten, where a low
            # table entry can cost 17 to 19 digits their leading digit.
            power = decimal_in_type(type_name, f"1e{rng.randint(low, high)}", negative)
            values.append(power + rng.randint(-3, 12))
        else:  # any bit pattern of the type, reach or not
            width = TYPES[type_name][0] * 4
            bits = rng.getrandbits(width)
            if type_name == "real10":
                # keep the explicit bit right for a normal exponent
                sign_exponent = bits >> 64
                significand = bits & ((1 << 64) - 1)
                if sign_exponent & 0x7FFF:
                    significand |= 1 << 63
                else:
                    significand &= ~(1 << 63)
                bits = sign_exponent << 64 | significand
            values.append(bits)
    return values


FIXED_VALUES = {
    "real8": [0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF,
              0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000, 0x8000000000000000,
              real8_bits(1e151), real8_bits(1e-149), real8_bits(9.999999e150), real8_bits(1.0000001e-149)],
    "real4": [0x00000001, 0x7F7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00000000],
    "real10": [0x0000_0000000000000001, 0x7FFE_FFFFFFFFFFFFFFFF, 0x7FFF_8000000000000000,
               0xFFFF_C000000000000000, 0x3FFF_8000000000000001, 0x3FFF_8000000000000000,
               0x3FFE_FFFFFFFFFFFFFFFF, 0x0001_8000000000000000],
}


def run_fpconv(fpconv, converter, type_name, code, values):
    return fpconv_bulk.convert(fpconv, [converter, "--type", type_name, "--format", f"%{code}f"], values,
                               TYPES[type_name][0])


def main(converter="float$"):
    """Checks CONVERTER, float$ or another converter of float$'s contract."""
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    fpconv = sys.argv[1]
    per_run = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    started = time.monotonic()

    table = build_table()
    faults = check_table(table)
    if faults:
        print("power table faults:", *faults[:10], sep="\n  ")
        return 1

    rng = random.Random(20090330)
    runs = [("real8", c) for c in "17ACFGHIJ"] + [("real4", c) for c in "17@F"] + \
           [("real10", c) for c in "137BFGIJ"]
    checked = opened = 0
    mismatches = []
    for type_name, code in runs:
        digits = CODES[code]
        values = FIXED_VALUES[type_name] + sample_values(rng, type_name, digits, per_run)
        texts = run_fpconv(fpconv, converter, type_name, code, values)
        decode = TYPES[type_name][1]
        for bits, text in zip(values, texts):
            expected = expected_texts(table, decode(bits), digits)
            checked += 1
            opened += len(expected) > 1
            if text not in expected:
                mismatches.append((type_name, code, bits, sorted(expected), text))

    elapsed = time.monotonic() - started
    print(f"{converter} reference: {checked} values in {len(runs)} runs, {opened} with an open exponent "
          f"estimate (either text accepted), {len(mismatches)} mismatches, {elapsed:.1f} s")
    for type_name, code, bits, expected, text in mismatches[:10]:
        digits = TYPES[type_name][0]
        print(f"  {type_name} %{code}f 0x{bits:0{digits}X}: expected {' or '.join(expected)}, got {text}")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
