#!/usr/bin/env bash
# The long-run check of float$fast against float$: builds the optimised
# binaries and runs every part of fast_float_check in full, one worker per
# processor (about ten minutes on 15). Arguments go to fast_float_check:
#   tests/fast_float_check.sh                 # everything
#   tests/fast_float_check.sh --scale 0.1     # a tenth of each part
#   tests/fast_float_check.sh real4 powers    # two of the five parts
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build > /dev/null
cmake --build build -j8 --target fast_float_check > /dev/null
exec build/fast_float_check "$@"
