#!/bin/sh
# Builds the fuzz targets with clang and runs them at once, each for SECONDS.
#
# usage: tests/fuzz/run_short.sh [--build-dir DIR] [--fresh] [SECONDS] [TARGET...]
#        tests/fuzz/run_short.sh --list | --help
#
#   SECONDS          how long each target runs (default 60)
#   TARGET           a target's name, with or without the fuzz_ prefix
#                    (default: all of them; --list names them)
#   --build-dir DIR  the fuzz build folder (default build-fuzz in the source tree)
#   --fresh          forget the corpus grown by earlier runs and start from
#                    the seeds in tests/fuzz/corpus again
#
# Each target starts from the seed corpus and from what earlier runs in the
# same build folder found (BUILD_DIR/fuzz-corpus/TARGET), and keeps the new
# inputs it finds there: running the same command again resumes a run. The
# checked-in seeds are never written. A violated property or a sanitizer
# report leaves its input in BUILD_DIR/fuzz-artifacts (replay it with
# BUILD_DIR/tests/fuzz/TARGET FILE) and makes the script exit with status 1;
# each target's log is BUILD_DIR/fuzz-logs/TARGET.log.
#
# The build stops at any compiler warning, and when a converter that the
# shipped build compiles for general registers alone uses an SSE register.
set -eu

all_targets="fuzz_float_dollar fuzz_float_dollar_fast fuzz_float_dollar_exact fuzz_qwtoa fuzz_r8_to_str fuzz_float_to_str fuzz_lib_real_to_text"
root=$(cd "$(dirname "$0")/../.." && pwd)

# The comment block above, without its "# ".
help_text() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }
usage() { help_text | sed -n '3,4p'; }

build=$root/build-fuzz
fresh=false
seconds=
targets=
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) help_text; exit 0 ;;
    --list) for target in $all_targets; do echo "$target"; done; exit 0 ;;
    --build-dir) [ $# -ge 2 ] || { echo "run_short.sh: --build-dir needs a folder" >&2; exit 2; }
      build=$2; shift ;;
    --build-dir=*) build=${1#--build-dir=} ;;
    --fresh) fresh=true ;;
    -*) echo "run_short.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *)
      if [ -z "$seconds" ] && [ -z "$targets" ] && expr "$1" : '[0-9][0-9]*$' >/dev/null; then
        seconds=$1
      else
        name=fuzz_${1#fuzz_}
        case " $all_targets " in
          *" $name "*) targets="$targets $name" ;;
          *) echo "run_short.sh: no fuzz target $1 (targets: $all_targets; a build folder goes with --build-dir)" >&2
             exit 2 ;;
        esac
      fi ;;
  esac
  shift
done
seconds=${seconds:-60}
targets=${targets:-$all_targets}

# The machine is shared: at most eight compile jobs.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFPBENCH_FUZZ=ON -DFPBENCH_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target $targets -j"$jobs"

artifacts=$build/fuzz-artifacts
logs=$build/fuzz-logs
mkdir -p "$artifacts" "$logs"
pids=$logs/pids
: >"$pids"

# -max_len 600: float$ formats longer than ResultBuffer. -timeout 10: a
# conversion that takes seconds is a finding too.
for target in $targets; do
  corpus=$build/fuzz-corpus/$target
  if $fresh; then rm -rf "$corpus"; fi
  mkdir -p "$corpus"
  seeds=$root/tests/fuzz/corpus/$target
  # float$exact reads its input as float$fast does and starts from its seeds.
  [ "$target" != fuzz_float_dollar_exact ] || seeds=$root/tests/fuzz/corpus/fuzz_float_dollar_fast
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=600 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" "$seeds" \
    >"$logs/$target.log" 2>&1 &
  echo "$! $target" >>"$pids"
done

status=0
while read -r pid target; do
  log=$logs/$target.log
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    kept=$(find "$build/fuzz-corpus/$target" -type f | wc -l)
    echo "$target: ok, $runs runs, $rate per second, $kept inputs in its grown corpus"
  else
    echo "$target: FAILED (log: $log)"
    grep -A12 -E 'property violated|ERROR: (AddressSanitizer|libFuzzer)|runtime error' "$log" | head -40
    status=1
  fi
done <"$pids"
rm -f "$pids"
exit $status
