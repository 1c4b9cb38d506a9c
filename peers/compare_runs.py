#!/usr/bin/env python3
"""Compares fpbench-peers runs (their --json FILE).

Two runs, A and B: a verdict per cell, as google/benchmark's compare.py
gives one: the ratio of B's median to A's, and a two-sided Mann-Whitney U
test over the two runs' repetitions, which says whether the difference
stands out of the repetitions' noise (p below --alpha) or not. The
repetitions of one run share its state (the addresses it was given, the
clock), so two runs of one build can differ by a percent or two that the
test finds; take several runs of each where that matters.

Several runs (--series, the default for more than two): per cell the median
over the runs of each run's median, with the smallest and largest run and
how far the runs lie apart (largest over smallest, minus one).

A cell is one figure of a run: the fields that name it (converter and set,
and type and precision where the run has them) make its key, so runs of
different builds and layouts compare wherever their cells agree. A
repetition that another thread disturbed (its core shared, its processor
taken, or its cost above its figure's band, as the run's JSON marks it) is
left out where the cell has others.

    peers/compare_runs.py A.json B.json [--metric core_cycles|ticks] [--alpha 0.05]
    peers/compare_runs.py --series run1.json run2.json ... [--sets typical "full range"] [--each]
"""
import argparse
import json
import statistics
import sys

# Fields that name a cell where they are numbers (a precision of 17
# digits); every field that is a text names it too.
NUMBER_KEYS = ("type", "precision", "digits")
# The order of the key's fields in the tables; others follow by name.
KEY_ORDER = ("type", "precision", "digits", "set", "converter")
# Texts beside the figures that do not name the cell: the ratio's base
# says what the ratio is against; a converter's short name repeats its label.
NOT_KEYS = ("description", "unit", "units", "ratio_base")
REPEATS = {"name": "converter"}
METRICS = ("core_cycles", "ticks")
# google/benchmark's compare.py: fewer repetitions than this make the U
# test's answer unreliable; it is still given, and marked.
U_TEST_OPTIMAL_REPETITIONS = 9


def cells_of(run):
    """The list of cells of one run's JSON, wherever the layout keeps it."""
    for holder in (run.get("timing", {}), run):
        for name in ("cells", "figures"):
            if isinstance(holder.get(name), list):
                return holder[name]
    raise ValueError("no timing cells (a run of fpbench-peers --json without --accuracy?)")


def key_of(cell):
    fields = {name: value for name, value in cell.items()
              if (isinstance(value, str) and name not in NOT_KEYS)
              or (name in NUMBER_KEYS and isinstance(value, (int, float)))}
    for name, repeated in REPEATS.items():
        if repeated in fields:
            fields.pop(name, None)
    ordered = [name for name in KEY_ORDER if name in fields] + sorted(n for n in fields if n not in KEY_ORDER)
    return tuple((name, fields[name]) for name in ordered)


def repetitions_of(cell, metric):
    """The cell's figures per repetition, less the disturbed ones where
    others remain; and whether any undisturbed one was there."""
    values = cell[metric]["repetitions"]
    disturbed = [False] * len(values)
    for flag in ("shared_core", "interrupted", "above_band"):
        marks = cell.get(flag)
        if isinstance(marks, list) and len(marks) == len(values):
            disturbed = [d or bool(m) for d, m in zip(disturbed, marks)]
    kept = [v for v, d in zip(values, disturbed) if not d]
    return (kept, True) if kept else (values, False)


def load(path):
    try:
        with open(path) as f:
            run = json.load(f)
        return {key_of(cell): cell for cell in cells_of(run)}, run
    except (OSError, ValueError) as error:
        sys.exit(f"compare_runs.py: {path}: {error}")


def key_columns(keys):
    names = []
    for key in keys:
        for name, _ in key:
            if name not in names:
                names.append(name)
    return names


def key_cells(key, names):
    fields = dict(key)
    return [str(fields.get(name, "-")) for name in names]


def verdict(a, b, alpha, mannwhitneyu):
    """(ratio of medians B/A, p value or None, verdict)."""
    ratio = statistics.median(b) / statistics.median(a)
    if len(a) < 2 or len(b) < 2:
        return ratio, None, "too few repetitions"
    if a == b or (len(set(a)) == 1 and set(a) == set(b)):
        return ratio, 1.0, "same"
    p = mannwhitneyu(a, b, alternative="two-sided").pvalue
    if p >= alpha:
        return ratio, p, "same"
    return ratio, p, "B slower" if ratio > 1 else "B faster"


