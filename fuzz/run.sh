#!/usr/bin/env bash
# Bounded fuzz run of every target, in two rounds of half the time each:
# first kest_fuzz (the viewer's whole path) and kest_check_fuzz (the reader
# and kest check, held to the viewer) side by side, then the targets of the
# commands that take untrusted input side by side: kest_csv_fuzz and
# kest_gtfs_fuzz (kest import gtfs), kest_diff_fuzz (kest diff) and
# kest_serve_fuzz (kest serve's interface, where the build has the server).
# Writes the seed corpora, runs each target from a fixed seed, prints their
# figures, and fails when a run saved any crash, timeout, out-of-memory or
# leak input.
#
#   fuzz/run.sh BUILD_DIR SECONDS WORKERS SEED
#
# WORKERS are shared among the targets of a round, each at least one. Each
# target's corpus grows in BUILD_DIR/fuzz-corpus (kest_fuzz),
# fuzz-check-corpus (kest_check_fuzz) or fuzz-NAME-corpus (kest_NAME_fuzz)
# from run to run; a run's saved inputs go to the matching *-artifacts
# directory, its log to BUILD_DIR/fuzz.log, fuzz-check.log or fuzz-NAME.log.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 BUILD_DIR SECONDS WORKERS SEED" >&2
  exit 2
fi
build=$1 seconds=$2 workers=$3 seed=$4
here=$(cd "$(dirname "$0")" && pwd)
seeds=$build/fuzz-seeds
check_seeds=$build/fuzz-check-seeds
cmd_seeds=$build/fuzz-cmd-seeds
half=$(( (seconds + 1) / 2 ))

# Stack traces of a finding name their source lines when clang's symbolizer
# is there.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi

# The check target reads the whole input as the data file: its seeds are the
# viewer's without their argument prefix (fuzz_input.h), one of each.
rm -rf "$seeds" "$check_seeds" "$cmd_seeds"
mkdir -p "$check_seeds"
"$build/fuzz/kest_fuzz_seeds" "$seeds"
"$build/fuzz/kest_cmd_fuzz_seeds" "$cmd_seeds"
prefix=$(( 1 + 5 * 8 ))
for f in "$seeds"/*; do
  tail -c +$((prefix + 1)) "$f" > "$check_seeds/new"
  sum=$(sha1sum < "$check_seeds/new" | cut -c1-16)
  mv "$check_seeds/new" "$check_seeds/$sum"
done

# run NAME TARGET CORPUS ARTIFACTS LOG WORKERS DICT SEEDS...: one target in
# the background for half the time; its status goes to LOG.status.
run() {
  local name=$1 target=$2 corpus=$3 artifacts=$4 log=$5 w=$6 dict=$7
  shift 7
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  local options=(-seed="$seed" -max_total_time="$half" -max_len=8192 -timeout=10
                 -rss_limit_mb=2048 -dict="$here/$dict" -artifact_prefix="$artifacts/"
                 -print_final_stats=1)
  if [ "$w" -gt 1 ]; then
    options+=(-fork="$w")
  fi
  # The commands' targets report their refusals on standard error, as the
  # commands do: left out of the log (the fuzzer's findings still reach it).
  case $name in
    kest_fuzz | kest_check_fuzz) ;;
    *) options+=(-close_fd_mask=2) ;;
  esac
  echo "$name: fuzzing for ${half} s with ${w} worker(s), seed ${seed}; log in ${log}"
  ( status=0; "$target" "${options[@]}" "$corpus" "$@" >"$log" 2>&1 || status=$?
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
    grep -E 'ERROR|SUMMARY|==[0-9]+==|kest_[a-z]+_fuzz:' "$log" | head -n 40 || true
    return 1
  fi
  echo "  no crash, timeout or out-of-memory input"
}

# share N: the workers of each of N targets side by side.
share() {
  local w=$(( workers / $1 ))
  [ "$w" -ge 1 ] || w=1
  echo "$w"
}

viewer_workers=$(( (workers + 1) / 2 ))
check_workers=$(( workers - viewer_workers ))
[ "$check_workers" -ge 1 ] || check_workers=1

viewer=(kest_fuzz "$build/fuzz/kest_fuzz" "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz.log")
check=(kest_check_fuzz "$build/fuzz/kest_check_fuzz" "$build/fuzz-check-corpus" "$build/fuzz-check-artifacts"
       "$build/fuzz-check.log")
run "${viewer[@]}" "$viewer_workers" kest.dict "$seeds"
run "${check[@]}" "$check_workers" kest.dict "$check_seeds"
wait

# The second round: NAME, its dictionary; kest_NAME_fuzz, seeds from
# kest_cmd_fuzz_seeds and the kept inputs in regress-NAME.
names=()
for target in csv:gtfs.dict gtfs:gtfs.dict diff:diff.dict serve:serve.dict; do
  [ -x "$build/fuzz/kest_${target%%:*}_fuzz" ] && names+=("$target")
done
cmd_workers=$(share "${#names[@]}")
for target in "${names[@]}"; do
  n=${target%%:*}
  kept=()
  [ -d "$here/regress-$n" ] && kept=("$here/regress-$n")
  run "kest_${n}_fuzz" "$build/fuzz/kest_${n}_fuzz" "$build/fuzz-$n-corpus" "$build/fuzz-$n-artifacts" \
      "$build/fuzz-$n.log" "$cmd_workers" "${target#*:}" "$cmd_seeds/$n" "${kept[@]}"
done
wait

failed=0
report "${viewer[@]}" "$viewer_workers" || failed=1
report "${check[@]}" "$check_workers" || failed=1
for target in "${names[@]}"; do
  n=${target%%:*}
  report "kest_${n}_fuzz" "$build/fuzz/kest_${n}_fuzz" "$build/fuzz-$n-corpus" "$build/fuzz-$n-artifacts" \
         "$build/fuzz-$n.log" "$cmd_workers" || failed=1
done
exit "$failed"
