#!/usr/bin/env python3
"""Exact reference model of R8ToStr, checked against fpconv on random samples.

Usage: check_r8_to_str.py PATH_TO_FPCONV [SAMPLE_COUNT]

The model is written from the description of the algorithm alone, with
Python integers: every scaling step of the converter truncates, and integer
arithmetic reproduces those truncations exactly, so the model predicts every
text and length to the byte and declines no value.

The values run through fpconv in one process (bulk mode on stdin, exact hex
bit patterns). Exit status 0 when every text and length agrees, 1 otherwise
with the first mismatches printed.
"""

import random
import sys
from fractions import Fraction

import fpconv_bulk

TWO_64 = 1 << 64
FRACTION_MASK = (1 << 52) - 1
QUIET_BIT = 1 << 51


def div10(x):
    """The converter's division by ten: floor, exact for 64-bit x."""
    assert 0 <= x < TWO_64
    return x // 10


def special_text(fraction):
    if fraction == 0:
        return "1.#INF"
    return "1.#QNAN" if fraction & QUIET_BIT else "1.#SNAN"


def scale_upper(m, e):
    """Magnitude m * 2^(e-52), e > 63: returns (N, k)."""
    m <<= 11
    k = 0
    while True:
        q = div10(m)
        r = m - 10 * q
        s = 64 - q.bit_length()
        assert s in (3, 4)
        m = (q << s) | r          # merged by OR, not added
        e -= s
        k += 1
        if e <= 63:
            break
    assert 60 <= e <= 63 and m < TWO_64
    return m >> (63 - e), k


def scale_lower(m, e):
    """Magnitude m * 2^(e-52), e < 52: returns (N, k)."""
    magnitude = Fraction(m) * Fraction(2) ** (e - 52)
    # Magnitudes from 2^64 / 10^4 up to below 2^52 would need more than 64
    # bits in the prescribed scaling; there N is the integer part and k = 0.
    if magnitude * 10 ** 4 >= TWO_64:
        assert magnitude < 2 ** 52
        return magnitude.numerator // magnitude.denominator, 0
    k = 0
    while True:
        while m < (1 << 60):
            m *= 5
            e += 1
            k -= 1
        shift = m.bit_length() - 60   # leading one back to bit 59
        assert 1 <= shift <= 3
        m >>= shift
        e += shift
        if e >= 52:
            break
    n = m << (e - 52)
    assert n < TWO_64, "scaling left 64 bits outside the band"
    return n, k


def model(bits):
    """Text and length that R8ToStr produces for a REAL8 bit pattern."""
    negative = bits >> 63
    exponent_field = (bits >> 52) & 0x7FF
    fraction = bits & FRACTION_MASK
    sign = "-" if negative else ""

    if exponent_field == 0x7FF:
        text = sign + special_text(fraction)
        return text, len(text)
    if exponent_field == 0 and fraction == 0:
        return "0", 1

    if exponent_field:
        m, e = (1 << 52) | fraction, exponent_field - 1023
    else:
        m, e = fraction, -1022

    if e > 63:
        n, k = scale_upper(m, e)
    elif e >= 52:
        n, k = m << (e - 52), 0
    else:
        n, k = scale_lower(m, e)
    assert n < TWO_64

    # 16 significant digits, then half up to 15.
    while n >= 10 ** 16 - 1:
        n = div10(n)
        k += 1
    assert 10 ** 15 - 1 <= n <= 10 ** 16 - 2
    n = div10(n + 5)
    k += 1
    assert 10 ** 14 <= n <= 10 ** 15

    while n % 10 == 0:
        n //= 10
        k += 1
    last_power = k                     # power of ten of the last digit
    digits = str(n)
    d = len(digits)

    if last_power == 0:
        body = digits
    elif -15 <= last_power <= -1 and last_power + d > 0:
        body = digits[:last_power + d] + "." + digits[last_power + d:]
    elif -15 <= last_power <= -1:
        body = "0." + "0" * -(last_power + d) + digits
    else:
        first_power = last_power + d - 1
        assert first_power not in (0, -1) and abs(first_power) <= 324
        body = digits[0] + ("." + digits[1:] if d > 1 else "")
        body += "e" + ("-" if first_power < 0 else "+") + str(abs(first_power))
    text = sign + body
    assert len(text) <= 22
    return text, len(text)


def bits_of(value):
    import struct
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def sample(count, rng):
    """Bit patterns: fixed cases first, then random ones over every region."""
    patterns = [
        0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x800FFFFFFFFFFFFF,
        0x7FEFFFFFFFFFFFFF, 0x0010000000000000, 0x7FF0000000000000, 0xFFF0000000000000,
        0x7FF8000000000000, 0xFFF8000000000000, 0x7FF0000000000001, 0x7FF7FFFFFFFFFFFF,
        0x7FFFFFFFFFFFFFFF, 0xFFF4000000000000,
    ]
    for p in range(-324, 309):
        v = float("1e%d" % p)
        patterns += [bits_of(v), bits_of(v) + 1, bits_of(v) - 1 if v else 0]
    for n in range(1, 2000):
        patterns.append(bits_of(float(n)))
    # Every binary exponent at its two ends.
    for field in range(0, 2047):
        patterns += [field << 52, (field << 52) | FRACTION_MASK]

    def near_decimal(rng):
        # The nearest REAL8 to a 16-digit decimal whose last digit is 5 or
        # 9s: half-up ties and runs of nines for the rounding step.
        digits = "%015d" % rng.randrange(10 ** 14, 10 ** 15)
        tail = rng.choice(["5", "49", "50", "99", "9999"])
        if rng.random() < 0.3:
            digits = "9" * 15
        return bits_of(float("%s.%se%d" % (digits[0], digits[1:] + tail, rng.randrange(-320, 300))))

    regions = [
        lambda r: r.getrandbits(64),                                       # whole range
        lambda r: r.getrandbits(1) << 63 | r.getrandbits(52),              # subnormals
        lambda r: r.getrandbits(1) << 63 | (r.randrange(1073, 1075) << 52) | r.getrandbits(52),  # band, e = 50, 51
        lambda r: r.getrandbits(1) << 63 | (r.randrange(1023, 1087) << 52) | r.getrandbits(52),  # 1 .. 2^64
        lambda r: r.getrandbits(1) << 63 | (r.randrange(970, 1023) << 52) | r.getrandbits(52),   # 1e-16 .. 1
        lambda r: r.getrandbits(1) << 63 | (2047 << 52) | r.getrandbits(52),  # infinities and NaNs
        near_decimal,
    ]
    weights = [40, 10, 10, 15, 15, 2, 8]
    while len(patterns) < count:
        patterns.append(rng.choices(regions, weights)[0](rng))
    return patterns


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    fpconv = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    rng = random.Random(20090330)
    patterns = sample(count, rng)

    try:
        lines = fpconv_bulk.convert(fpconv, ["R8ToStr", "--result"], patterns, 16)
    except fpconv_bulk.FpconvFailed as failure:
        print(failure)
        return 1

    mismatches = []
    for p, line in zip(patterns, lines):
        text, length = model(p)
        expected = "%s\t%d" % (text, length)
        if line != expected:
            mismatches.append((p, expected, line))
    if mismatches:
        print("%d of %d values differ; first ones (pattern: expected | got):"
              % (len(mismatches), len(patterns)))
        for p, expected, got in mismatches[:10]:
            print("  0x%016X: %r | %r" % (p, expected, got))
        return 1
    print("R8ToStr agrees with the exact model on all %d values (0 declined)" % len(patterns))
    return 0


if __name__ == "__main__":
    sys.exit(main())
