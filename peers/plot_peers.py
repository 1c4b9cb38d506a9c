#!/usr/bin/env python3
"""Draws the figures of an fpbench-peers run (its --json FILE) as charts.

PNG_FILE gets one panel per type and precision: a bar per converter for each
of the sets table, typical and full range, its length the median over the
repetitions and its whisker the minimum and maximum. Beside it,
STEM-digits.png gets a chart per type of the cost against the number of
significant digits a value has (the digit-count sets), for the rows of the
type's shortest cell and of its widest precision. This project's converters
are drawn in warm colours and marked "(ours)", today's in cool ones; an
axis whose figures span more than a factor of ten is logarithmic.

    peers/plot_peers.py run.json chart.png [--unit core_cycles|ticks]
"""
import argparse
import json
import math
import os
import sys

try:
    import matplotlib

    matplotlib.use("Agg")  # files only, no display
    import matplotlib.pyplot as plt
    import matplotlib.ticker
except ImportError:
    sys.exit("plot_peers.py: this script needs matplotlib (Debian package python3-matplotlib); "
             "install it, or read the run's tables and JSON as they are")

SETS = ["table", "typical", "full range"]
SET_SHADES = {"table": 1.0, "typical": 0.75, "full range": 0.5}
UNIT_NAMES = {"core_cycles": "core cycles per call", "ticks": "time-stamp ticks per call"}
# Warm for ours, cool and grey for today's, each distinct from its neighbours.
OURS_COLOURS = ["#c0392b", "#f39c12", "#7b241c", "#e67e22", "#f1948a", "#b9770e", "#d35400", "#fad7a0"]
TODAYS_COLOURS = ["tab:blue", "tab:green", "tab:purple", "tab:cyan", "tab:olive", "tab:gray", "navy", "teal"]
DIGIT_ORDER = {"shortest": 100}


def digits_key(digits):
    return DIGIT_ORDER.get(digits, int(digits) if str(digits).isdigit() else 0)


def log_if_wide(axis_setter, values):
    positive = [v for v in values if v > 0]
    if positive and max(positive) > 10 * min(positive):
        axis_setter("log")
        return True
    return False


def colour_of(label, ours, palette):
    if label not in palette:
        pool = OURS_COLOURS if ours else TODAYS_COLOURS
        used = sum(1 for name, (is_ours, _) in palette.items() if is_ours == ours)
        palette[label] = (ours, pool[used % len(pool)])
    return palette[label][1]


def load(path):
    with open(path) as f:
        run = json.load(f)
    timing = run.get("timing")
    if not timing or "figures" not in timing:
        sys.exit(f"plot_peers.py: {path}: no timing figures (a run of --accuracy?)")
    return run, timing


def cells_of(figures):
    cells = []
    for f in figures:
        cell = (f.get("type", "real8"), str(f.get("digits", "7")))
        if cell not in cells:
            cells.append(cell)
    types = ["real4", "real8", "real10"]
    return sorted(cells, key=lambda c: (types.index(c[0]) if c[0] in types else 9, digits_key(c[1])))


def base_name(label):
    """A converter's name across cells: its label without the precision and type."""
    for mark in (" %.", "(general,", " {:.", " ToPrecision("):
        if mark in label:
            label = label.split(mark)[0]
    for type_name in (" REAL4", " REAL8", " REAL10"):
        label = label.replace(type_name, "")
    return label


