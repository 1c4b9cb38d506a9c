"""Runs fpconv in bulk mode for the reference checks: one exact bit pattern
per line on standard input, one text per line back, each checked against the
longest text that the converter's catalogue entry promises."""
import subprocess


class FpconvFailed(RuntimeError):
    pass


def catalogue(fpconv):
    """The contestants as `fpconv --list` prints them: one dict per contestant,
    keyed by the names of the header row ("name", "aliases", "types",
    "max_length", ...); an empty field reads "-", a list is comma-separated."""
    run = subprocess.run([fpconv, "--list"], capture_output=True, text=True)
    if run.returncode != 0:
        raise FpconvFailed("fpconv --list failed with status %d: %s" % (run.returncode, run.stderr.strip()))
    lines = run.stdout.splitlines()
    header = lines[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in lines[1:]]
    if not rows or any(len(row) != len(header) for row in rows):
        raise FpconvFailed("fpconv --list printed no catalogue:\n" + run.stdout)
    return rows


def contestant(fpconv, name):
    """The catalogue row that fpconv takes NAME for: its name or an alias, in any case."""
    for row in catalogue(fpconv):
        names = [row["name"]] + ([] if row["aliases"] == "-" else row["aliases"].split(","))
        if name.lower() in (n.lower() for n in names):
            return row
    raise FpconvFailed("%r is not in fpconv's catalogue" % name)


def convert(fpconv, arguments, patterns, hex_digits):
    """The output lines of `fpconv ARGUMENTS` for the bit patterns, each sent
    as 0x and `hex_digits` hex digits; ARGUMENTS start with the converter's
    name. Raises FpconvFailed unless fpconv succeeds with exactly one line
    per pattern and every text fits the converter's longest text."""
    longest = int(contestant(fpconv, arguments[0])["max_length"])
    stdin = "".join("0x%0*X\n" % (hex_digits, p) for p in patterns)
    run = subprocess.run([fpconv, *arguments], input=stdin, capture_output=True, text=True)
    if run.returncode != 0:
        raise FpconvFailed("fpconv failed with status %d: %s" % (run.returncode, run.stderr.strip()))
    lines = run.stdout.split("\n")
    if lines[-1] != "" or len(lines) - 1 != len(patterns):
        raise FpconvFailed("fpconv printed %d lines for %d values" % (len(lines) - 1, len(patterns)))
    lines = lines[:-1]
    for pattern, line in zip(patterns, lines):
        text = line.rpartition("\t")[0] if "--result" in arguments else line
        if len(text) > longest:
            raise FpconvFailed("0x%0*X: text %r of %d characters; %s's longest is %d"
                               % (hex_digits, pattern, text, len(text), arguments[0], longest))
    return lines
