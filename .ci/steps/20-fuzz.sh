#!/usr/bin/env bash
# Bounded fuzz smoke run of every target (fuzz/run.sh: the viewer with the
# reader and kest check for half the time, then the targets of kest import
# gtfs, kest diff and kest serve): five minutes in all from a fixed seed, one
# worker each on a machine of two cores, up to four a round on a larger one.
# Fails when a run saved a crash, timeout or out-of-memory input; prints
# executions, exec/s, coverage and corpus size of each.
set -euo pipefail
cores=$(nproc)
if [ "$cores" -le 2 ]; then workers=1; elif [ "$cores" -le 5 ]; then workers=$((cores - 1)); else workers=4; fi
# The steps after this one do not use its build, which takes hundreds of
# megabytes: a tree this step makes is removed when it ends, pass or fail.
[ -e build-fuzz ] || trap 'rm -rf build-fuzz' EXIT
make fuzz FUZZ_TIME=300 FUZZ_SEED=1 FUZZ_JOBS="$workers"
