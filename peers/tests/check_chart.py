"""The chart script on a short run of fpbench-peers over the whole grid: a
PNG with a panel for every type and precision, and a PNG of the cost
against the digit count of each type, both of some size; and a clear
message, not a traceback, for a run without timing figures and where
matplotlib is missing; and the comparison of the run with itself lists
every cell's rows with no spread.

    check_chart.py FPBENCH_PEERS PLOT_SCRIPT COMPARE_SCRIPT
"""
import json
import os
import subprocess
import sys
import tempfile


def check_png(path, least_bytes):
    with open(path, "rb") as f:
        data = f.read()
    assert data.startswith(b"\x89PNG\r\n\x1a\n"), f"{path}: not a PNG"
    assert len(data) > least_bytes, f"{path}: a chart of {len(data)} bytes has no bars"


def main():
    program, plot_script, compare_script = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        run_json = os.path.join(folder, "run.json")
        subprocess.run([program, "--quick", "--json", run_json], check=True, stdout=subprocess.DEVNULL)
        chart = os.path.join(folder, "chart.png")
        subprocess.run([sys.executable, plot_script, run_json, chart], check=True, stdout=subprocess.DEVNULL)
        check_png(chart, 100000)  # twelve panels
        check_png(os.path.join(folder, "chart-digits.png"), 30000)  # three charts

        accuracy_json = os.path.join(folder, "accuracy.json")
        subprocess.run([program, "--quick", "--accuracy", "--types", "real4", "--jobs", "2", "--json", accuracy_json],
                       check=True, stdout=subprocess.DEVNULL)
        refused = subprocess.run([sys.executable, plot_script, accuracy_json, chart], capture_output=True, text=True)
        assert refused.returncode != 0, "a run without timing figures drew a chart"
        assert "no timing figures" in refused.stderr and "Traceback" not in refused.stderr, refused.stderr

        # A Python without matplotlib (a stand-in package that fails to import) gets the package's name.
        stand_in = os.path.join(folder, "no_matplotlib", "matplotlib")
        os.makedirs(stand_in)
        with open(os.path.join(stand_in, "__init__.py"), "w") as f:
            f.write("raise ImportError('matplotlib is not installed')\n")
        missing = subprocess.run([sys.executable, plot_script, run_json, chart], capture_output=True, text=True,
                                 env=dict(os.environ, PYTHONPATH=os.path.dirname(stand_in)))
        assert missing.returncode != 0, "drew a chart without matplotlib"
        assert "python3-matplotlib" in missing.stderr and "Traceback" not in missing.stderr, missing.stderr

        # The comparison of a run with itself: every cell's row, no spread.
        with open(run_json) as f:
            cells = [(c["type"], c["digits"], c["converter"]) for c in json.load(f)["timing"]["figures"]
                     if c["set"] == "typical"]
        compared = subprocess.run([sys.executable, compare_script, "--series", run_json, run_json, "--sets", "typical"],
                                  check=True, capture_output=True, text=True).stdout
        for type_name, digits, label in cells:
            start = f"| {type_name} | {digits} | typical | {label} |"
            row = next((line for line in compared.splitlines() if line.startswith(start)), None)
            assert row is not None, f"{start} missing from the comparison"
            assert row.count("| 0.0% |") == 2, f"one run against itself must have no spread: {row}"
    print("chart and comparison: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
