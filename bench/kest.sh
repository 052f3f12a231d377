#!/usr/bin/env bash
# Times the commands of kest on the largest data file the format allows,
# side by side with the kestview run that each one's goal is measured
# against.
#
#   bench/kest.sh [BUILD_DIR]      (make bench runs it after bench/run.sh)
#
# BUILD_DIR holds kest, kestview and bench/limits.dat. RUNS and WARMUP as
# for bench/run.sh. Results go to BUILD_DIR/bench/results/kest.txt. A
# missed goal is reported, not failed.
set -euo pipefail

build=${1:-build-bench}
runs=${RUNS:-20}
warmup=${WARMUP:-3}
kest=$build/src/kest/kest
kv=$build/kestview
data=$build/bench/limits.dat
out=$build/bench/results
mkdir -p "$out"
table=$out/kest.txt
for f in "$kest" "$kv" "$data"; do
  [ -e "$f" ] || { echo "bench: $f is missing; build kest, kestview and bench_data" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_ms() {
  awk -F, -v name="$2" '$1 == name { printf "%.3f", $4 * 1000 }' "$1"
}

# compare NAME LIMIT REFERENCE COMMAND: times COMMAND (a shell command line)
# against REFERENCE and reports the ratio against the goal LIMIT.
compare() {
  local name=$1 limit=$2 ref=$3 cmd=$4 csv=$out/kest.$1.csv
  # A command whose status is an answer (diff: 1 for files that differ)
  # sets COMPARE_IGNORE_STATUS for its line; both commands then run in the
  # shell, where a failure to start cannot pass for that answer.
  local ignore=() direct=(-N)
  [ -n "${COMPARE_IGNORE_STATUS:-}" ] && ignore=(-i) direct=(--shell=sh)
  hyperfine "${direct[@]}" "${ignore[@]}" --style none --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
    -n kest "$cmd" -n reference "$ref" >/dev/null 2>&1 ||
    hyperfine "${ignore[@]}" --style none --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
      -n kest "$cmd" -n reference "$ref" >/dev/null 2>&1 ||
    { echo "bench: '$cmd' failed" >&2; return 1; }
  local t r ratio verdict
  t=$(median_ms "$csv" kest)
  r=$(median_ms "$csv" reference)
  ratio=$(awk -v t="$t" -v r="$r" 'BEGIN { printf "%.2f", t / r }')
  verdict=$(awk -v q="$ratio" -v l="$limit" 'BEGIN { print (q <= l ? "met" : "MISSED") }')
  printf '%-22s %10s %14s %7s %6sx  %s\n' "$name" "$t" "$r" "$ratio" "$limit" "$verdict" | tee -a "$table"
}

{
  echo "kest benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(hyperfine --version)"
  echo "data: $data, $(stat -c %s "$data") bytes; $runs runs per command after $warmup warm-up runs"
  printf '%-22s %10s %14s %7s %7s  %s\n' command "kest ms" "reference ms" ratio goal verdict
} | tee "$table"

# Each command's line, with its goal and the kestview run it is held to.
# (Commands add themselves here as they are written.)
[ -f "$(dirname "$0")/kest.d/commands.sh" ] && . "$(dirname "$0")/kest.d/commands.sh"

echo "(table saved in $table)"
