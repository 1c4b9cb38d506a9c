"""The chart and comparison scripts on a short run of fpbench-peers: the
chart is a PNG with a bar for every converter and set, and the comparison
of two runs lists every converter.

    check_chart.py FPBENCH_PEERS PLOT_SCRIPT COMPARE_SCRIPT
"""
import json
import os
import subprocess
import sys
import tempfile


def main():
    program, plot_script, compare_script = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        run_json = os.path.join(folder, "run.json")
        subprocess.run([program, "--quick", "--json", run_json], check=True, stdout=subprocess.DEVNULL)
        chart = os.path.join(folder, "chart.png")
        subprocess.run([sys.executable, plot_script, run_json, chart], check=True)
        with open(chart, "rb") as f:
            data = f.read()
        assert data.startswith(b"\x89PNG\r\n\x1a\n"), "not a PNG"
        assert len(data) > 10000, f"a chart of {len(data)} bytes has no bars"

        with open(run_json) as f:
            labels = [c["label"] for c in json.load(f)["timing"]["converters"]]
        compared = subprocess.run([sys.executable, compare_script, "--series", run_json, run_json, "--sets", "typical"],
                                  check=True, capture_output=True, text=True).stdout
        for label in labels:
            row = next((line for line in compared.splitlines() if line.startswith(f"| typical | {label} |")), None)
            assert row is not None, f"{label} missing from the comparison"
            assert row.count("| 0.0% |") == 2, f"one run against itself must have no spread: {row}"
    print("chart and comparison: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
