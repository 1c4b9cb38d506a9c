#!/usr/bin/env bash
# Shows that CI fails when it should: copies the tracked tree, breaks each copy
# in one way (a compile error in a test file, a failing assertion), runs the
# README's step of .ci/run on it, and requires that .ci/run exits non-zero for
# that reason. The real script runs, with its own control flow; only its other
# steps are left out (FPBENCH_CI_STEPS=readme).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# copy_tree DIR: the tracked files as they stand in the work tree.
copy_tree() {
  mkdir -p "$1"
  git -C "$root" ls-files -z | tar -C "$root" --null -T - -cf - | tar -C "$1" -xf -
}

# expect_failure NAME EXPECTED_TEXT: .ci/run on the copy NAME must exit
# non-zero, and its output must show EXPECTED_TEXT (the failure it was given).
expect_failure() {
  local name=$1 expected=$2 status=0
  (cd "$scratch/$name" && FPBENCH_CI_STEPS=readme bash .ci/run) >"$scratch/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "check_failures: .ci/run exited 0 with $name" >&2
    tail -n 30 "$scratch/$name.log" >&2
    exit 1
  fi
  if ! grep -qF -- "$expected" "$scratch/$name.log" || ! grep -qF "CI: 'the README's test command" "$scratch/$name.log"; then
    echo "check_failures: .ci/run failed with $name, but not at the README's step with '$expected'" >&2
    tail -n 30 "$scratch/$name.log" >&2
    exit 1
  fi
  echo "check_failures: .ci/run exits $status with $name"
}

copy_tree "$scratch/compile-error"
echo 'this is not C++;' >>"$scratch/compile-error/tests/qwtoa_test.cpp"
expect_failure compile-error "error: "

copy_tree "$scratch/failing-assertion"
cat >>"$scratch/failing-assertion/tests/qwtoa_test.cpp" <<'TEST'

TEST(CiSelfCheck, DeliberatelyFails) { EXPECT_EQ(1, 2) << "planted by .ci/check_failures.sh"; }
TEST
expect_failure failing-assertion "CiSelfCheck.DeliberatelyFails"
