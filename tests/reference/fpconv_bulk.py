"""Runs fpconv in bulk mode for the reference checks: one exact bit pattern
per line on standard input, one text per line back."""
import subprocess


class FpconvFailed(RuntimeError):
    pass


def convert(fpconv, arguments, patterns, hex_digits):
    """The output lines of `fpconv ARGUMENTS` for the bit patterns, each sent
    as 0x and `hex_digits` hex digits. Raises FpconvFailed unless fpconv
    succeeds with exactly one line per pattern."""
    stdin = "".join("0x%0*X\n" % (hex_digits, p) for p in patterns)
    run = subprocess.run([fpconv, *arguments], input=stdin, capture_output=True, text=True)
    if run.returncode != 0:
        raise FpconvFailed("fpconv failed with status %d: %s" % (run.returncode, run.stderr.strip()))
    lines = run.stdout.split("\n")
    if lines[-1] != "" or len(lines) - 1 != len(patterns):
        raise FpconvFailed("fpconv printed %d lines for %d values" % (len(lines) - 1, len(patterns)))
    return lines[:-1]
