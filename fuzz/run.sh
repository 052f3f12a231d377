#!/usr/bin/env bash
# Bounded fuzz run of both targets side by side: kest_fuzz (the viewer's
# whole path) and kest_check_fuzz (the reader and kest check, held to the
# viewer). Writes the seed corpora, runs each target from a fixed seed for a
# fixed time, prints their figures, and fails when a run saved any crash,
# timeout, out-of-memory or leak input.
#
#   fuzz/run.sh BUILD_DIR SECONDS WORKERS SEED
#
# WORKERS are shared: the viewer's target gets half (rounded up), the check
# target the rest, and each at least one. Each target's corpus grows in
# BUILD_DIR/fuzz-corpus (kest_fuzz) or BUILD_DIR/fuzz-check-corpus from run
# to run; a run's saved inputs go to BUILD_DIR/fuzz-artifacts or
# fuzz-check-artifacts, its log to BUILD_DIR/fuzz.log or fuzz-check.log.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUILD_DIR SECONDS WORKERS SEED" >&2
  exit 2
fi
build=$1 seconds=$2 workers=$3 seed=$4
here=$(cd "$(dirname "$0")" && pwd)
seeds=$build/fuzz-seeds
check_seeds=$build/fuzz-check-seeds

# Stack traces of a finding name their source lines when clang's symbolizer
# is there.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi

# The check target reads the whole input as the data file: its seeds are the
# viewer's without their argument prefix (fuzz_input.h), one of each.
rm -rf "$seeds" "$check_seeds"
mkdir -p "$check_seeds"
"$build/fuzz/kest_fuzz_seeds" "$seeds"
prefix=$(( 1 + 5 * 8 ))
for f in "$seeds"/*; do
  tail -c +$((prefix + 1)) "$f" > "$check_seeds/new"
  sum=$(sha1sum < "$check_seeds/new" | cut -c1-16)
  mv "$check_seeds/new" "$check_seeds/$sum"
done

# run NAME TARGET CORPUS ARTIFACTS LOG WORKERS SEEDS: one target in the
# background; its status goes to LOG.status.
run() {
  local name=$1 target=$2 corpus=$3 artifacts=$4 log=$5 w=$6 seed_dir=$7
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  local options=(-seed="$seed" -max_total_time="$seconds" -max_len=8192 -timeout=10
                 -rss_limit_mb=2048 -dict="$here/kest.dict" -artifact_prefix="$artifacts/"
                 -print_final_stats=1)
  if [ "$w" -gt 1 ]; then
    options+=(-fork="$w")
  fi
  echo "$name: fuzzing for ${seconds} s with ${w} worker(s), seed ${seed}; log in ${log}"
  ( status=0; "$target" "${options[@]}" "$corpus" "$seed_dir" >"$log" 2>&1 || status=$?
    echo "$status" > "$log.status" ) &
}

# report NAME TARGET CORPUS ARTIFACTS LOG WORKERS: its figures; fails when
# the run failed or saved an input.
report() {
  local name=$1 target=$2 corpus=$3 artifacts=$4 log=$5 w=$6
  local status line execs secs rate cov ft inputs found
  status=$(cat "$log.status")
  # Executions and their rate from the run itself (the fork mode's last
  # status line, or the single process's final statistics); coverage
  # measured the same way in both modes, by loading the final corpus once.
  if [ "$w" -gt 1 ]; then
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
  echo "$name:"
  echo "  executions:  ${execs:-?}"
  echo "  exec/s:      ${rate:-?}"
  echo "  coverage:    ${cov:-?} edges, ${ft:-?} features (of the final corpus)"
  echo "  corpus:      ${inputs} inputs in ${corpus}"
  found=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
            -o -name 'leak-*' \) | sort)
  if [ -n "$found" ] || [ "$status" -ne 0 ]; then
    echo "  FAILED: the fuzz target exited with ${status}; saved inputs:"
    echo "${found:-  (none)}"
    grep -E 'ERROR|SUMMARY|==[0-9]+==|kest_check_fuzz:' "$log" | head -n 40 || true
    return 1
  fi
  echo "  no crash, timeout or out-of-memory input"
}

viewer_workers=$(( (workers + 1) / 2 ))
check_workers=$(( workers - viewer_workers ))
[ "$check_workers" -ge 1 ] || check_workers=1

viewer=(kest_fuzz "$build/fuzz/kest_fuzz" "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz.log")
check=(kest_check_fuzz "$build/fuzz/kest_check_fuzz" "$build/fuzz-check-corpus" "$build/fuzz-check-artifacts"
       "$build/fuzz-check.log")
run "${viewer[@]}" "$viewer_workers" "$seeds"
run "${check[@]}" "$check_workers" "$check_seeds"
wait

failed=0
report "${viewer[@]}" "$viewer_workers" || failed=1
report "${check[@]}" "$check_workers" || failed=1
exit "$failed"
