#!/usr/bin/env bash
# Bounded fuzz run: writes the seed corpus, runs the fuzz target from a fixed
# seed for a fixed time, prints its figures, and fails when the run saved any
# crash, timeout, out-of-memory or leak input.
#
#   fuzz/run.sh BUILD_DIR SECONDS WORKERS SEED
#
# The corpus grows in BUILD_DIR/fuzz-corpus from run to run; a run's saved
# inputs go to BUILD_DIR/fuzz-artifacts and its log to BUILD_DIR/fuzz.log.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUILD_DIR SECONDS WORKERS SEED" >&2
  exit 2
fi
build=$1 seconds=$2 workers=$3 seed=$4
here=$(cd "$(dirname "$0")" && pwd)
target=$build/fuzz/kest_fuzz
seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
log=$build/fuzz.log

# Stack traces of a finding name their source lines when clang's symbolizer
# is there.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi

rm -rf "$seeds" "$artifacts"
mkdir -p "$corpus" "$artifacts"
"$build/fuzz/kest_fuzz_seeds" "$seeds"

options=(-seed="$seed" -max_total_time="$seconds" -max_len=8192 -timeout=10
         -rss_limit_mb=2048 -dict="$here/kest.dict" -artifact_prefix="$artifacts/"
         -print_final_stats=1)
if [ "$workers" -gt 1 ]; then
  options+=(-fork="$workers")
fi

echo "fuzzing for ${seconds} s with ${workers} worker(s), seed ${seed}; log in ${log}"
status=0
"$target" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?

# Figures: executions and their rate from the run itself (the fork mode's
# last status line, or the single process's final statistics); coverage
# measured the same way in both modes, by loading the final corpus once.
if [ "$workers" -gt 1 ]; then
  line=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$line")
  secs=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$line")
  rate=$(( ${secs:-0} > 0 ? ${execs:-0} / secs : 0 ))
else
  execs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log")
  rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log")
fi
line=$("$target" -runs=0 -max_len=8192 "$corpus" 2>&1 | grep -E '^#[0-9]+[[:space:]]+INITED' | tail -n 1 || true)
cov=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<<"$line")
ft=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<<"$line")
inputs=$(find "$corpus" -type f | wc -l)
echo "executions:  ${execs:-?}"
echo "exec/s:      ${rate:-?}"
echo "coverage:    ${cov:-?} edges, ${ft:-?} features (of the final corpus)"
echo "corpus:      ${inputs} inputs in ${corpus}"

found=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
          -o -name 'leak-*' \) | sort)
if [ -n "$found" ] || [ "$status" -ne 0 ]; then
  echo "FAILED: the fuzz target exited with ${status}; saved inputs:"
  echo "${found:-  (none)}"
  grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -n 40 || true
  exit 1
fi
echo "no crash, timeout or out-of-memory input"
