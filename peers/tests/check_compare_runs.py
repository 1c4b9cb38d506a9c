"""peers/compare_runs.py on two small synthetic runs, in today's layout
(timing.figures named by converter and set) and in the grid's (cells that
also carry a type and a precision): one cell clearly slower in B, one the
same, one whose difference lies only in repetitions that another thread
disturbed, one whose difference lies only in repetitions above their
figure's band, and a cell that only one run has.

    check_compare_runs.py COMPARE_SCRIPT
"""
import json
import os
import random
import subprocess
import sys
import tempfile

REPETITIONS = 21


def repetitions(median, rng, spread=0.02):
    return [median * (1 + rng.uniform(-spread, spread)) for _ in range(REPETITIONS)]


def cell(fields, cycles, disturbed=(), above_band=()):
    shared = [r in disturbed for r in range(REPETITIONS)]
    return dict(fields, above_band=[r in above_band for r in range(REPETITIONS)],
                core_cycles={"median": sorted(cycles)[REPETITIONS // 2], "repetitions": cycles},
                ticks={"median": 0.8 * sorted(cycles)[REPETITIONS // 2], "repetitions": [0.8 * c for c in cycles]},
                shared_core=shared, interrupted=[False] * REPETITIONS)


def runs(layout, rng):
    """Runs A and B of one layout: {name of cell: (fields, A's cycles, B's cycles, disturbed in B)}."""
    def fields(converter, set_name, digits):
        named = {"converter": converter, "set": set_name}
        if layout == "grid":
            # As the grid's JSON names a cell, with fields that do not name it beside.
            named.update(type="REAL8", digits=str(digits), name=converter.lower(), ratio_base="std::to_chars",
                         ours=True, digit_count=0)
        return named
    slower = repetitions(100, rng)
    same = repetitions(200, rng)
    # B as A, but for eight repetitions that met a shared core at twice the cost.
    disturbed = (1, 3, 6, 9, 11, 14, 17, 20)
    disturbed_b = repetitions(50, rng)
    for r in disturbed:
        disturbed_b[r] = 100
    # B as A, but for seven repetitions at a level a quarter higher, marked above their band.
    above_band_b = repetitions(220, rng)
    for r in disturbed[1:]:
        above_band_b[r] = 275
    cells_a = [cell(fields("float$", "typical", 7), slower), cell(fields("R8ToStr", "typical", 15), same),
               cell(fields("fmt", "table", 7), repetitions(220, rng)),
               cell(fields("Dragonbox", "table", 17), repetitions(50, rng)),
               cell(fields("only A", "typical", 7), repetitions(10, rng))]
    cells_b = [cell(fields("float$", "typical", 7), [1.3 * c for c in repetitions(100, rng)]),
               cell(fields("R8ToStr", "typical", 15), repetitions(200, rng)),
               cell(fields("Dragonbox", "table", 17), disturbed_b, disturbed=disturbed),
               cell(fields("fmt", "table", 7), above_band_b, above_band=disturbed[1:])]
    if layout == "grid":
        return {"timing": {"cells": cells_a}}, {"timing": {"cells": cells_b}}
    return {"timing": {"figures": cells_a}}, {"timing": {"figures": cells_b}}


def calibration(ticks_per_core_cycle, baseline, retaken, disturbed):
    """A calibration block as fpbench-peers writes one, the fields the series reads."""
    return {"ticks_per_core_cycle": {"median": ticks_per_core_cycle}, "unshared_baseline": baseline,
            "retaken_measurements": retaken, "disturbed_measurements": disturbed}


def verdicts(output):
    """{converter: (B/A, verdict)} from the Markdown table."""
    lines = [line for line in output.splitlines() if line.startswith("| ")]
    header = [name.strip() for name in lines[0].strip("|").split("|")]
    found = {}
    for line in lines[1:]:
        row = dict(zip(header, (value.strip() for value in line.strip("|").split("|"))))
        found[row["converter"]] = (float(row["B/A"]), row["verdict"])
    return found, header


def main():
    script = sys.argv[1]
    failures = 0
    rng = random.Random(16)
    for layout in ("today", "grid"):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for name, run in zip("AB", runs(layout, rng)):
                paths.append(os.path.join(folder, f"{name}.json"))
                with open(paths[-1], "w") as f:
                    json.dump(run, f)
            output = subprocess.run([sys.executable, script, *paths], check=True, capture_output=True,
                                    text=True).stdout
            found, header = verdicts(output)
            expected_key = ["type", "digits", "set", "converter"] if layout == "grid" else ["set", "converter"]
            checks = [
                (header[:len(expected_key) + 1] == expected_key + ["A median"], f"key columns {header}"),
                (found.get("float$", (0, ""))[1] == "B slower", f"the slower cell: {found.get('float$')}"),
                (1.25 < found.get("float$", (0, ""))[0] < 1.35, f"its ratio: {found.get('float$')}"),
                (found.get("R8ToStr", (0, ""))[1] == "same", f"the equal cell: {found.get('R8ToStr')}"),
                (found.get("Dragonbox", (0, ""))[1] == "same", f"disturbed repetitions left out: {found.get('Dragonbox')}"),
                (found.get("fmt", (0, ""))[1] == "same", f"repetitions above the band left out: {found.get('fmt')}"),
                ("only A" not in found and "only in" in output, "a cell of one run is named apart"),
            ]
            for passed, what in checks:
                if not passed:
                    failures += 1
                    print(f"FAILED ({layout} layout): {what}\n{output}")
    # Several runs side by side: one run against itself has no spread.
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "run.json")
        with open(path, "w") as f:
            json.dump(runs("grid", rng)[0], f)
        output = subprocess.run([sys.executable, script, "--series", path, path, path], check=True,
                                capture_output=True, text=True).stdout
        rows = [line for line in output.splitlines() if "| REAL8 |" in line]
        if len(rows) != 5 or any(row.count("| 0.0% |") != 2 for row in rows):
            failures += 1
            print(f"FAILED: a series of one run thrice must list every cell with no spread\n{output}")
    # The calibration table of a series, from the run's block (today's
    # layout) or from each cell's (the grid's), every value of it shown.
    for layout in ("today", "grid"):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.json")
            run = runs(layout, rng)[0]
            if layout == "today":
                run["timing"]["calibration"] = calibration(1.234, 1.036, 5, 1)
                expected = ["| one chain, ticks per core cycle | 1.234 |",
                            "| chains side by side over one, unshared baseline | 1.036 |",
                            "| measurements taken again | 5 |", "| measurements left disturbed | 1 |"]
            else:
                run["timing"]["grid"] = [{"cell": "real8, 7 digits", "calibration": calibration(1.234, 1.036, 5, 1)},
                                         {"cell": "real10, 19 digits", "calibration": calibration(1.5, 1.04, 7, 0)}]
                expected = ["| real8, 7 digits: one chain, ticks per core cycle | 1.234 |",
                            "| real8, 7 digits: measurements taken again | 5 |",
                            "| real10, 19 digits: chains side by side over one, unshared baseline | 1.040 |",
                            "| real10, 19 digits: measurements left disturbed | 0 |"]
            with open(path, "w") as f:
                json.dump(run, f)
            output = subprocess.run([sys.executable, script, "--series", path], check=True, capture_output=True,
                                    text=True).stdout
            for row in expected:
                if row not in output:
                    failures += 1
                    print(f"FAILED ({layout} layout): the series' calibration table lacks {row!r}\n{output}")
    print(f"compare_runs: {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
