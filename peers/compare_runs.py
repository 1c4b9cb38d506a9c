#!/usr/bin/env python3
"""Run-to-run comparison of fpbench-peers figures: reads the JSON of several
runs (--json FILE) and prints, per converter and value set, the median of
each run in time-stamp ticks and in core cycles, and how far the runs lie
apart in each unit (largest over smallest run median, minus one), as a
Markdown table.

    peers/compare_runs.py run1.json run2.json ... [--sets table typical]
"""
import argparse
import json

# fpbench-peers' threshold (kSharedCoreRatio): four add chains side by side
# that take this much longer than one chain share their core with another thread.
SHARED_CORE_RATIO = 1.05


def spread(values):
    return max(values) / min(values) - 1 if min(values) > 0 else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("json_files", nargs="+")
    parser.add_argument("--sets", nargs="+", default=["group 2", "table", "typical", "full range"])
    args = parser.parse_args()

    runs = []
    for path in args.json_files:
        with open(path) as f:
            runs.append(json.load(f)["timing"])

    for key, name in (("ticks_per_core_cycle", "one chain"), ("four_chains_ticks_per_step", "four chains")):
        medians = [run["calibration"][key]["median"] for run in runs if key in run["calibration"]]
        if medians:
            print(f"Calibration of each run, {name}, ticks per core cycle (median): "
                  + " ".join(f"{c:.3f}" for c in medians) + "\n")
    shared = []
    for run in runs:
        pairs = [(one, four) for f in run["figures"] for one, four in zip(f["calibration"], f.get("four_chains", []))]
        shared.append(f"{sum(four > SHARED_CORE_RATIO * one for one, four in pairs)}/{len(pairs)}")
    print("Measurements of each run on a shared core (four chains over "
          f"{100 * (SHARED_CORE_RATIO - 1):.0f}% above one chain): " + " ".join(shared) + "\n")
    print("| converter | set | ticks: run medians | spread | core cycles: run medians | spread |")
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
            print(f"| {converter} | {set_name} | {' '.join(f'{t:.0f}' for t in ticks)} | {100 * spread(ticks):.0f}% "
                  f"| {' '.join(f'{c:.0f}' for c in cycles)} | {100 * spread(cycles):.0f}% |")


if __name__ == "__main__":
    main()
