#!/usr/bin/env python3
"""Writes floatdollar/decimal_thresholds.h: where each power of ten begins.

A power of ten 10^k begins in the binade b_k (2^b_k <= 10^k < 2^(b_k+1)) at
the 64-bit significand s_k = ceil(10^k * 2^(63 - b_k)) (2^63 <= s_k < 2^64):
a value m * 2^(b_k - 63) of that binade is at least 10^k exactly when
m >= s_k. float$fast needs them for every decimal exponent of the x87
unit's range, 10^-4951 (below the smallest REAL10 denormal, 3.6e-4951) to
10^4933 (the first power above the largest REAL10, 1.19e4932):

- near powers, 10^-324 to 10^308 (every REAL8, denormals included): s_k
  exactly, 8 bytes each, in one flat table (5,064 bytes);
- far powers (REAL10 only): s_k from two entries, the coarse power
  10^(600 j) (17 entries, j = -8 to 8, each rounded up to 64 bits) times
  the near power 10^r, r = k - 600 j in -300 to 299; the top 64 bits of the
  128-bit product lie within FAR_ERROR units of s_k, which the script
  checks for every k and which widens the hand-over band there.

b_k and floor(b log10 2) come from one multiplication and shift each,
checked here over the whole range. Computed with exact integers only.

Usage: gen_decimal_thresholds.py [OUTPUT]
  (default: the header beside float_dollar_fast.cpp, found relative to this
  script). CTest regenerates it into the build tree and compares.
"""

import os
import sys

NEAR_FIRST = -324
NEAR_LAST = 308
FAR_FIRST = -4951
FAR_LAST = 4933
COARSE_STEP = 600
COARSE_FIRST = -8
COARSE_LAST = 8
SIGNIFICAND_BITS = 64
# Binary exponents of every finite x87 value once normalised: the smallest
# REAL10 denormal is 2^-16445, the largest REAL10 lies below 2^16384.
BINADE_FIRST = -16445
BINADE_LAST = 16383

# floor(b * log10 2) = (b * LOG10_2_NUMERATOR) >> LOG10_2_SHIFT and
# floor(k * log2 10) = (k * LOG2_10_NUMERATOR) >> LOG2_10_SHIFT in 64-bit
# arithmetic, the numerators log10 2 * 2^32 and log2 10 * 2^32 rounded up
# (checked below over every binade and every power).
LOG10_2_SHIFT = 32
LOG2_10_SHIFT = 32

sys.set_int_max_str_digits(0)


