#!/usr/bin/env bash
# Bounded fuzz smoke run of both targets side by side (the viewer, and the
# reader with kest check): five minutes from a fixed seed, one worker each on
# a machine of two cores, up to four in all on a larger one. Fails when a run
# saved a crash, timeout or out-of-memory input; prints executions, exec/s,
# coverage and corpus size of each.
set -euo pipefail
cores=$(nproc)
if [ "$cores" -le 2 ]; then workers=1; elif [ "$cores" -le 5 ]; then workers=$((cores - 1)); else workers=4; fi
make fuzz FUZZ_TIME=300 FUZZ_SEED=1 FUZZ_JOBS="$workers"
