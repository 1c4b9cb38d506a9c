#!/usr/bin/env python3
"""Run-to-run comparison of fpbench-peers figures: reads the JSON of several
runs (--json FILE) and prints, as a Markdown table, per converter and value
set the median over the runs of each run's median, in time-stamp ticks and
in core cycles, with the smallest and largest run and how far the runs lie
apart (largest over smallest, minus one): over all runs, and over the runs
whose core was not shared (four add chains side by side as fast as one).

    peers/compare_runs.py run1.json run2.json ... [--sets typical "full range"] [--each]
"""
import argparse
import json
import statistics

# fpbench-peers' threshold (kSharedCoreRatio): four add chains side by side
# that take this much longer than one chain share their core with another thread.
SHARED_CORE_RATIO = 1.05


def spread(values):
    return max(values) / min(values) - 1


def shared_core(run):
    calibration = run["calibration"]
    if "four_chains_ticks_per_step" not in calibration:
        return False
    return (calibration["four_chains_ticks_per_step"]["median"]
            > SHARED_CORE_RATIO * calibration["ticks_per_core_cycle"]["median"])


def cell(values, each):
    if each:
        return " ".join(f"{v:.0f}" for v in values)
    return f"{statistics.median(values):.0f} ({min(values):.0f}-{max(values):.0f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json_files", nargs="+")
    parser.add_argument("--sets", nargs="+", default=["group 2", "table", "typical", "full range"])
    parser.add_argument("--each", action="store_true", help="print every run's median, not the range")
    args = parser.parse_args()

    runs = []
    for path in args.json_files:
        with open(path) as f:
            runs.append(json.load(f)["timing"])
    unshared = [i for i, run in enumerate(runs) if not shared_core(run)]

    print("| run | " + " | ".join(str(i + 1) for i in range(len(runs))) + " |")
    print("|---|" + "---|" * len(runs))
    for key, name in (("ticks_per_core_cycle", "one chain, ticks per core cycle"),
                      ("four_chains_ticks_per_step", "four chains, ticks per step")):
        print(f"| {name} | " + " | ".join(
            f"{run['calibration'][key]['median']:.3f}" if key in run["calibration"] else "-" for run in runs) + " |")
    print("| core shared | " + " | ".join("yes" if shared_core(run) else "no" for run in runs) + " |\n")

    print("| converter | set | ticks | spread: all, unshared | core cycles | spread: all, unshared |")
    print("|---|---|---|---|---|---|")
    converters = [c["label"] for c in runs[0]["converters"]]
    for set_name in args.sets:
        for converter in converters:
            ticks, cycles = [], []
            for run in runs:
                for figure in run["figures"]:
                    if figure["converter"] == converter and figure["set"] == set_name:
                        ticks.append(figure["ticks"]["median"])
                        cycles.append(figure["core_cycles"]["median"])
            if len(ticks) != len(runs):
                continue
            unshared_ticks = [ticks[i] for i in unshared] or ticks
            unshared_cycles = [cycles[i] for i in unshared] or cycles
            print(f"| {converter} | {set_name} | {cell(ticks, args.each)} "
                  f"| {100 * spread(ticks):.0f}%, {100 * spread(unshared_ticks):.0f}% "
                  f"| {cell(cycles, args.each)} "
                  f"| {100 * spread(cycles):.0f}%, {100 * spread(unshared_cycles):.0f}% |")


if __name__ == "__main__":
    main()
