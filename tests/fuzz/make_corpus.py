#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: the converters' edge cases, each
packed in the input layout its target reads (see the head of each
tests/fuzz/fuzz_*.cpp).

Usage: make_corpus.py [OUTPUT_DIR]   (default: tests/fuzz/corpus beside this file)

The values are the ones the converters' own tables of edge cases name:
boundaries of layouts, carries into a new digit, ties, the range ends, the
special values, the formats and descriptors the benchmark passes. Decimal
values become the nearest value of their type, computed exactly.
"""

import os
import struct
import sys
from fractions import Fraction

# --- Nearest binary values -------------------------------------------------------


def nearest(x, significand_bits, min_exponent):
    """(significand, exponent) of the value nearest to the positive Fraction
    x with `significand_bits` bits, ties to even, value = s * 2^exponent;
    exponents below min_exponent give denormals."""
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    exponent = max(e - (significand_bits - 1), min_exponent)
    scaled = x / Fraction(2) ** exponent
    s = scaled.numerator // scaled.denominator
    rest = scaled - s
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and s % 2 == 1):
        s += 1
    if s >> significand_bits:
        s >>= 1
        exponent += 1
    return s, exponent


def real8_bits(text):
    """Nearest REAL8 (Python's float parsing rounds correctly)."""
    return struct.unpack("<Q", struct.pack("<d", float(text)))[0]


def real4_bits(text):
    x = Fraction(text)
    sign = 0x80000000 if x < 0 else 0
    if x == 0:
        return sign
    s, e = nearest(abs(x), 24, -149)
    if s < (1 << 23):
        return sign | s  # denormal
    return sign | ((e + 150) << 23) | (s - (1 << 23))


def real10(text):
    """(significand, sign-and-exponent word) of the nearest REAL10."""
    x = Fraction(text)
    sign = 0x8000 if x < 0 else 0
    if x == 0:
        return 0, sign
    s, e = nearest(abs(x), 64, -16445)
    if s < (1 << 63):
        return s, sign  # denormal
    return s, sign | (e + 16383 + 63)


def pack_real10(value):
    significand, sign_exponent = value
    return struct.pack("<QH", significand, sign_exponent)


def real10_from_int(v):
    return real10(str(v))


# --- Unit setup (fuzz_support.h) -------------------------------------------------

# The control byte 0: 64-bit precision, round to nearest, as after reset.
def unit_setup(occupied=0, control=0, status=0, registers=None):
    data = bytes([control, status, occupied])
    if registers is None:
        registers = [real10_from_int(i + 1) for i in range(8)]
    return data + b"".join(pack_real10(r) for r in registers)


FULL = unit_setup(occupied=8)
EMPTY = unit_setup(occupied=0)

# --- Seeds per target ------------------------------------------------------------

R8_TO_STR = {
    "quad_value": "1.2345678901234568e-07", "one": "1.0", "12345": "12345.0", "100": "100.0", "120": "120.0",
    "1e15": "1e15", "1e16": "1e16", "0.1": "0.1", "minus_1.5": "-1.5", "two_thirds": repr(2 / 3),
    "fifteen_nines": "0.999999999999999", "below_one": "0.9999999999999999", "1e-5": "1e-5",
    "1e-15": "1e-15", "1.5e-15": "1.5e-15", "1e-16": "1e-16", "0.0123": "0.0123",
    "0.0123456789": "0.012345678901234567", "1234.5678": "1234.5678901234569",
    "1.2e17": "123456789012345678", "2_pow_52": "4503599627370496", "sixteen_nines": "99999999999999.95",
    "halfway": "100000000000000.5", "2_pow_minus_22": "2.384185791015625e-7", "70_13": repr(70 / 13),
    "1e300": "1e300", "largest": "1.7976931348623157e308", "smallest_normal": "2.2250738585072014e-308",
    "smallest_subnormal": "4.9406564584124654e-324", "1.9e15": "1.9e15", "4.5e15": "4.5e15",
}
R8_SPECIAL_BITS = {
    "zero": 0, "minus_zero": 1 << 63, "inf": 0x7FF0000000000000, "minus_inf": 0xFFF0000000000000,
    "qnan": 0x7FF8000000000000, "default_nan": 0xFFF8000000000000, "snan": 0x7FF0000000000001,
}

FLOAT_TO_STR = {
    "group1": "1.2345678901234568e-07", "group2": "1.2345678901234567", "group3": "1234.5678901234569",
    "group4": "1.2345678901234568e+123", "group5": "-1.2345678901234568e-123", "0.1234568": "0.12345678901234568",
    "0.5": "0.5", "0.1": "0.1", "0.09": "0.09", "0.001": "0.001", "12345678.9": "12345678.9",
    "tie_1234567.5": "1234567.5", "tie_1234568.5": "1234568.5", "tie_123456.75": "123456.75",
    "100.5": "100.5", "5": "5", "minus_1234": "-1234", "1000000": "1000000", "10000000": "10000000",
    "1e15": "1e15", "2_pow_52_less_1": "4503599627370495", "2_pow_52": "4503599627370496",
    "9999999.7": "9999999.7", "0.99999996": "0.99999996", "0.099999999": "0.099999999", "1e23": "1e23",
    "smallest_subnormal": "4.9406564584124654e-324", "smallest_normal": "2.2250738585072014e-308",
    "largest": "1.7976931348623157e+308", "999999.95": "999999.95", "1234560.4": "1234560.4",
}
FLOAT_TO_STR_SPECIAL_BITS = {
    "zero": 0, "minus_zero": 1 << 63, "inf": 0x7FF0000000000000, "minus_inf": 0xFFF0000000000000,
    "nan": 0x7FF8000000000000,
}

# Caller states for FloatToStr's status word: flags of masked exceptions
# set before the call (which must not survive it), and control words that
# unmask exceptions (after which nothing may be pending). The unmasked sets
# are fuzz_support.h's kUnmaskedExceptionSets, picked by control bits 5-7.
UNMASK_PE, UNMASK_ERRORS, UNMASK_ALL = 3 << 5, 4 << 5, 7 << 5
ZE_FLAG, ALL_FLAGS = 0x04, 0x7F
FLOAT_TO_STR_CALLER_STATES = [  # (name, value text, unit setup)
    ("caller_ze_set_0.1", "0.1", unit_setup(status=ZE_FLAG)),
    ("caller_all_flags_group3", "1234.5678901234569", unit_setup(status=ALL_FLAGS)),
    ("caller_ze_set_whole", "12345", unit_setup(status=ZE_FLAG)),
    ("caller_ze_set_full_stack", "0.1", unit_setup(occupied=8, status=ZE_FLAG)),
    ("unmask_pe_0.1", "0.1", unit_setup(control=UNMASK_PE)),
    ("unmask_all_group4", "1.2345678901234568e+123", unit_setup(control=UNMASK_ALL, status=ALL_FLAGS)),
    ("unmask_errors_full_stack", "0.1", unit_setup(occupied=8, control=UNMASK_ERRORS)),
    ("unmask_all_subnormal", "4.9406564584124654e-324", unit_setup(control=UNMASK_ALL)),
]

QWTOA = [  # (name, value, point offset from last)
    ("zero", 0, 5), ("one_trailing_point", 1, 0), ("123.45", 12345, -2), ("1.0000000", 10000000, -7),
    ("10.000000", 10000000, -6), ("point_left_of_digits", 10000000, -8), ("seven", 7, -1),
    ("42", 42, 1), ("2_pow_32", 1 << 32, 5), ("2_pow_63", 1 << 63, 5), ("2_pow_64_less_1", (1 << 64) - 1, 5),
    ("twenty_digits_point_first", (1 << 64) - 1, -19),
]

# LibRealToText flags.
ST0, MEMORY, BY_ADDRESS, SCIENTIFIC = 0x1, 0x2, 0x400, 0x8000
TIMING = 0x802


def lib_format(decimals, width=0):
    return decimals | (width << 8)


LIB_REAL_TO_TEXT = [  # (name, value text, format word, flags, unit setup)
    ("group1", "1.23456789012345678e-3", 6, TIMING, EMPTY), ("group2", "1.23456789012345678", 6, TIMING, FULL),
    ("group3", "1234.56789012345678", 6, TIMING, EMPTY), ("group4", "1.23456789012345678e123", 6, TIMING, EMPTY),
    ("group5", "-1.23456789012345678e-123", 6, TIMING, EMPTY), ("group6_zero", "0", 6, TIMING, EMPTY),
    ("tie_2.5", "2.5", 0, MEMORY, EMPTY), ("tie_3.5", "3.5", 0, MEMORY, EMPTY), ("tie_0.5", "0.5", 0, MEMORY, EMPTY),
    ("0.9999999", "0.9999999", 6, MEMORY, EMPTY), ("9.9999999", "9.9999999", 6, MEMORY, EMPTY),
    ("9.9999999_w5", "9.9999999", lib_format(6, 5), MEMORY, EMPTY),
    ("minus_9.9999999_w5", "-9.9999999", lib_format(6, 5), MEMORY, EMPTY),
    ("99.5_w4", "99.5", lib_format(0, 4), MEMORY, EMPTY), ("minus_99.5_w4", "-99.5", lib_format(0, 4), MEMORY, EMPTY),
    ("12.5_w5", "12.5", lib_format(2, 5), MEMORY, EMPTY),
    ("minus_1234.5_w10", "-1234.5", lib_format(2, 10), MEMORY, EMPTY),
    ("123.456", "123.456", 0, MEMORY, EMPTY), ("123.456_w6", "123.456", lib_format(0, 6), MEMORY, EMPTY),
    ("clamped", "1.5", lib_format(99, 99), MEMORY, EMPTY), ("16_digits", "1234.56789012345678", 15, MEMORY, EMPTY),
    ("1234567890123456", "1234567890123456", 2, MEMORY, EMPTY), ("2e16_switch", "2e16", 2, MEMORY, EMPTY),
    ("sci_1.2e-3", "1.23456789012345678e-3", 6, MEMORY | SCIENTIFIC, EMPTY),
    ("sci_1.2e-3_d0", "1.23456789012345678e-3", 0, MEMORY | SCIENTIFIC, EMPTY),
    ("sci_9.9999999", "9.9999999", 6, MEMORY | SCIENTIFIC, EMPTY), ("sci_1.5", "1.5", 6, MEMORY | SCIENTIFIC, EMPTY),
    ("sci_minus_1.5_w10", "-1.5", lib_format(6, 10), MEMORY | SCIENTIFIC, EMPTY),
    ("zero_w10", "0", lib_format(6, 10), MEMORY, EMPTY), ("zero_sci_w10", "0", lib_format(6, 10), MEMORY | SCIENTIFIC, EMPTY),
    ("st0_full_stack", "1234.56789012345678", 6, ST0 | MEMORY, FULL), ("st0_empty", "1.5", 6, ST0, EMPTY),
    ("no_source", "1.5", 6, 0, EMPTY), ("format_by_address", "1.5", lib_format(3, 8), MEMORY | BY_ADDRESS, EMPTY),
    ("format_high_bits", "1.5", 0xABCD0000 | lib_format(3, 8), MEMORY, EMPTY),
    ("1e-4930_sci", "1e-4930", 6, MEMORY | SCIENTIFIC, EMPTY), ("1e-4930_fixed", "1e-4930", 6, MEMORY, EMPTY),
    ("minus_1e-4930_fixed", "-1e-4930", 6, MEMORY, EMPTY), ("power_of_ten_1e3", "1000", 2, MEMORY, EMPTY),
    ("power_of_ten_sci_1e100", "1e100", 15, MEMORY | SCIENTIFIC, EMPTY),
    ("below_power_of_ten_sci", "9.999999999999994e4899", 15, MEMORY | SCIENTIFIC, EMPTY),
]
# A rounding carry at every decimals setting in both layouts: nines down to
# one place past the last decimal, so that 9.99...9 rounds to 10.0...0. The
# fixed rows alternate between no width and a width of 5; the scientific
# ones move through the exponent range.
for decimals in range(16):
    nines = "9." + "9" * (decimals + 1)
    LIB_REAL_TO_TEXT.append((f"carry_fixed_d{decimals}", nines, lib_format(decimals, 5 * (decimals % 2)), MEMORY, EMPTY))
    LIB_REAL_TO_TEXT.append((f"carry_sci_d{decimals}", f"{nines}e{(-1) ** decimals * 37 * decimals}", decimals,
                             MEMORY | SCIENTIFIC, EMPTY))

LIB_SPECIAL = [  # (name, REAL10 significand, sign-exponent, flags)
    ("inf", 0x8000000000000000, 0x7FFF, MEMORY), ("minus_inf_w10", 0x8000000000000000, 0xFFFF, MEMORY),
    ("default_nan", 0xC000000000000000, 0xFFFF, MEMORY), ("unnormal", 0x4000000000000000, 0x3FFF, MEMORY),
    ("pseudo_denormal", 0x8000000000000001, 0x0000, MEMORY), ("smallest_denormal", 1, 0, MEMORY | SCIENTIFIC),
    ("largest", 0xFFFFFFFFFFFFFFFF, 0x7FFE, MEMORY),
]

# float$ input: mode, descriptor, five operands of ten bytes, unit setup, format.
NO_FORMAT = 0x40
RAW_DESCRIPTOR = 0x20
CLEAR_READY = 0x08
# One field of the OperandDescriptor: type REAL10 (3 << 3), operation load.
REAL10_LOAD = 0x18


def operand_bytes(kind, text):
    if kind == "real10_bits":  # (significand, sign-and-exponent word) as given
        data = pack_real10(text)
    elif kind == "int":
        data = struct.pack("<i", int(text))
    elif kind == "real4":
        data = struct.pack("<I", real4_bits(text))
    elif kind == "real8":
        data = struct.pack("<Q", real8_bits(text))
    else:
        data = pack_real10(real10(text))
    return data.ljust(10, b"\0")


def float_dollar_input(mode, descriptor, operands, setup=EMPTY, format_text=None):
    if format_text is None:
        mode |= NO_FORMAT
    data = bytes([mode]) + struct.pack("<I", descriptor)
    data += b"".join(operand_bytes(k, t) for k, t in operands).ljust(50, b"\0")
    data += setup
    if format_text is not None:
        data += format_text.encode("latin-1")
    return data


FLOAT_DOLLAR_VALUES = {
    "1.2345678901234567": "1.2345678901234567", "12.345678901234567": "12.345678901234567",
    "12345.678901234567": "12345.678901234567", "1234567": "1234567", "12345678": "12345678",
    "1234567890.1234567": "1234567890.1234567", "1.23e123": "1.2345678901234568e+123",
    "0.1234568": "0.12345678901234568", "0.01234568": "0.012345678901234568", "0.001234568": "0.0012345678901234567",
    "0.0001": "0.0001", "1.23e-07": "1.2345678901234568e-07", "minus_1.23e-123": "-1.2345678901234568e-123",
    "zero": "0", "minus_zero": "-0.0", "9.9999999": "9.9999999", "99.999999": "99.999999",
    "9999999.9": "9999999.9", "99999999.5": "99999999.5", "9.9999999e-5": "9.9999999e-5",
    "0.00099999999": "0.00099999999", "one": "1", "10": "10", "100": "100", "1000": "1000", "0.1": "0.1",
    "0.001": "0.001", "0.99999999": "0.99999999", "0.099999999": "0.099999999", "0.0099999999": "0.0099999999",
    "inf": "inf", "nan": "nan", "subnormal": "4.9406564584124654e-324", "largest": "1.7976931348623157e308",
}

PRECISION_CODES = "123456789ABCDEFGHIJ"


def float_dollar_seeds():
    seeds = {}
    for name, text in FLOAT_DOLLAR_VALUES.items():
        seeds["real8_" + name] = float_dollar_input(0, 0, [("real8", text)])
    seeds["real8_full_stack"] = float_dollar_input(0, 0, [("real8", "1.2345678901234567")], FULL)
    seeds["format_1f"] = float_dollar_input(0, 0, [("real8", "123456")], EMPTY, "%1f")
    seeds["format_2f"] = float_dollar_input(0, 0, [("real8", "0.05")], EMPTY, "%2f")
    seeds["format_0f"] = float_dollar_input(0, 0, [("real8", "2")], EMPTY, "%0f")
    seeds["format_escapes"] = float_dollar_input(0, 0, [("real8", "0")], EMPTY, "\\n-1.2345e-123:\\t%f\\n")
    seeds["format_no_percent"] = float_dollar_input(0, 0, [("real8", "1.5")], EMPTY, "no code at all")
    seeds["format_percent_at_end"] = float_dollar_input(0, 0, [("real8", "1.5")], EMPTY, "ends in %")
    seeds["format_code_at_end"] = float_dollar_input(0, 0, [("real8", "1.5")], EMPTY, "ends in %5")
    seeds["format_escape_at_end"] = float_dollar_input(0, 0, [("real8", "1.5")], EMPTY, "%5f and \\")
    seeds["format_backslash_percent"] = float_dollar_input(0, 0, [("real8", "1.5")], EMPTY, "a\\%Jf\\t\\x%")
    seeds["format_long_prefix"] = float_dollar_input(0, 0, [("real8", "1.5")], FULL, "\\n" * 150 + "%Jf tail")
    seeds["format_prefix_fills"] = float_dollar_input(0, 0, [("real8", "-1.5e-300")], EMPTY, "p" * 300 + "%9f\\n")
    seeds["format_suffix_fills"] = float_dollar_input(0, 0, [("real8", "1.5")], EMPTY, "%Af" + "\\n" * 200)
    # The REAL10 nearest to 1.234567890123456789 with every digit count, and pi
    # (one operand of the descriptor's type: mode 0 would read a REAL8).
    for code in PRECISION_CODES:
        seeds["real10_digits_" + code] = float_dollar_input(
            1, REAL10_LOAD, [("real10", "1.234567890123456789")], EMPTY, "%" + code + "f")
    # A rounding carry at every digit count: D + 1 nines round to 10.
    for code in PRECISION_CODES:
        digits = PRECISION_CODES.index(code) + 1
        seeds["real10_carry_" + code] = float_dollar_input(
            1, REAL10_LOAD, [("real10", "9." + "9" * digits)], EMPTY, "%" + code + "f")
    seeds["pi"] = float_dollar_input(1, REAL10_LOAD, [("real10", "3.14159265358979323846")], EMPTY, "\\nPI = %If")
    seeds["real4_timing"] = float_dollar_input(1, 0x08, [("real4", "1.23456789e-5")], FULL)
    seeds["real10_timing"] = float_dollar_input(1, 0x18, [("real10", "1.23456789012345678e-3")], FULL)
    # The self-tests' chains: a = 1234.5 (REAL4), b = 123.45 (REAL10), c = 113.4567 (REAL8), 113.
    a, b, c, n = ("real4", "1234.5"), ("real10", "123.45"), ("real8", "113.4567"), ("int", "113")
    seeds["chain_a_div_b_add_c"] = float_dollar_input(3, 0x11708, [a, b, c])
    seeds["chain_a_mul_b_mul_113"] = float_dollar_input(3, 0x36C8, [a, b, n])
    seeds["chain_a_div_b_div_113"] = float_dollar_input(3, 0x4708, [a, b, n], FULL)
    seeds["chain_a_add_b_add_113"] = float_dollar_input(3, 0x1648, [a, b, n], unit_setup(occupied=2))
    seeds["chain_five"] = float_dollar_input(5, 0x1648 | (0x21 << 18) | (0x0C << 24), [a, b, n, c, ("real4", "2")])
    seeds["chain_raw_bad_operation"] = float_dollar_input(RAW_DESCRIPTOR | 2, 0x1D, [a, b], FULL)
    seeds["chain_19_digits_2_pow_63"] = float_dollar_input(1, 0x18, [("real10", "9223372036854775808")], EMPTY, "%Jf")
    seeds["real10_beyond_table"] = float_dollar_input(1, 0x18, [("real10", "1e4000")], EMPTY, "%Jf")
    seeds["real10_tiny"] = float_dollar_input(1, 0x18, [("real10", "1e-4940")])
    seeds["rebuild_table"] = float_dollar_input(CLEAR_READY, 0, [("real8", "1.5")], FULL)
    return seeds


def threshold(k):
    """(significand, binary exponent b) of where 10^k begins: the smallest
    64-bit significand s with s * 2^(b-63) >= 10^k, 2^b <= 10^k < 2^(b+1)."""
    x = Fraction(10) ** k
    b = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** b > x:
        b -= 1
    while Fraction(2) ** (b + 1) <= x:
        b += 1
    scaled = x / Fraction(2) ** (b - 63)
    return -(-scaled.numerator // scaled.denominator), b


def real10_near_threshold(k, offset):
    """(significand, sign-and-exponent word) of the REAL10 `offset` units of
    the 64-bit significand from 10^k's threshold; below 2^63 the value
    continues in the binade underneath, whose units are half as large."""
    s, b = threshold(k)
    significand = s + offset
    if significand < 1 << 63:
        return (s << 1) + 2 * offset, b - 1 + 16383
    return significand, b + 16383


# float$fast decides the decimal exponent from the bits but next to each
# power of ten, where it must leave it to float$'s logarithm, and from 17
# digits on it raises a field that a low table entry left one digit short.
# float$'s logarithm is a few units of its last place off, so near 10^k it
# can put E on the wrong side of k for values up to about 2|k| units of the
# 64-bit significand from the threshold. The seeds stand there, around every
# power of ten that a REAL8 reaches, and every twentieth beyond up to the
# ends of the normal REAL10 range: |k| + 1 units below the threshold and |k|
# above it, each with 17, 18 or 19 digits in turn (above a threshold a field
# can come out one digit short); the fuzzer's byte changes then move them
# further either way.
REAL8_POWERS = range(-323, 309)
REAL10_POWERS = range(-4931, 4933)  # 2^-16382 < 10^-4931, 10^4932 < 2^16384
WIDE_CODES = "HIJ"  # 17, 18, 19 digits


def threshold_seeds():
    seeds = {}
    powers = [k for k in REAL10_POWERS if k in REAL8_POWERS or k % 20 == 0]
    for k in powers:
        code = WIDE_CODES[k % 3]
        for name, offset in ((f"below_1e{k}", -abs(k) - 1), (f"above_1e{k}", abs(k))):
            seeds[name] = float_dollar_input(1, REAL10_LOAD, [("real10_bits", real10_near_threshold(k, offset))],
                                             EMPTY, "%" + code + "f")
    return seeds


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

    target = os.path.join(root, "fuzz_r8_to_str")
    for name, text in R8_TO_STR.items():
        write(target, name, struct.pack("<Q", real8_bits(text)))
    for name, bits in R8_SPECIAL_BITS.items():
        write(target, name, struct.pack("<Q", bits))
    write(target, "full_stack", struct.pack("<Q", real8_bits("1.2345678901234568e-07")) + FULL)

    target = os.path.join(root, "fuzz_float_to_str")
    for name, text in FLOAT_TO_STR.items():
        write(target, name, struct.pack("<Q", real8_bits(text)))
    for name, bits in FLOAT_TO_STR_SPECIAL_BITS.items():
        write(target, name, struct.pack("<Q", bits))
    write(target, "six_in_use", struct.pack("<Q", real8_bits("1234.5678901234569")) + unit_setup(occupied=6))
    for name, text, setup in FLOAT_TO_STR_CALLER_STATES:
        write(target, name, struct.pack("<Q", real8_bits(text)) + setup)
    write(target, "unmask_all_nan", struct.pack("<Q", 0x7FF8000000000000) + unit_setup(control=UNMASK_ALL))

    target = os.path.join(root, "fuzz_qwtoa")
    for name, value, offset in QWTOA:
        write(target, name, struct.pack("<QB", value, offset + 32))

    target = os.path.join(root, "fuzz_lib_real_to_text")
    for name, text, format_word, flags, setup in LIB_REAL_TO_TEXT:
        write(target, name, pack_real10(real10(text)) + struct.pack("<II", format_word, flags) + setup)
    for name, significand, sign_exponent, flags in LIB_SPECIAL:
        write(target, name, pack_real10((significand, sign_exponent)) + struct.pack("<II", lib_format(6, 10), flags))

    # float$fast against float$ reads the same input layout.
    for target_name in ("fuzz_float_dollar", "fuzz_float_dollar_fast"):
        target = os.path.join(root, target_name)
        for name, data in float_dollar_seeds().items():
            write(target, name, data)
    target = os.path.join(root, "fuzz_float_dollar_fast")
    for name, data in threshold_seeds().items():
        write(target, name, data)


if __name__ == "__main__":
    main()