def compare_two(path_a, path_b, metric, alpha):
    try:
        from scipy.stats import mannwhitneyu
    except ImportError:
        sys.exit("compare_runs.py: the U test needs SciPy (Debian package python3-scipy)")
    cells_a, _ = load(path_a)
    cells_b, _ = load(path_b)
    common = [key for key in cells_a if key in cells_b]
    if not common:
        sys.exit(f"compare_runs.py: {path_a} and {path_b} have no cell in common")
    names = key_columns(common)
    print(f"A: {path_a}\nB: {path_b}\n{metric} per call; B/A is the ratio of the medians; p is the two-sided "
          f"Mann-Whitney U test's over the repetitions, a difference at p < {alpha} stands out of their noise.\n")
    print("| " + " | ".join(names) + " | A median | B median | B/A | p | verdict |")
    print("|---" * (len(names) + 5) + "|")
    few = False
    for key in common:
        a, a_free = repetitions_of(cells_a[key], metric)
        b, b_free = repetitions_of(cells_b[key], metric)
        ratio, p, said = verdict(a, b, alpha, mannwhitneyu)
        marks = ("" if a_free and b_free else " (disturbed throughout)")
        if min(len(a), len(b)) < U_TEST_OPTIMAL_REPETITIONS and p is not None:
            marks += " *"
            few = True
        p_text = "-" if p is None else f"{p:.4f}"
        print("| " + " | ".join(key_cells(key, names)) +
              f" | {statistics.median(a):.1f} | {statistics.median(b):.1f} | {ratio:.3f} | {p_text} | {said}{marks} |")
    for path, cells in ((path_a, cells_a), (path_b, cells_b)):
        alone = [key for key in cells if key not in (cells_b if cells is cells_a else cells_a)]
        if alone:
            print(f"\nonly in {path}: " + "; ".join(", ".join(str(v) for _, v in key) for key in alone))
    if few:
        print(f"\n* fewer than {U_TEST_OPTIMAL_REPETITIONS} repetitions on a side: the U test's answer is unreliable.")


def spread(values):
    return max(values) / min(values) - 1


def calibrations_of(run):
    """[(cell name, calibration)] of one run: the grid keeps one per cell,
    today's layout one for the run (named None)."""
    timing = run.get("timing", {})
    if isinstance(timing.get("calibration"), dict):
        return [(None, timing["calibration"])]
    return [(block.get("cell"), block.get("calibration", {})) for block in timing.get("grid", [])
            if isinstance(block, dict)]


def calibration_rows(runs):
    """Per cell and run: the one chain's median, the baseline of the chains
    side by side and the measurements taken again or left disturbed, where
    the run says them."""
    per_run = [dict(calibrations_of(run)) for run in runs]
    names = []
    for calibrations in per_run:
        names += [name for name in calibrations if name not in names]
    rows = []
    for name in names:
        for title, read in (
                ("one chain, ticks per core cycle", lambda c: f"{c['ticks_per_core_cycle']['median']:.3f}"),
                ("chains side by side over one, unshared baseline", lambda c: f"{c['unshared_baseline']:.3f}"),
                ("measurements taken again", lambda c: str(c["retaken_measurements"])),
                ("measurements left disturbed", lambda c: str(c["disturbed_measurements"])),
                ("of them above their figure's band", lambda c: str(c["above_band_measurements"]))):
            cells = []
            for calibrations in per_run:
                try:
                    cells.append(read(calibrations[name]))
                except (KeyError, TypeError):
                    cells.append("-")
            if any(cell != "-" for cell in cells):
                rows.append((title if name is None else f"{name}: {title}", cells))
    return rows


def cell_text(values, each):
    if each:
        return " ".join(f"{v:.0f}" for v in values)
    return f"{statistics.median(values):.0f} ({min(values):.0f}-{max(values):.0f})"


def series(paths, sets, each):
    loaded = [load(path) for path in paths]
    runs = [run for _, run in loaded]
    print("| run | " + " | ".join(str(i + 1) for i in range(len(runs))) + " |")
    print("|---|" + "---|" * len(runs))
    for title, cells in calibration_rows(runs):
        print(f"| {title} | " + " | ".join(cells) + " |")
    print()
    keys = [key for key in loaded[0][0] if all(key in cells for cells, _ in loaded)
            and (not sets or dict(key).get("set") in sets)]
    if sets:
        keys.sort(key=lambda key: sets.index(dict(key).get("set")))
    names = key_columns(keys)
    print("| " + " | ".join(names) + " | core cycles | spread | ticks | spread |")
    print("|---" * (len(names) + 4) + "|")
    for key in keys:
        columns = []
        for metric in METRICS:
            medians = [statistics.median(repetitions_of(cells[key], metric)[0]) for cells, _ in loaded]
            columns.append(f"{cell_text(medians, each)} | {100 * spread(medians):.1f}%")
        print("| " + " | ".join(key_cells(key, names)) + " | " + " | ".join(columns) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    parser.add_argument("json_files", nargs="+")
    parser.add_argument("--series", action="store_true", help="several runs side by side (more than two: always)")
    parser.add_argument("--metric", choices=METRICS, default="core_cycles", help="the figure of the A/B verdict")
    parser.add_argument("--alpha", type=float, default=0.05, help="the U test's level of significance")
    parser.add_argument("--sets", nargs="+", help="series: only these value sets, in this order")
    parser.add_argument("--each", action="store_true", help="series: every run's median, not the range")
    args = parser.parse_args()
    if args.series or len(args.json_files) > 2:
        series(args.json_files, args.sets, args.each)
    elif len(args.json_files) == 2:
        compare_two(args.json_files[0], args.json_files[1], args.metric, args.alpha)
    else:
        parser.error("give two runs to compare, or --series and one or more")


if __name__ == "__main__":
    main()