def draw_cells(run, figures, unit, png_file):
    cells = cells_of(figures)
    columns = 4
    rows = math.ceil(len(cells) / columns)
    fig, axes = plt.subplots(rows, columns, figsize=(6 * columns, 4.6 * rows), squeeze=False)
    palette = {}
    for index, (type_name, digits) in enumerate(cells):
        ax = axes[index // columns][index % columns]
        in_cell = [f for f in figures if (f.get("type", "real8"), str(f.get("digits", "7"))) == (type_name, digits)]
        labels = []
        for f in in_cell:
            if f["converter"] not in labels:
                labels.append(f["converter"])
        sets = [s for s in SETS if any(f["set"] == s for f in in_cell)]
        height = 0.8 / max(1, len(sets))
        values = []
        for i, set_name in enumerate(sets):
            for y, label in enumerate(labels):
                f = next((f for f in in_cell if f["converter"] == label and f["set"] == set_name), None)
                if f is None:
                    continue
                m = f[unit]
                ours = f.get("ours", False)
                ax.barh(y + (i - (len(sets) - 1) / 2) * height, m["median"], height,
                        xerr=[[m["median"] - m["min"]], [m["max"] - m["median"]]],
                        color=colour_of(base_name(label), ours, palette), alpha=SET_SHADES[set_name],
                        capsize=1.5, edgecolor="black" if ours else "none", linewidth=0.6)
                values.append(m["median"])
        ax.set_yticks(range(len(labels)))
        ax.set_yticklabels([label + ("  (ours)" if any(f["converter"] == label and f.get("ours") for f in in_cell)
                                     else "") for label in labels], fontsize=7)
        ax.invert_yaxis()
        log_if_wide(ax.set_xscale, values)
        precision = "shortest text" if digits == "shortest" else f"{digits} significant digits"
        ax.set_title(f"{type_name.upper()}, {precision}", fontsize=10)
        ax.set_xlabel(UNIT_NAMES[unit] + ", lower is faster", fontsize=8)
        ax.grid(axis="x", alpha=0.3, which="both")
    for index in range(len(cells), rows * columns):
        axes[index // columns][index % columns].axis("off")
    machine = run.get("context", run.get("machine", {}))
    fig.suptitle(f"fpbench-peers on {machine.get('processor', '?')}: median (min-max) of the repetitions; "
                 f"bars from dark to light: {', '.join(SETS)}; outlined bars are this project's converters",
                 fontsize=11)
    fig.tight_layout(rect=(0, 0, 1, 0.97))
    fig.savefig(png_file, dpi=100)


def draw_digit_counts(run, figures, unit, png_file):
    digit_figures = [f for f in figures if f.get("digit_count", 0) > 0]
    if not digit_figures:
        return False
    types = [t for t in ["real4", "real8", "real10"] if any(f.get("type") == t for f in digit_figures)]
    fig, axes = plt.subplots(1, len(types), figsize=(8 * len(types), 5.5), squeeze=False)
    palette = {}
    for ax, type_name in zip(axes[0], types):
        of_type = [f for f in digit_figures if f.get("type") == type_name]
        precisions = sorted({str(f["digits"]) for f in of_type}, key=digits_key)
        # The shortest cell and the widest precision: where digit count matters most.
        chosen = [p for p in precisions if p == "shortest"] + [p for p in precisions if p != "shortest"][-1:]
        values = []
        for digits in chosen:
            rows = []
            for f in of_type:
                if str(f["digits"]) == digits and f["converter"] not in rows:
                    rows.append(f["converter"])
            for label in rows:
                points = sorted((f["digit_count"], f[unit]["median"]) for f in of_type
                                if str(f["digits"]) == digits and f["converter"] == label)
                ours = any(f.get("ours") for f in of_type if f["converter"] == label)
                ax.plot([p[0] for p in points], [p[1] for p in points], marker="o" if ours else ".",
                        linestyle="-" if ours else "--", color=colour_of(base_name(label), ours, palette),
                        label=f"{label}{' (ours)' if ours else ''}" + ("" if digits == "shortest" else ""))
                values += [p[1] for p in points]
        log_if_wide(ax.set_yscale, values)
        widest = [p for p in chosen if p != "shortest"]
        ax.set_title(f"{type_name.upper()}: cost against the digits of the value"
                     + (f" (shortest, and {widest[0]} digits)" if widest else ""), fontsize=10)
        ax.set_xlabel("significant digits of the value's shortest text")
        ax.xaxis.set_major_locator(matplotlib.ticker.MaxNLocator(integer=True))
        ax.set_ylabel(UNIT_NAMES[unit] + ", lower is faster")
        ax.grid(alpha=0.3, which="both")
        ax.legend(fontsize=7, ncol=2)
    machine = run.get("context", run.get("machine", {}))
    fig.suptitle(f"fpbench-peers on {machine.get('processor', '?')}: solid lines are this project's converters, "
                 "dashed today's", fontsize=11)
    fig.tight_layout(rect=(0, 0, 1, 0.95))
    fig.savefig(png_file, dpi=100)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json_file")
    parser.add_argument("png_file")
    parser.add_argument("--unit", choices=sorted(UNIT_NAMES), default="core_cycles")
    args = parser.parse_args()
    run, timing = load(args.json_file)
    draw_cells(run, timing["figures"], args.unit, args.png_file)
    stem, extension = os.path.splitext(args.png_file)
    digits_file = f"{stem}-digits{extension or '.png'}"
    if draw_digit_counts(run, timing["figures"], args.unit, digits_file):
        print(f"plot_peers.py: wrote {args.png_file} and {digits_file}")
    else:
        print(f"plot_peers.py: wrote {args.png_file} (the run has no digit-count sets)")


if __name__ == "__main__":
    main()
