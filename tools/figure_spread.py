#!/usr/bin/env python3
"""Runs fpbench several times and prints, for every row of the report, the
median, the smallest and the largest cycle figure: the spread of the
figures across runs of the program.

usage: tools/figure_spread.py [--runs N] [--markdown] [path/to/fpbench]
"""
import argparse
import re
import statistics
import subprocess

ROW = re.compile(r"^(\d+) cycles for (.*?)\t(.*)$")


def rows_of(report):
    """(label, group, figure) for every timed row, in report order."""
    group = 0
    for line in report.replace("\r", "").split("\n"):
        if line.startswith("---------"):
            group += 1
        match = ROW.match(line)
        if match:
            label = match.group(2).strip()
            yield (label, group if not label.startswith("4*") else "quad", int(match.group(1)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("fpbench", nargs="?", default="build/fpbench")
    args = parser.parse_args()

    figures = {}
    order = []
    for _ in range(args.runs):
        report = subprocess.run([args.fpbench], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, check=True).stdout
        for label, group, figure in rows_of(report):
            key = (group, label)
            if key not in figures:
                figures[key] = []
                order.append(key)
            figures[key].append(figure if figure < 2**31 else figure - 2**32)

    if args.markdown:
        print("| group | row | median | min | max |")
        print("|---|---|---|---|---|")
    for key in order:
        values = figures[key]
        group, label = key
        group_name = "quad" if group == "quad" else str(group + 1)
        median = statistics.median(values)
        if args.markdown:
            print(f"| {group_name} | {label} | {median:g} | {min(values)} | {max(values)} |")
        else:
            print(f"{group_name:>5} {label:<22} median {median:>7g}  min {min(values):>6}  max {max(values):>6}")


if __name__ == "__main__":
    main()
