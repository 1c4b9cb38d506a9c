#!/usr/bin/env python3
"""Draws cycles per call per converter and value set from the JSON of
fpbench-peers (--json FILE) into a PNG: one bar per converter and set, its
height the median over the repetitions, its whisker the minimum and maximum.

    peers/plot_peers.py run.json peers.png [--unit core_cycles|ticks]
"""
import argparse
import json
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402

# The sets drawn: the six table values together and the two random sets.
SETS = ["table", "typical", "full range"]
UNIT_NAMES = {"core_cycles": "core cycles per call", "ticks": "time-stamp ticks per call"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json_file")
    parser.add_argument("png_file")
    parser.add_argument("--unit", choices=sorted(UNIT_NAMES), default="core_cycles")
    args = parser.parse_args()

    with open(args.json_file) as f:
        run = json.load(f)
    timing = run.get("timing")
    if timing is None:
        sys.exit(f"{args.json_file}: no timing figures (a run of --accuracy?)")
    converters = [c["label"] for c in timing["converters"]]
    figures = {(f["converter"], f["set"]): f[args.unit] for f in timing["figures"]}
    sets = [s for s in SETS if any((c, s) in figures for c in converters)]

    width = 0.8 / len(sets)
    fig, ax = plt.subplots(figsize=(12, 5.5))
    for i, set_name in enumerate(sets):
        xs, heights, low, high = [], [], [], []
        for x, converter in enumerate(converters):
            figure = figures.get((converter, set_name))
            if figure is None:
                continue
            xs.append(x + (i - (len(sets) - 1) / 2) * width)
            heights.append(figure["median"])
            low.append(figure["median"] - figure["min"])
            high.append(figure["max"] - figure["median"])
        ax.bar(xs, heights, width, yerr=[low, high], capsize=2, label=set_name)
    ax.set_xticks(range(len(converters)))
    ax.set_xticklabels(converters, rotation=30, ha="right")
    ax.set_ylabel(UNIT_NAMES[args.unit] + " (median, min-max)")
    machine = run.get("machine", {})
    ax.set_title(
        f"fpbench-peers on {machine.get('processor', '?')}: "
        f"{timing['repetitions']} repetitions, calibration "
        f"{timing['calibration']['ticks_per_core_cycle']['median']:.3f} ticks per core cycle"
    )
    ax.legend(title="value set")
    ax.grid(axis="y", alpha=0.3)
    fig.tight_layout()
    fig.savefig(args.png_file, dpi=110)


if __name__ == "__main__":
    main()
