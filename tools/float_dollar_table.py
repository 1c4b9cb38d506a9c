#!/usr/bin/env python3
"""Where the float$ power-table constants come from, recomputed exactly.

Usage: float_dollar_table.py [--scan]

float$ builds its 300 REAL8 powers of ten 10^155 ... 10^-144 by starting
from a REAL10 near 10^156 and multiplying by the REAL10 nearest to 0.1 three
hundred times, every product rounded down to a 64-bit significand and every
store rounded down to 53 bits (the x87 unit under the working control word).
Round-down loses a little at each step, so the start value is stored a few
units above 10^156. This script rebuilds the table in integer arithmetic from
the stored constants and checks the properties the converter relies on:

  - 10^0 to 10^22 come out exact (the REAL8 powers of ten that exist);
  - no entry lies above the nearest REAL8 to its power of ten;
  - none lies more than one unit in the last place below it.

With --scan it also lists the start values, as offsets in units of the last
place from the nearest REAL10 to 10^156, for which all three hold.
"""

import sys

START_SIGNIFICAND = 0x952AB45CFA97A0DE
START_EXPONENT_WORD = 0x4205
FACTOR_SIGNIFICAND = 0xCCCCCCCCCCCCCCCD  # 0.1 rounded to nearest
FACTOR_EXPONENT_WORD = 0x3FFB
REAL10_BIAS = 16383 + 63  # value = significand * 2^(word - REAL10_BIAS)


def round_down(m, e, bits):
    """m * 2^e with m cut to `bits` significant bits (toward minus infinity for m > 0)."""
    extra = m.bit_length() - bits
    return (m >> extra, e + extra) if extra > 0 else (m, e)


def build_table(start_significand):
    m, e = start_significand, START_EXPONENT_WORD - REAL10_BIAS
    fm, fe = FACTOR_SIGNIFICAND, FACTOR_EXPONENT_WORD - REAL10_BIAS
    table = []
    for _ in range(300):
        m, e = round_down(m * fm, e + fe, 64)
        table.append(round_down(m, e, 53))
    return table


def nearest_real8(k):
    """Nearest REAL8 to 10^k as (m, e), m of 53 bits."""
    num, den = (10 ** k, 1) if k >= 0 else (1, 10 ** -k)
    e = num.bit_length() - den.bit_length()
    if (num << max(0, -e)) < (den << max(0, e)):
        e -= 1
    shift = 52 - e
    n, d = (num << shift, den) if shift >= 0 else (num, den << -shift)
    m, r = divmod(n, d)
    if 2 * r > d or (2 * r == d and m & 1):
        m += 1
    return m, -shift


def compare(a, b):
    (ma, ea), (mb, eb) = a, b
    if ea >= eb:
        ma <<= ea - eb
    else:
        mb <<= eb - ea
    return (ma > mb) - (ma < mb)


def faults(table):
    found = []
    for i, entry in enumerate(table):
        k = 155 - i
        if 0 <= k <= 22 and compare(entry, (10 ** k, 0)) != 0:
            found.append(f"entry {i}: 10^{k} is not exact")
        m, e = nearest_real8(k)
        if compare(entry, (m, e)) > 0:
            found.append(f"entry {i}: above the nearest REAL8 to 10^{k}")
        if compare(entry, (m - 1, e)) < 0:
            found.append(f"entry {i}: more than one unit below the nearest REAL8 to 10^{k}")
    return found


def main():
    exact = 10 ** 156 << 0
    shift = START_EXPONENT_WORD - REAL10_BIAS
    quotient, remainder = divmod(exact, 1 << shift)
    nearest = quotient + (1 if 2 * remainder >= 1 << shift else 0)
    print(f"10^156 = 0x{quotient:X}.{(remainder << 16) >> shift:04X}... * 2^{shift}")
    print(f"nearest REAL10 significand 0x{nearest:X}; stored 0x{START_SIGNIFICAND:X}, "
          f"{START_SIGNIFICAND - nearest} units above it")
    problems = faults(build_table(START_SIGNIFICAND))
    print("stored start value:", "all properties hold" if not problems else "; ".join(problems[:5]))
    if "--scan" in sys.argv:
        good = [offset for offset in range(-20, 800) if not faults(build_table(nearest + offset))]
        runs = []
        for offset in good:
            if runs and offset == runs[-1][1] + 1:
                runs[-1][1] = offset
            else:
                runs.append([offset, offset])
        print("offsets that work:", ", ".join(f"{a} to {b}" if a != b else str(a) for a, b in runs))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
