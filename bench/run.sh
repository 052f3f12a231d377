#!/usr/bin/env bash
# Times kestview for every report kind on three data files and compares
# each run with the floor of the same work: `cat FILE REPORT > /dev/null`,
# reading the data file and writing the report's bytes, saved beforehand.
#
#   bench/run.sh [BUILD_DIR]      (make bench builds BUILD_DIR first)
#
# BUILD_DIR holds kestview, bench/limits.dat and bench/onechain.dat (target
# bench_data) and sample/network.dat. RUNS and WARMUP set hyperfine's runs
# per command (default 20 and 3). The reports, hyperfine's CSV files and the
# table go to BUILD_DIR/bench/results. KESTVIEW names another kestview
# binary to time on the same files (a before-and-after comparison). The
# goals are printed with the figures; a missed goal does not fail the run.
set -euo pipefail

build=${1:-build-bench}
runs=${RUNS:-20}
warmup=${WARMUP:-3}
kinds=(0 1 2 3 4 6 7)

# Tools: hyperfine times, GNU time measures peak resident memory.
need=()
command -v hyperfine >/dev/null 2>&1 || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
# zip and unzip make and read the feed that kest import gtfs is timed on.
command -v zip >/dev/null 2>&1 || need+=(zip)
command -v unzip >/dev/null 2>&1 || need+=(unzip)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench: needs ${need[*]}; install them with: apt-get install -y ${need[*]}" >&2
    exit 1
  fi
  echo "bench: installing ${need[*]}"
  apt-get install -y "${need[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y "${need[@]}" >/dev/null; }
fi

kv=${KESTVIEW:-$build/kestview}
declare -A file=(
  [limits]=$build/bench/limits.dat
  [onechain]=$build/bench/onechain.dat
  [sample]=$build/sample/network.dat
)
order=(limits onechain sample)
for f in "$kv" "${file[@]}"; do
  [ -e "$f" ] || { echo "bench: $f is missing; build the targets kestview and bench_data" >&2; exit 1; }
done

out=$build/bench/results
mkdir -p "$out"
table=$out/table.txt

# Median of the named command in a hyperfine CSV export, in milliseconds.
median_ms() {
  awk -F, -v name="$2" '$1 == name { printf "%.3f", $4 * 1000 }' "$1"
}

# Largest peak resident set size, in KiB, over five runs of the command.
# (%M is the "Maximum resident set size" of time -v.)
peak_kib() {
  local best=0 m i
  for i in 1 2 3 4 5; do
    /usr/bin/time -f %M -o "$out/time.txt" "$@" >/dev/null 2>&1 || true
    m=$(tail -n 1 "$out/time.txt")
    [ "$m" -gt "$best" ] && best=$m
  done
  echo "$best"
}

base_kib=$(peak_kib "$kv")  # usage text only: the process without a data file

{
  echo "kestview benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs," \
       "$(hyperfine --version), $runs runs per command after $warmup warm-up runs"
  grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: /cpu: /' || true
  for name in "${order[@]}"; do
    echo "$name: ${file[$name]}, $(stat -c %s "${file[$name]}") bytes"
  done
  echo "kestview: $kv; process baseline (no data file): $base_kib KiB peak resident"
  echo
  printf '%-9s %4s %9s %12s %10s %7s %10s\n' file kind "report B" "kestview ms" "floor ms" ratio "peak KiB"
} | tee "$table"

declare -A med ratio peak
for name in "${order[@]}"; do
  data=${file[$name]}
  for k in "${kinds[@]}"; do
    report=$out/$name.$k.out
    "$kv" "$data" "$k" >"$report" ||
      { echo "bench: kestview $data $k failed with status $?" >&2; exit 1; }
    csv=$out/$name.$k.csv
    hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
      -n kestview "$kv $data $k" -n floor "cat $data $report" >/dev/null 2>&1
    t=$(median_ms "$csv" kestview)
    f=$(median_ms "$csv" floor)
    r=$(awk -v t="$t" -v f="$f" 'BEGIN { printf "%.2f", t / f }')
    m=$(peak_kib "$kv" "$data" "$k")
    med[$name.$k]=$t ratio[$name.$k]=$r peak[$name.$k]=$m
    printf '%-9s %4s %9s %12s %10s %7s %10s\n' "$name" "$k" "$(stat -c %s "$report")" "$t" "$f" "$r" "$m" |
      tee -a "$table"
  done
done

# The goals, judged on the figures above.
{
  echo
  size_kib=$(( $(stat -c %s "${file[limits]}") / 1024 ))
  worst=0 worst_k=
  for k in "${kinds[@]}"; do
    if awk -v r="${ratio[limits.$k]}" -v w="$worst" 'BEGIN { exit !(r > w) }'; then
      worst=${ratio[limits.$k]} worst_k=$k
    fi
  done
  verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo MISSED; fi; }
  echo "goal: every report of limits within 2x of its floor:" \
       "worst ratio $worst (kind $worst_k): $(verdict "$worst <= 2")"
  lr=$(awk -v b="${med[onechain.0]}" -v a="${med[limits.0]}" 'BEGIN { printf "%.2f", b / a }')
  echo "goal: load of onechain within 1.5x of limits (kind 0): ${med[onechain.0]} ms /" \
       "${med[limits.0]} ms = $lr: $(verdict "$lr <= 1.5")"
  maxpeak=0
  for k in "${kinds[@]}"; do [ "${peak[limits.$k]}" -gt "$maxpeak" ] && maxpeak=${peak[limits.$k]}; done
  bound=$(( 2 * size_kib + base_kib ))
  echo "goal: peak memory of limits under 2 x file size + baseline = 2 x $size_kib + $base_kib" \
       "= $bound KiB: highest $maxpeak KiB: $(verdict "$maxpeak < $bound")"
} | tee -a "$table"
echo "(table saved in $table)"
