#!/bin/sh
# Builds the fuzz targets with clang and runs all six at once, each for
# SECONDS (default 60), starting from the seed corpus in tests/fuzz/corpus.
#
# usage: tests/fuzz/run_short.sh [SECONDS] [BUILD_DIR]
#
# BUILD_DIR defaults to build-fuzz in the source tree. New inputs go to a
# scratch directory, so the checked-in corpus stays as it is; a violated
# property or a sanitizer report leaves its input in BUILD_DIR/fuzz-artifacts
# (replay it with BUILD_DIR/tests/fuzz/<target> <file>) and makes the script
# exit with status 1.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build-fuzz}
targets="fuzz_float_dollar fuzz_float_dollar_fast fuzz_qwtoa fuzz_r8_to_str fuzz_float_to_str fuzz_lib_real_to_text"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFPBENCH_FUZZ=ON -DFPBENCH_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# -max_len 600: float$ formats longer than ResultBuffer. -timeout 10: a
# conversion that takes seconds is a finding too.
for target in $targets; do
  mkdir -p "$scratch/$target"
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=600 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$scratch/$target" "$root/tests/fuzz/corpus/$target" \
    >"$scratch/$target.log" 2>&1 &
  echo "$! $target" >>"$scratch/pids"
done

status=0
while read -r pid target; do
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/$target.log")
    echo "$target: ok, $runs runs, $rate per second"
  else
    echo "$target: FAILED"
    grep -A12 -E 'property violated|ERROR: (AddressSanitizer|libFuzzer)|runtime error' "$scratch/$target.log" | head -40
    status=1
  fi
done <"$scratch/pids"
exit $status
