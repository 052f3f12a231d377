#!/usr/bin/env bash
# mk/wine-rerun.sh TEST_BINARY FILTER: runs the tests that FILTER selects;
# those that fail run once more, alone, and only a second failure fails.
# Wine on a busy machine has been seen to end a run with status 1 and no
# output at all, a run that passes at once when repeated; a fault of kest
# fails both times.
set -uo pipefail
binary=$1
filter=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout 600 "$binary" --gtest_filter="$filter" 2>&1 | tee "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] && exit 0
# A failed test's line as it ends (with its time), a parameter's or not.
failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_./]*\).* ([0-9]* ms)$/\1/p' "$log" | paste -sd:)
[ -n "$failed" ] || exit 1
echo "== wine: running $failed once more"
timeout 600 "$binary" --gtest_filter="$failed"
