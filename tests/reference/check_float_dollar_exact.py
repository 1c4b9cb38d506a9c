#!/usr/bin/env python3
"""float$exact against an exact model: correctly rounded digits in float$'s layouts.

Usage: check_float_dollar_exact.py PATH_TO_FPCONV [SAMPLES_PER_RUN]

The values and runs are those of check_float_dollar.py (ties, nines, powers
of ten and their neighbours, any bit pattern; every type, many precision
codes). For each, the model takes the exact binary value as a rational,
rounds it to D significant digits with ties to even in integers, carries a
rounding up to 10^D into the next decade, and lays the digits out as float$
lays out a number of that exponent without a carry.
"""

import random
import sys
import time

import check_float_dollar as model


def expected_text(value, digits):
    kind, negative = value[0], value[1]
    if kind == "nan":
        return "nan"
    if kind == "inf":
        return "-inf" if negative else "inf"
    if kind == "zero":
        return "0"
    m, e = value[2]
    exponent = model.floor_log10((m, e))  # exact: corrected by integer comparisons
    # y = m * 2^e * 10^k as num / den, k = D - 1 - E
    k = digits - 1 - exponent
    num, den = m, 1
    num, den = (num << e, den) if e >= 0 else (num, den << -e)
    num, den = (num * 10 ** k, den) if k >= 0 else (num, den * 10 ** -k)
    n, rest = divmod(num, den)
    if 2 * rest > den or (2 * rest == den and n % 2 == 1):
        n += 1
    if n == 10 ** digits:
        n, exponent = 10 ** (digits - 1), exponent + 1
    return ("-" if negative else "") + model.layout_text(n, digits, exponent, False)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    fpconv = sys.argv[1]
    per_run = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    started = time.monotonic()
    rng = random.Random(20261226)
    runs = [("real8", c) for c in "1279ACFGHIJ"] + [("real4", c) for c in "1679@F"] + \
           [("real10", c) for c in "137BFGIJ"]
    checked = 0
    mismatches = []
    for type_name, code in runs:
        digits = model.CODES[code]
        values = model.FIXED_VALUES[type_name] + model.sample_values(rng, type_name, digits, per_run)
        texts = model.run_fpconv(fpconv, "float$exact", type_name, code, values)
        decode = model.TYPES[type_name][1]
        for bits, text in zip(values, texts):
            expected = expected_text(decode(bits), digits)
            checked += 1
            if text != expected:
                mismatches.append((type_name, code, bits, expected, text))
    elapsed = time.monotonic() - started
    print(f"float$exact reference: {checked} values in {len(runs)} runs, {len(mismatches)} mismatches, "
          f"{elapsed:.1f} s")
    for type_name, code, bits, expected, text in mismatches[:10]:
        width = model.TYPES[type_name][0]
        print(f"  {type_name} %{code}f 0x{bits:0{width}X}: expected {expected}, got {text}")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