def ceil_div(a, b):
    return -(-a // b)


def binade_and_significand(num, den, round_up):
    """(b, s) with 2^b <= num/den < 2^(b+1) and s = num/den * 2^(63-b)
    rounded up (round_up) or taken exactly when it is an integer."""
    b = num.bit_length() - den.bit_length()
    if (num << max(0, -b)) < (den << max(0, b)):
        b -= 1
    shift = SIGNIFICAND_BITS - 1 - b
    n, d = (num << shift, den) if shift >= 0 else (num, den << -shift)
    s = ceil_div(n, d) if round_up else n // d
    assert 1 << 63 <= s < 1 << 64
    return b, s


def threshold(k):
    """(b_k, s_k) for 10^k."""
    num, den = (10 ** k, 1) if k >= 0 else (1, 10 ** -k)
    return binade_and_significand(num, den, True)


def far_significand(coarse, near, j, r):
    """What the converter computes for 10^(600 j + r): the top 64 bits of the
    product of the coarse and near significands."""
    product = coarse[j][1] * near[r][1]
    return product >> 64 if product >> 127 else product >> 63


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    output = argv[0] if argv else os.path.join(here, "..", "floatdollar", "decimal_thresholds.h")

    exact = {k: threshold(k) for k in range(FAR_FIRST, FAR_LAST + 1)}
    near = {k: exact[k] for k in range(NEAR_FIRST, NEAR_LAST + 1)}
    coarse = {j: exact[COARSE_STEP * j] for j in range(COARSE_FIRST, COARSE_LAST + 1)}

    # The two multiply-and-shift formulas, exact over the whole range.
    log10_2 = ceil_div(2 ** LOG10_2_SHIFT * 3010299956639812, 10 ** 16)  # log10 2 = 0.30102999566398119521...
    log2_10 = ceil_div(2 ** LOG2_10_SHIFT * 3321928094887362, 10 ** 15)  # log2 10 = 3.32192809488736234787...
    for k, (b, _) in exact.items():
        assert (k * log2_10) >> LOG2_10_SHIFT == b, k
    # floor(b log10 2) is the largest k with 10^k <= 2^b, that is with
    # b_k < b, or b_k = b for 10^0 alone (10^k = 2^b only there).
    powers_by_binade = sorted((b, k) for k, (b, _) in exact.items())
    index = 0
    largest = FAR_FIRST - 1
    for b in range(BINADE_FIRST, BINADE_LAST + 2):  # b + 1 too, for the binade above
        while index < len(powers_by_binade) and (
                powers_by_binade[index][0] < b or (powers_by_binade[index][0] == b and powers_by_binade[index][1] == 0)):
            largest = powers_by_binade[index][1]
            index += 1
        assert (b * log10_2) >> LOG10_2_SHIFT == largest, b
    # No power but 10^0 sits at a binade's edge, so that the values of the
    # binade below lie well under it.
    for k, (b, s) in exact.items():
        if k != 0:
            assert s - (1 << 63) > 1 << 40 and (1 << 64) - s > 1 << 40, k

    # Far powers: the product's binade is b_k, its top bits within
    # far_error units of s_k.
    far_error = 0
    for k in range(FAR_FIRST, FAR_LAST + 1):
        if NEAR_FIRST <= k <= NEAR_LAST:
            continue
        j = (k + COARSE_STEP // 2) // COARSE_STEP
        r = k - COARSE_STEP * j
        assert COARSE_FIRST <= j <= COARSE_LAST and NEAR_FIRST <= r <= NEAR_LAST, k
        product = coarse[j][1] * near[r][1]
        assert coarse[j][0] + near[r][0] + (1 if product >> 127 else 0) == exact[k][0], k
        far_error = max(far_error, abs(far_significand(coarse, near, j, r) - exact[k][1]))
    assert far_error <= 4, far_error

    lines = [
        "// Generated by tools/gen_decimal_thresholds.py; do not edit, run the",
        "// script again instead. Exact integers throughout.",
        "//",
        "// Where each power of ten 10^k begins: its binary exponent b_k",
        "// (2^b_k <= 10^k < 2^(b_k+1)) and the smallest 64-bit significand s_k with",
        "// s_k * 2^(b_k-63) >= 10^k. A value m * 2^(b_k-63) of that binade is at",
        "// least 10^k exactly when m >= s_k.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace fpbench {",
        "",
        "// Near powers, every one a REAL8 can reach (denormals included): s_k",
        "// exactly, entry i for 10^(kFirstNearPower + i).",
        f"inline constexpr int kFirstNearPower = {NEAR_FIRST};",
        f"inline constexpr int kLastNearPower = {NEAR_LAST};",
        "inline constexpr int kNearPowerCount = kLastNearPower - kFirstNearPower + 1;",
        "",
        "// Every power whose threshold an x87 value can meet: from below the",
        "// smallest REAL10 denormal, 2^-16445 = 3.6e-4951, to the first power above",
        "// the largest REAL10, 1.19e4932.",
        f"inline constexpr int kFirstPower = {FAR_FIRST};",
        f"inline constexpr int kLastPower = {FAR_LAST};",
        "",
        f"// Binary exponents of every finite x87 value once normalised.",
        f"inline constexpr int kFirstBinade = {BINADE_FIRST};",
        f"inline constexpr int kLastBinade = {BINADE_LAST};",
        "",
        f"// floor(b * log10(2)) = (b * {log10_2}) >> {LOG10_2_SHIFT} for every binade b from",
        f"// {BINADE_FIRST} to {BINADE_LAST + 1}, and floor(k * log2(10)) = b_k = (k * {log2_10}) >> {LOG2_10_SHIFT}",
        f"// for every k from {FAR_FIRST} to {FAR_LAST}, in 64-bit arithmetic (the numerators are",
        f"// log10(2) * 2^{LOG10_2_SHIFT} and log2(10) * 2^{LOG2_10_SHIFT} rounded up; checked exactly by the script).",
        f"inline constexpr int64_t kLog10Of2Numerator = {log10_2};",
        f"inline constexpr int kLog10Of2Shift = {LOG10_2_SHIFT};",
        f"inline constexpr int64_t kLog2Of10Numerator = {log2_10};",
        f"inline constexpr int kLog2Of10Shift = {LOG2_10_SHIFT};",
        "",
        "// Far powers 10^k = 10^(kCoarseStep * j) * 10^r, j = floor((k + kCoarseStep / 2) /",
        "// kCoarseStep), r = k - kCoarseStep * j a near power: the top 64 bits of the",
        "// product of kCoarseSignificands[j - kFirstCoarse] (10^(kCoarseStep * j), rounded",
        "// up) and the near s_r lie within kFarThresholdError units of s_k for every",
        "// far k (the largest distance, found by the script over all of them).",
        f"inline constexpr int kCoarseStep = {COARSE_STEP};",
        f"inline constexpr int kFirstCoarse = {COARSE_FIRST};",
        f"inline constexpr int kLastCoarse = {COARSE_LAST};",
        f"inline constexpr uint64_t kFarThresholdError = {far_error};",
        "",
        "alignas(64) inline constexpr uint64_t kCoarseSignificands[kLastCoarse - kFirstCoarse + 1] = {",
    ]
    for j in range(COARSE_FIRST, COARSE_LAST + 1):
        lines.append(f"    0x{coarse[j][1]:016X},  // 10^{COARSE_STEP * j}")
    lines += [
        "};",
        "",
        "alignas(64) inline constexpr uint64_t kNearThresholds[kNearPowerCount] = {",
    ]
    for k in range(NEAR_FIRST, NEAR_LAST + 1):
        lines.append(f"    0x{near[k][1]:016X},  // 10^{k}")
    lines += [
        "};",
        "",
    ]
    lines += ["}  // namespace fpbench", ""]
    text = "\n".join(lines)

    with open(output, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
